#pragma once

// A list of items that copies in the time of a list of pointers: every item is an immutable value
// shared by all the lists that hold it, and a list that changes an item copies that one item first.
// So the manifest the read cache keeps, the copy a change works on, the journal's turn and last
// save, the search index and the grid's rows all hold one copy of a library's items, and a change
// of one item of 100,000 copies one item.
//
// It reads like a vector of items: iterating it and taking an item by place only read, and copy
// nothing, whether the list is const or not. Writing has its own names: `changing(at)` takes the
// item at a place for writing, `changing()` walks the list for writing, `writable(it)` turns a
// reading iterator into a writing one. An item taken for writing is made that list's own first (a
// copy when another list holds it too), so a list never changes what another list holds. A
// reference taken for writing must not be kept across a copy of its list, since the copy then
// shares the item it points at.

#include "library/LibraryItem.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace roza {

class ItemList {
public:
    using Node = std::shared_ptr<const LibraryItem>;
    // How the list keeps an item: made writable, written only while one list holds it.
    using Kept = std::shared_ptr<LibraryItem>;
    using value_type = LibraryItem;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = LibraryItem&;
    using const_reference = const LibraryItem&;

    class iterator;
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LibraryItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const LibraryItem*;
        using reference = const LibraryItem&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Kept>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            auto was = *this;
            ++at_;
            return was;
        }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) {
            auto was = *this;
            --at_;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        auto operator<=>(const const_iterator& other) const { return at_ <=> other.at_; }
        // The shared item under the iterator.
        Node node() const { return *at_; }

    private:
        friend class ItemList;
        std::vector<Kept>::const_iterator at_;
    };

    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LibraryItem;
        using difference_type = std::ptrdiff_t;
        using pointer = LibraryItem*;
        using reference = LibraryItem&;

        iterator() = default;
        explicit iterator(std::vector<Kept>::iterator at) : at_(at) {}
        reference operator*() const { return ItemList::own(*at_); }
        pointer operator->() const { return &ItemList::own(*at_); }
        reference operator[](difference_type n) const { return ItemList::own(at_[n]); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            auto was = *this;
            ++at_;
            return was;
        }
        iterator& operator--() {
            --at_;
            return *this;
        }
        iterator operator--(int) {
            auto was = *this;
            --at_;
            return was;
        }
        iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
        bool operator==(const iterator& other) const { return at_ == other.at_; }
        auto operator<=>(const iterator& other) const { return at_ <=> other.at_; }
        operator const_iterator() const { return const_iterator(at_); }
        // Swapping two places swaps their shared items; neither is copied.
        friend void iter_swap(iterator a, iterator b) { a.at_->swap(*b.at_); }

    private:
        friend class ItemList;
        std::vector<Kept>::iterator at_;
    };

    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ItemList() = default;
    ItemList(const ItemList&) = default;
    ItemList(ItemList&&) noexcept = default;
    ItemList& operator=(const ItemList&) = default;
    ItemList& operator=(ItemList&&) noexcept = default;
    // The items of a plain list, each made a shared value.
    ItemList(std::vector<LibraryItem> items) {
        nodes_.reserve(items.size());
        for (LibraryItem& item : items) nodes_.push_back(std::make_shared<LibraryItem>(std::move(item)));
    }
    ItemList(std::initializer_list<LibraryItem> items) {
        nodes_.reserve(items.size());
        for (const LibraryItem& item : items) nodes_.push_back(std::make_shared<LibraryItem>(item));
    }
    template <class Iterator, class = typename std::iterator_traits<Iterator>::iterator_category>
    ItemList(Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }
    ItemList(const_iterator first, const_iterator last) : nodes_(first.at_, last.at_) {}
    ItemList(iterator first, iterator last) : nodes_(first.at_, last.at_) {}

    // The items as a plain list (a copy of each), for callers that keep a few items of their own.
    operator std::vector<LibraryItem>() const { return toVector(); }
    std::vector<LibraryItem> toVector() const {
        std::vector<LibraryItem> out;
        out.reserve(nodes_.size());
        for (const Kept& node : nodes_) out.push_back(*node);
        return out;
    }

    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    std::size_t capacity() const { return nodes_.capacity(); }
    void reserve(std::size_t count) { nodes_.reserve(count); }
    void shrink_to_fit() { nodes_.shrink_to_fit(); }
    void clear() { nodes_.clear(); }

    // Reading by place never copies, through a list that is const or not.
    const LibraryItem& operator[](std::size_t at) const { return *nodes_[at]; }
    const LibraryItem& at(std::size_t at) const { return *nodes_.at(at); }
    const LibraryItem& front() const { return *nodes_.front(); }
    const LibraryItem& back() const { return *nodes_.back(); }
    // The item at a place for writing: made this list's own first (a copy when another list holds it).
    LibraryItem& changing(std::size_t at) { return own(nodes_[at]); }

    // The shared item at a place, and putting one taken from a list there, without copying it.
    Node node(std::size_t at) const { return nodes_[at]; }
    const LibraryItem* nodeAddress(std::size_t at) const { return nodes_[at].get(); }
    void setNode(std::size_t at, const Node& node) { nodes_[at] = std::const_pointer_cast<LibraryItem>(node); }
    void pushNode(Node node) { nodes_.push_back(std::const_pointer_cast<LibraryItem>(std::move(node))); }

    // Iteration reads: the shared items themselves, none copied.
    const_iterator begin() const { return const_iterator(nodes_.begin()); }
    const_iterator end() const { return const_iterator(nodes_.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The list walked for writing: every item the walk reaches becomes this list's own. A change of
    // a few items of a long list takes them by place instead.
    struct Changing {
        iterator first, last;
        iterator begin() const { return first; }
        iterator end() const { return last; }
    };
    Changing changing() { return {iterator(nodes_.begin()), iterator(nodes_.end())}; }
    // The place of an iterator, for writing.
    iterator writable(const_iterator at) { return iterator(nodes_.begin() + (at.at_ - nodes_.cbegin())); }

    void push_back(const LibraryItem& item) { nodes_.push_back(std::make_shared<LibraryItem>(item)); }
    void push_back(LibraryItem&& item) { nodes_.push_back(std::make_shared<LibraryItem>(std::move(item))); }
    template <class... Args> LibraryItem& emplace_back(Args&&... args) {
        nodes_.push_back(std::make_shared<LibraryItem>(LibraryItem(std::forward<Args>(args)...)));
        return own(nodes_.back());
    }
    void pop_back() { nodes_.pop_back(); }
    iterator insert(const_iterator at, LibraryItem item) {
        auto place = nodes_.insert(at.at_, std::make_shared<LibraryItem>(std::move(item)));
        return iterator(place);
    }
    iterator insert(const_iterator at, const_iterator first, const_iterator last) {
        return iterator(nodes_.insert(at.at_, first.at_, last.at_));
    }
    iterator erase(const_iterator at) { return iterator(nodes_.erase(at.at_)); }
    iterator erase(const_iterator first, const_iterator last) { return iterator(nodes_.erase(first.at_, last.at_)); }

    // Item by item, as LibraryItem::isEqual compares them; one shared item is equal to itself.
    bool operator==(const ItemList& other) const {
        if (nodes_.size() != other.nodes_.size()) return false;
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i] != other.nodes_[i] && !nodes_[i]->isEqual(*other.nodes_[i])) return false;
        return true;
    }

private:
    // The item of a place, made this list's own first when another list shares it.
    static LibraryItem& own(Kept& node) {
        if (node.use_count() != 1) node = std::make_shared<LibraryItem>(std::as_const(*node));
        // The last other holder let go on another thread: see its reads before this write.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *node;
    }

    std::vector<Kept> nodes_;
};

} // namespace roza
