#pragma once

// Moving a file or folder to the desktop's Trash (the freedesktop Trash): the item is renamed into
// the Trash of its own disk, beside a ".trashinfo" record of where it came from and when, so the file
// manager can put it back. Only a rename: an item on a disk without a Trash this user may use is
// refused, never copied and deleted.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace roza::Trash {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where an item goes: the home Trash when the item is on the home Trash's disk, else the Trash at
// the top of the item's own disk. Checks replace the two questions.
struct Setup {
    std::filesystem::path homeTrash;
    // Whether the item lies on the same disk as the home Trash (its folder, or the nearest one there).
    std::function<bool(const std::filesystem::path& item, const std::filesystem::path& homeTrash)> onHomeDisk;
    // The top folder of the item's disk.
    std::function<std::filesystem::path(const std::filesystem::path& item)> diskTop;
    static Setup standard();
};

// Moves the item to the Trash and answers where it now lies. Throws Refused when it can't: the item
// is missing, no usable Trash is on its disk, or the rename fails; nothing is changed then.
std::filesystem::path moveToTrash(const std::filesystem::path& item, const Setup& setup = Setup::standard());

// The ".trashinfo" text for an item put in the Trash at `seconds` (local time): its path, escaped as
// a URL path, and the deletion date.
std::string infoText(const std::string& path, long long seconds);

} // namespace roza::Trash
