// The index's spelling dictionary: the library's words counted in parallel slices at a build, a
// layer over the earlier dictionary after a small change, and the fixes of a word typed wrong.

#include "library/LibraryQuery.h"

#include "base/Allocator.h"
#include "library/LibraryQueryParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace roza {

using namespace LibraryQueryParts;

// --- the spelling dictionary ---------------------------------------------------------------------

namespace {

std::uint32_t lettersOf(std::string_view word) {
    std::uint32_t letters = 0;
    for (unsigned char b : word) letters |= 1u << (b & 31);
    return letters;
}

// The words of a build are counted slice by slice, each slice's words spread over parts by their
// hash and sorted there, and the slices' sorted parts merged part by part in parallel.
constexpr std::size_t kWordParts = 16;
constexpr unsigned kCountBits = 26;
constexpr std::uint32_t kMostInOneCount = (1u << kCountBits) - 1;
static_assert(LibraryQuery::Spelling::kLongest < (1u << (32 - kCountBits)));

// A distinct word of a slice and how often the slice holds it: where the word starts in its run's
// text, then its length above the count. A word held more often than the count can say is counted
// again in one more.
struct SliceWord {
    std::uint32_t at = 0;
    std::uint32_t lengthAndCount = 0;
    std::uint32_t length() const { return lengthAndCount >> kCountBits; }
    std::uint32_t count() const { return lengthAndCount & kMostInOneCount; }
};

// A slice's distinct words, the words of each part together and sorted by length, then bytes.
struct SliceWords {
    std::string_view text; // the run's text, which the words are places in
    std::vector<SliceWord> words;
    std::array<std::uint32_t, kWordParts + 1> partStarts{};
};

// A word of a run's text as it is compared: its length, and its first eight bytes (zero beyond a
// shorter word) as a number that orders as the bytes do, so that most words are told apart without
// a look at their bytes.
struct WordKey {
    const char* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint64_t leading = 0;

