#include "UI/Kit/Kit.h"

#include "base/Environment.h"

namespace roza::Kit {

bool drawsStill() {
    static const bool still = Environment::value("ROZA_SNAPSHOT").has_value() &&
                              Environment::value("ROZA_SNAPSHOT_LIVE").value_or("") != "1";
    return still;
}

} // namespace roza::Kit
