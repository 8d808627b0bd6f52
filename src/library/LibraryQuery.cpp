// The search index's build: each item's entry (its folded texts, tags and colour words) in runs the
// next index of the library shares while their items stand, what the scopes and orders read of each
// item, and the first places by id.

#include "library/LibraryQuery.h"

#include "base/JSONValue.h"
#include "library/ColourWords.h"
#include "library/LibraryQueryParts.h"
#include "library/TagSuggest.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace roza {

using namespace LibraryQueryParts;

namespace {

// Spelling fixes are the dictionary's business only while few entries changed.
constexpr std::size_t kMostFreshForExtending = 200;
// An index over an earlier one with at most this many runs to build builds them on its own thread.
constexpr std::size_t kFewRunsHere = 4;

std::uint8_t traitsOf(const LibraryItem& item) {
    std::uint8_t traits = scopeShowsUnnarrowed(item.kind) ? shown : 0;
    if (item.kind == "image") traits |= image;
    if (item.kind == "video") traits |= video;
    if (item.kind == "link") traits |= link;
    if (item.kind == "font") traits |= font;
    if (item.kind == "icon") traits |= icon;
    if (item.deleted) traits |= deleted;
    if (!item.folder || item.folder->empty()) traits |= unboarded;
    return traits;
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
            LibraryQuery::FoldedTags::over(tags));
}

} // namespace

// --- runs of entries -----------------------------------------------------------------------------

void EntryRun::add(std::int64_t made, const LibraryQuery::Palette& palette, LibraryQuery::ColourSet families,
                   std::initializer_list<std::string_view> texts, const LibraryQuery::FoldedTags& folded) {
    // The tags are the rest text's first words when it begins with each in turn, each followed by a
    // space or the text's end, and none holds a space.
    const std::string_view rest = texts.size() > 1 ? *(texts.begin() + 1) : std::string_view();
    std::size_t count = 0, at = 0;
    bool spaced = true;
    for (const std::string_view tag : folded) {
        const std::size_t end = at + tag.size();
        spaced = count + 1 < kPackedTags && end <= rest.size() && rest.compare(at, tag.size(), tag) == 0 &&
                 (end == rest.size() || rest[end] == ' ') && tag.find(' ') == std::string_view::npos;
        if (!spaced) break;
        at = end + 1;
        ++count;
    }
    addCounted(made, palette, families, texts, folded, spaced ? static_cast<std::uint8_t>(count) : kPackedTags);
}

void EntryRun::addCounted(std::int64_t made, const LibraryQuery::Palette& palette, LibraryQuery::ColourSet families,
                          std::initializer_list<std::string_view> texts, const LibraryQuery::FoldedTags& folded,
                          std::uint8_t tagCount) {
    for (const std::string_view field : texts) {
        starts.push(text.size());
        text += field;
        text.push_back('\0');
    }
    tagStarts.push(tags.size());
    tagCounts.push_back(tagCount);
    if (tagCount == kPackedTags)
        for (const std::string_view tag : folded) LibraryQuery::FoldedTags::pack(tags, tag);
    std::uint64_t word = palette.packed_;
    if ((word & 15) == LibraryQuery::Palette::kMany) {
        word = LibraryQuery::Palette::kMany | (std::uint64_t(longPalettes.size()) << 4);
        longPalettes.push_back(palette);
    }
    madeHashes.push_back(made);
    paletteWords.push_back(word);
    colourSets.push_back(families);
}

void EntryRun::reserveEntries(std::size_t count) {
    madeHashes.reserve(count);
    paletteWords.reserve(count);
    colourSets.reserve(count);
    tagCounts.reserve(count);
    starts.reserve(4 * count + 1);
    tagStarts.reserve(count + 1);
}

void EntryRun::addFrom(const EntryRun& other, std::size_t i) {
    // The same rest text, so its tags in the same form.
    const LibraryQuery::Entry entry = other.at(i);
    addCounted(entry.made, entry.palette, entry.families, {entry.title, entry.rest, entry.ocr, entry.seen}, entry.tags,
               other.tagCounts[i]);
}

void RunOffsets::finish() {
    if (wide_.empty() || wide_.back() > std::numeric_limits<std::uint16_t>::max()) {
        wide_.shrink_to_fit();
        return;
    }
    // The places ascend: the last is the largest.
    short_.assign(wide_.begin(), wide_.end());
    std::vector<std::uint32_t>().swap(wide_); // let go of, where `= {}` would keep its room
    narrow_ = true;
}

void EntryRun::finish() {
    starts.push(text.size());
    tagStarts.push(tags.size());
    starts.finish();
    if (tags.empty())
        tagStarts = RunOffsets(); // no entry's tags are packed
    else
        tagStarts.finish();
    tagCounts.shrink_to_fit();
    // Grown as it was filled, the text would keep up to as much room again as it holds.
    text.shrink_to_fit();
    tags.shrink_to_fit();
    madeHashes.shrink_to_fit();
    paletteWords.shrink_to_fit();
    colourSets.shrink_to_fit();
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
    if (spaced_ != kPacked) return rest_.substr(0, rest_.find(' '));
    const auto [length, at] = packedLength(rest_);
    return rest_.substr(at, length);
}

