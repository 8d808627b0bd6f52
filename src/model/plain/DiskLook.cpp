#include "model/plain/DiskLook.h"

namespace roza {

bool DiskLook::callsForReload(const Shown& shown) const {
    if (!shown.library || *shown.library != folder) return false; // another library by now
    if (!shown.hasReading) return false;                          // its first reading is on its way
    if (shown.readingOwed) return false;                          // left to the reading on its way
    if (stamp != shown.seenOnDisk) return !shown.ownStamp || *shown.ownStamp != stamp;
    if (!shown.readingDamaged && !shown.listWasCut) return false;
    // Damaged: read again, unless this very file is the one that already read damaged.
    return !shown.damagedStamp || *shown.damagedStamp != stamp;
}

} // namespace roza
