#pragma once

// The small ordered sets inside an entity, and its rare marks, kept compact: an entity holds a handful
// of tags and change ids, which one block of memory holds with no node per entry and a lookup reads in
// a row. They offer what the entity's users took from std::set and std::optional, in the same order
// and with the same rule for equal keys: the first one taken in keeps its place and its bytes.

#include "base/CanonicalFlatMap.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace roza {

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
