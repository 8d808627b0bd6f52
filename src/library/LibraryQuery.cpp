#include "library/LibraryQuery.h"

#include "base/Calendar.h"
#include "base/Collator.h"
#include "base/JSONValue.h"
#include "base/Meanings.h"
#include "base/ThreadPool.h"
#include "library/ColourWords.h"
#include "library/TagSuggest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace roza {

namespace {

constexpr std::size_t kSlice = 512;
// A slice of a build is a run of the entries, and of the item list's places.
static_assert(kSlice == ItemList::kChunk);
// Spelling fixes are the dictionary's business only while few entries changed.
constexpr std::size_t kMostFreshForExtending = 200;
// An index over an earlier one with at most this many runs to build builds them on its own thread.
constexpr std::size_t kFewRunsHere = 4;

// The per-slice results of a job over [0, count) in slices of 512, run in parallel on the shared
// pool; each slice stores its own slot under the lock, and the slots come back in slice order.
template <class Result> class SliceResults {
public:
    // The same results made on the calling thread, for a job with little to do in all but a few
    // slices: the caller (the main thread, showing an edit) waits for no worker of the pool.
    template <class Job> static std::vector<Result> collectHere(std::size_t count, Job&& job) {
        std::vector<Result> out;
        out.reserve((count + kSlice - 1) / kSlice);
        for (std::size_t start = 0; start < count; start += kSlice)
            out.push_back(job(start, std::min(start + kSlice, count)));
        return out;
    }

    template <class Job> static std::vector<Result> collect(std::size_t count, Job&& job) {
        const std::size_t slices = (count + kSlice - 1) / kSlice;
        SliceResults results;
        results.slots_.resize(slices);
        ThreadPool::userInitiated().parallelFor(slices, [&](std::size_t i) {
            const std::size_t start = i * kSlice;
            Result result = job(start, std::min(start + kSlice, count));
            std::lock_guard guard(results.lock_);
            results.slots_[i] = std::move(result);
        });
        std::lock_guard guard(results.lock_);
        std::vector<Result> out;
        out.reserve(slices);
        for (auto& slot : results.slots_) out.push_back(std::move(*slot));
        return out;
    }

private:
    std::mutex lock_;
    std::vector<std::optional<Result>> slots_;
};

// From this many places on, a filter's pass and a colour's ranking are spread over the pool.
constexpr std::size_t kParallelFrom = 65536;

// The eleven colour words `colourWord` gives, one bit each (asked for once per item in a search).
int colourBit(std::string_view word) {
    switch (word.size()) {
    case 3:
        return word == "red" ? 3 : -1;
    case 4:
        return word == "grey" ? 2 : word == "blue" ? 7 : word == "pink" ? 9 : -1;
    case 5:
        return word == "black" ? 0 : word == "white" ? 1 : word == "green" ? 6 : word == "brown" ? 10 : -1;
    case 6:
        return word == "orange" ? 4 : word == "yellow" ? 5 : word == "purple" ? 8 : -1;
    default:
        return -1;
    }
}

// The first place of a non-empty needle in the haystack, or nothing. Words are short and the
// texts many, so candidates are found 16 or 32 places at a time by the needle's first and last
// bytes and only those are compared in full.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findBytesWide(const char* haystack, std::size_t size,
                                                          std::string_view needle, std::size_t& done) {
    const std::size_t k = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[k - 1]);
    std::size_t i = 0;
    for (; i + k - 1 + 32 <= size; i += 32) {
        const __m256i blockFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i));
        const __m256i blockLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i + k - 1));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, blockFirst), _mm256_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
            if (k == 2 || std::memcmp(haystack + i + bit + 1, needle.data() + 1, k - 2) == 0) return haystack + i + bit;
            mask &= mask - 1;
        }
    }
    done = i;
    return nullptr;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

const char* findBytes(const char* haystack, std::size_t size, std::string_view needle) {
    const std::size_t k = needle.size();
    if (k > size) return nullptr;
    if (k == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], size));
    std::size_t i = 0;
#if defined(__x86_64__)
    if (kHasAvx2) {
        if (const char* hit = findBytesWide(haystack, size, needle, i)) return hit;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + k - 1 + 16 <= size; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i blockLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + k - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
            if (k == 2 || std::memcmp(haystack + i + bit + 1, needle.data() + 1, k - 2) == 0) return haystack + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    // The last few places one by one: short texts end here, where a library call costs more than the look.
    for (; i + k <= size; ++i)
        if (haystack[i] == needle[0] && haystack[i + k - 1] == needle[k - 1] &&
            std::memcmp(haystack + i + 1, needle.data() + 1, k - 2) == 0)
            return haystack + i;
    return nullptr;
}

// 0 when the needle is not in the haystack, 1 when only inside words, 2 when as a whole word.
int occurrence(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return 1; // an empty needle is in every text, and is no whole word
    if (needle.size() > haystack.size()) return 0;
    const char* base = haystack.data();
    const std::size_t size = haystack.size();
    const char* hit = findBytes(base, size, needle);
    if (!hit) return 0;
    std::size_t at = static_cast<std::size_t>(hit - base);
    for (;;) {
        const bool startOk = at == 0 || !isWordByte(static_cast<unsigned char>(base[at - 1]));
        const std::size_t after = at + needle.size();
        const bool endOk = after == size || !isWordByte(static_cast<unsigned char>(base[after]));
        if (startOk && endOk) return 2;
        if (after >= size) return 1;
        hit = findBytes(base + at + 1, size - at - 1, needle);
        if (!hit) return 1;
        at = static_cast<std::size_t>(hit - base);
    }
}

// The score of a needle found in the field (0 title, 1 rest, 2 ocr, 3 seen), whole or not.
constexpr int kFieldWhole[] = {100, 60, 30, 20};
constexpr int kFieldPart[] = {70, 50, 15, 10};

int fieldScore(const LibraryQuery::Entry& entry, std::string_view bytes) {
    const std::string_view fields[] = {entry.title, entry.rest, entry.ocr, entry.seen};
    for (int f = 0; f < 4; ++f)
        if (int hit = occurrence(fields[f], bytes)) return hit == 2 ? kFieldWhole[f] : kFieldPart[f];
    return 0;
}

// The rules of an asked word's score, whatever tells the field score of a needle: field(0, 0) for
// the word itself, field(1, j) for its fix j, field(2, j) for its meaning j. A tag word is scored
// by the tags alone (`tagScore`), every other word by its texts and the entry's colour words.
template <class Field>
std::int64_t scoreWith(LibraryQuery::ColourSet families, const LibraryQuery::Asked& asked, Field&& field) {
    const int own = field(0, 0);
    std::int64_t s = 10 * own;
    if (asked.colour && own < 41 && families.contains(*asked.colour)) s = 400;
    for (std::size_t j = 0; s == 0 && j < asked.fixes.size(); ++j) s = 6 * field(1, j);
    for (std::size_t j = 0; s == 0 && j < asked.meanings.size(); ++j) s = 3 * field(2, j);
    return s;
}

std::int64_t tagScore(const LibraryQuery::FoldedTags& tags, const LibraryQuery::Asked& asked) {
    if (asked.word.empty()) return tags.empty() ? 0 : 60;
    for (const std::string_view tag : tags)
        if (bytesContain(tag, asked.word)) return 60;
    return 0;
}

// Items in an order of `added` reversed: each run of equal times turned back to list order.
void turnTiesBack(std::vector<std::uint32_t>& items, const std::vector<double>& added) {
    const std::size_t n = items.size();
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && added[items[end]] == added[items[start]]) ++end;
        std::reverse(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end));
        start = end;
    }
}

// What the scopes ask of an item, worked out once per index.
enum Trait : std::uint8_t { shown = 1, font = 2, icon = 4, deleted = 8, unboarded = 16 };

std::uint8_t traitsOf(const LibraryItem& item) {
    std::uint8_t traits = 0;
    if (item.kind == "image" || item.kind == "video" || item.kind == "link") traits |= shown;
    if (item.kind == "font") traits |= font;
    if (item.kind == "icon") traits |= icon;
    if (item.deleted) traits |= deleted;
    if (!item.folder || item.folder->empty()) traits |= unboarded;
    return traits;
}

std::uint32_t lettersOf(std::string_view word) {
    std::uint32_t letters = 0;
    for (unsigned char b : word) letters |= 1u << (b & 31);
    return letters;
}

bool truthy(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return true;
    case JSONValue::Kind::integer:
        return *value.integerValue() != 0;
    case JSONValue::Kind::number: {
        const JSONValue::Number& number = *value.numberValue();
        if (!number.integerText.empty()) return true; // beyond the 64-bit range, so not 0
        return number.value != 0 && !std::isnan(number.value);
    }
    case JSONValue::Kind::boolean:
        return *value.boolValue();
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        return true;
    case JSONValue::Kind::null:
        return false;
    }
    return false;
}

class Hasher {
public:
    void number(std::uint64_t value) {
        state_ ^= value + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2);
        state_ *= 0xBF58476D1CE4E5B9ull;
    }
    void text(std::string_view text) {
        number(text.size());
        number(std::hash<std::string_view>()(text));
    }
    template <class Optional> void optionalText(const Optional& value) {
        number(value.has_value());
        if (value) text(*value);
    }
    std::int64_t value() const { return static_cast<std::int64_t>(state_); }

private:
    std::uint64_t state_ = 0x243F6A8885A308D3ull;
};

