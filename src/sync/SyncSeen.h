#pragma once

// Every change id a replica took in, kept as runs of counters per machine and incarnation: a machine
// numbers its changes one after another, so a whole library's ids fold into a few runs, and taking in
// the next id only lengthens the last run. Machines compare as change ids do (canonically); a machine
// written in two byte forms keeps a group per form, each id under the form it came with.

#include "records/SyncChange.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza {

class SyncSeen {
    struct Run {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        bool operator==(const Run&) const = default;
    };
    struct Group {
        std::string mac;
        std::uint64_t incarnation = 0;
        std::vector<Run> runs; // ascending, apart by at least one counter
        bool alone = true;     // no other group's machine is canonically equal to this one's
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
    bool contains(const ChangeID& id) const;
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
    static bool holds(const Group& group, std::uint64_t counter);
    // The groups whose machine is canonically equal to the id's, with its incarnation.
    const std::vector<std::size_t>* twinsOf(const ChangeID& id) const;
    bool anyHolds(const ChangeID& id) const;
    Group& groupFor(const ChangeID& id); // of the id's very bytes, made where missing

    std::vector<Group> groups_;
    std::unordered_map<std::string, std::vector<std::size_t>> groupIndex_; // by keyOf
    std::size_t lastGroup_ = 0; // where the last insert went: the next usually goes there too
    std::size_t size_ = 0;
};

} // namespace roza
