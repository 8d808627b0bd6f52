#pragma once

// The first library: someone who starts the program with no library ends up with one without being
// asked. A library an earlier version made is looked for first; otherwise a new, empty one is made in
// the Pictures folder, beside it, or in the home folder, and recorded as the open library. Nothing is
// made or written while the preferences file exists but cannot be read.

#include "base/JSONValue.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace roza::FirstLibrary {

struct Outcome {
    enum class Case { made, opened, stuck };
    Case kind = Case::stuck;
    std::filesystem::path folder; // made and opened

    bool operator==(const Outcome& other) const {
        return kind == other.kind && (kind == Case::stuck || folder == other.folder);
    }
    // "made(<file URL>)", "opened(<file URL>)" or "stuck".
    std::string text() const;
};

// Whether the launch ended with no library; read by the screens that follow.
extern std::atomic<bool> stuck;

// The launch step: in the stable flavour, with no current library, finds or makes one and notes the
// outcome in the crash log.
void atLaunch();
// Finds or makes a library for the home folder, recording it in the preferences file.
Outcome run(const std::filesystem::path& home, const std::filesystem::path& prefsFile, std::string_view folderName);
// Records the library as the open one and in the list; true when both keys were written.
bool remember(const std::filesystem::path& library, const std::filesystem::path& prefsFile);
// True when an object entry's "path" text is exactly `path`.
bool listHasPath(std::string_view path, const JSONValue::Array& list);
// Whether a library was made and never used: no items, and nothing in its folder but the program's
// own entries, with "files" and "thumbs" empty.
bool isUntouched(const std::filesystem::path& folder);
// Removes a library that was made and never used; false, and nothing removed, when anything in it
// is not the program's own or not empty.
bool discardIfUntouched(const std::filesystem::path& folder);

} // namespace roza::FirstLibrary
