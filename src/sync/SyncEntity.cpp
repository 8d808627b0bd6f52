#include "sync/SyncEntity.h"

namespace roza {

const std::string* SyncEntity::text(std::string_view field) const {
    auto found = fields.find(field);
    if (found == fields.end()) return nullptr;
    return std::get_if<std::string>(&found->second.value.value);
}

bool SyncEntity::hasTag(std::string_view tag) const {
    auto found = tagAdds.find(tag);
    return found != tagAdds.end() && !found->second.empty();
}

void SyncEntity::takeNewestOtherStamp(std::string_view mac, std::optional<Stamp>& newest) const {
    const auto take = [&](const Stamp& stamp) {
        if (canonicallyEqual(stamp.mac, mac)) return;
        if (!newest || *newest < stamp) newest = stamp;
    };
    if (created) take(created->stamp);
    for (const auto& [name, field] : fields) take(field.order.stamp);
    for (const auto& [key, comment] : comments) take(comment.order.stamp);
    for (const auto& [machineName, bundle] : machine) take(bundle.order.stamp);
    if (removed) take(removed->stamp);
    if (restored) take(restored->stamp);
}

} // namespace roza