LibraryQuery::FoldedTags::const_iterator& LibraryQuery::FoldedTags::const_iterator::operator++() {
    if (spaced_ != kPacked) {
        const std::size_t space = rest_.find(' ');
        rest_ = rest_.substr(space == std::string_view::npos ? rest_.size() : space + 1);
        --spaced_;
        return *this;
    }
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
    // A long list of its own (a first reading, or a list of another length), each run on the pool:
    // a million items took some 50 ms on one thread while the first cards waited for them.
    const bool spread = !sameSize && count >= kParallelFrom;
    if (spread)
        ThreadPool::userInitiated().parallelFor(all.chunkCount(), [&](std::size_t run) {
            const std::size_t start = run * ItemList::kChunk, end = std::min(count, start + ItemList::kChunk);
            if (before && all.sharesChunk(before->items, run)) {
                std::copy(before->traits().begin() + std::ptrdiff_t(start),
                          before->traits().begin() + std::ptrdiff_t(end), traits->begin() + std::ptrdiff_t(start));
                std::copy(before->added().begin() + std::ptrdiff_t(start),
                          before->added().begin() + std::ptrdiff_t(end), added->begin() + std::ptrdiff_t(start));
                return;
            }
            for (std::size_t i = start; i < end; ++i) {
                (*traits)[i] = traitsOf(all[i]);
                (*added)[i] = static_cast<double>(all[i].addedAt);
            }
        });
    // Over as many items, only the runs the change touched are read.
    const auto nextRun = [&](std::size_t run) { return sameSize ? all.nextUnsharedChunk(before->items, run) : run; };
    for (std::size_t run = spread ? all.chunkCount() : nextRun(0); run < all.chunkCount(); run = nextRun(run + 1)) {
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
    data->fresh = buildRuns(*data, previous, fresh);

    if (previous && data->fresh <= kMostFreshForExtending) {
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

std::size_t LibraryQuery::buildRuns(Data& data, const LibraryQuery* previous, std::vector<std::size_t>& fresh) const {
    const ItemList& all = data.items;
    const std::size_t count = all.size();
    const ItemLabels& labels = *data.labels;
    const Data* before = previous ? previous->data_.get() : nullptr;
    const std::size_t beforeCount = before ? before->items.size() : 0;
    // The very same labels: an item that is the very same item has the very same entry.
    const bool sameLabels = before && (before->labels == data.labels || (before->labels->empty() && labels.empty()));
    const std::size_t runs = all.chunkCount();
    // The runs to build: with the same labels, those of items the change touched (found without a
    // look at the runs it left alone, which come from the earlier index as they are); else all.
    std::vector<std::size_t> touched;
    if (before && sameLabels) {
        for (std::size_t run = all.nextUnsharedChunk(before->items, 0); run < runs;
             run = all.nextUnsharedChunk(before->items, run + 1))
            touched.push_back(run);
    } else {
        touched.resize(runs);
        for (std::size_t run = 0; run < runs; ++run) touched[run] = run;
    }
    // The earlier index's entries by id (a later place of an id over an earlier one), made only
    // when an item that is not the very same one stands where the earlier list had another id:
    // items came or went before it. An item after the earlier list's end, or in the place of an
    // item of the same id, is looked up by its place.
    bool moved = false;
    if (before)
        for (const std::size_t run : touched) {
            const std::size_t end = std::min({count, (run + 1) * ItemList::kChunk, beforeCount});
            for (std::size_t i = run * ItemList::kChunk; !moved && i < end; ++i)
                moved = all.nodeAddress(i) != before->items.nodeAddress(i) && all[i].id != before->items[i].id;
        }
    // The earlier index's entry at a place: its run, and its place in the run.
    const auto lenderAt = [&](std::size_t i) -> const EntryRun& { return *before->runs[i >> ItemList::kChunkBits]; };
    const auto madeAt = [&](std::size_t i) { return lenderAt(i).madeHashes[i & (ItemList::kChunk - 1)]; };
    std::unordered_map<std::string_view, std::size_t> reuse;
    if (moved) {
        reuse.reserve(beforeCount);
        for (std::size_t i = 0; i < beforeCount; ++i) reuse[before->items[i].id] = i;
    }

    // A run's entries made anew are counted; their places are kept only over an earlier index, whose
    // dictionary a few of them may extend: a first build of a million items made them all anew.
    struct Built {
        std::shared_ptr<const EntryRun> run;
        std::size_t freshCount = 0;
        std::vector<std::uint32_t> fresh;
    };
    const auto build = [&](std::size_t start, std::size_t end) {
        Built out;
        auto run = std::make_shared<EntryRun>();
        run->reserveEntries(end - start);
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        for (std::size_t i = start; i < end; ++i) {
            const LibraryItem& item = all[i];
            std::size_t lent = kNone;
            const bool placed = i < beforeCount;
            if (placed && sameLabels && all.nodeAddress(i) == before->items.nodeAddress(i)) lent = i;
            std::string_view labelText;
            std::int64_t hash = 0;
            if (lent == kNone) {
                // Looked up only when there are labels.
                auto label = labels.empty() ? labels.end() : labels.find(item.id);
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
                ++out.freshCount;
                if (before) out.fresh.push_back(static_cast<std::uint32_t>(i));
                addEntry(*run, item, labelText, hash);
            }
        }
        run->finish();
        out.run = std::move(run);
        return out;
    };
    // A change of a few items (an edit shown ahead of its save) builds its few runs where it is
    // asked, over a copy of the earlier index's runs.
    if (before && sameLabels && touched.size() <= kFewRunsHere && before->runs.size() == before->items.chunkCount()) {
        data.runs = before->runs;
        data.runs.truncate(std::min(runs, data.runs.size()));
        for (const std::size_t run : touched) {
            const std::size_t start = run * ItemList::kChunk;
            Built one = build(start, std::min(count, start + ItemList::kChunk));
            if (run < data.runs.size())
                data.runs.set(run, std::move(one.run));
            else
                data.runs.push_back(std::move(one.run));
            fresh.insert(fresh.end(), one.fresh.begin(), one.fresh.end());
        }
        return fresh.size();
    }
    std::vector<std::uint8_t> shared(runs, before && sameLabels ? 1 : 0);
    for (const std::size_t run : touched) shared[run] = 0;
    const auto buildOrShare = [&](std::size_t start, std::size_t end) {
        const std::size_t runAt = start / ItemList::kChunk;
        if (shared[runAt]) return Built{before->runs.shared(runAt), 0, {}};
        return build(start, end);
    };
    std::vector<Built> built = touched.size() <= kFewRunsHere ? SliceResults<Built>::collectHere(count, buildOrShare)
                                                              : SliceResults<Built>::collect(count, buildOrShare);
    data.runs.reserve(built.size());
    std::size_t freshCount = 0;
    for (Built& one : built) {
        data.runs.push_back(std::move(one.run));
        freshCount += one.freshCount;
        if (freshCount <= kMostFreshForExtending) fresh.insert(fresh.end(), one.fresh.begin(), one.fresh.end());
    }
    if (freshCount > kMostFreshForExtending) fresh.clear();
    return freshCount;
}

const LibraryQuery::Data& LibraryQuery::whole() const {
    const Data& data = *data_;
    if (data.entriesLater)
        std::call_once(data.entriesMade, [&data] {
            // Made once, before anything reads them (every reader comes through here), in data that
            // was made writable and is shared as constant only.
            Data& own = const_cast<Data&>(data);
            const ItemList& all = own.items;
            std::vector<std::shared_ptr<const EntryRun>> made = SliceResults<std::shared_ptr<const EntryRun>>::collect(
                all.size(), [&](std::size_t start, std::size_t end) {
                    auto run = std::make_shared<EntryRun>();
                    run->reserveEntries(end - start);
                    for (std::size_t i = start; i < end; ++i) addColoursEntry(*run, all[i]);
                    run->finish();
                    return std::shared_ptr<const EntryRun>(std::move(run));
                });
            own.runs.reserve(made.size());
            for (std::shared_ptr<const EntryRun>& run : made) own.runs.push_back(std::move(run));
        });
    return data;
}

std::shared_ptr<const LibraryQuery::FirstPlaces> LibraryQuery::idsKept(Data& data, const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    if (!before.ids || before.items.size() != data.items.size()) return nullptr;
    std::size_t changed = before.idsChanged;
    const ItemList& all = data.items;
    const bool sameIds = all.eachChangedPlace(before.items, all.size(), [&](std::size_t i) {
        ++changed;
        return all[i].id == before.items[i].id;
    });
    if (!sameIds) return nullptr;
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

void LibraryQuery::lendFirstPlacesTo(const LibraryQuery& same) const {
    if (&same == this || !data_->items.sharesEveryChunk(same.data_->items)) return;
    firstById();
    std::shared_ptr<const FirstPlaces> ids;
    std::size_t changed = 0;
    {
        std::lock_guard guard(data_->idsLock);
        ids = data_->ids;
        changed = data_->idsChanged;
    }
    std::lock_guard guard(same.data_->idsLock);
    if (same.data_->ids) return;
    same.data_->ids = std::move(ids);
    const_cast<Data&>(*same.data_).idsChanged = changed;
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

ItemList LibraryQuery::itemsAt(const std::vector<std::size_t>& indices) const {
    ItemList out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.pushNode(data_->items.node(i));
    return out;
}

} // namespace roza
