/*
 * Decides by comparison alone, changing no state, whether a finished read is dropped, held back or
 * published.
 */
#include "model/plain/ReadingPublication.h"

namespace roza {

Publication decidePublication(const std::optional<std::filesystem::path>& library, const FinishedRead& read,
                              bool reached, const std::optional<ShownReading>& shown) {
    if (!library || *library != read.folder || !reached) return Publication::dropped;
    // An equal count still publishes: 40 items replace 40.
    if (read.listWasCut && shown && shown->root == read.folder && read.itemCount < shown->itemCount)
        return Publication::keptShown;
    return Publication::published;
}

} // namespace roza
