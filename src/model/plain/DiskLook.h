#pragma once

// What a look at the library folder decides. A look takes the folder's change stamp (full stat
// stamps of library.json and the thumbs folder) and compares it with the one taken before the read
// that is shown: a different stamp reloads. A list that did not read whole (the shown reading's, or
// the last one read) is read once more under the same stamp, and after that only when the stamp
// changed: read unchanged, it reads the same.

#include <filesystem>
#include <optional>
#include <string>

namespace roza {

struct DiskLook {
    std::filesystem::path folder; // the folder that was looked at
    std::string stamp;            // its change stamp, taken on the look's thread

    struct Shown {
        std::optional<std::filesystem::path> library; // the folder of the library shown now
        bool hasReading = false;
        std::string seenOnDisk;      // the stamp taken before the shown reading was read
        bool readingDamaged = false; // the shown reading's list did not read whole
        bool listWasCut = false;     // the last read list did not read whole
        bool readAgain = false;      // a reading under the stamp `seenOnDisk` was asked once more already
    };

    // Whether the look calls for a reload of the library shown.
    bool callsForReload(const Shown& shown) const;
};

} // namespace roza
