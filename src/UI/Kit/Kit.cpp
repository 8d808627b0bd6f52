/*
 * Decides once whether views draw still, with the rule kept apart from the environment so it can
 * take any values.
 */
#include "UI/Kit/Kit.h"

#include "base/Environment.h"

namespace roza::Kit {

bool drawsStillFor(const std::optional<std::string>& snapshot, const std::optional<std::string>& live) {
    return snapshot.has_value() && live.value_or("") != "1";
}

bool drawsStill() {
    static const bool still =
        drawsStillFor(Environment::value("ROZA_SNAPSHOT"), Environment::value("ROZA_SNAPSHOT_LIVE"));
    return still;
}

} // namespace roza::Kit
