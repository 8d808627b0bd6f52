#pragma once

// What a look at the library folder decides. A look takes the folder's change stamp (full stat
// stamps of library.json and the thumbs folder) and compares it with the one taken before the read
// that is shown. A list that read damaged is read again at every look, unless the file is still the
// very one that read damaged: then the look waits for it to change instead of parsing it again. A
// stamp the program's own background save left is no change from outside. While a reading is owed
// (one on its way, one an edit of the window's will ask for as it lands, or one begun since the look
// began, whose stamp may be newer than the look's), the look leaves the folder to it: that reading
// takes its stamp after the edit's save, and should it have taken it before a change from outside,
// or fail, the first look after it finds the folder unlike what it read.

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
        std::string seenOnDisk;                  // the stamp taken before the shown reading was read
        bool readingDamaged = false;             // the shown reading's list did not read whole
        bool listWasCut = false;                 // the last read list did not read whole
        std::optional<std::string> damagedStamp; // the stamp of the read whose list read damaged
        // The stamp the program's own last background save left (its words pass): not a change from
        // outside, as that pass reloads quietly itself.
        std::optional<std::string> ownStamp;
        // A reading of the folder is on its way or has begun since the look did, or an edit of the
        // window's on its way will ask for one.
        bool readingOwed = false;
    };

    // Whether the look calls for a reload of the library shown.
    bool callsForReload(const Shown& shown) const;
};

} // namespace roza