// Of texts or of an item's tags (views into its block).
template <class Texts> std::string joined(const Texts& parts, char between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(between);
        out += parts[i];
    }
    return out;
}

// The colour words of each place, by the bit `colourBit` gives the word.
constexpr std::string_view kColourWordOfBit[] = {"black", "white", "grey",   "red",  "orange", "yellow",
                                                 "green", "blue",  "purple", "pink", "brown"};

// The colour words of an item's palette: all that the filters and orders ask of an entry.
struct ItemColours {
    LibraryQuery::Palette palette;
    LibraryQuery::ColourSet families;
};

ItemColours coloursOf(const LibraryItem& item) {
    ItemColours colours;
    for (const std::string& colour : item.palette) {
        const std::string word = colourWord(colour);
        colours.palette.push(word);
        colours.families.insert(word);
    }
    return colours;
}

// An entry of the colours alone, with empty texts.
void addColoursEntry(EntryRun& run, const LibraryItem& item) {
    const ItemColours colours = coloursOf(item);
    run.add(0, colours.palette, colours.families, {{}, {}, {}, {}}, {});
}

// The entry of an item, its texts added to a run's joined texts.
void addEntry(EntryRun& run, const LibraryItem& item, std::string_view labels, std::int64_t made) {
    const ItemColours colours = coloursOf(item);
    std::vector<std::string> notes;
    notes.reserve(item.notes.size());
    for (const JSONValue& note : item.notes) notes.push_back(LibraryQuery::noteText(note));
    const std::vector<std::string> rest{
        joined(item.tags, ' '),          item.folder.value_or(""),        joined(notes, ' '), item.source, item.format,
        item.rare().family.value_or(""), item.rare().foundry.value_or("")};
    std::string tags;
    for (std::string_view tag : item.tags) LibraryQuery::FoldedTags::pack(tags, LibraryQuery::folded(tag));
    run.add(made, colours.palette, colours.families,
            {LibraryQuery::folded(item.title), LibraryQuery::folded(joined(rest, ' ')),
             item.ocr ? LibraryQuery::folded(*item.ocr) : std::string(), LibraryQuery::folded(labels)},
            tags);
}

} // namespace

// --- runs of entries -----------------------------------------------------------------------------

void EntryRun::add(std::int64_t made, const LibraryQuery::Palette& palette, LibraryQuery::ColourSet families,
                   std::initializer_list<std::string_view> texts, std::string_view packedTags) {
    for (const std::string_view field : texts) {
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text += field;
        text.push_back('\0');
    }
    tagStarts.push_back(static_cast<std::uint32_t>(tags.size()));
    tags += packedTags;
    std::uint64_t word = palette.packed_;
    if ((word & 15) == LibraryQuery::Palette::kMany) {
        word = LibraryQuery::Palette::kMany | (std::uint64_t(longPalettes.size()) << 4);
        longPalettes.push_back(palette);
    }
    kept.push_back({made, word, families});
}

void EntryRun::addFrom(const EntryRun& other, std::size_t i) {
    const LibraryQuery::Entry entry = other.at(i);
    add(entry.made, entry.palette, entry.families, {entry.title, entry.rest, entry.ocr, entry.seen},
        entry.tags.packed());
}

void EntryRun::finish() {
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    tagStarts.push_back(static_cast<std::uint32_t>(tags.size()));
    // Grown as it was filled, the text would keep up to as much room again as it holds.
    text.shrink_to_fit();
    tags.shrink_to_fit();
    kept.shrink_to_fit();
}

// --- folded tags ---------------------------------------------------------------------------------

namespace {

// A packed tag's length and where its bytes start.
std::pair<std::size_t, std::size_t> packedLength(std::string_view packed) {
    std::size_t length = 0, at = 0;
    for (int shift = 0; at < packed.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(packed[at++]);
        length |= std::size_t(byte & 127) << shift;
        if (!(byte & 128)) break;
    }
    return {length, at};
}

} // namespace

std::string_view LibraryQuery::FoldedTags::const_iterator::operator*() const {
    const auto [length, at] = packedLength(rest_);
    return rest_.substr(at, length);
}

LibraryQuery::FoldedTags::const_iterator& LibraryQuery::FoldedTags::const_iterator::operator++() {
    const auto [length, at] = packedLength(rest_);
    rest_ = rest_.substr(std::min(rest_.size(), at + length));
    return *this;
}

LibraryQuery::FoldedTags::FoldedTags(std::initializer_list<std::string_view> tags) {
    auto own = std::make_shared<std::string>();
    for (const std::string_view tag : tags) pack(*own, tag);
    packed_ = *own;
    own_ = std::move(own);
}

LibraryQuery::FoldedTags LibraryQuery::FoldedTags::over(std::string_view packed) {
    FoldedTags tags;
    tags.packed_ = packed;
    return tags;
}

void LibraryQuery::FoldedTags::pack(std::string& packed, std::string_view tag) {
    std::size_t length = tag.size();
    while (length >= 128) {
        packed.push_back(static_cast<char>(0x80 | (length & 127)));
        length >>= 7;
    }
    packed.push_back(static_cast<char>(length));
    packed += tag;
}

bool LibraryQuery::FoldedTags::operator==(const std::vector<std::string>& tags) const {
    auto at = begin();
    for (const std::string& tag : tags) {
        if (at == end() || *at != tag) return false;
        ++at;
    }
    return at == end();
}

// --- colour sets ---------------------------------------------------------------------------------

void LibraryQuery::Palette::push(std::string_view word) {
    const auto bit = static_cast<std::uint8_t>(colourBit(word) & 15);
    const std::size_t count = size();
    if (count < 14) {
        packed_ = (packed_ & ~std::uint64_t(15)) | (count + 1);
        packed_ |= std::uint64_t(bit) << (4 * (count + 1));
        return;
    }
    if (count == 14) {
        many_.reserve(15);
        for (std::size_t p = 0; p < 14; ++p) many_.push_back(static_cast<std::uint8_t>(bitAt(p)));
        packed_ = kMany;
    }
    many_.push_back(bit);
}

std::size_t LibraryQuery::Palette::size() const {
    return (packed_ & 15) == kMany ? many_.size() : static_cast<std::size_t>(packed_ & 15);
}

int LibraryQuery::Palette::bitAt(std::size_t place) const {
    if ((packed_ & 15) == kMany) return many_[place];
    return static_cast<int>((packed_ >> (4 * (place + 1))) & 15);
}

std::vector<std::string> LibraryQuery::Palette::words() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t p = 0; p < size(); ++p) {
        const auto bit = static_cast<std::size_t>(bitAt(p));
        out.emplace_back(bit < std::size(kColourWordOfBit) ? kColourWordOfBit[bit] : std::string_view());
    }
    return out;
}

void LibraryQuery::ColourSet::insert(std::string_view word) {
    if (int bit = colourBit(word); bit >= 0) bits_ |= static_cast<std::uint16_t>(1u << bit);
}

bool LibraryQuery::ColourSet::contains(std::string_view word) const { return containsBit(colourBit(word)); }

// --- building ------------------------------------------------------------------------------------

std::string LibraryQuery::folded(std::string_view text) { return TagSuggest::fold(text); }

std::string LibraryQuery::noteText(const JSONValue& note) {
    if (const std::string* text = note.stringValue()) return *text;
    if (const JSONValue* text = note.valueForKey("text")) return truthy(*text) ? text->text() : "";
    return {};
}

std::int64_t LibraryQuery::madeHash(const LibraryItem& item, std::string_view labels) {
    Hasher hasher;
    hasher.text(item.title);
    hasher.number(item.tags.size());
    for (std::string_view tag : item.tags) hasher.text(tag);
    hasher.optionalText(item.folder);
    hasher.number(item.notes.size());
    for (const JSONValue& note : item.notes) hasher.text(noteText(note));
    hasher.text(item.source);
    hasher.text(item.format);
    hasher.optionalText(item.rare().family);
    hasher.optionalText(item.rare().foundry);
    hasher.optionalText(item.ocr);
    hasher.number(item.palette.size());
    for (const std::string& colour : item.palette) hasher.text(colour);
    hasher.text(labels);
    return hasher.value();
}

LibraryQuery::LibraryQuery() : fixes_(std::make_shared<Fixes>()) {
    auto data = std::make_shared<Data>();
    data->traitsShared = std::make_shared<const std::vector<std::uint8_t>>();
    data->addedShared = std::make_shared<const std::vector<double>>();
    data->spelling = std::make_shared<Spelling>();
    data->locale = "en-US";
    data->labels = std::make_shared<const ItemLabels>();
    data_ = std::move(data);
}

LibraryQuery::LibraryQuery(ItemList items, std::string locale, const ItemLabels& labels, const LibraryQuery* previous,
                           Depth depth)
    : LibraryQuery(std::move(items), std::move(locale),
                   SharedLabels(previous && labels.empty() && previous->data_->labels->empty()
                                    ? previous->data_->labels
                                    : std::make_shared<const ItemLabels>(labels)),
                   previous, depth) {}

