#pragma once

// The preferences file as library management sees it: a snapshot of its whole content, and the
// writes of the two keys that hold libraries ("libraries" and "libraryRoot"). Writes go through the
// process's one preferences store for the file, so they never wipe another owner's change.

#include "base/JSONValue.h"
#include "prefs/Prefs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct LibraryPrefs {
    std::filesystem::path url;
    JSONValue data; // the whole file; an object in every ordinary case

    // The preferences used when the file is missing or unreadable: one line, no white space.
    static const std::string& defaultText();

    // The file's content, or the default preferences when it is missing or holds no JSON. Never fails.
    static LibraryPrefs load(const std::filesystem::path& url);

    // The "libraryRoot" text (even when empty), or nothing for null, missing or another kind.
    std::optional<std::string> libraryRoot() const;

    // Changes one value and writes the file. Throws LibraryActionError when the running flavour may
    // not write this file, or the file system's FileError; the snapshot keeps the change either way.
    void setValue(const PrefKey& key, JSONValue value);
    // Changes several values in one write, with the same errors.
    void setValues(std::vector<PrefValue> members);

    // Throws LibraryActionError when the native flavour would write the stable flavour's file.
    void checkWritable() const;

    // A "libraries" value with names longer than 40 Unicode scalars cut; any other value unchanged.
    static JSONValue clipLibraryNames(const JSONValue& value);
};

} // namespace roza
