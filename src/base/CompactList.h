#pragma once

// A list the size of one pointer: reads and writes like a std::vector, which it holds on the heap
// once it has an element. For a member most records leave empty (an item's notes), where a
// std::vector's 24 bytes in every record add up over a large library. Copying copies the elements;
// moving moves the pointer. A list cleared, or given no elements, lets its vector go.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace roza {

template <class T> class CompactList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    CompactList() noexcept = default;
    CompactList(std::vector<T> elements) { assign(std::move(elements)); }
    CompactList(std::initializer_list<T> elements) { assign(std::vector<T>(elements)); }
    CompactList(const CompactList& other)
        : list_(other.list_ ? std::make_unique<std::vector<T>>(*other.list_) : nullptr) {}
    CompactList(CompactList&&) noexcept = default;
    CompactList& operator=(const CompactList& other) {
        if (this != &other) list_ = other.list_ ? std::make_unique<std::vector<T>>(*other.list_) : nullptr;
        return *this;
    }
    CompactList& operator=(CompactList&&) noexcept = default;
    CompactList& operator=(std::vector<T> elements) {
        assign(std::move(elements));
        return *this;
    }
    CompactList& operator=(std::initializer_list<T> elements) {
        assign(std::vector<T>(elements));
        return *this;
    }

    // The elements as a std::vector, for code that reads one.
    const std::vector<T>& list() const noexcept { return list_ ? *list_ : none(); }
    operator const std::vector<T>&() const noexcept { return list(); }

    bool empty() const noexcept { return !list_ || list_->empty(); }
    size_type size() const noexcept { return list_ ? list_->size() : 0; }
    const_iterator begin() const noexcept { return list().begin(); }
    const_iterator end() const noexcept { return list().end(); }
    iterator begin() noexcept { return list_ ? list_->begin() : iterator(); }
    iterator end() noexcept { return list_ ? list_->end() : iterator(); }
    const T& operator[](size_type at) const { return (*list_)[at]; }
    T& operator[](size_type at) { return (*list_)[at]; }
    const T& front() const { return list_->front(); }
    const T& back() const { return list_->back(); }
    T& front() { return list_->front(); }
    T& back() { return list_->back(); }

    void push_back(T element) { own().push_back(std::move(element)); }
    template <class... Args> T& emplace_back(Args&&... args) { return own().emplace_back(std::forward<Args>(args)...); }
    void reserve(size_type count) {
        if (count > 0) own().reserve(count);
    }
    iterator insert(const_iterator at, T element) { return own().insert(at, std::move(element)); }
    iterator erase(const_iterator at) { return list_->erase(at); }
    iterator erase(const_iterator from, const_iterator to) { return list_ ? list_->erase(from, to) : iterator(); }
    void clear() noexcept { list_.reset(); }

    friend bool operator==(const CompactList& a, const CompactList& b) { return a.list() == b.list(); }
    friend bool operator==(const CompactList& a, const std::vector<T>& b) { return a.list() == b; }

private:
    void assign(std::vector<T> elements) {
        if (elements.empty())
            list_.reset();
        else
            list_ = std::make_unique<std::vector<T>>(std::move(elements));
    }
    std::vector<T>& own() {
        if (!list_) list_ = std::make_unique<std::vector<T>>();
        return *list_;
    }
    static const std::vector<T>& none() noexcept {
        static const std::vector<T> empty;
        return empty;
    }

    std::unique_ptr<std::vector<T>> list_;
};

} // namespace roza