LibraryQuery::LibraryQuery(ItemList items, std::string locale, SharedLabels shared, const LibraryQuery* previous,
                           Depth depth)
    : fixes_(std::make_shared<Fixes>()) {
    std::shared_ptr<const ItemLabels> labels = std::move(shared.map);
    auto data = std::make_shared<Data>();
    data->items = std::move(items);
    data->locale = std::move(locale);
    data->depth = depth;
    data->labels = labels ? std::move(labels) : std::make_shared<const ItemLabels>();
    const ItemList& all = data->items;
    // Its orders, traits and first places by id hold for the same items, with words or without.
    const LibraryQuery* ordersFrom = previous;
    // An index without words has none to lend.
    if (previous && !previous->findsWords()) previous = nullptr;

    // What the scopes and orders ask of each item: the runs an earlier index holds too are copied
    // from it, the others worked out. A reading's cards wait for this.
    const std::size_t count = all.size();
    const Data* before = ordersFrom ? ordersFrom->data_.get() : nullptr;
    // Both lists are the earlier index's while every changed item keeps them; the first item that
    // does not makes them this index's own.
    std::vector<std::uint8_t>* traits = nullptr;
    std::vector<double>* added = nullptr;
    const bool sameSize = before && before->items.size() == count;
    if (sameSize) {
        data->traitsShared = before->traitsShared;
        data->addedShared = before->addedShared;
    } else {
        auto ownTraits = std::make_shared<std::vector<std::uint8_t>>(count);
        auto ownAdded = std::make_shared<std::vector<double>>(count);
        traits = ownTraits.get();
        added = ownAdded.get();
        data->traitsShared = std::move(ownTraits);
        data->addedShared = std::move(ownAdded);
    }
    for (std::size_t run = 0; run < all.chunkCount(); ++run) {
        const std::size_t start = run * ItemList::kChunk, end = std::min(count, start + ItemList::kChunk);
        const bool shared = before && all.sharesChunk(before->items, run);
        if (shared && sameSize) continue;
        if (shared) {
            std::copy(before->traits().begin() + std::ptrdiff_t(start), before->traits().begin() + std::ptrdiff_t(end),
                      traits->begin() + std::ptrdiff_t(start));
            std::copy(before->added().begin() + std::ptrdiff_t(start), before->added().begin() + std::ptrdiff_t(end),
                      added->begin() + std::ptrdiff_t(start));
            continue;
        }
        for (std::size_t i = start; i < end; ++i) {
            const std::uint8_t trait = traitsOf(all[i]);
            const double time = static_cast<double>(all[i].addedAt);
            if (!traits && trait != before->traits()[i]) {
                auto own = std::make_shared<std::vector<std::uint8_t>>(before->traits());
                traits = own.get();
                data->traitsShared = std::move(own);
            }
            if (!added && time != before->added()[i]) {
                auto own = std::make_shared<std::vector<double>>(before->added());
                added = own.get();
                data->addedShared = std::move(own);
            }
            if (traits) (*traits)[i] = trait;
            if (added) (*added)[i] = time;
        }
    }
    if (ordersFrom) {
        std::lock_guard guard(ordersFrom->data_->idsLock);
        if (auto kept = idsKept(*data, *ordersFrom)) data->ids = std::move(kept);
    }
    if (depth == Depth::orders) {
        data->spelling = std::make_shared<Spelling>();
        data->entriesLater = true;
        data_ = std::move(data);
        if (ordersFrom) {
            lendOrders(*ordersFrom);
            lendPlainRun(*ordersFrom);
        }
        return;
    }

    std::vector<std::size_t> fresh;
    buildRuns(*data, previous, fresh);
    data->fresh = fresh.size();

    if (previous && fresh.size() <= kMostFreshForExtending) {
        if (fresh.empty()) {
            data->spelling = previous->data_->spelling;
        } else {
            auto spelling = std::make_shared<Spelling>(Spelling::extending(previous->data_->spelling));
            const Entries entries(&data->runs, count);
            for (std::size_t i : fresh)
                if (!all[i].deleted) spelling->addWordsOf(entries[i]);
            spelling->settle();
            data->spelling = std::move(spelling);
        }
        data->spellingExtended = true;
    } else {
        data->spelling = std::make_shared<Spelling>(Spelling::build(Entries(&data->runs, count), all));
    }
    data_ = std::move(data);
    if (ordersFrom) {
        lendOrders(*ordersFrom);
        lendPlainRun(*ordersFrom);
    }
}

void LibraryQuery::buildRuns(Data& data, const LibraryQuery* previous, std::vector<std::size_t>& fresh) const {
    const ItemList& all = data.items;
    const std::size_t count = all.size();
    const ItemLabels& labels = *data.labels;
    const Data* before = previous ? previous->data_.get() : nullptr;
    const std::size_t beforeCount = before ? before->items.size() : 0;
    // The very same labels: an item that is the very same item has the very same entry.
    const bool sameLabels = before && (before->labels == data.labels || (before->labels->empty() && labels.empty()));
    const std::size_t runs = all.chunkCount();
    std::vector<std::uint8_t> shared(runs, 0);
    // The earlier index's entries by id (a later place of an id over an earlier one), made only
    // when an item that is not the very same one stands where the earlier list had another id:
    // items came or went before it. An item after the earlier list's end, or in the place of an
    // item of the same id, is looked up by its place.
    bool moved = false;
    if (before)
        for (std::size_t run = 0; run < runs; ++run) {
            if (sameLabels && all.sharesChunk(before->items, run)) {
                shared[run] = 1;
                continue;
            }
            const std::size_t end = std::min({count, (run + 1) * ItemList::kChunk, beforeCount});
            for (std::size_t i = run * ItemList::kChunk; !moved && i < end; ++i)
                moved = all.nodeAddress(i) != before->items.nodeAddress(i) && all[i].id != before->items[i].id;
        }
    // The earlier index's entry at a place: its run, and its place in the run.
    const auto lenderAt = [&](std::size_t i) -> const EntryRun& { return *before->runs[i >> ItemList::kChunkBits]; };
    const auto madeAt = [&](std::size_t i) { return lenderAt(i).kept[i & (ItemList::kChunk - 1)].made; };
    std::unordered_map<std::string_view, std::size_t> reuse;
    if (moved) {
        reuse.reserve(beforeCount);
        for (std::size_t i = 0; i < beforeCount; ++i) reuse[before->items[i].id] = i;
    }

    struct Built {
        std::shared_ptr<const EntryRun> run;
        std::vector<std::size_t> fresh;
    };
    // A change of a few items (an edit shown ahead of its save) builds its few runs where it is
    // asked; the others come from the earlier index as they are.
    const std::size_t toBuild = runs - static_cast<std::size_t>(std::count(shared.begin(), shared.end(), 1));
    const auto build = [&](std::size_t start, std::size_t end) {
        const std::size_t runAt = start / ItemList::kChunk;
        if (shared[runAt]) return Built{before->runs[runAt], {}};
        Built out;
        auto run = std::make_shared<EntryRun>();
        run->kept.reserve(end - start);
        run->starts.reserve(4 * (end - start) + 1);
        run->tagStarts.reserve(end - start + 1);
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        for (std::size_t i = start; i < end; ++i) {
            const LibraryItem& item = all[i];
            std::size_t lent = kNone;
            const bool placed = i < beforeCount;
            if (placed && sameLabels && all.nodeAddress(i) == before->items.nodeAddress(i)) lent = i;
            std::string_view labelText;
            std::int64_t hash = 0;
            if (lent == kNone) {
                auto label = labels.find(item.id);
                labelText = label == labels.end() ? std::string_view() : label->second;
                hash = madeHash(item, labelText);
                std::size_t earlier = kNone;
                if (placed && before->items[i].id == item.id && !moved)
                    earlier = i;
                else if (moved)
                    if (auto found = reuse.find(item.id); found != reuse.end()) earlier = found->second;
                if (earlier != kNone && madeAt(earlier) == hash) lent = earlier;
            }
            if (lent != kNone) {
                run->addFrom(lenderAt(lent), lent & (ItemList::kChunk - 1));
            } else {
                out.fresh.push_back(i);
                addEntry(*run, item, labelText, hash);
            }
        }
        run->finish();
        out.run = std::move(run);
        return out;
    };
    std::vector<Built> built = toBuild <= kFewRunsHere ? SliceResults<Built>::collectHere(count, build)
                                                       : SliceResults<Built>::collect(count, build);
    data.runs.reserve(built.size());
    for (Built& one : built) {
        data.runs.push_back(std::move(one.run));
        fresh.insert(fresh.end(), one.fresh.begin(), one.fresh.end());
    }
}

const LibraryQuery::Data& LibraryQuery::whole() const {
    const Data& data = *data_;
    if (data.entriesLater)
        std::call_once(data.entriesMade, [&data] {
            // Made once, before anything reads them (every reader comes through here), in data that
            // was made writable and is shared as constant only.
            Data& own = const_cast<Data&>(data);
            const ItemList& all = own.items;
            std::vector<std::shared_ptr<const EntryRun>> runs = SliceResults<std::shared_ptr<const EntryRun>>::collect(
                all.size(), [&](std::size_t start, std::size_t end) {
                    auto run = std::make_shared<EntryRun>();
                    run->kept.reserve(end - start);
                    run->starts.reserve(4 * (end - start) + 1);
                    run->tagStarts.reserve(end - start + 1);
                    for (std::size_t i = start; i < end; ++i) addColoursEntry(*run, all[i]);
                    run->finish();
                    return std::shared_ptr<const EntryRun>(std::move(run));
                });
            own.runs = std::move(runs);
        });
    return data;
}

