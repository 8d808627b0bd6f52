#pragma once

// Saves held back because the library already has what they bring: each waits under
// "pending/<token>" in the library folder (a held file keeps its name there) until the user keeps
// the old item or replaces it with the new one. The table of the saves in progress is process-wide.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// A repeat found by a save, for the window's repeat-save question.
struct DuplicateHit {
    std::string token; // the pending save's id
    std::string title;
    std::string existingId; // empty when the hit repeats no library item (an earlier file of the same import)
    std::string existingTitle;
    std::string existingKind;
    std::uint64_t existingAddedAt = 0; // milliseconds since 1970; 0 when not recorded
    std::string existingFolder;
    std::string existingFilePath;
    std::optional<std::string> existingThumbPath;
    std::string existingUrl;
    std::optional<std::string> incomingPath; // the held-back copy under "pending/"
};

// A save in progress, held back: what to save when the user replaces the old item.
struct PendingSave {
    std::optional<std::string> staged; // the held file, relative to the library folder
    std::optional<std::string> asKind; // the kind override of the save ("icon")
    std::optional<std::string> setId;
    std::optional<std::string> title;
    std::optional<std::string> source;
    std::optional<std::string> folder; // the board
    std::optional<std::string> originPath;
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> note;
    std::string existingId;
    // The library folder the save belongs to.
    std::string root;
};

class PendingSaves {
public:
    static PendingSaves& shared();

    // Guards `saves`; callers read the ids under it before and after a save to find those it staged.
    std::mutex lock;
    std::map<std::string, PendingSave> saves;

    // The ids, read under the lock.
    std::vector<std::string> ids();
    void add(const std::string& token, PendingSave save);
    // Takes the save out of the table, nothing when it is not there.
    std::optional<PendingSave> take(const std::string& token);
};

} // namespace roza
