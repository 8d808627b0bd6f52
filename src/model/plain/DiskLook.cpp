#include "model/plain/DiskLook.h"

namespace roza {

bool DiskLook::callsForReload(const Shown& shown) const {
    if (!shown.library || *shown.library != folder) return false; // another library by now
    if (!shown.hasReading) return false;                          // its first reading is on its way
    if (stamp != shown.seenOnDisk) return true;
    // A list that did not read whole is read once more, for a change its stamp could not tell (made
    // within one tick of the file clock), and then only once it changed: unchanged, it reads the
    // same (a damaged list of 100,000 items read at every look kept most of a processor busy).
    return (shown.readingDamaged || shown.listWasCut) && !shown.readAgain;
}

} // namespace roza
