#pragma once

// The hybrid clock that stamps a machine's changes, and the change author that numbers them. Stamps never
// run backwards, move past what other Macs stamped, and a clock that runs ahead is capped at five
// minutes past what it has seen of the others. Past the last logic count of a wall time the wall moves
// on. No stamp goes past the farthest wall time a clock reaches (Stamp::kFarthestWall), and a reading
// of another machine's beyond it is damaged and moves nothing. The engines leave a change they read
// stamped more than a day ahead of this computer's clock, whichever machine its stamp names, unread
// until the clock is within a day of it (readableAt).

#include "records/SyncChange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class HybridClock {
public:
    struct Seen {
        std::int64_t wall; // the newest wall time seen in another machine's stamp
        std::int64_t at;   // the monotonic reading when it was seen
    };

    explicit HybridClock(std::string mac) : mac_(std::move(mac)) {}

    // The next stamp for the wall time `wall` (wallMillis()) at the monotonic reading `at`
    // (bootMillis(), which keeps counting while the machine sleeps).
    Stamp stamp(std::int64_t wall, std::int64_t at);
    // Notes a stamp of another machine; this machine's own stamps never move the clock, nor a damaged
    // one (past the farthest wall time a clock reaches).
    void observe(const Stamp& stamp, std::int64_t at);

    const std::string& mac() const { return mac_; }
    const std::optional<Stamp>& last() const { return last_; }
    const std::optional<Seen>& newestOther() const { return newestOther_; }
    void setLast(std::optional<Stamp> last) { last_ = std::move(last); }

    static constexpr std::int64_t kAheadCap = 300000;
    // How far past this computer's wall time another machine's change may be stamped and still be
    // read now: a day.
    static constexpr std::int64_t kFarAhead = 86'400'000;
    // The wall time from which a change stamped at `stampWall` is read: kFarAhead before it. One
    // stamped farther ahead of this computer's clock (a clock gone wrong, or a peer that means harm)
    // waits unread until then, and is then taken as it was written. Every computer so gives a change
    // the same stamp, whatever its own clock says when it meets it, the clock moves no further than
    // a day past now, and a change stamped at the reach of any clock is never read, so never beats a
    // later edit.
    static std::int64_t readableAt(std::int64_t stampWall);
    // Takes out of `changes` those not yet readable at the wall time `wall`: the earliest wall time
    // from which one of them is, or nothing when every one was readable.
    static std::optional<std::int64_t> takeOutAhead(std::vector<SyncChange>& changes, std::int64_t wall);

private:
    std::string mac_;
    std::optional<Stamp> last_;
    std::optional<Seen> newestOther_;
};

class SyncAuthor {
public:
    // A new author: a random incarnation (never 0), counter 0, an empty clock.
    explicit SyncAuthor(std::string mac);
    SyncAuthor(std::string mac, std::uint64_t incarnation);

    SyncChange make(SyncTarget target, SyncOp op, std::int64_t wall, std::int64_t at);

    const std::string& mac() const { return mac_; }
    std::uint64_t incarnation() const { return incarnation_; }
    std::uint64_t counter() const { return counter_; }
    // Takes the counter back to an earlier value, when the changes numbered since were never written.
    void rewindCounter(std::uint64_t counter) { counter_ = counter; }
    HybridClock& clock() { return clock_; }

private:
    std::string mac_;
    std::uint64_t incarnation_;
    std::uint64_t counter_ = 0;
    HybridClock clock_;
};

} // namespace roza