std::shared_ptr<const LibraryQuery::FirstPlaces> LibraryQuery::idsKept(Data& data, const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    if (!before.ids || before.items.size() != data.items.size()) return nullptr;
    std::size_t changed = before.idsChanged;
    const ItemList& all = data.items;
    for (std::size_t run = 0; run < all.chunkCount(); ++run) {
        if (all.sharesChunk(before.items, run)) continue;
        const std::size_t end = std::min(all.size(), (run + 1) * ItemList::kChunk);
        for (std::size_t i = run * ItemList::kChunk; i < end; ++i) {
            if (all.nodeAddress(i) == before.items.nodeAddress(i)) continue;
            if (all[i].id != before.items[i].id) return nullptr;
            ++changed;
        }
    }
    // The map's list holds the old item of every place changed since: made again once that is
    // more than a small part of the library.
    if (changed > std::max<std::size_t>(4096, all.size() / 8)) return nullptr;
    data.idsChanged = changed;
    return before.ids;
}

const LibraryQuery::FirstPlaces& LibraryQuery::firstById() const {
    const Data& data = *data_;
    std::lock_guard guard(data.idsLock);
    if (!data.ids) {
        data.ids = std::make_shared<const FirstPlaces>(data.items);
        const_cast<Data&>(data).idsChanged = 0;
    }
    return *data.ids;
}

// --- first places by id --------------------------------------------------------------------------

LibraryQuery::FirstPlaces::FirstPlaces(ItemList items) : owner_(std::move(items)) {
    // At most half the slots taken, so that a look passes few others.
    std::size_t slots = 16;
    while (slots < 2 * owner_.size()) slots *= 2;
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < owner_.size(); ++i) {
        std::uint32_t& slot = slots_[slotOf(owner_[i].id)];
        if (slot != 0) continue; // the first place of a repeated id stays
        slot = static_cast<std::uint32_t>(i + 1);
        ++distinct_;
    }
}

std::size_t LibraryQuery::FirstPlaces::slotOf(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(id)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t place = slots_[slot];
        if (place == 0 || owner_[place - 1].id == id) return slot;
    }
}

LibraryQuery::FirstPlaces::Found LibraryQuery::FirstPlaces::find(std::string_view id) const {
    Found found;
    if (slots_.empty()) return found;
    const std::uint32_t place = slots_[slotOf(id)];
    if (place == 0) return found;
    found.pair_ = {owner_[place - 1].id, place - 1};
    found.found_ = true;
    return found;
}

std::size_t LibraryQuery::FirstPlaces::at(std::string_view id) const {
    const Found found = find(id);
    if (found == end()) throw std::out_of_range("no item of that id");
    return found->second;
}

// --- the spelling dictionary ---------------------------------------------------------------------

namespace {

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
    std::vector<std::vector<PartWord>> parts(kWordParts);
    ThreadPool::userInitiated().parallelFor(kWordParts,
                                            [&](std::size_t part) { parts[part] = mergePart(slices, part); });
    slices = {};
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
        part = {};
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
        // Words of equal standing by their bytes, so that the fixes do not hang on the order the
        // dictionary keeps its words in, which a whole build and a layered one keep apart.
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

// --- word matching -------------------------------------------------------------------------------

std::int64_t LibraryQuery::score(const Entry& entry, const Asked& asked) {
    if (asked.tag) return tagScore(entry.tags, asked);
    return scoreWith(entry.families, asked, [&](int kind, std::size_t j) {
        const std::string& needle = kind == 0 ? asked.word : (kind == 1 ? asked.fixes[j] : asked.meanings[j]);
        return fieldScore(entry, needle);
    });
}

std::vector<std::vector<std::uint8_t>> LibraryQuery::scan(const std::vector<std::string_view>& needles) const {
    const Data& data = whole();
    const Entries entries = this->entries();
    const std::size_t count = entries.size();
    std::vector<std::vector<std::uint8_t>> scores(needles.size(), std::vector<std::uint8_t>(count, 0));
    // One pass of the pool for all the needles: each run of entries looks for every one of them in
    // its own text.
    SliceResults<bool>::collect(count, [&](std::size_t first, std::size_t last) {
        const EntryRun& run = *data.runs[first / ItemList::kChunk];
        const char* text = run.text.data();
        const std::vector<std::uint32_t>& starts = run.starts;
        for (std::size_t n = 0; n < needles.size(); ++n) {
            const std::string_view needle = needles[n];
            std::uint8_t* own = scores[n].data() + first;
            if (needle.empty() || needle.find('\0') != std::string_view::npos) {
                // Such a needle could run across the ends of texts: look in each one by itself.
                for (std::size_t i = 0; i < last - first; ++i)
                    own[i] = static_cast<std::uint8_t>(fieldScore(run.at(i), needle));
                continue;
            }
            const std::size_t end = starts.back();
            std::size_t at = 0;
            std::size_t field = 0; // the field the search stands in, moving forwards only
            while (at < end) {
                const char* hit = findBytes(text + at, end - at, needle);
                if (!hit) break;
                const std::size_t found = static_cast<std::size_t>(hit - text);
                while (starts[field + 1] <= found) ++field;
                // The first hit of an entry lies in the first of its texts that holds the needle.
                const std::size_t entry = field / 4;
                const std::size_t which = field % 4;
                const std::string_view inField(text + starts[field], starts[field + 1] - 1 - starts[field]);
                const bool whole = occurrence(inField, needle) == 2;
                own[entry] = static_cast<std::uint8_t>(whole ? kFieldWhole[which] : kFieldPart[which]);
                field = 4 * (entry + 1);
                at = starts[field];
            }
        }
        return true;
    });
    return scores;
}

LibraryQuery::Scored LibraryQuery::scoreAll(const std::vector<std::size_t>& candidates, const std::vector<Asked>& asked,
                                            FieldScores* scanned) const {
    const Entries entries = this->entries();
    // Over most of the library one pass over the whole text per needle beats a look into each entry.
    const bool wide = candidates.size() > 4 * kSlice && candidates.size() * 4 >= entries.size();
    FieldScores own;
    FieldScores& known = scanned ? *scanned : own;
    using Lists = std::vector<const std::vector<std::uint8_t>*>;
    std::vector<std::vector<Lists>> widened(asked.size());
    auto scannedFor = [&](const std::string& needle) { return &known.at(needle); };
    if (wide) {
        std::vector<std::string_view> missing;
        auto want = [&](const std::string& needle) {
            if (!known.contains(needle) && std::find(missing.begin(), missing.end(), needle) == missing.end())
                missing.push_back(needle);
        };
        for (const Asked& one : asked) {
            if (one.tag) continue;
            want(one.word);
            for (const std::string& fix : one.fixes) want(fix);
            for (const std::string& meaning : one.meanings) want(meaning);
        }
        std::vector<std::vector<std::uint8_t>> found;
        if (!missing.empty()) found = scan(missing);
        for (std::size_t n = 0; n < missing.size(); ++n) known.emplace(std::string(missing[n]), std::move(found[n]));
        for (std::size_t w = 0; w < asked.size(); ++w) {
            if (asked[w].tag) continue;
            widened[w].resize(3);
            widened[w][0].push_back(scannedFor(asked[w].word));
            for (const std::string& fix : asked[w].fixes) widened[w][1].push_back(scannedFor(fix));
            for (const std::string& meaning : asked[w].meanings) widened[w][2].push_back(scannedFor(meaning));
        }
    }
    auto scoreSlice = [&](std::size_t start, std::size_t end) {
        Scored part;
        part.hits.assign(asked.size(), 0);
        part.records.reserve(end - start);
        for (std::size_t c = start; c < end; ++c) {
            const std::size_t index = candidates[c];
            Match match{index, 0, 0};
            for (std::size_t w = 0; w < asked.size(); ++w) {
                const std::int64_t s =
                    wide && !asked[w].tag
                        ? scoreWith(entries.families(index), asked[w],
                                    [&](int kind, std::size_t j) { return (*widened[w][kind][j])[index]; })
                        : score(entries[index], asked[w]);
                if (s <= 0) continue;
                match.total += s;
                ++match.matched;
                ++part.hits[w];
            }
            if (match.matched > 0) part.records.push_back(match);
        }
        return part;
    };
    // Small lists are not worth the pool.
    if (candidates.size() <= 4 * kSlice) return scoreSlice(0, candidates.size());
    std::vector<Scored> parts = SliceResults<Scored>::collect(candidates.size(), scoreSlice);
    Scored all;
    all.hits.assign(asked.size(), 0);
    std::size_t records = 0;
    for (const Scored& part : parts) records += part.records.size();
    all.records.reserve(records);
    for (Scored& part : parts) {
        all.records.insert(all.records.end(), part.records.begin(), part.records.end());
        for (std::size_t w = 0; w < asked.size(); ++w) all.hits[w] += part.hits[w];
    }
    return all;
}

std::pair<std::vector<LibraryQuery::Match>, std::size_t>
LibraryQuery::askWords(const std::vector<std::size_t>& candidates, const std::vector<std::string>& words) const {
    std::vector<Asked> asked;
    asked.reserve(words.size());
    for (const std::string& word : words) {
        Asked one;
        if (!word.empty() && word.front() == '#') {
            one.tag = true;
            one.word = word.substr(1);
        } else {
            one.word = word;
            one.colour = colourWordOf(word);
        }
        asked.push_back(std::move(one));
    }
    FieldScores scanned;
    Scored scored = scoreAll(candidates, asked, &scanned);

    auto widenable = [&](const Asked& one) { return !one.tag && !one.colour; };
    bool fixed = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!widenable(asked[i]) || scored.hits[i] > 1) continue;
        // A real word that finds its one item is not second-guessed.
        if (scored.hits[i] == 1 && spelling().contains(asked[i].word)) continue;
        asked[i].fixes = fixes_->of(asked[i].word, spelling());
        fixed = fixed || !asked[i].fixes.empty();
    }
    if (fixed) scored = scoreAll(candidates, asked, &scanned);

    Meanings& meanings = meanings_ ? *meanings_ : Meanings::shared();
    bool widened = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!widenable(asked[i]) || scored.hits[i] > 9) continue;
        for (const std::string& near : meanings.neighbours(validUtf8(asked[i].word))) {
            std::string bytes = folded(near);
            if (spelling().contains(bytes)) asked[i].meanings.push_back(std::move(bytes));
        }
        widened = widened || !asked[i].meanings.empty();
    }
    if (widened) scored = scoreAll(candidates, asked, &scanned);
    return {std::move(scored.records), asked.size()};
}

