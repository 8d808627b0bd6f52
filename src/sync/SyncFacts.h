#pragma once

// What a sync engine knows of its own state, in plain facts: which cloud it goes through, whether it
// is on or paused, how many changes wait here, what stops it, and which other machines share the
// library and when they were last heard from. The status words are made from these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct SyncCloud {
    enum class Kind { googleDrive, iCloud, folder };
    Kind kind = Kind::iCloud;
    std::string account; // Google Drive's account, possibly empty; always empty for the others
    // A folder a sync app carries (or one the user picked): the name it goes by ("Nextcloud",
    // "Syncthing · Photos", or the folder's own), empty when none is known, and its path.
    std::string name;
    std::string path;

    static SyncCloud googleDrive(std::string account) { return {Kind::googleDrive, std::move(account), {}, {}}; }
    static SyncCloud iCloud() { return {Kind::iCloud, {}, {}, {}}; }
    static SyncCloud inFolder(std::string name, std::string path) {
        return {Kind::folder, {}, std::move(name), std::move(path)};
    }
    // "Google Drive" whatever the account, a folder's name, or "the sync folder" for a folder whose
    // name is not known and for an iCloud Drive folder.
    std::string serviceName() const;
    bool operator==(const SyncCloud&) const = default;
};

struct SyncProblem {
    enum class Kind { full, cloudClosed, offline, signedOut, notInstalled, mirror, folderGone, needsUpdate };
    Kind kind = Kind::offline;
    std::optional<std::string> text; // only `full` carries one: the sentence that explains it

    static SyncProblem full(std::optional<std::string> text) { return {Kind::full, std::move(text)}; }
    bool operator==(const SyncProblem&) const = default;
};

struct SyncFacts {
    struct OtherMac {
        std::string name;
        std::string id;
        std::optional<double> sawLatest; // seconds since 1970; only when it read every change posted here
        std::optional<double> lastHeard; // seconds since 1970: when it last wrote its card
        bool operator==(const OtherMac&) const = default;
    };
    struct Upload {
        std::int64_t done = 0;
        std::int64_t total = 0;
        std::int64_t bytes = 0;
        std::int64_t totalBytes = 0;
        bool operator==(const Upload&) const = default;
    };

    SyncCloud cloud;
    bool on = false;
    bool paused = false;
    std::int64_t waiting = 0;
    std::int64_t holding = 0;
    std::optional<SyncProblem> problem;
    std::vector<OtherMac> others;
    std::optional<Upload> upload;
    std::optional<Upload> download;

    bool operator==(const SyncFacts&) const = default;
};

} // namespace roza
