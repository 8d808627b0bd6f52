#pragma once

// The saves of the program's own background passes (the words read from pictures), so that the look
// at the disk does not take them for a change from outside: the pass that saved reloads the window
// quietly itself. A pass marks the folder's change stamp right after its save, its line still held.

#include <filesystem>
#include <optional>
#include <string>

namespace roza::OwnWrites {

// Marks the stamp the folder `root` shows now (LibraryStore::changeStamp) as the program's own.
void note(const std::filesystem::path& root);
// The stamp last marked for `root`, if any.
std::optional<std::string> stamp(const std::filesystem::path& root);

} // namespace roza::OwnWrites
