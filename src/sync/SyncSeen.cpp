/*
 * Keeps change ids as sorted runs of counters, one group per byte form of a machine and
 * incarnation, and does set arithmetic on the runs. Lookups go through an index keyed by the
 * canonical machine name, with the group of the last insert tried first. Groups whose names are
 * canonically equal are twins: inserts check all of them, so an id is held by one twin only and
 * the size counts it once. Reads join the twins' runs before they compare or count. The run
 * functions rely on runs being ascending with a gap between neighbours, and each one that changes
 * runs restores that.
 */
#include "sync/SyncSeen.h"

#include "base/Text.h"

#include <algorithm>
#include <limits>

namespace roza {

namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// Compares before adding, because the unsigned sum would wrap to a small number.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) { return a > kLargest - b ? kLargest : a + b; }

// How many counters a run holds: every one there is counts as the largest number.
std::uint64_t countOf(const CounterRuns::Run& run) {
    // The run from 0 to the largest number has one counter more than fits, and adding 1 to its
    // span would give 0.
    const std::uint64_t span = run.last - run.first;
    return span == kLargest ? kLargest : span + 1;
}

// Whether `next`, which starts at or after `run`, starts inside it or right after it.
bool meets(const CounterRuns::Run& run, const CounterRuns::Run& next) {
    // The subtraction runs only when `next` starts past the run's end, so it can't go below zero,
    // and no 1 is added to a last that may be the largest number. Runs 1-3 and 4-6 meet; 1-3 and
    // 5-6 don't.
    return next.first <= run.last || next.first - run.last == 1;
}

} // namespace

// MARK: - runs of counters

