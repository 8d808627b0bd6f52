#pragma once

// The saves of the program's own background passes (the words read from pictures), so that the look
// at the disk does not take them for a change from outside: the pass that saved reloads the window
// quietly itself. A pass marks the change stamp its save left (LibraryStore::save gives it), so that
// another writer's change landing right after is still seen as a change.

#include <filesystem>
#include <optional>
#include <string>

namespace roza::OwnWrites {

// Marks `stamp`, the change stamp a save of the folder `root` left, as the program's own.
void note(const std::filesystem::path& root, std::string stamp);
// The stamp last marked for `root`, if any.
std::optional<std::string> stamp(const std::filesystem::path& root);

} // namespace roza::OwnWrites
