/*
 * Keeps, by id, how far each moved thing started from its new place, and lets that offset shrink
 * to nothing as its share runs from 0 to 1. A caller collects the drawn positions, changes its
 * list, hands both sets to glide, then draws from drawnAt until settle returns false.
 */
#include "kit/KeptPlaces.h"

#include <algorithm>

namespace roza {

QPointF KeptPlaces::drawnAt(const std::string& id, QPointF resting, double now) const {
    const auto found = glides_.find(id);
    // Started at x 100 and resting at 40, the offset is 60, so a share of 0.25 draws it at 85.
    if (found == glides_.end()) return resting;
    // Past 1 as a curve overshoots: the thing goes a little beyond its place and comes back.
    return resting + found->second.offset * (1 - found->second.share.value(now));
}

void KeptPlaces::glide(const std::map<std::string, QPointF>& stood,
                       const std::vector<std::pair<std::string, QPointF>>& resting, TimingCurve curve, double seconds,
                       double now) {
    std::map<std::string, Glide> glides;
    for (const auto& [id, place] : resting) {
        const auto from = stood.find(id);
        if (from == stood.end() || from->second == place) continue;
        Glide glide{from->second - place};
        glide.share.tweenTo(1, seconds, curve, now);
        glides.emplace(id, std::move(glide));
    }
    glides_ = std::move(glides);
}

bool KeptPlaces::settle(double now) {
    std::erase_if(glides_, [now](const auto& entry) { return !entry.second.share.isMoving(now); });
    return !glides_.empty();
}

bool KeptPlaces::moving(double now) const {
    return std::any_of(glides_.begin(), glides_.end(),
                       [now](const auto& entry) { return entry.second.share.isMoving(now); });
}

} // namespace roza
