#pragma once

// A board's canvas: the things placed and drawn on it, as a loose document. A thing is a dictionary of
// JSON values, and every top-level member of the file that the program does not model is kept, so a
// file written by another version reads, is edited and is written back with all of it intact.

#include "base/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

// A canvas file that does not read as its board's canvas; it is never written over.
class CanvasUnreadable : public std::runtime_error {
public:
    CanvasUnreadable();
    static constexpr std::string_view kText = "Couldn't read this canvas, so it wasn't changed.";
};

// The canvas document could not be made into bytes (a number that is not finite).
class CanvasFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoardCanvas {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
        double maxX() const { return x + w; }
        double maxY() const { return y + h; }
        // Half-open, as hit tests count: the left and top edges are inside, the right and bottom
        // edges belong to what lies beyond.
        bool contains(Point p) const { return x <= p.x && p.x < maxX() && y <= p.y && p.y < maxY(); }
        // The other rectangle lies wholly inside this one, edges included.
        bool holds(const Rect& inner) const {
            return inner.x >= x && inner.y >= y && inner.maxX() <= maxX() && inner.maxY() <= maxY();
        }
        // The smallest rectangle holding both.
        Rect united(const Rect& other) const;
        bool operator==(const Rect&) const = default;
    };

    struct Thing {
        // One end of an arrow: the id of the thing it holds, or a free point.
        struct End {
            std::variant<std::string, Point> value;
            static End thing(std::string id) { return End{std::move(id)}; }
            static End point(Point at) { return End{at}; }
            const std::string* thingID() const { return std::get_if<std::string>(&value); }
            const Point* freePoint() const { return std::get_if<Point>(&value); }
            bool operator==(const End&) const = default;
        };

        JSONObject fields;
        bool operator==(const Thing& other) const { return fields.equals(other.fields); }
    };

    struct Camera {
        double x = 0;
        double y = 0;
        double zoom = 1;
        bool operator==(const Camera&) const = default;
    };

    enum class Mode { grid, canvas };
    static std::string_view rawText(Mode mode);
    static std::optional<Mode> modeNamed(std::string_view text);

    // What reading a board's canvas file gave.
    struct Read;

    std::string board;         // the board's name, exactly as the library list names it
    std::vector<Thing> things; // in stacking order: a later thing lies over an earlier one
    JSONObject rest;           // every top-level member but "version", "board" and "things"

    bool operator==(const BoardCanvas& other) const;

    // --- Numbers, ids and names -------------------------------------------------------------------
    // Rounded to a tenth, halves away from zero; a whole result is an integer value. An infinite value
    // (a move past the largest there is) is the largest finite one of its sign.
    static JSONValue roundedValue(double value);
    // "t" and 16 lower-case hexadecimal digits from the system random generator.
    static std::string newThingID();
    // The lower-case hexadecimal SHA-256 of the name's exact bytes and ".json".
    static std::string fileName(std::string_view board);

    // --- The file ---------------------------------------------------------------------------------
    // The file's bytes: `rest` with "version" 1, "board" and "things", pretty-printed with sorted keys.
    // Throws CanvasFormatError when a number is not finite.
    static std::string jsonObject(std::string_view board, const std::vector<Thing>& things, const JSONObject& rest);
    std::string fileBytes() const { return jsonObject(board, things, rest); }
    // The document in a file's bytes, or nothing when they are not a canvas file.
    static std::optional<BoardCanvas> parse(std::string_view bytes);
    // The view and camera that files of earlier versions kept at their top level.
    static std::optional<Mode> fileMode(const JSONObject& rest);
    static std::optional<Camera> fileCamera(const JSONObject& rest);

    // --- Reading a thing --------------------------------------------------------------------------
    static std::string thingID(const Thing& thing);
    static std::optional<std::string> itemOfThing(const Thing& thing);
    static std::optional<Rect> frameOfThing(const Thing& thing);
    static std::vector<Point> penPoints(const Thing& thing);
    static std::optional<Thing::End> fromEnd(const Thing& thing);
    static std::optional<Thing::End> toEnd(const Thing& thing);
    static std::optional<Thing::End> readEnd(const JSONValue& value);
    static JSONValue endValue(const Thing::End& end);
    static std::string textOfThing(const Thing& thing);
    static std::optional<std::string> colorOfThing(const Thing& thing);
    static std::optional<std::string> sizeOfThing(const Thing& thing);
    static std::optional<std::string> shapeOfThing(const Thing& thing);
    static std::optional<std::string> toolOfThing(const Thing& thing);

    // --- Making things ----------------------------------------------------------------------------
    static Thing itemThing(std::string_view item, const Rect& frame);
    static Thing noteThing(std::string_view color, std::string_view text, const Rect& frame);
    static Thing textThing(std::string_view size, std::string_view text, const Rect& frame);
    static Thing shapeThing(std::string_view shape, std::string_view text, const Rect& frame);
    static Thing sectionThing(std::string_view text, const Rect& frame);
    static Thing arrowThing(const Thing::End& from, const Thing::End& to);
    static Thing penThing(const std::vector<Point>& points, std::string_view tool);

    // --- Changing things --------------------------------------------------------------------------
    // Sets "points" and, with at least one point, the frame around them (each side at least 1).
    static void setPenPoints(Thing& thing, const std::vector<Point>& points);
    // Moves a pen line by its points, an arrow by its free ends, anything else by its frame.
    static void moveThing(Thing& thing, double dx, double dy);
    // The union of the frames of the things that have one.
    static std::optional<Rect> boundsOfThings(const std::vector<Thing>& things);
    // Adds another canvas's things on top, 240 points right of what is here, clashing ids renewed and
    // arrows pointed at the renewed ids.
    void appendThings(std::vector<Thing> incoming);

    // --- Canvas files in a library folder -----------------------------------------------------------
    // The canvas line is the canvas scope of the folder's library line; operations marked "held"
    // need the caller to hold it, the others that change files take it themselves.
    struct Current;
    struct Written {
        std::string bytes;
        std::string stamp; // the new file's stamp
    };

    static std::filesystem::path canvasFolder(const std::filesystem::path& library);
    static std::filesystem::path fileURL(const std::filesystem::path& library, std::string_view board);
    // The board's file: none, unreadable (it does not read, or names another board) or its canvas.
    static Read readFile(const std::filesystem::path& library, std::string_view board);
    // The same with the bytes read and their stamp (one that matches nothing when the file changed
    // while it was read). Held.
    static Current readCurrent(const std::filesystem::path& library, std::string_view board);
    // Writes the board's file through a hidden temporary file and a rename. Held; throws.
    static Written writeFile(const std::filesystem::path& library, std::string_view board,
                             const std::vector<Thing>& things, const JSONObject& rest);
    // Whether a readable library list no longer names the board (a library without a list, one whose
    // list is still downloading or does not read, names every board).
    static bool boardGone(const std::filesystem::path& library, std::string_view board);
    // Saves the board's canvas unless the board left the library, refusing to write over a file that
    // does not read as its canvas (CanvasUnreadable), and hands the write to the canvas journal.
    // `dropped` are the picture things let go because their items left the library; `hadKeys` the
    // things the writer last knew, or nothing. Gives the new file's stamp, or nothing when nothing
    // was written. Throws LibraryWriteError (open in the other flavour, moved) and write errors.
    static std::optional<std::string> save(const std::filesystem::path& library, std::string_view board,
                                           const std::vector<Thing>& things, const JSONObject& rest,
                                           const std::set<std::string>& dropped,
                                           const std::optional<std::set<std::string>>& hadKeys);
    // The same under the canvas line the caller holds.
    static std::optional<std::string> saveHeld(const std::filesystem::path& library, std::string_view board,
                                               const std::vector<Thing>& things, const JSONObject& rest,
                                               const std::set<std::string>& dropped,
                                               const std::optional<std::set<std::string>>& hadKeys);
    // The canvas files, sorted by name: ".json" names not beginning with "."; empty when the folder
    // cannot be listed.
    static std::vector<std::filesystem::path> canvasFiles(const std::filesystem::path& library);
    // Carries the old board name's canvas to the new name; with `fold` the new name was already a
    // board, and a canvas already there takes the old things beside its own. Never throws.
    static void renameCanvas(std::string_view oldBoard, std::string_view newBoard, bool fold,
                             const std::filesystem::path& library);
    // Moves a deleted board's canvas into the set-aside folder, and back for an Undo. Never throw.
    static void setCanvasAside(std::string_view board, const std::filesystem::path& library);
    static void bringCanvasBack(std::string_view board, const std::filesystem::path& library);
    // Lets the set-aside canvases go. Held; never throws.
    static void dropSetAside(const std::filesystem::path& library);
    // Carries the canvases of another library (a merge) or of a backup (a restore) onto the boards the
    // import made in `target`: picture things follow `itemIds` (source item id to target item id) and
    // are left out when their item did not come; with `renameClashing` a board that `boardsBefore`
    // names takes the canvas of its " (merged)" twin. A canvas is merged beside one already there and
    // written anew where there is none; a canvas that cannot be carried is skipped. Never throws.
    static void importCanvases(const std::vector<std::string>& sourceCanvases,
                               const std::map<std::string, std::string>& itemIds, const std::filesystem::path& target,
                               bool renameClashing, const std::set<std::string>& boardsBefore);
    // Lets the library store carry a board's canvas through its deletion, return and renaming;
    // once, at start.
    static void installStoreHooks();
};

struct BoardCanvas::Read {
    enum class Kind { canvas, none, unreadable };
    Kind kind = Kind::none;
    std::optional<BoardCanvas> document; // only for `canvas`

    static Read none() { return {}; }
    static Read unreadable() { return {Kind::unreadable, std::nullopt}; }
    static Read canvas(BoardCanvas document) { return {Kind::canvas, std::move(document)}; }
    bool operator==(const Read&) const = default;
};

struct BoardCanvas::Current {
    Read read;
    std::optional<std::string> bytes;
    std::string stamp;
};

} // namespace roza
