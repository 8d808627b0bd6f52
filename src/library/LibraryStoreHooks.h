#pragma once

// What the store tells the areas above it that keep files of their own beside a library's: the
// boards' canvas files and the intake's motion previews. Each area installs its hooks once at the
// start of the program, before any change is made (BoardCanvas::installStoreHooks,
// MotionPreviews::installStoreHooks); a hook that is not installed has nobody to tell.

#include <filesystem>
#include <functional>
#include <string_view>

namespace roza {

struct LibraryStoreHooks {
    using Path = std::filesystem::path;

    // An item's file left the library: what was made from it goes too.
    std::function<void(std::string_view fileName, const Path& root)> itemFileRemoved;
    // A board was deleted: its canvas is set aside, and comes back with the board.
    std::function<void(std::string_view board, const Path& root)> boardSetAside;
    std::function<void(std::string_view board, const Path& root)> boardBroughtBack;
    // A board was renamed; with `fold` the new name was already a board.
    std::function<void(std::string_view oldBoard, std::string_view newBoard, bool fold, const Path& root)> boardRenamed;

    // The program's one set; written only at start, read from any thread after.
    static LibraryStoreHooks& installed();
};

} // namespace roza