    WordKey() = default;
    WordKey(std::string_view text, std::size_t at, std::uint32_t size) : bytes(text.data() + at), length(size) {
        // Eight bytes read at once wherever the text holds them.
        if (text.size() - at >= 8)
            std::memcpy(&leading, bytes, 8);
        else
            std::memcpy(&leading, bytes, std::min<std::size_t>(size, 8));
        if constexpr (std::endian::native == std::endian::little) {
            if (size < 8) leading &= (std::uint64_t(1) << (8 * size)) - 1;
            leading = __builtin_bswap64(leading);
        } else if (size < 8) {
            leading &= ~(~std::uint64_t(0) >> (8 * size));
        }
    }
    bool operator==(const WordKey& other) const {
        return length == other.length && leading == other.leading && tailOrder(bytes, other.bytes, length) == 0;
    }
    // The shorter first, then by their bytes.
    bool operator<(const WordKey& other) const {
        if (length != other.length) return length < other.length;
        if (leading != other.leading) return leading < other.leading;
        return tailOrder(bytes, other.bytes, length) < 0;
    }
    // The order of the bytes after the eighth of two words of one length: few, and seldom many
    // alike, so compared here rather than by a call.
    static int tailOrder(const char* a, const char* b, std::uint32_t length) {
        for (std::uint32_t i = 8; i < length; ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
        return 0;
    }
    std::uint64_t hash() const {
        std::uint64_t h = (leading ^ length * 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
        for (std::size_t i = 8; i < length; i += 8) {
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, bytes + i, std::min<std::size_t>(8, length - i));
            h = ((h ^ (h >> 32)) ^ chunk) * 0xFF51AFD7ED558CCDull;
        }
        h ^= h >> 32;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }
};

// Counts the words of a run's entries in [start, end) of the list (the run's places from 0) whose
// items are not deleted.
SliceWords countSlice(const EntryRun& run, const ItemList& items, std::size_t start, std::size_t end) {
    SliceWords out;
    out.text = run.text;
    const std::string_view text = run.text;
    std::vector<SliceWord> words;
    std::vector<std::uint64_t> leading; // each word's, beside it
    std::vector<std::uint8_t> partOf;
    // A word's place in `words` plus one, by its hash; grown to stay at most half full.
    std::vector<std::uint32_t> slots(1024, 0);
    std::size_t mask = slots.size() - 1;
    const auto count = [&](std::uint32_t at, std::uint32_t length) {
        const WordKey key(text, at, length);
        const std::uint64_t hash = key.hash();
        std::size_t slot = hash & mask;
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t place = slots[slot];
            if (place == 0) break;
            SliceWord& word = words[place - 1];
            if (word.length() != length || leading[place - 1] != key.leading ||
                WordKey::tailOrder(text.data() + word.at, key.bytes, length) != 0)
                continue;
            if (word.count() < kMostInOneCount) {
                ++word.lengthAndCount;
                return;
            }
            break; // counted on in a new word of its own, which this slot finds from now on
        }
        words.push_back({at, length << kCountBits | 1});
        leading.push_back(key.leading);
        partOf.push_back(static_cast<std::uint8_t>(hash >> 60));
        slots[slot] = static_cast<std::uint32_t>(words.size());
        if (words.size() * 2 <= slots.size()) return;
        slots.assign(slots.size() * 2, 0);
        mask = slots.size() - 1;
        for (std::size_t k = 0; k < words.size(); ++k) {
            std::size_t s = WordKey(text, words[k].at, words[k].length()).hash() & mask;
            while (slots[s] != 0) s = (s + 1) & mask;
            slots[s] = static_cast<std::uint32_t>(k + 1);
        }
    };
    for (std::size_t i = start; i < end; ++i) {
        if (items[i].deleted) continue;
        // The entry's four texts, each ended by a byte no word holds.
        const std::size_t first = run.starts[4 * (i - start)], last = run.starts[4 * (i - start) + 4];
        std::size_t at = first;
        while (at < last) {
            while (at < last && !isWordByte(static_cast<unsigned char>(text[at]))) ++at;
            const std::size_t from = at;
            while (at < last && isWordByte(static_cast<unsigned char>(text[at]))) ++at;
            const std::size_t length = at - from;
            if (length >= LibraryQuery::Spelling::kShortest && length <= LibraryQuery::Spelling::kLongest)
                count(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length));
        }
    }
    // The words put in their parts, each with its leading bytes, then each part sorted.
    for (const std::uint8_t part : partOf) ++out.partStarts[part + 1];
    for (std::size_t part = 0; part < kWordParts; ++part) out.partStarts[part + 1] += out.partStarts[part];
    struct Sorted {
        std::uint64_t leading;
        SliceWord word;
    };
    std::vector<Sorted> sorted(words.size());
    std::array<std::uint32_t, kWordParts> next{};
    std::copy_n(out.partStarts.begin(), kWordParts, next.begin());
    for (std::size_t k = 0; k < words.size(); ++k) sorted[next[partOf[k]]++] = {leading[k], words[k]};
    const auto before = [&text](const Sorted& a, const Sorted& b) {
        const std::uint32_t aLength = a.word.length(), bLength = b.word.length();
        if (aLength != bLength) return aLength < bLength;
        if (a.leading != b.leading) return a.leading < b.leading;
        return WordKey::tailOrder(text.data() + a.word.at, text.data() + b.word.at, aLength) < 0;
    };
    for (std::size_t part = 0; part < kWordParts; ++part)
        std::sort(sorted.begin() + out.partStarts[part], sorted.begin() + out.partStarts[part + 1], before);
    out.words.reserve(sorted.size());
    for (const Sorted& one : sorted) out.words.push_back(one.word);
    return out;
}

// A distinct word of a part of the whole build, a view of the run's text that holds it.
struct PartWord {
    const char* bytes = nullptr;
    std::int32_t count = 0;
    std::uint32_t length = 0;
};