std::vector<LibraryQuery::Match> LibraryQuery::matchRecords(const std::vector<std::size_t>& candidates,
                                                            const std::vector<std::string>& words) const {
    auto [records, n] = askWords(candidates, words);
    auto matching = [&](std::size_t matched) {
        return std::count_if(records.begin(), records.end(),
                             [&](const Match& record) { return std::size_t(record.matched) == matched; });
    };
    // Every word, or failing any, all but one.
    std::size_t wanted = n;
    if (matching(n) == 0 && n >= 2) wanted = n - 1;
    std::erase_if(records, [&](const Match& record) { return std::size_t(record.matched) != wanted; });
    return std::move(records);
}

std::pair<std::vector<std::size_t>, std::vector<std::int64_t>>
LibraryQuery::matchWords(const std::vector<std::size_t>& candidates, const std::vector<std::string>& words) const {
    std::vector<std::size_t> kept;
    std::vector<std::int64_t> scores(data_->items.size(), 0);
    for (const Match& record : matchRecords(candidates, words)) {
        kept.push_back(record.index);
        scores[record.index] = record.total;
    }
    return {std::move(kept), std::move(scores)};
}

ItemList LibraryQuery::find(const std::vector<std::string>& words, const std::optional<std::string>& kind) const {
    return find(words, kind, std::numeric_limits<std::size_t>::max());
}

ItemList LibraryQuery::find(const std::vector<std::string>& words, const std::optional<std::string>& kind,
                            std::size_t limit) const {
    return itemsAt(findPlaces(words, kind, limit));
}

std::vector<std::size_t> LibraryQuery::findPlaces(const std::vector<std::string>& words,
                                                  const std::optional<std::string>& kind, std::size_t limit) const {
    std::vector<std::string> asked;
    for (const std::string& word : words)
        if (std::string bytes = folded(word); !bytes.empty()) asked.push_back(std::move(bytes));
    if (asked.empty() || limit == 0) return {};
    const ItemList& all = data_->items;
    const std::vector<std::uint8_t>& traits = data_->traits();
    // The traits tell fonts and icons without a look at the item, and which items cannot be of the
    // other kinds: only those that may be are looked at.
    std::uint8_t need = 0, refuse = deleted;
    if (kind && *kind == "font")
        need = font;
    else if (kind && *kind == "icon")
        need = icon;
    else if (kind && (*kind == "image" || *kind == "video" || *kind == "link"))
        need = shown;
    else if (kind)
        refuse |= shown | font | icon;
    const bool lookAtKind = kind && need != font && need != icon;
    const auto candidatesIn = [&](std::size_t start, std::size_t end) {
        std::vector<std::size_t> out;
        out.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            if ((traits[i] & need) == need && !(traits[i] & refuse) && (!lookAtKind || all[i].kind == *kind))
                out.push_back(i);
        return out;
    };
    // A look at every item is a read of memory each: over many, slices of them are looked at side
    // by side.
    std::vector<std::size_t> candidates;
    if (!lookAtKind || all.size() <= 32 * kSlice) {
        candidates = candidatesIn(0, all.size());
    } else {
        candidates.reserve(all.size());
        for (const std::vector<std::size_t>& slice :
             SliceResults<std::vector<std::size_t>>::collect(all.size(), candidatesIn))
            candidates.insert(candidates.end(), slice.begin(), slice.end());
    }
    auto [records, n] = askWords(candidates, asked);
    const std::vector<double>& added = data_->added();
    const auto better = [&](const Match& a, const Match& b) {
        if (a.matched != b.matched) return a.matched > b.matched;
        if (a.total != b.total) return a.total > b.total;
        if (added[a.index] != added[b.index]) return added[a.index] > added[b.index];
        return a.index < b.index;
    };
    // The order is total (the item index breaks every tie), so the best `limit` sorted first are
    // the first `limit` of the whole order.
    // A few of many come off a heap; most of them are put apart from the rest and sorted.
    const std::size_t kept = std::min(limit, records.size());
    const auto end = records.begin() + std::ptrdiff_t(kept);
    if (kept < records.size() / 8) {
        std::partial_sort(records.begin(), end, records.end(), better);
    } else {
        if (kept < records.size()) std::nth_element(records.begin(), end, records.end(), better);
        std::sort(records.begin(), end, better);
    }
    std::vector<std::size_t> indices;
    indices.reserve(kept);
    for (std::size_t r = 0; r < kept; ++r) indices.push_back(records[r].index);
    return indices;
}

// --- scopes and filters --------------------------------------------------------------------------