CounterRuns CounterRuns::of(std::vector<Run> ranges) {
    std::erase_if(ranges, [](const Run& range) { return range.first > range.last; });
    // Sorted by first, a range can only meet the run made last. The larger last is kept there, as
    // a range may lie inside: 2-3 after 1-9 leaves 1-9.
    std::sort(ranges.begin(), ranges.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    CounterRuns made;
    for (const Run& range : ranges) {
        if (!made.runs_.empty() && meets(made.runs_.back(), range))
            made.runs_.back().last = std::max(made.runs_.back().last, range.last);
        else
            made.runs_.push_back(range);
    }
    return made;
}

bool CounterRuns::insert(std::uint64_t counter) {
    // The usual case, a counter past everything held, needs no search: it lengthens the last run
    // or starts a new one.
    if (runs_.empty() || counter > runs_.back().last) {
        if (!runs_.empty() && counter - runs_.back().last == 1)
            runs_.back().last = counter;
        else
            runs_.push_back(Run{counter, counter});
        return true;
    }
    // The first run starting past the counter, and the one before it.
    auto next = std::upper_bound(runs_.begin(), runs_.end(), counter,
                                 [](std::uint64_t c, const Run& run) { return c < run.first; });
    const bool hasPrevious = next != runs_.begin();
    if (hasPrevious && counter <= std::prev(next)->last) return false;
    // Neither sum here can wrap: the previous run ends before the counter, and the counter is
    // below the last counter held, or an earlier return would have been taken.
    const bool joinsPrevious = hasPrevious && std::prev(next)->last + 1 == counter;
    const bool joinsNext = next != runs_.end() && next->first == counter + 1;
    // The counter fills a gap of one, so two runs become one: 4 put into 1-3 and 5-7 leaves 1-7.
    // Leaving them side by side would break the gap rule that containsAll and equality need.
    if (joinsPrevious && joinsNext) {
        std::prev(next)->last = next->last;
        runs_.erase(next);
    } else if (joinsPrevious) {
        std::prev(next)->last = counter;
    } else if (joinsNext) {
        next->first = counter;
    } else {
        runs_.insert(next, Run{counter, counter});
    }
    return true;
}

std::uint64_t CounterRuns::insert(const CounterRuns& other) {
    if (other.runs_.empty()) return 0;
    // Counted before the merge, while the old runs still tell which counters are new; when there
    // are none, nothing is rebuilt.
    const std::uint64_t added = other.without(*this).count();
    if (added == 0) return 0;
    std::vector<Run> joined;
    joined.reserve(runs_.size() + other.runs_.size());
    auto mine = runs_.cbegin(), theirs = other.runs_.cbegin();
    while (mine != runs_.end() || theirs != other.runs_.end()) {
        // Takes the run with the lower first from either list, so `joined` grows in ascending
        // order and only its last run can meet the next one.
        const bool takeMine = theirs == other.runs_.end() || (mine != runs_.end() && mine->first <= theirs->first);
        const Run& run = takeMine ? *mine++ : *theirs++;
        if (!joined.empty() && meets(joined.back(), run))
            joined.back().last = std::max(joined.back().last, run.last);
        else
            joined.push_back(run);
    }
    runs_ = std::move(joined);
    return added;
}

bool CounterRuns::contains(std::uint64_t counter) const { return containsAll(counter, counter); }

bool CounterRuns::containsAll(std::uint64_t first, std::uint64_t last) const {
    if (first > last) return true;
    auto next = std::upper_bound(runs_.begin(), runs_.end(), first,
                                 [](std::uint64_t c, const Run& run) { return c < run.first; });
    // Neighbouring runs have a gap between them, so a range is held whole only if the one run
    // starting at or before `first` reaches `last`.
    return next != runs_.begin() && last <= std::prev(next)->last;
}

bool CounterRuns::containsAll(const CounterRuns& other) const {
    // Both ascending: each run of the other lies inside one run here, found walking on.
    auto mine = runs_.begin();
    for (const Run& run : other.runs_) {
        while (mine != runs_.end() && mine->last < run.first) ++mine;
        if (mine == runs_.end() || mine->first > run.first || mine->last < run.last) return false;
    }
    return true;
}

CounterRuns CounterRuns::without(const CounterRuns& other) const {
    CounterRuns left;
    auto theirs = other.runs_.begin();
    for (Run run : runs_) {
        // The other's runs that end before this one starts take nothing from it, nor from those after.
        while (theirs != other.runs_.end() && theirs->last < run.first) ++theirs;
        bool gone = false;
        // `cut` walks ahead while `theirs` stays, since one run of the other may reach into
        // several here. Taking 3-4 and 8-20 from 1-10 and 12-15 leaves 1-2 and 5-7, with 8-20 used
        // on both.
        for (auto cut = theirs; cut != other.runs_.end() && cut->first <= run.last; ++cut) {
            if (cut->first > run.first) left.runs_.push_back(Run{run.first, cut->first - 1});
            if (cut->last >= run.last) {
                gone = true;
                break;
            }
            // Goes on with what lies after the cut. The cut ended before the run did, so adding 1
            // can't wrap.
            run.first = cut->last + 1;
        }
        if (!gone) left.runs_.push_back(run);
    }
    return left;
}

std::uint64_t CounterRuns::count() const {
    std::uint64_t total = 0;
    for (const Run& run : runs_) total = saturatingSum(total, countOf(run));
    return total;
}

std::uint64_t CounterRuns::unbrokenFromOne() const {
    // A run that starts at 0 may hold 1 too.
    for (const Run& run : runs_) {
        // With 0-0 and 2-5 the first run ends before 1 and the second starts past it, so the
        // answer is 0; 1-4 and 6-9 give 4.
        if (run.first > 1) return 0;
        if (run.last >= 1) return run.last;
    }
    return 0;
}

// MARK: - the seen set

SyncSeen::const_iterator::const_iterator(const std::vector<Group>* groups, std::size_t group)
    : groups_(groups), group_(group) {
    settle();
}

void SyncSeen::const_iterator::settle() {
    // Passes over groups without runs as well: a new byte form gets its group even when a twin
    // already holds all its ids.
    while (group_ < groups_->size() && run_ >= (*groups_)[group_].runs.runs().size()) {
        ++group_;
        run_ = 0;
    }
    // Run and counter go back to 0 because equality compares them; a walk that ran out must equal
    // end().
    if (group_ == groups_->size()) {
        run_ = 0;
        id_.counter = 0;
        return;
    }
    const Group& group = (*groups_)[group_];
    if (id_.mac != group.mac) id_.mac = group.mac;
    id_.incarnation = group.incarnation;
    id_.counter = group.runs.runs()[run_].first;
}

SyncSeen::const_iterator& SyncSeen::const_iterator::operator++() {
    // Tested before stepping, so a run that ends at the largest number doesn't wrap around.
    if (id_.counter != (*groups_)[group_].runs.runs()[run_].last) {
        ++id_.counter;
        return *this;
    }
    ++run_;
    settle();
    return *this;
}

std::string SyncSeen::keyOf(std::string_view mac, std::uint64_t incarnation) {
    // The number comes first and holds no space, so the first space ends it whatever the machine's
    // name contains: incarnation 3 of "ab" gives "3 ab".
    std::string key = std::to_string(incarnation);
    key += ' ';
    if (hasNonAscii(mac)) {
        key += nfc(mac);
    } else {
        key += mac;
    }
    return key;
}

const std::vector<std::size_t>* SyncSeen::twinsOf(const ChangeID& id) const {
    auto found = groupIndex_.find(keyOf(id.mac, id.incarnation));
    return found == groupIndex_.end() ? nullptr : &found->second;
}

bool SyncSeen::anyHolds(const ChangeID& id) const {
    if (lastGroup_ < groups_.size()) {
        const Group& last = groups_[lastGroup_];
        // The shortcut may answer "not held" only for a group that is alone; otherwise a twin
        // could still hold the id.
        if (last.alone && last.incarnation == id.incarnation && last.mac == id.mac)
            return last.runs.contains(id.counter);
    }
    const std::vector<std::size_t>* twins = twinsOf(id);
    return twins && std::any_of(twins->begin(), twins->end(),
                                [&](std::size_t group) { return groups_[group].runs.contains(id.counter); });
}

// The result points into a group or at `joined`, so it lasts only until the groups change or
// `joined` is used again.
const CounterRuns* SyncSeen::heldOf(const ChangeID& id, CounterRuns& joined) const {
    if (lastGroup_ < groups_.size()) {
        const Group& last = groups_[lastGroup_];
        if (last.alone && last.incarnation == id.incarnation && last.mac == id.mac) return &last.runs;
    }
    const std::vector<std::size_t>* twins = twinsOf(id);
    if (!twins || twins->empty()) return nullptr;
    if (twins->size() == 1) return &groups_[twins->front()].runs;
    joined = CounterRuns();
    for (std::size_t twin : *twins) joined.insert(groups_[twin].runs);
    return &joined;
}

SyncSeen::Group& SyncSeen::groupFor(const ChangeID& id) {
    if (lastGroup_ < groups_.size()) {
        Group& last = groups_[lastGroup_];
        // No test of `alone` here: the group of these exact bytes is wanted, whether it has twins
        // or not.
        if (last.incarnation == id.incarnation && last.mac == id.mac) return last;
    }
    std::vector<std::size_t>& twins = groupIndex_[keyOf(id.mac, id.incarnation)];
    auto same =
        std::find_if(twins.begin(), twins.end(), [&](std::size_t group) { return groups_[group].mac == id.mac; });
    if (same != twins.end()) {
        lastGroup_ = *same;
    } else {
        lastGroup_ = groups_.size();
        // `twins` is still without the new group here, so its being empty means the group is
        // alone. Otherwise the older twins lose their mark too, or the shortcuts would overlook
        // the new group.
        groups_.push_back(Group{id.mac.str(), id.incarnation, {}, twins.empty()});
        for (std::size_t twin : twins) groups_[twin].alone = false;
        twins.push_back(lastGroup_);
    }
    return groups_[lastGroup_];
}

std::pair<SyncSeen::const_iterator, bool> SyncSeen::insert(const ChangeID& id) {
    Group& group = groupFor(id);
    // A twin may hold the id already; adding it here as well would count it twice in the size.
    if (!group.alone && anyHolds(id)) return {end(), false};
    const bool added = group.runs.insert(id.counter);
    if (added) ++size_;
    return {end(), added};
}

std::uint64_t SyncSeen::insert(const MacID& mac, std::uint64_t incarnation, const CounterRuns& counters) {
    if (counters.empty()) return 0;
    const ChangeID key{mac, incarnation, 0};
    // Kept as an index for use beside the twins' indices. The key's counter plays no part in
    // finding the group.
    const auto at = static_cast<std::size_t>(&groupFor(key) - groups_.data());
    // Where the machine is written in other forms too, an id any of them holds is not taken again.
    CounterRuns taken = counters;
    if (!groups_[at].alone)
        for (std::size_t twin : *twinsOf(key))
            if (twin != at) taken = taken.without(groups_[twin].runs);
    const std::uint64_t added = groups_[at].runs.insert(taken);
    size_ = std::size_t(saturatingSum(size_, added));
    return added;
}

void SyncSeen::insert(const SyncSeen& other) {
    if (&other == this) return;
    for (const Group& group : other.groups_) insert(MacID(group.mac), group.incarnation, group.runs);
}

bool SyncSeen::contains(const ChangeID& id) const { return anyHolds(id); }

CounterRuns SyncSeen::runsOf(const MacID& mac, std::uint64_t incarnation) const {
    CounterRuns joined;
    const CounterRuns* held = heldOf(ChangeID{mac, incarnation, 0}, joined);
    return held ? *held : CounterRuns();
}

bool SyncSeen::containsAll(const ChangeID& first, std::uint64_t last) const {
    if (first.counter > last) return true;
    CounterRuns joined;
    const CounterRuns* held = heldOf(first, joined);
    return held && held->containsAll(first.counter, last);
}

bool SyncSeen::containsAll(const SyncSeen& other) const {
    CounterRuns joined;
    return std::all_of(other.groups_.begin(), other.groups_.end(), [&](const Group& group) {
        if (group.runs.empty()) return true;
        // `joined` is shared by all rounds; heldOf empties it before joining twins anew.
        const CounterRuns* held = heldOf(ChangeID{MacID(group.mac), group.incarnation, 0}, joined);
        return held && held->containsAll(group.runs);
    });
}

void SyncSeen::forEachMissing(const SyncSeen& other,
                              const std::function<void(const std::string& mac, std::uint64_t missing)>& visit) const {
    // Ids the other holds under two forms of one machine are counted once: its forms are joined first.
    std::unordered_map<std::string, std::pair<const Group*, CounterRuns>> joinedForms;
    for (const Group& group : other.groups_)
        if (!group.alone) {
            auto& [first, runs] = joinedForms[keyOf(group.mac, group.incarnation)];
            if (!first) first = &group;
            runs.insert(group.runs);
        }
    CounterRuns joined;
    // Also visits groups with nothing missing, so a visitor must expect 0.
    const auto count = [&](const Group& group, const CounterRuns& runs) {
        const CounterRuns* held = heldOf(ChangeID{MacID(group.mac), group.incarnation, 0}, joined);
        visit(group.mac, held ? runs.without(*held).count() : runs.count());
    };
    for (const Group& group : other.groups_)
        if (group.alone) count(group, group.runs);
    for (const auto& joinedForm : joinedForms) count(*joinedForm.second.first, joinedForm.second.second);
}

std::uint64_t SyncSeen::countMissing(const SyncSeen& other) const {
    std::uint64_t missing = 0;
    forEachMissing(other, [&](const std::string&, std::uint64_t more) { missing = saturatingSum(missing, more); });
    return missing;
}

bool SyncSeen::eachMachineWithin(const SyncSeen& other, std::uint64_t most) const {
    // The machine part of keyOf: canonically equal machines share one count.
    const auto machineOf = [](std::string_view mac) { return hasNonAscii(mac) ? nfc(mac) : std::string(mac); };
    std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> counts; // held, taken in
    forEachMissing(other, [&](const std::string& mac, std::uint64_t missing) {
        // Leaves out machines that gain nothing, so one already over `most` doesn't fail the test
        // by itself.
        if (missing == 0) return;
        auto& taken = counts[machineOf(mac)].second;
        taken = saturatingSum(taken, missing);
    });
    if (counts.empty()) return true;
    // Adds up what is held over all incarnations and byte forms, but only for machines that gain
    // ids.
    for (const Group& group : groups_) {
        const auto found = counts.find(machineOf(group.mac));
        if (found != counts.end()) found->second.first = saturatingSum(found->second.first, group.runs.count());
    }
    return std::all_of(counts.begin(), counts.end(), [&](const auto& entry) {
        const auto [held, taken] = entry.second;
        // The first test keeps the subtraction from wrapping, and subtracting avoids a sum that
        // could overflow. With `most` 10 and 7 held, 3 more pass and 4 don't.
        return held <= most && taken <= most - held;
    });
}

void SyncSeen::clear() {
    groups_.clear();
    groupIndex_.clear();
    lastGroup_ = 0;
    size_ = 0;
}

bool SyncSeen::operator==(const SyncSeen& other) const {
    if (size_ != other.size_) return false;
    const bool allAlone =
        std::all_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.alone; }) &&
        std::all_of(other.groups_.begin(), other.groups_.end(), [](const Group& g) { return g.alone; });
    // With twins, the same ids may be split differently over the byte forms, so groups can't be
    // paired. The sizes are equal, so holding all ids one way is enough.
    if (!allAlone) return other.containsAll(*this);
    if (groups_.size() != other.groups_.size()) return false;
    return std::all_of(groups_.begin(), groups_.end(), [&](const Group& group) {
        // Looked up by canonical key, so a machine written in another byte form in the other set
        // still matches. Every group is alone here, so the front index is the only one.
        auto found = other.groupIndex_.find(keyOf(group.mac, group.incarnation));
        return found != other.groupIndex_.end() && other.groups_[found->second.front()].runs == group.runs;
    });
}

} // namespace roza
