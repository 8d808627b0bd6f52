#pragma once

// Every change id a replica took in, kept as runs of counters per machine and incarnation: a machine
// numbers its changes one after another, so a whole library's ids fold into a few runs, and taking in
// the next id only lengthens the last run. Machines compare as change ids do (canonically); a machine
// written in two byte forms keeps a group per form, each id under the form it came with. Sets are
// merged, compared and read run by run, so what they cost follows the runs, never how many ids the
// runs name.

#include "records/SyncChange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza {

// The counters of one machine's incarnation that are held, as ascending runs apart by at least one
// counter (the largest counter has no next one). Counts saturate at the largest number.
class CounterRuns {
public:
    struct Run {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        bool operator==(const Run&) const = default;
    };

    CounterRuns() = default;
    // The counters of ranges [first, last] in any order, overlapping or not; a range whose first is
    // past its last adds nothing.
    static CounterRuns of(std::vector<Run> ranges);

    // True when the counter was not held before.
    bool insert(std::uint64_t counter);
    // Takes in every counter of `other`: how many were not held before.
    std::uint64_t insert(const CounterRuns& other);
    bool contains(std::uint64_t counter) const;
    // Whether every counter from `first` to `last` is held.
    bool containsAll(std::uint64_t first, std::uint64_t last) const;
    bool containsAll(const CounterRuns& other) const;
    // The counters held here that `other` does not hold.
    CounterRuns without(const CounterRuns& other) const;
    std::uint64_t count() const;
    // The n for which the counters 1 to n are all held, the highest: 0 when 1 is not held.
    std::uint64_t unbrokenFromOne() const;
    bool empty() const { return runs_.empty(); }
    const std::vector<Run>& runs() const { return runs_; }
    bool operator==(const CounterRuns&) const = default;

private:
    std::vector<Run> runs_;
};

class SyncSeen {
    struct Group {
        std::string mac;
        std::uint64_t incarnation = 0;
        CounterRuns runs;
        bool alone = true; // no other group's machine is canonically equal to this one's
    };

public:
    // Walks the ids group by group, counters ascending in each; the id it shows lives in the iterator.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ChangeID;
        using difference_type = std::ptrdiff_t;
        using pointer = const ChangeID*;
        using reference = const ChangeID&;

        const_iterator() = default;
        reference operator*() const { return id_; }
        pointer operator->() const { return &id_; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return group_ == other.group_ && run_ == other.run_ && id_.counter == other.id_.counter;
        }

    private:
        friend class SyncSeen;
        const_iterator(const std::vector<Group>* groups, std::size_t group);
        // The end, with nothing to settle: every insert hands one back.
        struct AtEnd {};
        const_iterator(const std::vector<Group>* groups, AtEnd) : groups_(groups), group_(groups->size()) {}
        void settle(); // onto the first id at or after (group_, run_), or the end
        const std::vector<Group>* groups_ = nullptr;
        std::size_t group_ = 0;
        std::size_t run_ = 0;
        ChangeID id_;
    };
    using iterator = const_iterator;
    using value_type = ChangeID;

    SyncSeen() = default;
    SyncSeen(std::initializer_list<ChangeID> ids) { insert(ids.begin(), ids.end()); }
    template <class It> SyncSeen(It first, It last) { insert(first, last); }

    // True in second when the id was not there before; the iterator is this set's end.
    std::pair<const_iterator, bool> insert(const ChangeID& id);
    template <class It> void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
    // Takes in the counters of one machine's incarnation: how many ids were not there before.
    std::uint64_t insert(const MacID& mac, std::uint64_t incarnation, const CounterRuns& counters);
    // Takes in every id of another set, run by run.
    void insert(const SyncSeen& other);
    bool contains(const ChangeID& id) const;
    // Whether the ids of `first`'s machine and incarnation from its counter to `last` are all here.
    bool containsAll(const ChangeID& first, std::uint64_t last) const;
    bool containsAll(const SyncSeen& other) const;
    // The counters held of a machine's incarnation, its byte forms joined.
    CounterRuns runsOf(const MacID& mac, std::uint64_t incarnation) const;
    // How many ids of `other` are not here.
    std::uint64_t countMissing(const SyncSeen& other) const;
    // Whether, once the ids of `other` were taken in, each machine they name would have at most `most`
    // ids here (all its byte forms and incarnations together). Machines `other` adds nothing to are
    // not counted, however many ids they have here.
    bool eachMachineWithin(const SyncSeen& other, std::uint64_t most) const;
    // Each group of ids: its machine (in the form its ids came with), its incarnation and its counters.
    template <class Visit> void forEachGroup(Visit&& visit) const {
        for (const Group& group : groups_) visit(group.mac, group.incarnation, group.runs);
    }
    std::size_t count(const ChangeID& id) const { return contains(id) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    // Runs need no room set aside.
    void reserve(std::size_t) {}

    const_iterator begin() const { return const_iterator(&groups_, 0); }
    const_iterator end() const { return const_iterator(&groups_, const_iterator::AtEnd{}); }

    // The same ids, whatever order they were taken in.
    bool operator==(const SyncSeen& other) const;

private:
    // The key under which canonically equal machines with one incarnation are one group.
    static std::string keyOf(std::string_view mac, std::uint64_t incarnation);
    // The groups whose machine is canonically equal to the id's, with its incarnation.
    const std::vector<std::size_t>* twinsOf(const ChangeID& id) const;
    bool anyHolds(const ChangeID& id) const;
    // Each group of `other` (a machine's forms joined) with how many of its ids are not here.
    void forEachMissing(const SyncSeen& other,
                        const std::function<void(const std::string& mac, std::uint64_t missing)>& visit) const;
    // The counters held of the id's machine (canonically) and incarnation: its one group's, or those
    // of all its byte forms joined in `joined`; nothing when none is held.
    const CounterRuns* heldOf(const ChangeID& id, CounterRuns& joined) const;
    Group& groupFor(const ChangeID& id); // of the id's very bytes, made where missing

    std::vector<Group> groups_;
    std::unordered_map<std::string, std::vector<std::size_t>> groupIndex_; // by keyOf
    std::size_t lastGroup_ = 0; // where the last insert went: the next usually goes there too
    std::size_t size_ = 0;
};

} // namespace roza