std::vector<std::size_t> LibraryQuery::candidates(LibraryScope scope, bool narrowing, const ItemIdSet& saved,
                                                  const ItemIdSet& hidden,
                                                  const std::vector<std::string>& recent) const {
    const ItemList& all = data_->items;
    const std::vector<std::uint8_t>& traits = data_->traits();
    auto isHidden = [&](std::size_t i) { return !hidden.empty() && hidden.contains(all[i].id); };
    std::vector<std::size_t> out;
    // Items with every bit of `need` and none of `refuse`, not hidden.
    // Written by place rather than pushed: the compiler may leave the push out of line, a call per
    // item of the library.
    auto each = [&](std::uint8_t need, std::uint8_t refuse, auto&& keep) {
        out.resize(all.size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if ((traits[i] & need) == need && !(traits[i] & refuse) && keep(i)) out[kept++] = i;
        out.resize(kept);
    };
    auto visible = [&](std::size_t i) { return !isHidden(i); };
    switch (scope) {
    case LibraryScope::all:
    case LibraryScope::everything:
        each(narrowing ? 0 : shown, deleted, visible);
        break;
    case LibraryScope::unsorted:
        each(shown | unboarded, deleted, visible);
        break;
    case LibraryScope::recent:
        for (const std::string& id : recent) {
            auto found = firstById().find(id);
            if (found == firstById().end()) continue;
            if (!(traits[found->second] & deleted) && !isHidden(found->second)) out.push_back(found->second);
        }
        break;
    case LibraryScope::saved:
        each(0, deleted, [&](std::size_t i) { return visible(i) && saved.contains(all[i].id); });
        break;
    case LibraryScope::trash:
        each(0, 0, [&](std::size_t i) { return (traits[i] & deleted) || isHidden(i); });
        break;
    case LibraryScope::fonts:
        each(font, deleted, visible);
        break;
    case LibraryScope::icons:
        each(icon, deleted, visible);
        break;
    }
    return out;
}

ItemList LibraryQuery::run(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                           const ItemIdSet& hidden, const std::vector<std::string>& recent, double nowSeconds,
                           const Calendar& calendar) const {
    return itemsAt(runIndices(scope, filter, sort, saved, hidden, recent, nowSeconds, calendar));
}

ItemList LibraryQuery::run(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                           const std::vector<std::string>& recent, double nowSeconds, const Calendar& calendar) const {
    return run(scope, filter, sort, saved, ItemIdSet(), recent, nowSeconds, calendar);
}

namespace {

// A search whose places follow only from each item's traits and time (and title): a scope that
// asks no ids and no saved marks, no typed text, no filter.
bool isPlain(LibraryScope scope, const LibraryFilter& filter, const ItemIdSet& hidden) {
    return scope != LibraryScope::saved && scope != LibraryScope::recent && hidden.empty() && filter == LibraryFilter();
}

} // namespace

std::shared_ptr<const std::vector<std::uint32_t>>
LibraryQuery::runPlaces(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                        const ItemIdSet& hidden, const std::vector<std::string>& recent, double nowSeconds,
                        const Calendar& calendar) const {
    const Data& data = *data_;
    const bool plain = isPlain(scope, filter, hidden);
    if (plain) {
        std::lock_guard guard(data.plainLock);
        if (data.plain && data.plain->scope == scope && data.plain->sort == sort) return data.plain->places;
    }
    const std::vector<std::size_t> found = runIndices(scope, filter, sort, saved, hidden, recent, nowSeconds, calendar);
    auto places = std::make_shared<const std::vector<std::uint32_t>>(found.begin(), found.end());
    if (plain) {
        std::lock_guard guard(data.plainLock);
        data.plain = Data::PlainRun{scope, sort, places};
    }
    return places;
}

void LibraryQuery::lendPlainRun(const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    Data& data = const_cast<Data&>(*data_);
    std::optional<Data::PlainRun> run;
    {
        std::lock_guard guard(before.plainLock);
        run = before.plain;
    }
    if (!run || before.traitsShared != data.traitsShared || before.addedShared != data.addedShared) return;
    // The name order follows the titles: it holds when the name order was lent.
    if (run->sort == LibrarySort::name) {
        std::lock_guard guard(data.ordersLock);
        if (!data.name || data.name != before.name) return;
    }
    std::lock_guard guard(data.plainLock);
    data.plain = std::move(run);
}

std::vector<std::size_t> LibraryQuery::runIndices(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                                  const ItemIdSet& saved, const ItemIdSet& hidden,
                                                  const std::vector<std::string>& recent, double nowSeconds,
                                                  const Calendar& calendar) const {
    const ItemList& all = data_->items;
    const bool narrowing = filter.isNarrowing();
    std::vector<std::size_t> list = candidates(scope, narrowing, saved, hidden, recent);
    const std::vector<std::string> asked = words(folded(filter.query));
    // A search waits for the index of its words.
    if (!asked.empty() && !findsWords()) return {};

    auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
    std::optional<std::pair<double, double>> range;
    if (set(filter.date)) range = LibraryFilter::dateRange(*filter.date, nowSeconds * 1000.0, calendar);
    const bool byTag = set(filter.tag), byFolder = set(filter.folder), byKind = filter.kind != "all",
               byColour = set(filter.color);
    const int colour = byColour ? colourBit(*filter.color) : -1;
    // The entries only when a colour asks for them: an index without words makes them then.
    const Entries entries = byColour ? this->entries() : Entries(nullptr, 0);
    auto passes = [&](std::size_t i) {
        const LibraryItem& item = all[i];
        if (byTag && std::none_of(item.tags.begin(), item.tags.end(),
                                  [&](std::string_view tag) { return utf8Equals(tag, *filter.tag); }))
            return false;
        if (byFolder && !(item.folder && utf8Equals(*item.folder, *filter.folder))) return false;
        if (byKind && item.kind != filter.kind) return false;
        if (filter.untagged && !item.tags.empty()) return false;
        if (range) {
            const double added = static_cast<double>(item.addedAt);
            if (item.addedAt == 0 || added < range->first || added >= range->second) return false;
        }
        if (byColour && !entries.families(i).containsBit(colour)) return false;
        return true;
    };
    if (byTag || byFolder || byKind || filter.untagged || range || byColour) {
        if (list.size() < kParallelFrom) {
            std::erase_if(list, [&](std::size_t i) { return !passes(i); });
        } else {
            // A long list is filtered in slices on the pool, which keep their order.
            const auto kept =
                SliceResults<std::vector<std::size_t>>::collect(list.size(), [&](std::size_t start, std::size_t end) {
                    std::vector<std::size_t> part;
                    for (std::size_t k = start; k < end; ++k)
                        if (passes(list[k])) part.push_back(list[k]);
                    return part;
                });
            list.clear();
            for (const std::vector<std::size_t>& part : kept) list.insert(list.end(), part.begin(), part.end());
        }
    }

    if (filter.like) {
        std::unordered_map<std::string_view, std::size_t> position;
        for (std::size_t p = 0; p < filter.like->size(); ++p) position.emplace((*filter.like)[p], p);
        std::erase_if(list, [&](std::size_t i) { return !position.contains(all[i].id); });
        if (!asked.empty()) list = matchWords(list, asked).first;
        return stableSorted(std::move(list), [&](std::size_t a, std::size_t b) {
            const std::size_t pa = position.at(all[a].id), pb = position.at(all[b].id);
            return pa < pb ? -1 : (pa > pb ? 1 : 0);
        });
    }
    if (asked.empty()) return ordered(std::move(list), scope, filter, sort, nullptr);
    const std::vector<Match> matched = matchRecords(list, asked);
    list.clear();
    for (const Match& record : matched) list.push_back(record.index);
    return ordered(std::move(list), scope, filter, sort, &matched);
}

// --- orders --------------------------------------------------------------------------------------

std::vector<std::size_t> LibraryQuery::ordered(std::vector<std::size_t> list, LibraryScope scope,
                                               const LibraryFilter& filter, LibrarySort sort,
                                               const std::vector<Match>* scored) const {
    const ItemList& all = data_->items;
    auto added = [&](std::size_t i) { return data_->added()[i]; };
    auto newer = [&](std::size_t a, std::size_t b) { return added(a) > added(b) ? -1 : (added(a) < added(b) ? 1 : 0); };
    auto older = [&](std::size_t a, std::size_t b) { return -newer(a, b); };
    // The recent scope keeps the order of the recent ids, which may repeat; it is short and sorted
    // as it stands. Every other scope's list is ascending and distinct, and comes out in an order
    // made once per index.
    if (scope == LibraryScope::recent) {
        if (sort == LibrarySort::name) return byName(std::move(list));
        if (sort == LibrarySort::oldest) return stableSorted(std::move(list), older);
        return list;
    }
    std::optional<std::string> colour;
    if (filter.color && !filter.color->empty())
        colour = filter.color;
    else
        colour = colourWordOf(trimmedWhere(filter.query, isWordSeparator));
    if (colour && sort == LibrarySort::newest) return colourRank(list, *colour);
    if (!colour && scored && !all.empty() && sort == LibrarySort::newest) return byScore(*scored);
    switch (sort) {
    case LibrarySort::newest:
        return inOrder(list, newestOrder());
    case LibrarySort::oldest:
        return inOrder(list, oldestOrder());
    case LibrarySort::name:
        return inOrder(list, nameOrder());
    }
    return list;
}

LibraryQuery::Order LibraryQuery::orderOf(std::vector<std::uint32_t> items) {
    Order order;
    order.place.resize(items.size());
    for (std::size_t p = 0; p < items.size(); ++p) order.place[items[p]] = static_cast<std::uint32_t>(p);
    order.items = std::move(items);
    return order;
}

LibraryQuery::Order LibraryQuery::makeNewest() const {
    const std::vector<double>& added = data_->added();
    const std::size_t n = added.size();
    std::vector<std::uint32_t> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = static_cast<std::uint32_t>(i);
    // A list already in an order of `added` needs no sort: most lists are.
    if (std::is_sorted(added.begin(), added.end(), std::greater<double>())) {
        // newest first already, ties in list order
    } else if (std::is_sorted(added.begin(), added.end())) {
        std::reverse(items.begin(), items.end());
        turnTiesBack(items, added);
    } else {
        std::vector<std::pair<double, std::uint32_t>> keyed(n);
        for (std::size_t i = 0; i < n; ++i) keyed[i] = {added[i], static_cast<std::uint32_t>(i)};
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (std::size_t i = 0; i < n; ++i) items[i] = keyed[i].second;
    }
    return orderOf(std::move(items));
}

LibraryQuery::Order LibraryQuery::makeName() const {
    const ItemList& all = data_->items;
    const std::size_t n = all.size();
    // Every title keyed once, in parallel slices with a collator each; keys compare as collation does.
    // A slice's keys are one text, so that 100,000 keys are not as many strings of their own.
    struct Keys {
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    std::vector<Keys> slices = SliceResults<Keys>::collect(n, [&](std::size_t start, std::size_t end) {
        Collator collator = Collator::open(data_->locale);
        Keys keys;
        keys.ends.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            keys.bytes += collator.sortKey(all[i].title);
            keys.ends.push_back(keys.bytes.size());
        }
        return keys;
    });
    std::vector<std::string_view> keys;
    keys.reserve(n);
    for (const Keys& slice : slices)
        for (std::size_t k = 0, from = 0; k < slice.ends.size(); from = slice.ends[k++])
            keys.push_back(std::string_view(slice.bytes).substr(from, slice.ends[k] - from));
    std::vector<std::uint32_t> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = static_cast<std::uint32_t>(i);
    std::sort(items.begin(), items.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int order = keys[a].compare(keys[b]);
        return order != 0 ? order < 0 : a < b;
    });
    return orderOf(std::move(items));
}

// Each order is made outside the lock and kept under it by whichever search made it first: a search
// that wants one order never waits while another is made (the name order of a large library takes
// seconds to make off the main thread, where the window's search wants the newest).
const LibraryQuery::Order& LibraryQuery::keptOrder(std::shared_ptr<const Order>& slot,
                                                   const std::function<Order()>& make) const {
    const Data& data = *data_;
    {
        std::lock_guard guard(data.ordersLock);
        if (slot) return *slot;
    }
    auto made = std::make_shared<const Order>(make());
    std::lock_guard guard(data.ordersLock);
    if (!slot) slot = std::move(made);
    return *slot;
}

const LibraryQuery::Order& LibraryQuery::newestOrder() const {
    return keptOrder(data_->newest, [this] { return makeNewest(); });
}

const LibraryQuery::Order& LibraryQuery::oldestOrder() const {
    return keptOrder(data_->oldest, [this] {
        // The newest order backwards, each run of equal times turned back to list order.
        const Order& newest = newestOrder();
        std::vector<std::uint32_t> items(newest.items.rbegin(), newest.items.rend());
        turnTiesBack(items, data_->added());
        return orderOf(std::move(items));
    });
}

const LibraryQuery::Order& LibraryQuery::nameOrder() const {
    return keptOrder(data_->name, [this] { return makeName(); });
}

void LibraryQuery::makeOrders() const {
    oldestOrder(); // and the newest, which it is made from
    nameOrder();
}

