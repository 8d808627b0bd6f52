/*
 * Stores a list of texts behind one tagged machine word, which holds nothing, the numbers of one
 * or two interned texts, or the address of a heap block. Builder picks the form from the count and
 * total bytes, takes the texts in order, and take() hands the word over to a list. Insert and
 * erase go through a new Builder and replace the whole word, so a list can change form when it
 * changes size. Reading tests the word's low bit first, then asks the interned store or slices the
 * block.
 */
#include "base/PackedTags.h"

#include "base/InternedText.h"

#include <algorithm>
#include <cstring>

namespace roza {

namespace {

constexpr std::size_t kWord = sizeof(std::uint32_t);

std::uint32_t wordAt(const char* block, std::size_t at) noexcept {
    std::uint32_t word;
    std::memcpy(&word, block + at * kWord, kWord);
    return word;
}

void putWord(char* block, std::size_t at, std::size_t value) noexcept {
    const auto word = static_cast<std::uint32_t>(value);
    std::memcpy(block + at * kWord, &word, kWord);
}

// The bytes of the texts begin after the count and the ends.
const char* textsOf(const char* block, std::size_t count) noexcept { return block + (1 + count) * kWord; }

} // namespace

static_assert(sizeof(std::uintptr_t) == 8, "two kept numbers and two bits fit the word");
// The first number is shifted up by two, so 30 bits keep it below bit 32, where the second begins.
static_assert(kept::kMostChunks * kept::kChunkSize <= (std::size_t(1) << 30), "a kept number fits 30 bits");

PackedTags::Builder::Builder(std::size_t count, std::size_t bytes) : count_(count) {
    // The byte limit is on the texts together: two of 40 bytes each come to 80, over 64, and go to
    // a block.
    if (count == 0 || (count <= kMostInWord && bytes <= kLongestInWord)) return;
    // The bytes start uninitialised, so the block is only readable once all `count` texts are
    // added. For "ab", "cde", "f" it is 16 + 6 bytes: the words 3, 2, 5, 6, then "abcdef".
    block_ = std::make_unique_for_overwrite<char[]>((1 + count) * kWord + bytes);
    putWord(block_.get(), 0, count);
}

void PackedTags::Builder::add(std::string_view text) {
    if (!block_) {
        const std::uintptr_t number = InternedText(text).number_;
        // Numbers 5 and then 7 give 1 | 20 = 21, then 21 | 2 | 7 << 32.
        word_ = added_ == 0 ? (kInWord | number << 2) : (word_ | kTwoInWord | number << 32);
        ++added_;
        return;
    }
    char* block = block_.get();
    std::memcpy(block + (1 + count_) * kWord + written_, text.data(), text.size());
    written_ += text.size();
    putWord(block, 1 + added_, written_);
    ++added_;
}

void PackedTags::Builder::add(const InternedText& text) {
    if (block_) return add(std::string_view(text));
    word_ = added_ == 0 ? (kInWord | std::uintptr_t(text.number_) << 2)
                        : (word_ | kTwoInWord | std::uintptr_t(text.number_) << 32);
    ++added_;
}

PackedTags PackedTags::Builder::take() noexcept {
    PackedTags tags;
    tags.word_ = block_ ? reinterpret_cast<std::uintptr_t>(block_.release()) : std::exchange(word_, 0);
    return tags;
}

void PackedTags::release() noexcept {
    // Only a block is owned; interned texts outlive the list, so their numbers are simply dropped.
    if (word_ != 0 && !inWord()) delete[] block();
    word_ = 0;
}

PackedTags::PackedTags(const PackedTags& other) { *this = other; }

PackedTags& PackedTags::operator=(const PackedTags& other) {
    if (this == &other) return *this;
    if (other.word_ == 0 || other.inWord()) {
        release();
        word_ = other.word_;
        return *this;
    }
    const std::size_t count = other.size();
    // The last text's end is also the length of all the texts.
    const std::size_t bytes = (1 + count) * kWord + wordAt(other.block(), count);
    // Allocated before the old word is released, so a failed allocation leaves this list
    // unchanged.
    auto copy = std::make_unique_for_overwrite<char[]>(bytes);
    std::memcpy(copy.get(), other.block(), bytes);
    release();
    word_ = reinterpret_cast<std::uintptr_t>(copy.release());
    return *this;
}

std::vector<std::string> PackedTags::texts() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::string_view text : *this) out.emplace_back(text);
    return out;
}

std::size_t PackedTags::size() const noexcept {
    if (word_ == 0) return 0;
    if (inWord()) return (word_ & kTwoInWord) ? 2 : 1;
    return wordAt(block(), 0);
}

std::string_view PackedTags::operator[](std::size_t at) const noexcept {
    if (inWord()) {
        const std::uintptr_t number = at == 0 ? (word_ & 0xffffffffu) >> 2 : word_ >> 32;
        return kept::text(static_cast<std::uint32_t>(number));
    }
    const char* block = this->block();
    const std::size_t count = wordAt(block, 0);
    // Word `at` is the end of the text before, since word 0 is the count. In the words 3, 2, 5, 6,
    // text 1 runs from 2 to 5.
    const std::size_t begin = at == 0 ? 0 : wordAt(block, at);
    const std::size_t end = wordAt(block, at + 1);
    return {textsOf(block, count) + begin, end - begin};
}

PackedTags::const_iterator PackedTags::insert(const_iterator at, std::string_view text) {
    const std::size_t index = at.place();
    const std::size_t count = size();
    std::size_t bytes = text.size();
    for (std::string_view kept : *this) bytes += kept.size();
    Builder builder(count + 1, bytes);
    for (std::size_t i = 0; i < index; ++i) builder.add((*this)[i]);
    // The old list stands until the new one is complete, so `text` may be a view into this very
    // list.
    builder.add(text);
    for (std::size_t i = index; i < count; ++i) builder.add((*this)[i]);
    *this = builder.take();
    return {this, index};
}

PackedTags::const_iterator PackedTags::erase(const_iterator first, const_iterator last) {
    const std::size_t from = first.place();
    const std::size_t to = last.place();
    if (from == to) return {this, from};
    const std::size_t count = size();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (i < from || i >= to) bytes += (*this)[i].size();
    // Erasing everything gives a count of 0, for which the builder allocates nothing and take()
    // returns the empty list.
    Builder builder(count - (to - from), bytes);
    for (std::size_t i = 0; i < count; ++i)
        if (i < from || i >= to) builder.add((*this)[i]);
    *this = builder.take();
    return {this, from};
}

bool operator==(const PackedTags& a, const PackedTags& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const PackedTags& a, const std::vector<std::string>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](std::string_view x, const std::string& y) { return x == y; });
}

} // namespace roza
