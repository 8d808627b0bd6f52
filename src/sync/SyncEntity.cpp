/*
 * Read-only look-ups in one entity, where a missing field and one holding another type both give
 * null.
 */
#include "sync/SyncEntity.h"

namespace roza {

const std::string* SyncEntity::text(std::string_view field) const {
    auto found = fields.find(field);
    if (found == fields.end()) return nullptr;
    return std::get_if<std::string>(&found->second.value.value);
}

bool SyncEntity::hasTag(std::string_view tag) const {
    auto found = tagAdds.find(tag);
    // An entry with no adds left counts as no tag, so finding the key is not enough.
    return found != tagAdds.end() && !found->second.empty();
}

void SyncEntity::takeNewestOtherStamp(std::string_view mac, std::optional<Stamp>& newest) const {
    forEachStamp([&](const Stamp& stamp) {
        if (canonicallyEqual(stamp.mac, mac)) return;
        if (!newest || *newest < stamp) newest = stamp;
    });
}

} // namespace roza