void LibraryQuery::lendOrders(const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    const Data& data = *data_;
    if (&before == &data) return;
    std::shared_ptr<const Order> newest, oldest, name;
    {
        std::lock_guard guard(before.ordersLock);
        newest = before.newest;
        oldest = before.oldest;
        name = before.name;
    }
    // The time orders hold for the same times, the name order for the same titles in one locale.
    if ((newest || oldest) && before.addedShared != data.addedShared && before.added() != data.added())
        newest = oldest = nullptr;
    if (name) {
        bool same = before.locale == data.locale && before.items.size() == data.items.size();
        for (std::size_t run = 0; same && run < data.items.chunkCount(); ++run) {
            if (data.items.sharesChunk(before.items, run)) continue;
            const std::size_t end = std::min(data.items.size(), (run + 1) * ItemList::kChunk);
            for (std::size_t i = run * ItemList::kChunk; same && i < end; ++i)
                same = data.items.nodeAddress(i) == before.items.nodeAddress(i) ||
                       data.items[i].title == before.items[i].title;
        }
        if (!same) name = nullptr;
    }
    std::lock_guard guard(data.ordersLock);
    data.newest = std::move(newest);
    data.oldest = std::move(oldest);
    data.name = std::move(name);
}

std::vector<std::size_t> LibraryQuery::inOrder(const std::vector<std::size_t>& ascending, const Order& order) const {
    std::vector<std::size_t> out;
    out.reserve(ascending.size());
    const std::size_t n = order.items.size();
    // A short list sorts by its items' places; a long one is picked out of the whole order.
    if (ascending.size() * 16 < n) {
        out = ascending;
        std::sort(out.begin(), out.end(),
                  [&](std::size_t a, std::size_t b) { return order.place[a] < order.place[b]; });
        return out;
    }
    std::vector<std::uint8_t> listed(n, 0);
    for (std::size_t i : ascending) listed[i] = 1;
    for (std::uint32_t i : order.items)
        if (listed[i]) out.push_back(i);
    return out;
}

std::vector<std::size_t> LibraryQuery::byScore(const std::vector<Match>& records) const {
    // A counting sort by score, highest first, each score's run in the newest order. Scores are
    // sums of a few field scores, so a search has few of them.
    const Order& newest = newestOrder();
    const std::size_t n = newest.items.size();
    constexpr std::size_t kMostRuns = 64;
    std::vector<std::int64_t> distinct;
    std::vector<std::uint8_t> runOf(records.size());
    bool few = true;
    for (std::size_t r = 0; r < records.size() && few; ++r) {
        std::size_t run = 0;
        while (run < distinct.size() && distinct[run] != records[r].total) ++run;
        if (run == distinct.size()) {
            few = distinct.size() < kMostRuns;
            distinct.push_back(records[r].total);
        }
        runOf[r] = static_cast<std::uint8_t>(run);
    }
    // Many scores, or a short list: sorted by score, then by place in the newest order.
    if (!few || records.size() * 16 < n) {
        std::vector<Match> sorted = records;
        std::sort(sorted.begin(), sorted.end(), [&](const Match& a, const Match& b) {
            if (a.total != b.total) return a.total > b.total;
            return newest.place[a.index] < newest.place[b.index];
        });
        std::vector<std::size_t> out;
        out.reserve(sorted.size());
        for (const Match& record : sorted) out.push_back(record.index);
        return out;
    }
    // Where each run starts in the answer, the runs of higher scores first.
    std::vector<std::size_t> byDescending(distinct.size());
    for (std::size_t r = 0; r < distinct.size(); ++r) byDescending[r] = r;
    std::sort(byDescending.begin(), byDescending.end(),
              [&](std::size_t a, std::size_t b) { return distinct[a] > distinct[b]; });
    std::vector<std::size_t> counts(distinct.size(), 0), starts(distinct.size(), 0);
    for (std::uint8_t run : runOf) ++counts[run];
    std::size_t at = 0;
    for (std::size_t r : byDescending) {
        starts[r] = at;
        at += counts[r];
    }
    // Each listed item's run, plus one (0 for an item not listed), read in the newest order.
    std::vector<std::uint8_t> listed(n, 0);
    for (std::size_t r = 0; r < records.size(); ++r) listed[records[r].index] = std::uint8_t(runOf[r] + 1);
    std::vector<std::size_t> out(records.size());
    for (std::uint32_t i : newest.items)
        if (const std::uint8_t run = listed[i]) out[starts[run - 1]++] = i;
    return out;
}

std::vector<std::size_t> LibraryQuery::byName(std::vector<std::size_t> list) const {
    // One collator per sort; every title is keyed once, and keys compare as collation does.
    Collator collator = Collator::open(data_->locale);
    std::vector<std::string> keys(data_->items.size());
    for (std::size_t i : list)
        if (keys[i].empty()) keys[i] = collator.sortKey(data_->items[i].title);
    return stableSorted(std::move(list), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]); });
}

double LibraryQuery::colourCloseness(std::size_t index, std::string_view colour) const {
    return paletteCloseness(entry(index).palette, colourBit(colour));
}

double LibraryQuery::paletteCloseness(const Palette& palette, int bit) {
    const std::size_t n = palette.size();
    std::optional<std::size_t> first;
    double count = 0;
    for (std::size_t p = 0; bit >= 0 && p < n; ++p) {
        if (palette.bitAt(p) != bit) continue;
        if (!first) first = p;
        ++count;
    }
    if (!first) return 0;
    return (1 - static_cast<double>(*first) / static_cast<double>(n)) * 0.6 + (count / static_cast<double>(n)) * 0.4;
}

namespace {

// A place of a colour ranking: its score, and its place in the list, which breaks ties as a stable
// sort would. Left unset when made in bulk: every one is written before it is read.
struct Ranked {
    double score;
    std::size_t place;
};

// Each part's counts of each group (`counts[part * groups + group]`) become where that part writes its
// share of the group: the groups one after another, a group's shares in the parts' order. Gives where
// each group starts, and the end.
std::vector<std::size_t> groupStarts(std::vector<std::size_t>& counts, std::size_t parts, std::size_t groups) {
    std::vector<std::size_t> start(groups + 1);
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        start[g] = at;
        for (std::size_t k = 0; k < parts; ++k) at += std::exchange(counts[k * groups + g], at);
    }
    start[groups] = at;
    return start;
}

bool ranksBefore(const Ranked& a, const Ranked& b) {
    return a.score > b.score || (a.score == b.score && a.place < b.place);
}

