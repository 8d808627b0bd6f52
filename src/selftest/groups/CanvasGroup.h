#pragma once

// The "canvas" group's scenarios and the fixtures they share: picture items of a fixture library,
// the library file itself, and reading a board's canvas back as the checks define it.

#include "base/JSONValue.h"
#include "boards/BoardCanvas.h"
#include "library/LibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {
class BoardCanvasModel;
class BoardCanvasState;
} // namespace roza

namespace roza::SelfTest {

// The scenarios, in the group's order; each is synchronous and reports through SelfTest::check.
void canvasFile();   // the canvas file: writer, reader, names, saves and merges
void canvasBoards(); // what board renames, folds and deletes do to canvases
void canvasBackup(); // a cloud backup of the canvases, restores of it, and its signature
void canvasCamera(); // camera arithmetic, zoom stops, Fit and the layout of arriving pictures
// On the main actor, lent the model scenario's model of "Board" while it holds pictures only; each
// leaves it so, saved: notes and texts added, typed, copied, coloured, ordered, deleted and saved;
// boxes, arrows, pen lines and sections.
void canvasNotes(BoardCanvasModel& model);
void canvasShapes(BoardCanvasModel& model);
// On the main actor, lent the model scenario's model of "Board" and its item fixtures: snapping,
// a drag, Align and Space Evenly with their Undo, dropped pictures, and the PNG and PDF exports.
void canvasArrange(BoardCanvasModel& model, const std::vector<JSONValue>& items);
// On the main actor: a picture card's shadow close up and far out (the group's last scenario).
void canvasFarShadow();

// A picture item of a fixture library: the id as its title, "<id>.png", 1 KB, PNG, on `folder`
// (JSON null without one).
JSONValue canvasItem(const std::string& id, const std::optional<std::string>& folder, bool deleted = false,
                     std::int64_t width = 800, std::int64_t height = 1000, std::int64_t addedAt = 0);
// Writes "library.json" of the folder with these items and boards; a failed write is ignored.
void writeCanvasLibrary(const std::filesystem::path& folder, const std::vector<JSONValue>& items,
                        const std::vector<std::string>& boards);
// The board's canvas: its file read and parsed, counted only when it names that board.
std::optional<BoardCanvas> canvasOf(const std::filesystem::path& library, std::string_view board);
// The canvas save of a check: under the canvas line, errors ignored.
void saveCanvas(const std::filesystem::path& library, std::string_view board,
                const std::vector<BoardCanvas::Thing>& things, const JSONObject& rest);
// The frame of the picture of `item` on the canvas; none when it is not placed.
std::optional<BoardCanvas::Rect> frameOfItem(const BoardCanvasState& state, const std::string& item);
// Items of fixture values, the ones that decode.
std::vector<LibraryItem> decodeItems(const std::vector<JSONValue>& values);
// Removes a scenario's folder, ignoring errors.
void removeCanvasFolder(const std::filesystem::path& url);

} // namespace roza::SelfTest
