#pragma once

// A map keyed by names as a sorted vector of pairs: for the small maps of fields and values that
// sync holds by the thousand, one block of memory with no node per entry, read in a row, and built
// in order with no rebalancing. It offers what its users took from CanonicalMap (std::map), in the
// same order and with the same rule for equal keys: the first one taken in keeps its place and its
// bytes.

#include "base/Text.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace roza {

// Texts in the standard order (canonicalOrder), three-way.
struct CanonicalThreeWay {
    using is_transparent = void;
    std::strong_ordering operator()(std::string_view a, std::string_view b) const { return canonicalOrder(a, b); }
};

// Where a key is or would go among `count` sorted entries, and whether it is there; `compare(at)`
// orders the entry at `at` against the key.
template <class Compare> std::pair<std::size_t, bool> locateSorted(std::size_t count, Compare compare) {
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const std::strong_ordering order = compare(middle);
        if (order == 0) return {middle, true};
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {low, false};
}

// A map from names to values as a sorted vector of pairs, in the standard order of the names;
// canonically equal names are one key. The vector's block comes from `Allocator`.
template <class Value, class Allocator = std::allocator<std::pair<std::string, Value>>> class CanonicalFlatMap {
public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<std::string, Value>;
    using key_compare = CanonicalLess;
    using allocator_type = Allocator;
    using entries_type = std::vector<value_type, Allocator>;
    using iterator = typename entries_type::iterator;
    using const_iterator = typename entries_type::const_iterator;

    CanonicalFlatMap() = default;
    // Entries in any order; of canonically equal names the first one stays.
    CanonicalFlatMap(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }
    template <class Iterator> CanonicalFlatMap(Iterator first, Iterator last) { insert(first, last); }
    // The names of another such map in its order, with the values `convert` makes of its values:
    // nothing is compared.
    template <class Other, class OtherAllocator, class Convert>
    static CanonicalFlatMap mappedFrom(const CanonicalFlatMap<Other, OtherAllocator>& other, Convert convert) {
        CanonicalFlatMap map;
        map.entries_.reserve(other.size());
        for (const auto& [name, value] : other) map.entries_.emplace_back(name, convert(value));
        return map;
    }
    // Entries already in the standard order of their names, no two canonically equal (not checked),
    // taken as they are.
    static CanonicalFlatMap ofOrdered(entries_type&& entries) {
        CanonicalFlatMap map;
        map.entries_ = std::move(entries);
        return map;
    }
    CanonicalFlatMap& operator=(std::initializer_list<value_type> entries) {
        entries_.clear();
        insert(entries.begin(), entries.end());
        return *this;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t count) { entries_.reserve(count); }
    key_compare key_comp() const { return {}; }

    iterator find(std::string_view key) {
        const auto [place, equal] = locate(key);
        return equal ? entries_.begin() + place : entries_.end();
    }
    const_iterator find(std::string_view key) const {
        const auto [place, equal] = locate(key);
        return equal ? entries_.begin() + place : entries_.end();
    }
    bool contains(std::string_view key) const { return locate(key).second; }
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range when the key has no entry.
    Value& at(std::string_view key) { return const_cast<Value&>(std::as_const(*this).at(key)); }
    const Value& at(std::string_view key) const {
        const auto [place, equal] = locate(key);
        if (!equal) throw std::out_of_range("no such key");
        return entries_[place].second;
    }

    // Makes the key's value from the arguments where the key has none; the iterator points at its entry.
    template <class Key, class... Arguments>
    std::pair<iterator, bool> try_emplace(Key&& key, Arguments&&... arguments) {
        // Maps are mostly built in their order: the end is tried first.
        if (entries_.empty() || canonicalOrder(entries_.back().first, std::string_view(key)) < 0) {
            entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                                  std::forward_as_tuple(std::forward<Arguments>(arguments)...));
            return {entries_.end() - 1, true};
        }
        const auto [place, equal] = locate(key);
        if (equal) return {entries_.begin() + place, false};
        return {entries_.emplace(entries_.begin() + place, std::piecewise_construct,
                                 std::forward_as_tuple(std::forward<Key>(key)),
                                 std::forward_as_tuple(std::forward<Arguments>(arguments)...)),
                true};
    }
    template <class Key, class Mapped> std::pair<iterator, bool> emplace(Key&& key, Mapped&& value) {
        return try_emplace(std::forward<Key>(key), std::forward<Mapped>(value));
    }
    // The same, quick where the key belongs just before `hint`.
    template <class Key, class Mapped> iterator emplace_hint(const_iterator hint, Key&& key, Mapped&& value) {
        const std::string_view name(key);
        const bool fits = (hint == entries_.cbegin() || canonicalOrder(std::prev(hint)->first, name) < 0) &&
                          (hint == entries_.cend() || canonicalOrder(name, hint->first) < 0);
        if (!fits) return try_emplace(std::forward<Key>(key), std::forward<Mapped>(value)).first;
        return entries_.emplace(hint, std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                                std::forward_as_tuple(std::forward<Mapped>(value)));
    }
    // Sets the key's value; a key already there keeps its bytes.
    template <class Key, class Mapped> std::pair<iterator, bool> insert_or_assign(Key&& key, Mapped&& value) {
        auto placed = try_emplace(std::forward<Key>(key), std::forward<Mapped>(value));
        if (!placed.second) placed.first->second = std::forward<Mapped>(value);
        return placed;
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
    std::pair<iterator, bool> insert(value_type&& entry) {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }
    template <class Iterator> void insert(Iterator first, Iterator last) {
        for (; first != last; ++first) try_emplace(first->first, first->second);
    }
    template <class Key> Value& operator[](Key&& key) { return try_emplace(std::forward<Key>(key)).first->second; }

    std::size_t erase(std::string_view key) {
        const auto [place, equal] = locate(key);
        if (!equal) return 0;
        entries_.erase(entries_.begin() + place);
        return 1;
    }
    iterator erase(const_iterator at) { return entries_.erase(at); }
    template <class Predicate> friend std::size_t erase_if(CanonicalFlatMap& map, Predicate predicate) {
        return std::erase_if(map.entries_, predicate);
    }

    bool operator==(const CanonicalFlatMap&) const = default;

private:
    std::pair<std::size_t, bool> locate(std::string_view key) const {
        return locateSorted(entries_.size(), [&](std::size_t at) { return canonicalOrder(entries_[at].first, key); });
    }

    entries_type entries_;
};

} // namespace roza
