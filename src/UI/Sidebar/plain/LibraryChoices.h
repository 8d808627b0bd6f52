#pragma once

// The library switcher's window-free rules: the list of libraries the library menu and the
// settings' library list show (`LibraryChoice`), a row's title, the edits of the "libraries"
// preference that rename, remove and add make, the rename field's length rule and the library
// pill's surface by state.

#include "base/JSONValue.h"
#include "library/KnownLibrary.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct LibraryChoice {
    std::string name;
    std::filesystem::path path;
    bool exists = false;
    bool isCurrent = false;
    bool isTodays = false;
    bool operator==(const LibraryChoice&) const = default;
};

namespace LibraryChoices {

// What the list is built from.
struct Inputs {
    std::optional<KnownLibrary> current;
    bool canWrite = true;
    JSONValue libraries;                     // the running flavour's "libraries" preference
    std::vector<KnownLibrary> todays;        // today's application's libraries (empty in the stable flavour)
    std::vector<KnownLibrary> todaysForList; // the same, for the list of a window that may not write
    // Whether the folder is there; the menu asks the folder-presence cache, never the disk.
    std::function<bool(const std::filesystem::path&)> exists;
};

// The list: the current library first and once, then the listed libraries (or, in a window that may
// not write, today's libraries with the current one put first when it is not among them); one row
// per folder path, the first occurrence winning. Empty without a current library.
std::vector<LibraryChoice> choices(const Inputs& inputs);

// A row's title: the stored name tidied as board names are, with "…" when tidying lost characters.
std::string menuTitle(std::string_view stored);

// The "libraries" array of a preference value (empty when it holds none).
JSONValue::Array librariesOf(const JSONValue& value);
// Whether an entry names the folder: an object whose "path" is exactly that text.
bool entryNames(const JSONValue& entry, std::string_view path);
// The list with the first entry of the folder renamed (its other keys kept), or the entry appended.
JSONValue::Array renamed(JSONValue::Array list, std::string_view path, const std::string& name);
// The list without any entry of the folder, the others in order.
JSONValue::Array without(const JSONValue::Array& list, std::string_view path);
// The list with {"name", "path"} appended unless an entry names the folder already.
JSONValue::Array adding(JSONValue::Array list, const std::string& name, std::string_view path);

// The rename field's rule on each change: nothing while the trimmed text keeps to 40 Unicode scalars;
// else the first 40 characters of the text as typed (leading spaces kept), or nothing when that is
// the text already.
std::optional<std::string> limitLength(std::string_view text);

// The library pill's surface: rest, hover or pressed. An open menu always shows the rest surface.
enum class PillSurface { rest, hover, pressed };
PillSurface pillSurface(bool pressed, bool open, bool hovering);

} // namespace LibraryChoices

} // namespace roza
