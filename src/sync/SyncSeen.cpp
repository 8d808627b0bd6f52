#include "sync/SyncSeen.h"

#include "base/Text.h"

#include <algorithm>

namespace roza {

SyncSeen::const_iterator::const_iterator(const std::vector<Group>* groups, std::size_t group)
    : groups_(groups), group_(group) {
    settle();
}

void SyncSeen::const_iterator::settle() {
    while (group_ < groups_->size() && run_ >= (*groups_)[group_].runs.size()) {
        ++group_;
        run_ = 0;
    }
    if (group_ == groups_->size()) {
        run_ = 0;
        id_.counter = 0;
        return;
    }
    const Group& group = (*groups_)[group_];
    if (id_.mac != group.mac) id_.mac = group.mac;
    id_.incarnation = group.incarnation;
    id_.counter = group.runs[run_].first;
}

SyncSeen::const_iterator& SyncSeen::const_iterator::operator++() {
    if (id_.counter != (*groups_)[group_].runs[run_].last) {
        ++id_.counter;
        return *this;
    }
    ++run_;
    settle();
    return *this;
}

std::string SyncSeen::keyOf(std::string_view mac, std::uint64_t incarnation) {
    std::string key = std::to_string(incarnation);
    key += ' ';
    if (hasNonAscii(mac)) {
        key += nfc(mac);
    } else {
        key += mac;
    }
    return key;
}

bool SyncSeen::holds(const Group& group, std::uint64_t counter) {
    auto next = std::upper_bound(group.runs.begin(), group.runs.end(), counter,
                                 [](std::uint64_t c, const Run& run) { return c < run.first; });
    return next != group.runs.begin() && counter <= std::prev(next)->last;
}

const std::vector<std::size_t>* SyncSeen::twinsOf(const ChangeID& id) const {
    auto found = groupIndex_.find(keyOf(id.mac, id.incarnation));
    return found == groupIndex_.end() ? nullptr : &found->second;
}

bool SyncSeen::anyHolds(const ChangeID& id) const {
    if (lastGroup_ < groups_.size()) {
        const Group& last = groups_[lastGroup_];
        if (last.alone && last.incarnation == id.incarnation && last.mac == id.mac) return holds(last, id.counter);
    }
    const std::vector<std::size_t>* twins = twinsOf(id);
    return twins && std::any_of(twins->begin(), twins->end(),
                                [&](std::size_t group) { return holds(groups_[group], id.counter); });
}

SyncSeen::Group& SyncSeen::groupFor(const ChangeID& id) {
    if (lastGroup_ < groups_.size()) {
        Group& last = groups_[lastGroup_];
        if (last.incarnation == id.incarnation && last.mac == id.mac) return last;
    }
    std::vector<std::size_t>& twins = groupIndex_[keyOf(id.mac, id.incarnation)];
    auto same =
        std::find_if(twins.begin(), twins.end(), [&](std::size_t group) { return groups_[group].mac == id.mac; });
    if (same != twins.end()) {
        lastGroup_ = *same;
    } else {
        lastGroup_ = groups_.size();
        groups_.push_back(Group{id.mac.str(), id.incarnation, {}, twins.empty()});
        for (std::size_t twin : twins) groups_[twin].alone = false;
        twins.push_back(lastGroup_);
    }
    return groups_[lastGroup_];
}

std::pair<SyncSeen::const_iterator, bool> SyncSeen::insert(const ChangeID& id) {
    Group& group = groupFor(id);
    if (!group.alone && anyHolds(id)) return {end(), false};
    std::vector<Run>& runs = group.runs;
    const std::uint64_t counter = id.counter;
    bool added = true;
    if (runs.empty() || counter > runs.back().last) {
        if (!runs.empty() && counter - runs.back().last == 1)
            runs.back().last = counter;
        else
            runs.push_back(Run{counter, counter});
    } else {
        // The first run starting past the counter, and the one before it.
        auto next = std::upper_bound(runs.begin(), runs.end(), counter,
                                     [](std::uint64_t c, const Run& run) { return c < run.first; });
        const bool hasPrevious = next != runs.begin();
        if (hasPrevious && counter <= std::prev(next)->last) {
            added = false;
        } else {
            const bool joinsPrevious = hasPrevious && std::prev(next)->last + 1 == counter;
            const bool joinsNext = next != runs.end() && next->first == counter + 1;
            if (joinsPrevious && joinsNext) {
                std::prev(next)->last = next->last;
                runs.erase(next);
            } else if (joinsPrevious) {
                std::prev(next)->last = counter;
            } else if (joinsNext) {
                next->first = counter;
            } else {
                runs.insert(next, Run{counter, counter});
            }
        }
    }
    if (added) ++size_;
    return {end(), added};
}

bool SyncSeen::contains(const ChangeID& id) const { return anyHolds(id); }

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
    if (!allAlone) return std::all_of(begin(), end(), [&](const ChangeID& id) { return other.contains(id); });
    if (groups_.size() != other.groups_.size()) return false;
    return std::all_of(groups_.begin(), groups_.end(), [&](const Group& group) {
        auto found = other.groupIndex_.find(keyOf(group.mac, group.incarnation));
        return found != other.groupIndex_.end() && other.groups_[found->second.front()].runs == group.runs;
    });
}

} // namespace roza