// A long ascending list ranked by closeness runs: items of one closeness rank by their time alone,
// so the newest order (made once per index) brings each closeness's items already in rank, and
// only the runs are merged, each part of the merge on the pool. Nothing when the list is not
// ascending or its closenesses are too many for runs to pay. Places are the items' indices here,
// which in an ascending list break ties as the list's places do.
template <class Closeness>
std::optional<std::vector<std::size_t>> rankedByRuns(const std::vector<std::size_t>& list,
                                                     const std::vector<std::uint32_t>& newest,
                                                     const std::vector<double>& added, double low, double span,
                                                     Closeness closenessAt, ThreadPool& pool, std::size_t parts) {
    constexpr std::size_t kMostRuns = 64;
    const std::size_t n = list.size(), all = newest.size();
    const auto inParts = [&](std::size_t count, const std::function<void(std::size_t, std::size_t, std::size_t)>& job) {
        pool.parallelFor(parts, [&](std::size_t k) { job(k, count * k / parts, count * (k + 1) / parts); });
    };

    // Each listed item's run plus one (0 for an item not listed), numbered first within its part.
    std::vector<std::uint8_t> runOf(all, 0);
    std::vector<std::vector<double>> partValues(parts);
    std::atomic<bool> fits{true};
    inParts(n, [&](std::size_t k, std::size_t start, std::size_t end) {
        std::vector<double>& values = partValues[k];
        std::size_t last = 0;
        for (std::size_t p = start; p < end; ++p) {
            const std::size_t i = list[p];
            if ((p > 0 && list[p - 1] >= i) || i >= all) {
                fits = false;
                return;
            }
            const double closeness = closenessAt(i);
            if (values.empty() || values[last] != closeness) {
                last = std::size_t(std::find(values.begin(), values.end(), closeness) - values.begin());
                if (last == values.size()) {
                    if (values.size() == kMostRuns) {
                        fits = false;
                        return;
                    }
                    values.push_back(closeness);
                }
            }
            runOf[i] = std::uint8_t(last + 1);
        }
    });
    if (!fits) return std::nullopt;
    std::vector<double> closeness;
    std::vector<std::vector<std::uint8_t>> runFor(parts); // a part's own number plus one, to the run plus one
    for (std::size_t k = 0; k < parts; ++k)
        for (const double value : partValues[k]) {
            std::size_t run = std::size_t(std::find(closeness.begin(), closeness.end(), value) - closeness.begin());
            if (run == closeness.size()) {
                if (closeness.size() == kMostRuns) return std::nullopt;
                closeness.push_back(value);
            }
            runFor[k].push_back(std::uint8_t(run + 1));
        }
    bool renumbered = false;
    for (const std::vector<std::uint8_t>& to : runFor)
        for (std::size_t own = 0; own < to.size(); ++own) renumbered = renumbered || to[own] != own + 1;
    if (renumbered)
        inParts(n, [&](std::size_t k, std::size_t start, std::size_t end) {
            for (std::size_t p = start; p < end; ++p) runOf[list[p]] = runFor[k][runOf[list[p]] - 1];
        });
    const std::size_t runs = closeness.size();
    const auto keyOf = [&](std::size_t run, std::size_t i) {
        return Ranked{0.6 * closeness[run] + 0.4 * (added[i] - low) / span, i};
    };

    // The newest order's items in their runs, one run after another: each part of that order
    // counts its share of each run, then writes it where the counts say.
    std::vector<std::size_t> counts(parts * runs, 0);
    inParts(all, [&](std::size_t k, std::size_t start, std::size_t end) {
        std::size_t* count = &counts[k * runs];
        for (std::size_t q = start; q < end; ++q)
            if (const std::uint8_t run = runOf[newest[q]]) ++count[run - 1];
    });
    const std::vector<std::size_t> runStart = groupStarts(counts, parts, runs);
    // Two times whose scores come out equal rank by place, which the newest order need not keep:
    // each item is checked against the one before it in its run as it is written (and the first of
    // each part's share against the share before, below), and a run where that happens is sorted.
    std::vector<std::size_t> byRun(n);
    std::atomic<bool> tied{false};
    inParts(all, [&](std::size_t k, std::size_t start, std::size_t end) {
        std::size_t* next = &counts[k * runs];
        std::vector<std::optional<Ranked>> last(runs);
        bool partTied = false;
        for (std::size_t q = start; q < end; ++q)
            if (const std::uint8_t run = runOf[newest[q]]) {
                const Ranked key = keyOf(run - 1, newest[q]);
                std::optional<Ranked>& before = last[run - 1];
                partTied = partTied || (before && !ranksBefore(*before, key));
                before = key;
                byRun[next[run - 1]++] = newest[q];
            }
        if (partTied) tied = true;
    });
    for (std::size_t r = 0; r < runs && !tied; ++r)
        for (std::size_t k = 0; k + 1 < parts; ++k) {
            // Where part k + 1's share of the run starts: where part k's ends.
            const std::size_t at = counts[k * runs + r];
            if (at > runStart[r] && at < counts[(k + 1) * runs + r] &&
                !ranksBefore(keyOf(r, byRun[at - 1]), keyOf(r, byRun[at])))
                tied = true;
        }
    if (tied)
        for (std::size_t r = 0; r < runs; ++r)
            std::sort(byRun.begin() + std::ptrdiff_t(runStart[r]), byRun.begin() + std::ptrdiff_t(runStart[r + 1]),
                      [&](std::size_t a, std::size_t b) { return ranksBefore(keyOf(r, a), keyOf(r, b)); });
    if (runs == 1) return byRun;

    // Splitters from an even sample cut the merge into parts of about one size; each part takes
    // from every run the stretch between its splitters, found by halving.
    constexpr std::size_t kSamplesEach = 16;
    std::vector<Ranked> sample(parts * kSamplesEach);
    for (std::size_t s = 0; s < sample.size(); ++s) {
        const std::size_t i = byRun[n * s / sample.size()];
        sample[s] = keyOf(runOf[i] - 1, i);
    }
    std::sort(sample.begin(), sample.end(), ranksBefore);
    std::vector<std::size_t> cuts((parts + 1) * runs);
    for (std::size_t r = 0; r < runs; ++r) {
        cuts[r] = runStart[r];
        cuts[parts * runs + r] = runStart[r + 1];
    }
    for (std::size_t q = 1; q < parts; ++q)
        for (std::size_t r = 0; r < runs; ++r) {
            const Ranked& splitter = sample[q * kSamplesEach];
            cuts[q * runs + r] =
                std::size_t(std::partition_point(byRun.begin() + std::ptrdiff_t(runStart[r]),
                                                 byRun.begin() + std::ptrdiff_t(runStart[r + 1]),
                                                 [&](std::size_t i) { return ranksBefore(keyOf(r, i), splitter); }) -
                            byRun.begin());
        }
    std::vector<std::size_t> out(n);
    pool.parallelFor(parts, [&](std::size_t q) {
        struct Head {
            Ranked key;
            std::size_t run, next, end;
        };
        std::vector<Head> heads;
        std::size_t to = 0;
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t from = cuts[q * runs + r], end = cuts[(q + 1) * runs + r];
            to += from - runStart[r];
            if (from < end) heads.push_back({keyOf(r, byRun[from]), r, from, end});
        }
        const auto after = [](const Head& a, const Head& b) { return ranksBefore(b.key, a.key); };
        std::make_heap(heads.begin(), heads.end(), after);
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), after);
            Head& head = heads.back();
            out[to++] = head.key.place;
            if (++head.next < head.end) {
                head.key = keyOf(head.run, byRun[head.next]);
                std::push_heap(heads.begin(), heads.end(), after);
            } else {
                heads.pop_back();
            }
        }
    });
    return out;
}

} // namespace

std::vector<std::size_t> LibraryQuery::colourRank(const std::vector<std::size_t>& list, std::string_view colour) const {
    const std::vector<double>& added = data_->added();
    const std::size_t n = list.size();
    ThreadPool& pool = ThreadPool::userInitiated();
    // A long list is worked in parts on the pool, a short one here.
    const std::size_t parts = n < kParallelFrom ? 1 : std::min<std::size_t>(4 * (pool.threadCount() + 1), 64);
    const auto inParts = [&](const std::function<void(std::size_t, std::size_t, std::size_t)>& job) {
        const auto part = [&](std::size_t k) { job(k, n * k / parts, n * (k + 1) / parts); };
        if (parts == 1)
            part(0);
        else
            pool.parallelFor(parts, part);
    };

    struct Times {
        double newest = 0;
        std::optional<double> oldest;
    };
    std::vector<Times> times(parts);
    inParts([&](std::size_t k, std::size_t start, std::size_t end) {
        Times& part = times[k];
        for (std::size_t p = start; p < end; ++p) {
            const double t = added[list[p]];
            part.newest = std::max(part.newest, t);
            if (t != 0) part.oldest = part.oldest ? std::min(*part.oldest, t) : t;
        }
    });
    double newest = 0;
    std::optional<double> oldest;
    for (const Times& part : times) {
        newest = std::max(newest, part.newest);
        if (part.oldest) oldest = oldest ? std::min(*oldest, *part.oldest) : *part.oldest;
    }
    const double low = oldest.value_or(newest);
    const double span = std::max(newest - low, 1.0);
    const int bit = colourBit(colour);
    const Entries entries = this->entries();
    const auto scoreAt = [&](std::size_t p) {
        const std::size_t i = list[p];
        return 0.6 * paletteCloseness(entries.palette(i), bit) + 0.4 * (added[i] - low) / span;
    };

    if (parts > 1 && 4 * n >= data_->items.size())
        if (auto ranked = rankedByRuns(
                list, newestOrder().items, added, low, span,
                [&](std::size_t i) { return paletteCloseness(entries.palette(i), bit); }, pool, parts))
            return std::move(*ranked);
    std::vector<std::size_t> out(n);
    if (parts == 1) {
        const auto ranked = std::make_unique_for_overwrite<Ranked[]>(n);
        for (std::size_t p = 0; p < n; ++p) ranked[p] = {scoreAt(p), p};
        std::sort(ranked.get(), ranked.get() + n, ranksBefore);
        for (std::size_t r = 0; r < n; ++r) out[r] = list[ranked[r].place];
        return out;
    }

    // Splitters from an even sample cut the order into buckets of about one size (ties are cut by
    // their places too). Each score is counted into its bucket, then moved there, and the buckets
    // are sorted, every step on the pool: no merge of the whole list waits on one thread.
    constexpr std::size_t kBuckets = 64, kSamplesEach = 32;
    std::vector<Ranked> sample(kBuckets * kSamplesEach);
    for (std::size_t s = 0; s < sample.size(); ++s) {
        const std::size_t p = n * s / sample.size();
        sample[s] = {scoreAt(p), p};
    }
    std::sort(sample.begin(), sample.end(), ranksBefore);
    std::vector<Ranked> splitters;
    for (std::size_t b = 1; b < kBuckets; ++b) splitters.push_back(sample[b * kSamplesEach]);
    const auto bucketOf = [&](const Ranked& ranked) {
        return std::size_t(std::partition_point(splitters.begin(), splitters.end(),
                                                [&](const Ranked& splitter) { return ranksBefore(splitter, ranked); }) -
                           splitters.begin());
    };

    const auto scores = std::make_unique_for_overwrite<double[]>(n);
    const auto buckets = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    std::vector<std::size_t> counts(parts * kBuckets, 0);
    inParts([&](std::size_t k, std::size_t start, std::size_t end) {
        std::size_t* count = &counts[k * kBuckets];
        for (std::size_t p = start; p < end; ++p) {
            scores[p] = scoreAt(p);
            const std::size_t b = bucketOf({scores[p], p});
            buckets[p] = std::uint8_t(b);
            ++count[b];
        }
    });
    // Where each part's share of each bucket starts: the buckets in order, a bucket's shares in the
    // parts' order.
    const std::vector<std::size_t> bucketStart = groupStarts(counts, parts, kBuckets);
    const auto ranked = std::make_unique_for_overwrite<Ranked[]>(n);
    inParts([&](std::size_t k, std::size_t start, std::size_t end) {
        std::size_t* next = &counts[k * kBuckets];
        for (std::size_t p = start; p < end; ++p) ranked[next[buckets[p]]++] = {scores[p], p};
    });
    pool.parallelFor(kBuckets, [&](std::size_t b) {
        std::sort(ranked.get() + bucketStart[b], ranked.get() + bucketStart[b + 1], ranksBefore);
        for (std::size_t r = bucketStart[b]; r < bucketStart[b + 1]; ++r) out[r] = list[ranked[r].place];
    });
    return out;
}

ItemList LibraryQuery::itemsAt(const std::vector<std::size_t>& indices) const {
    ItemList out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.pushNode(data_->items.node(i));
    return out;
}

} // namespace roza
