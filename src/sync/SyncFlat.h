#pragma once

// The small ordered sets and maps inside an entity, kept as sorted vectors: an entity holds a handful
// of fields, tags and machines, which one block of memory holds with no node per entry and a lookup
// reads in a row. They offer what the entity's users took from std::set and std::map, in the same
// order and with the same rule for equal keys: the first one taken in keeps its place and its bytes.

#include "base/Text.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A set as a sorted vector under `Order`, a three-way comparison.
template <class T, class Order = std::compare_three_way> class FlatSet {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::const_iterator;
    using const_iterator = iterator;

    FlatSet() = default;
    FlatSet(std::initializer_list<T> elements) { insert(elements.begin(), elements.end()); }
    template <class Iterator> FlatSet(Iterator first, Iterator last) { insert(first, last); }

    iterator begin() const { return elements_.begin(); }
    iterator end() const { return elements_.end(); }
    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    void clear() { elements_.clear(); }
    void reserve(std::size_t count) { elements_.reserve(count); }

    template <class Key> iterator find(const Key& key) const {
        const auto [place, equal] = locate(key);
        return equal ? elements_.begin() + place : elements_.end();
    }
    template <class Key> bool contains(const Key& key) const { return locate(key).second; }
    template <class Key> std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

    std::pair<iterator, bool> insert(T element) {
        // Ids mostly arrive in their order: the end is tried first.
        if (elements_.empty() || Order()(elements_.back(), element) < 0) {
            elements_.push_back(std::move(element));
            return {elements_.end() - 1, true};
        }
        const auto [place, equal] = locate(element);
        if (equal) return {elements_.begin() + place, false};
        return {elements_.insert(elements_.begin() + place, std::move(element)), true};
    }
    template <class Iterator> void insert(Iterator first, Iterator last) {
        for (; first != last; ++first) insert(*first);
    }

    template <class Key> std::size_t erase(const Key& key) {
        const auto [place, equal] = locate(key);
        if (!equal) return 0;
        elements_.erase(elements_.begin() + place);
        return 1;
    }
    iterator erase(iterator at) { return elements_.erase(at); }
    template <class Predicate> friend std::size_t erase_if(FlatSet& set, Predicate predicate) {
        return std::erase_if(set.elements_, predicate);
    }

    bool operator==(const FlatSet&) const = default;

private:
    template <class Key> std::pair<std::size_t, bool> locate(const Key& key) const {
        return locateSorted(elements_.size(), [&](std::size_t at) { return Order()(elements_[at], key); });
    }

    std::vector<T> elements_;
};

// A map from names to values as a sorted vector of pairs, in the standard order of the names;
// canonically equal names are one key.
template <class Value> class CanonicalFlatMap {
public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<std::string, Value>;
    using key_compare = CanonicalLess;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    CanonicalFlatMap() = default;
    // The entries of a map in the standard order: its keys are already this one's, in this order.
    CanonicalFlatMap(const CanonicalMap<Value>& map) : entries_(map.begin(), map.end()) {}
    CanonicalFlatMap& operator=(const CanonicalMap<Value>& map) {
        entries_.assign(map.begin(), map.end());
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

    std::vector<value_type> entries_;
};

// An optional value kept out of line, for marks nearly every entity lacks: an empty one takes one
// pointer instead of the whole value's room. It copies the value with it and offers what its users
// took from std::optional.
template <class T> class OutOfLine {
public:
    OutOfLine() = default;
    OutOfLine(std::nullopt_t) {}
    OutOfLine(const T& value) : value_(std::make_unique<T>(value)) {}
    OutOfLine(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
    OutOfLine(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    OutOfLine(const OutOfLine& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }
    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    void reset() { value_.reset(); }

    bool operator==(const OutOfLine& other) const {
        return value_ && other.value_ ? *value_ == *other.value_ : value_ == other.value_;
    }

private:
    std::unique_ptr<T> value_;
};

} // namespace roza
