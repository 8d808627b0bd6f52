#pragma once

// A list of texts (an item's tags) in 8 bytes of its owner: one or two short texts as the numbers of
// their kept copies (InternedText: the tags a library repeats over its items are kept once for the
// life of the program), any other list in one heap block: the count, where each text ends, then the
// texts' bytes one after another. It reads as a range of std::string_view; a change (push_back,
// insert, erase, assignment) builds it again, which suits lists that are read far more often than
// changed and hold a few short texts. An empty list holds nothing. A million items of two tags each
// held 32 MB of blocks.

#include "base/InternedText.h"
#include "base/PlaceIterator.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    PackedTags(PackedTags&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
    PackedTags& operator=(const PackedTags& other);
    PackedTags& operator=(PackedTags&& other) noexcept {
        if (this != &other) {
            release();
            word_ = std::exchange(other.word_, 0);
        }
        return *this;
    }
    PackedTags& operator=(const std::vector<std::string>& texts) {
        assign(texts.begin(), texts.end(), texts.size());
        return *this;
    }
    PackedTags& operator=(std::initializer_list<std::string_view> texts) {
        assign(texts.begin(), texts.end(), texts.size());
        return *this;
    }
    ~PackedTags() { release(); }

    // The texts as a vector, for callers that take one; never implicit, so that no caller keeps views
    // into a copy that is gone.
    explicit operator std::vector<std::string>() const { return texts(); }
    std::vector<std::string> texts() const;

    std::size_t size() const noexcept;
    bool empty() const noexcept { return word_ == 0; }
    std::string_view operator[](std::size_t at) const noexcept;
    std::string_view front() const noexcept { return (*this)[0]; }
    std::string_view back() const noexcept { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // Each builds the list again.
    void clear() noexcept { release(); }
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
        *this = builder.take();
    }

    // Fills a fresh list with texts one after another; what `assign` and the JSON reader use.
    class Builder {
    public:
        // Room for `count` texts of `bytes` bytes in all.
        Builder(std::size_t count, std::size_t bytes);
        void add(std::string_view text);
        // A kept text, by its number where the list keeps its texts so, without a look for it.
        void add(const InternedText& text);
        // The list (empty for no texts); every one of the `count` texts must have been added.
        PackedTags take() noexcept;

    private:
        std::unique_ptr<char[]> block_; // none for a list kept in its word
        std::uintptr_t word_ = 0;
        std::size_t count_ = 0;
        std::size_t added_ = 0;
        std::size_t written_ = 0;
    };

    // Whether its texts are kept ones (InternedText) held as their numbers: one or two short ones.
    bool isKept() const noexcept { return inWord(); }

    friend bool operator==(const PackedTags& a, const PackedTags& b) noexcept;
    friend bool operator==(const PackedTags& a, const std::vector<std::string>& b) noexcept;

private:
    // The word: 0 for no texts; else, with its lowest bit clear, the address of the block: the count
    // (4 bytes), then each text's end (4 bytes each, counted from the first text's first byte), then
    // the texts, unaligned reads through memcpy; with its lowest bit set, texts kept in the word
    // itself: the next bit set for two of them, the first text's kept number in the bits from the
    // third on, the second's in the upper half.
    static constexpr std::uintptr_t kInWord = 1, kTwoInWord = 2;
    static constexpr std::size_t kMostInWord = 2;
    static constexpr std::size_t kLongestInWord = 64; // a longer text is more likely a list's own
    bool inWord() const noexcept { return (word_ & kInWord) != 0; }
    const char* block() const noexcept { return reinterpret_cast<const char*>(word_); }
    void release() noexcept;

    std::uintptr_t word_ = 0;
};

} // namespace roza