// Merges one part of every slice's words (each sorted) into the part's distinct words with their
// counts summed, which stop at the largest signed 32-bit number.
std::vector<PartWord> mergePart(const std::vector<SliceWords>& slices, std::size_t part) {
    struct Cursor {
        WordKey key;
        std::uint32_t count;
        const SliceWords* slice;
        std::uint32_t at, end;
    };
    const auto load = [](Cursor& c) {
        const SliceWord& word = c.slice->words[c.at];
        c.key = WordKey(c.slice->text, word.at, word.length());
        c.count = word.count();
    };
    // A heap of the slices' next words, the least on top.
    std::vector<Cursor> heap;
    std::size_t total = 0;
    for (const SliceWords& slice : slices) {
        const std::uint32_t from = slice.partStarts[part], to = slice.partStarts[part + 1];
        if (from == to) continue;
        Cursor cursor{{}, 0, &slice, from, to};
        load(cursor);
        heap.push_back(cursor);
        total += to - from;
    }
    const auto after = [](const Cursor& a, const Cursor& b) { return b.key < a.key; };
    std::make_heap(heap.begin(), heap.end(), after);
    // The top cursor moved down to its place after its word changed.
    const auto siftTop = [&] {
        const std::size_t n = heap.size();
        std::size_t at = 0;
        const Cursor moving = heap[0];
        for (;;) {
            std::size_t child = 2 * at + 1;
            if (child >= n) break;
            if (child + 1 < n && after(heap[child], heap[child + 1])) ++child;
            if (!after(moving, heap[child])) break;
            heap[at] = heap[child];
            at = child;
        }
        heap[at] = moving;
    };
    std::vector<PartWord> out;
    out.reserve(total);
    WordKey last;
    while (!heap.empty()) {
        Cursor& top = heap.front();
        if (!out.empty() && last == top.key) {
            const std::int64_t sum = std::int64_t(out.back().count) + top.count;
            out.back().count =
                static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
        } else {
            last = top.key;
            out.push_back({top.key.bytes, static_cast<std::int32_t>(top.count), top.key.length});
        }
        if (++top.at < top.end) {
            load(top);
        } else {
            heap.front() = heap.back();
            heap.pop_back();
            if (heap.empty()) break;
        }
        siftTop();
    }
    out.shrink_to_fit();
    return out;
}

} // namespace

LibraryQuery::Spelling LibraryQuery::Spelling::build(const Entries& entries, const ItemList& items) {
    std::vector<SliceWords> slices =
        SliceResults<SliceWords>::collect(entries.size(), [&](std::size_t start, std::size_t end) {
            return countSlice(*(*entries.runs_)[start >> ItemList::kChunkBits], items, start, end);
        });
    Spelling spelling;
    if (slices.empty()) return spelling;
    // What the index's runs let go of as they were made (blocks of a few MB, which stay with the
    // allocator until purged) is handed back before the parts are merged: beside them it was the
    // launch's largest moment at a million items (some 5 MB above what is held once the words are in).
    Allocator::releaseFreeMemory();
    std::vector<std::vector<PartWord>> parts(kWordParts);
    ThreadPool::userInitiated().parallelFor(kWordParts,
                                            [&](std::size_t part) { parts[part] = mergePart(slices, part); });
    // The slices' words, some 13 MB of a million items', were made on the pool's threads, whose
    // room the dictionary made here does not take: handed back before it is made, they no longer
    // stand beside it at the build's largest moment (nor do the parts, let go of as they are taken in).
    slices = {};
    Allocator::releaseFreeMemory();
    std::size_t distinct = 0;
    std::size_t ofLength[kLongest + 1] = {};
    for (const std::vector<PartWord>& part : parts) {
        distinct += part.size();
        for (const PartWord& word : part) ++ofLength[word.length];
    }
    // Each length's list made to measure: grown word by word, it would keep up to half as much again.
    for (std::size_t length = kShortest; length <= kLongest; ++length)
        spelling.byLength_[length].reserve(ofLength[length], length);
    spelling.makeRoom(distinct);
    for (std::vector<PartWord>& part : parts) {
        for (const PartWord& word : part) spelling.add(std::string_view(word.bytes, word.length), word.count);
        std::vector<PartWord>().swap(part);
    }
    return spelling;
}

