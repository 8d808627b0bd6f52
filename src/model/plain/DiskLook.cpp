#include "model/plain/DiskLook.h"

namespace roza {

bool DiskLook::callsForReload(const Shown& shown) const {
    if (!shown.library || *shown.library != folder) return false; // another library by now
    if (!shown.hasReading) return false;                          // its first reading is on its way
    return stamp != shown.seenOnDisk || shown.readingDamaged || shown.listWasCut;
}

} // namespace roza
