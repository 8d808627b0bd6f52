#include "records/HybridClock.h"

#include "base/Digest.h"

namespace roza {

Stamp HybridClock::stamp(std::int64_t wall, std::int64_t at) {
    if (newestOther_) {
        std::int64_t elapsed = at - newestOther_->at;
        if (elapsed < 0) elapsed = 0;
        const std::int64_t cap = newestOther_->wall + elapsed + kAheadCap;
        if (cap < wall) wall = cap;
    }
    Stamp next;
    if (last_ && last_->wall >= wall)
        next = Stamp{last_->wall, last_->logic + 1, mac_};
    else
        next = Stamp{wall, 0, mac_};
    last_ = next;
    return next;
}

void HybridClock::observe(const Stamp& stamp, std::int64_t at) {
    if (canonicallyEqual(stamp.mac, mac_)) return;
    if (!newestOther_ || newestOther_->wall < stamp.wall) newestOther_ = Seen{stamp.wall, at};
    if (!last_ || stamp.wall > last_->wall || (stamp.wall == last_->wall && stamp.logic > last_->logic))
        last_ = Stamp{stamp.wall, stamp.logic, mac_};
}

SyncAuthor::SyncAuthor(std::string mac) : SyncAuthor(mac, 0) {
    while (incarnation_ == 0) incarnation_ = randomUInt64();
}

SyncAuthor::SyncAuthor(std::string mac, std::uint64_t incarnation)
    : mac_(mac), incarnation_(incarnation), clock_(std::move(mac)) {}

SyncChange SyncAuthor::make(SyncTarget target, SyncOp op, std::int64_t wall, std::int64_t at) {
    ++counter_;
    Stamp stamp = clock_.stamp(wall, at);
    return SyncChange{ChangeID{mac_, incarnation_, counter_}, std::move(stamp), std::move(target), std::move(op)};
}

} // namespace roza