namespace {

constexpr std::uint32_t kLengthBits = 6;
static_assert(LibraryQuery::Spelling::kLongest < (1u << kLengthBits));
static_assert(LibraryQuery::Spelling::kShortest > 0, "an empty slot is 0");

// The layer over a shared dictionary is folded into one whole dictionary once it holds this many
// words, or a part of the shared one's: each change copies the layer, never the shared words.
constexpr std::size_t kMostLayerWords = 4096;

} // namespace

LibraryQuery::Spelling LibraryQuery::Spelling::extending(const std::shared_ptr<const Spelling>& earlier) {
    if (!earlier) return {};
    if (earlier->shared_) return *earlier; // its layer copied, the words beneath it shared
    Spelling layer;
    layer.shared_ = earlier;
    layer.known_ = earlier->known_;
    return layer;
}

void LibraryQuery::Spelling::settle() {
    if (!shared_ || ownCount_ <= std::max(kMostLayerWords, shared_->known_ / 8)) return;
    Spelling whole;
    for (std::size_t length = kShortest; length <= kLongest; ++length)
        whole.byLength_[length].reserve(shared_->byLength_[length].size() + byLength_[length].size(), length);
    whole.makeRoom(known_);
    for (std::size_t length = kShortest; length <= kLongest; ++length) {
        for (const WordView word : shared_->byLength_[length]) whole.add(word.bytes, countOf(word));
        for (const WordView word : byLength_[length])
            if (!shared_->contains(word.bytes)) whole.add(word.bytes, word.count);
    }
    *this = std::move(whole);
}

void LibraryQuery::Spelling::Words::reserve(std::size_t words, std::size_t length) {
    length_ = length;
    bytes_.reserve(words * length);
    letters_.reserve(words);
    counts_.reserve(words);
}

void LibraryQuery::Spelling::Words::push(std::string_view word, std::uint32_t letters, std::int32_t count) {
    length_ = word.size();
    bytes_ += word;
    letters_.push_back(letters);
    counts_.push_back(count);
}

std::size_t LibraryQuery::Spelling::slotOf(std::string_view word) const {
    const std::size_t mask = where_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(word)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t place = where_[slot];
        if (place == 0) return slot;
        const std::size_t length = place & ((1u << kLengthBits) - 1);
        if (length == word.size() && byLength_[length][place >> kLengthBits].bytes == word) return slot;
    }
}

std::uint32_t LibraryQuery::Spelling::ownPlace(std::string_view word) const {
    if (where_.empty()) return 0;
    return where_[slotOf(word)];
}

