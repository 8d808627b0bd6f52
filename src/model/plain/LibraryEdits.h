#pragma once

// The rules of the window's edits of the library: whether the current library may be written, the
// edits shown ahead of the store (replayed on every reading until one from disk holds them), what a
// failed write tells the user, and the name edits (board and tag renames and additions) as the three
// functions such an edit is made of.

#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "prefs/ToastTone.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class LibraryStore;

inline constexpr std::string_view kReadOnlyNotice = "Read-only in Roza. Your library is safe.";
inline constexpr std::string_view kSaveFailedNotice = "Couldn't save that change";
// The flavour whose libraries are only read, unless the environment named the library.
inline constexpr std::string_view kReadOnlyBundleId = "com.gantrelle.roza.native";

// An edit in flight, shown ahead of the store.
struct Ahead {
    std::string id;
    std::function<void(Manifest&)> apply;        // replays the edit on a manifest in memory
    std::function<bool(const Manifest&)> landed; // whether a manifest already holds the edit
    std::filesystem::path root;                  // the library the edit is written to
};

// Whether the library may be written by a build with this bundle id.
bool canWriteLibrary(const std::optional<KnownLibrary>& library, std::string_view bundleId);

// Drops from `ahead` the entries of the reading's library that landed in it and replays the others of
// that library on a copy of it, oldest first; the reading itself when none is left. An edit of another
// library (made before a switch, still on its way) is kept for its own library and never shown here.
LibraryReading readingWithAhead(std::vector<Ahead>& ahead, const LibraryReading& reading);

// What the window says after a write failed with `error`.
struct WriteFailure {
    std::string message;
    ToastTone tone = ToastTone::error;
};
WriteFailure writeFailure(const std::exception_ptr& error, const std::optional<std::string>& failText);

// A change of the library as the window makes it: shown at once through apply/landed, written by edit.
struct LibraryChange {
    std::function<void(Manifest&)> apply;
    std::function<bool(const Manifest&)> landed;
    std::function<void(const LibraryStore&)> edit;
    bool reindex = false;
    std::string failText;
};

// Renaming a board (and, with a colour that is not empty, colouring it). `name` is what the board is
// called afterwards; `renames` whether it gets another name.
struct BoardRename {
    LibraryChange change;
    std::string name;
    bool renames = false;
};
BoardRename boardRename(const std::string& old, std::string_view typed, const std::string& colour);
// Renaming a tag; nothing when the tidied name is empty or the old one.
std::optional<LibraryChange> tagRename(const std::string& old, std::string_view typed);
// Adding a board with a colour, or a tag; the sidebar passes its own failure text.
LibraryChange boardAddition(std::string_view typed, const std::optional<std::string>& colour);
LibraryChange tagAddition(std::string_view typed);

} // namespace roza
