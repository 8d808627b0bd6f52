#pragma once

// Each board's remembered view on this machine: whether it shows as a grid or as its canvas, and
// where the canvas camera stood. The memory lives outside the library, one small JSON file per
// library in the support folder every flavour shares, keyed by the library's id and the board's id,
// so it follows renames and moves and never writes the library. Views that cannot be keyed yet (no
// library id, no board id), views of a library that may not be written and views of a snapshot run
// are held in memory under the library's path and the board's name.
//
// Process-wide state under one lock; files are read and written outside it. Changes coalesce: a
// library's file is written on the views queue one second after its first change, and at quit.

#include "boards/BoardCanvas.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

class SerialQueue;

struct CanvasViews {
    struct View {
        BoardCanvas::Mode mode = BoardCanvas::Mode::grid;
        std::optional<BoardCanvas::Camera> camera; // none: the canvas is fitted
        std::uint64_t at =
            0; // milliseconds since 1970 when remembered; 0 marks a seed, which every later view outranks
        bool operator==(const View&) const = default;
    };
    // Board id to view, in the order of the ids' code points.
    using Table = std::map<std::string, View>;

    // The views folder: "canvas-views" in the shared support folder, or "roza-selftest-canvas-views"
    // in the temporary folder under ROZA_SELFTEST. Decided once per process.
    static const std::filesystem::path& folder();
    // The serial queue "roza.canvas.views" the files are written on.
    static SerialQueue& queue();

    // The board's remembered view, or nothing.
    static std::optional<View> view(const std::filesystem::path& library, std::string_view board);
    // Remembers a view; `write` says the library may be written (else it is only held in memory).
    static void remember(const View& view, const std::filesystem::path& library, std::string_view board, bool write);
    // Puts a view into the library's table and arranges its flush.
    static void store(const View& view, const std::string& libraryId, const std::string& boardId);
    // The library id and the board id, when both exist (a library id that cannot name a file is none).
    static std::optional<std::pair<std::string, std::string>> key(const std::filesystem::path& library,
                                                                  std::string_view board);
    // The library's views, read from its file when that changed since it was last read or written.
    static Table load(const std::string& libraryId);
    // Writes one library's file, merged with what is on disk (the newer view of each board wins).
    static void flush(const std::string& libraryId);
    static void flushAll();
    // At quit: every unsaved library written on the views queue, waiting at most `most`; false when
    // that was cut off.
    static bool flushAtQuit(std::chrono::milliseconds most);

    // A views file's table, or nothing when it is not one (its "v" is not 1).
    static std::optional<Table> parse(std::string_view bytes);
    static std::string fileText(const Table& table);
    // Empties the memory (the files stay). Nothing else does: held views last until the process ends.
    static void forgetAll();
    // At the end of a self-test run: lets go of the views not yet written, removes the views files the
    // run read or wrote, then the folder when nothing else is in it (what another run in the same
    // temporary folder keeps there stays). A view stored afterwards is written as ever. Elsewhere does
    // nothing.
    static void removeRunFiles();
};

} // namespace roza
