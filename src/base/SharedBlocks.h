#pragma once

// A list of shared pointers that copies without touching each pointer's count: the pointers are
// kept in blocks of 64 that the copies share, beside a table of plain pointers that reads them. A
// copy of a list of 2,000 copies that table (16 KB, one pass) and 32 block pointers, where a list
// of shared pointers would take and later drop 2,000 counts spread over memory; a change of one
// element copies its block first when another list shares it. Two lists that hold the very same
// element at a place read the same plain pointer there.
//
// A list is read and written by one thread at a time, as a vector is; copies of it on other
// threads share only what neither writes.

#include "base/Sanitizer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace roza {

// Once `kept.use_count()` has read 1: the other holders, which let go on other threads, made their
// reads of what `kept` points at before this thread's writes to it. An acquire fence after the read
// orders them. ThreadSanitizer knows no fences (GCC refuses one under it): there the count is taken
// and given back instead, whose change it sees acquire what the last holder's release let go.
template <class T> void afterOtherHoldersLetGo([[maybe_unused]] const std::shared_ptr<T>& kept) {
#if ROZA_UNDER_THREAD_SANITIZER
    std::shared_ptr<T>(kept).reset();
#else
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

template <class T> class SharedBlocks {
public:
    using Pointer = std::shared_ptr<T>;
    static constexpr std::size_t kBlockBits = 6;
    static constexpr std::size_t kBlock = std::size_t(1) << kBlockBits;

    std::size_t size() const { return plain_.size(); }
    bool empty() const { return plain_.empty(); }
    // The element at a place, read through the plain table.
    T* operator[](std::size_t at) const { return plain_[at]; }
    T* back() const { return plain_.back(); }
    // The shared pointer at a place, for a holder of its own.
    const Pointer& shared(std::size_t at) const { return (*blocks_[at >> kBlockBits])[at & (kBlock - 1)]; }
    // Whether the other list holds the very same element at the place.
    bool sameAt(const SharedBlocks& other, std::size_t at) const {
        return at < plain_.size() && at < other.plain_.size() && plain_[at] == other.plain_[at];
    }
    // Whether the other list holds the very same elements at every place.
    bool sameEverywhere(const SharedBlocks& other) const { return plain_ == other.plain_; }
    // The first place from `from` on where the other list does not hold the very same element (the
    // size when there is none), passing over each block the two share whole at one look.
    std::size_t nextDifference(const SharedBlocks& other, std::size_t from) const {
        const std::size_t end = plain_.size();
        while (from < end) {
            const std::size_t block = from >> kBlockBits;
            if ((from & (kBlock - 1)) == 0 && block < other.blocks_.size() && blocks_[block] == other.blocks_[block]) {
                from += blocks_[block]->size();
                continue;
            }
            if (!sameAt(other, from)) return from;
            ++from;
        }
        return end;
    }

    void reserve(std::size_t count) {
        plain_.reserve(count);
        blocks_.reserve((count + kBlock - 1) / kBlock);
    }
    void shrink_to_fit() {
        plain_.shrink_to_fit();
        blocks_.shrink_to_fit();
    }
    void clear() {
        plain_.clear();
        blocks_.clear();
    }
    void push_back(Pointer element) {
        if (plain_.size() % kBlock == 0) {
            auto block = std::make_shared<Block>();
            block->reserve(kBlock);
            blocks_.push_back(std::move(block));
        }
        plain_.push_back(element.get());
        ownBlock(blocks_.size() - 1).push_back(std::move(element));
    }
    void pop_back() {
        ownBlock(blocks_.size() - 1).pop_back();
        plain_.pop_back();
        if (blocks_.back()->empty()) blocks_.pop_back();
    }
    // Keeps the first `count` places.
    void truncate(std::size_t count) {
        while (plain_.size() > count) pop_back();
    }
    void set(std::size_t at, Pointer element) {
        plain_[at] = element.get();
        ownBlock(at >> kBlockBits)[at & (kBlock - 1)] = std::move(element);
    }
    // The element at a place made this list's own first: its block copied when another list shares
    // it, then the element itself replaced by `copy(element)` when another block holds it too.
    template <class Copy> T& own(std::size_t at, Copy&& copy) {
        Pointer& kept = ownBlock(at >> kBlockBits)[at & (kBlock - 1)];
        if (kept.use_count() != 1) {
            kept = copy(*kept);
            plain_[at] = kept.get();
        }
        afterOtherHoldersLetGo(kept);
        return *kept;
    }

private:
    using Block = std::vector<Pointer>;

    Block& ownBlock(std::size_t block) {
        std::shared_ptr<Block>& kept = blocks_[block];
        if (kept.use_count() != 1) {
            auto copy = std::make_shared<Block>();
            copy->reserve(kBlock);
            copy->assign(kept->begin(), kept->end());
            kept = std::move(copy);
        }
        afterOtherHoldersLetGo(kept);
        return *kept;
    }

    std::vector<T*> plain_;
    std::vector<std::shared_ptr<Block>> blocks_;
};

} // namespace roza