std::int32_t LibraryQuery::Spelling::countOf(const WordView& shared) const {
    const std::uint32_t place = ownPlace(shared.bytes);
    if (place == 0) return shared.count;
    const std::int64_t added = byLength_[place & ((1u << kLengthBits) - 1)][place >> kLengthBits].count;
    const std::int64_t sum = std::int64_t(shared.count) + added;
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void LibraryQuery::Spelling::makeRoom(std::size_t words) {
    // At most seven slots of ten taken, so that a look passes few others.
    if (words * 10 <= where_.size() * 7) return;
    std::size_t slots = 16;
    while (slots * 7 < words * 10) slots *= 2;
    std::vector<std::uint32_t> before(slots, 0);
    before.swap(where_);
    for (std::uint32_t place : before)
        if (place != 0) {
            const std::size_t length = place & ((1u << kLengthBits) - 1);
            where_[slotOf(byLength_[length][place >> kLengthBits].bytes)] = place;
        }
}

void LibraryQuery::Spelling::add(std::string_view word, std::int32_t times) {
    if (word.size() < kShortest || word.size() > kLongest) return;
    Words& list = byLength_[word.size()];
    makeRoom(ownCount_ + 1);
    std::uint32_t& place = where_[slotOf(word)];
    if (place != 0) {
        std::int32_t& count = list.countAt(place >> kLengthBits);
        // Counts stop at the largest signed 32-bit number rather than wrap.
        count = count > std::numeric_limits<std::int32_t>::max() - times ? std::numeric_limits<std::int32_t>::max()
                                                                         : count + times;
        return;
    }
    place = static_cast<std::uint32_t>(list.size() << kLengthBits | word.size());
    ++ownCount_;
    if (!shared_ || !shared_->contains(word)) ++known_;
    list.push(word, lettersOf(word), times);
}

void LibraryQuery::Spelling::addWordsOf(const Entry& entry) {
    eachWord(entry, [&](std::string_view word) { add(word); });
}

bool LibraryQuery::Spelling::contains(std::string_view word) const {
    return ownPlace(word) != 0 || (shared_ && shared_->contains(word));
}

std::vector<LibraryQuery::Spelling::Word> LibraryQuery::Spelling::ofLength(std::size_t length) const {
    if (length > kLongest) return {};
    std::vector<Word> out;
    if (!shared_) {
        out.reserve(byLength_[length].size());
        for (const WordView word : byLength_[length])
            out.push_back({std::string(word.bytes), word.letters, word.count});
        return out;
    }
    for (const WordView word : shared_->byLength_[length])
        out.push_back({std::string(word.bytes), word.letters, countOf(word)});
    for (const WordView word : byLength_[length])
        if (!shared_->contains(word.bytes)) out.push_back({std::string(word.bytes), word.letters, word.count});
    return out;
}

std::vector<std::string> LibraryQuery::Spelling::fixes(std::string_view w) const {
    const std::size_t n = w.size();
    if (n < 4) return {};
    for (unsigned char b : w)
        if (!isWordByte(b)) return {};
    const int k = n < 8 ? 1 : 2;
    const std::uint32_t letters = lettersOf(w);
    struct Candidate {
        std::string_view word;
        int distance;
        std::int32_t count;
    };
    std::vector<Candidate> found;
    // The words of the shared layer first, each with the counts added over it, then the words
    // only this layer holds: the order they were counted in.
    auto consider = [&](const WordView& c, const Spelling* over) {
        if (std::popcount(letters ^ c.letters) > 2 * k) return;
        const std::string_view bytes = c.bytes;
        const bool firstAgrees = bytes[0] == w[0];
        const bool secondAgrees = bytes.size() > 1 && bytes[1] == w[1];
        const bool swapped = bytes.size() > 1 && bytes[0] == w[1] && bytes[1] == w[0];
        if (!firstAgrees && !secondAgrees && !swapped) return;
        const int d = slipDistance(w, bytes, k);
        if (d < 1 || d > k) return;
        found.push_back({bytes, d, over ? over->countOf(c) : c.count});
    };
    for (std::size_t length = n - k; length <= n + k && length <= kLongest; ++length) {
        if (shared_) {
            for (const WordView c : shared_->byLength_[length]) consider(c, this);
            for (const WordView c : byLength_[length])
                if (!shared_->contains(c.bytes)) consider(c, nullptr);
        } else {
            for (const WordView c : byLength_[length]) consider(c, nullptr);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.count != b.count) return a.count > b.count;
        // Words of equal standing in the order they were met, shorter lengths first; within one
        // length by their bytes, so that the fixes do not hang on the order the dictionary keeps
        // its words in, which a whole build and a layered one keep apart.
        if (a.word.size() != b.word.size()) return a.word.size() < b.word.size();
        return a.word < b.word;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < 5; ++i) out.emplace_back(found[i].word);
    return out;
}

std::vector<std::string> LibraryQuery::Fixes::of(std::string_view word, const Spelling& spelling) {
    std::string key = validUtf8(word);
    std::lock_guard guard(lock_);
    if (auto known = known_.find(key); known != known_.end()) return known->second;
    // Computed under the lock, so two searches never work out the same word twice.
    std::vector<std::string> fixes = spelling.fixes(word);
    known_.emplace(std::move(key), fixes);
    return fixes;
}

std::size_t LibraryQuery::Fixes::size() {
    std::lock_guard guard(lock_);
    return known_.size();
}

} // namespace roza
