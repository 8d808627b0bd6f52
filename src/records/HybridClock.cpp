#include "records/HybridClock.h"

#include "base/Digest.h"

#include <algorithm>
#include <cstdint>

namespace roza {

namespace {

// Sums that stop at the ends of the range: a wall time seen near its end caps nothing.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}
std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

} // namespace

Stamp HybridClock::stamp(std::int64_t wall, std::int64_t at) {
    // A reading past any clock's reach (a clock gone wrong) stamps at the farthest reach.
    wall = std::clamp(wall, -Stamp::kFarthestWall, Stamp::kFarthestWall);
    if (newestOther_) {
        std::int64_t elapsed = saturatingDifference(at, newestOther_->at);
        if (elapsed < 0) elapsed = 0;
        const std::int64_t cap = saturatingSum(saturatingSum(newestOther_->wall, elapsed), kAheadCap);
        if (cap < wall) wall = cap;
    }
    Stamp next;
    if (last_ && last_->wall >= wall) {
        // A wall time whose logic is used up has no next stamp: the wall moves on a millisecond, up
        // to the farthest reach, where the last stamp there is stays.
        if (last_->logic < UINT32_MAX)
            next = Stamp{last_->wall, last_->logic + 1, mac_};
        else if (last_->wall < Stamp::kFarthestWall)
            next = Stamp{last_->wall + 1, 0, mac_};
        else
            next = Stamp{last_->wall, last_->logic, mac_};
    } else {
        next = Stamp{wall, 0, mac_};
    }
    last_ = next;
    return next;
}

std::int64_t HybridClock::readableAt(std::int64_t stampWall) { return saturatingDifference(stampWall, kFarAhead); }

std::optional<std::int64_t> HybridClock::takeOutAhead(std::vector<SyncChange>& changes, std::int64_t wall) {
    std::optional<std::int64_t> earliest;
    std::erase_if(changes, [&](const SyncChange& change) {
        const std::int64_t from = readableAt(change.stamp.wall);
        if (wall >= from) return false;
        earliest = std::min(earliest.value_or(from), from);
        return true;
    });
    return earliest;
}

void HybridClock::observe(const Stamp& stamp, std::int64_t at) {
    if (canonicallyEqual(stamp.mac, mac_)) return;
    // A wall time past any clock's reach is damaged (readers refuse it), and moves nothing.
    if (!Stamp::isReachable(stamp.wall)) return;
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
