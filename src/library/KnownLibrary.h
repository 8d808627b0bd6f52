#pragma once

// The library folders the program knows, and which one is open. The known libraries always live in
// the stable flavour's preferences; the environment's ROZA_LIBRARY names a folder that wins over them.
// Nothing is cached: every call reads the environment and the file afresh.

#include "base/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct KnownLibrary {
    std::string name;
    std::filesystem::path path; // always standardised
    std::string channel;        // the flavour's name that listed it, or "ROZA_LIBRARY"

    static constexpr std::string_view kOverrideChannel = "ROZA_LIBRARY";

    bool operator==(const KnownLibrary&) const = default;

    // The current library: ROZA_LIBRARY, else the stable flavour's "libraryRoot", else a "Roza
    // Library" with a list in the Pictures folder, else the first known library.
    static std::optional<KnownLibrary> current();
    // The stable flavour's libraries in their order, unique by path; empty when `otherFlavourOnly`
    // is set and the stable flavour is the one running.
    static std::vector<KnownLibrary> all(bool otherFlavourOnly);
    // A flavour's preferences as a JSON object, or nothing when they do not read as one.
    static std::optional<JSONObject> flavourPrefs(std::string_view bundleId);
    // The folder of the library this run may change (the window probes drive it, saves from outside
    // the window write into it): the current library's when it came from ROZA_LIBRARY, or when this
    // is neither a self-test run (ROZA_SELFTEST) nor the native flavour; nothing otherwise, so neither
    // ever changes the person's own library. Any thread.
    static std::optional<std::filesystem::path> writableLibraryRoot();

    // A known library for the folder: the template's channel and name, with the name of the first row
    // of the preferences' "libraries" that names the same folder when that name is not empty.
    static KnownLibrary forPath(const KnownLibrary& from, const std::string& path, const JSONValue& prefs);

    // The absolute form of a folder path with "." and ".." parts and a final "/" taken away.
    // Symbolic links are not followed.
    static std::filesystem::path standardised(const std::filesystem::path& path);
};

} // namespace roza
