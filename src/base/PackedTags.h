#pragma once

// A list of texts (an item's tags) in one heap block: the count, where each text ends, then the texts'
// bytes one after another, and 8 bytes in its owner. It reads as a range of std::string_view; a change
// (push_back, insert, erase, assignment) builds the block again, which suits lists that are read far more
// often than changed and hold a few short texts. An empty list holds no block.

#include "base/PlaceIterator.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class PackedTags {
public:
    using value_type = std::string_view;
    using size_type = std::size_t;

    class const_iterator
        : public PlaceIterator<const_iterator, const PackedTags, const std::string_view, std::string_view> {
    public:
        const_iterator() = default;

    private:
        friend class PackedTags;
        friend PlaceIterator;
        const_iterator(const PackedTags* tags, std::size_t at) : PlaceIterator(tags, at) {}
        static std::string_view read(const PackedTags& tags, std::size_t at) { return tags[at]; }
    };
    using iterator = const_iterator;

    PackedTags() noexcept = default;
    PackedTags(const std::vector<std::string>& texts) { assign(texts.begin(), texts.end(), texts.size()); }
    PackedTags(std::initializer_list<std::string_view> texts) { assign(texts.begin(), texts.end(), texts.size()); }
    PackedTags(const PackedTags& other);
    PackedTags(PackedTags&&) noexcept = default;
    PackedTags& operator=(const PackedTags& other);
    PackedTags& operator=(PackedTags&&) noexcept = default;
    PackedTags& operator=(const std::vector<std::string>& texts) {
        assign(texts.begin(), texts.end(), texts.size());
        return *this;
    }
    PackedTags& operator=(std::initializer_list<std::string_view> texts) {
        assign(texts.begin(), texts.end(), texts.size());
        return *this;
    }
    ~PackedTags() = default;

    // The texts as a vector, for callers that take one; never implicit, so that no caller keeps views
    // into a copy that is gone.
    explicit operator std::vector<std::string>() const { return texts(); }
    std::vector<std::string> texts() const;

    std::size_t size() const noexcept;
    bool empty() const noexcept { return block_ == nullptr; }
    std::string_view operator[](std::size_t at) const noexcept;
    std::string_view front() const noexcept { return (*this)[0]; }
    std::string_view back() const noexcept { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // Each builds the block again.
    void clear() noexcept { block_.reset(); }
    void push_back(std::string_view text) { insert(end(), text); }
    const_iterator insert(const_iterator at, std::string_view text);
    const_iterator erase(const_iterator at) { return erase(at, at + 1); }
    const_iterator erase(const_iterator first, const_iterator last);

    // Builds the list from `count` texts read by `first`..`last` (each convertible to std::string_view).
    template <class Iterator> void assign(Iterator first, Iterator last, std::size_t count) {
        std::size_t bytes = 0;
        for (Iterator at = first; at != last; ++at) bytes += std::string_view(*at).size();
        Builder builder(count, bytes);
        for (Iterator at = first; at != last; ++at) builder.add(std::string_view(*at));
        block_ = builder.take();
    }

    friend bool operator==(const PackedTags& a, const PackedTags& b) noexcept;
    friend bool operator==(const PackedTags& a, const std::vector<std::string>& b) noexcept;

    // Fills a fresh block with texts one after another; what `assign` and the JSON reader use.
    class Builder {
    public:
        // Room for `count` texts of `bytes` bytes in all.
        Builder(std::size_t count, std::size_t bytes);
        void add(std::string_view text) noexcept;
        // The block (nothing for no texts); every one of the `count` texts must have been added.
        std::unique_ptr<char[]> take() noexcept { return std::move(block_); }

    private:
        std::unique_ptr<char[]> block_;
        std::size_t added_ = 0;
        std::size_t written_ = 0;
    };
    // Takes a block a Builder made.
    void adopt(std::unique_ptr<char[]> block) noexcept { block_ = std::move(block); }

private:
    // The block: the count (4 bytes), then each text's end (4 bytes each, counted from the first text's
    // first byte), then the texts. Unaligned reads through memcpy.
    std::unique_ptr<char[]> block_;
};

} // namespace roza
