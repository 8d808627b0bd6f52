// The orders of results: newest, oldest and by name, each made once per index and lent to the next;
// by score; and by closeness to a colour, which reads each entry's palette (kept here with it).

#include "library/LibraryQuery.h"

#include "base/Collator.h"
#include "library/ColourWords.h"
#include "library/LibraryQueryParts.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace roza {

using namespace LibraryQueryParts;

namespace {

// The name order sorts runs of this many titles by their keys, then merges the runs.
constexpr std::size_t kNameRun = 4096;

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

// The colour words of each place, by the bit `colourBit` gives the word.
constexpr std::string_view kColourWordOfBit[] = {"black", "white", "grey",   "red",  "orange", "yellow",
                                                 "green", "blue",  "purple", "pink", "brown"};

} // namespace

// --- palettes ------------------------------------------------------------------------------------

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
    return inOrder(list, sortOrder(sort));
}

const LibraryQuery::Order& LibraryQuery::sortOrder(LibrarySort sort) const {
    switch (sort) {
    case LibrarySort::oldest:
        return oldestOrder();
    case LibrarySort::name:
        return nameOrder();
    case LibrarySort::newest:
        break;
    }
    return newestOrder();
}

LibraryQuery::Order::Order(std::vector<std::uint32_t> items) : count_(items.size()) {
    const std::size_t n = items.size();
    bool same = true, backwards = true;
    for (std::size_t p = 0; p < n && (same || backwards); ++p) {
        same = same && items[p] == p;
        backwards = backwards && items[p] == n - 1 - p;
    }
    if (same || backwards) {
        form_ = same ? Form::same : Form::backwards;
        return;
    }
    form_ = Form::listed;
    place_.resize(n);
    for (std::size_t p = 0; p < n; ++p) place_[items[p]] = static_cast<std::uint32_t>(p);
    items_ = std::move(items);
}

std::vector<std::uint32_t> LibraryQuery::Order::items() const {
    if (form_ == Form::listed) return items_;
    std::vector<std::uint32_t> out(count_);
    for (std::size_t p = 0; p < count_; ++p) out[p] = itemAt(p);
    return out;
}

LibraryQuery::Order LibraryQuery::makeNewest() const {
    const std::vector<double>& added = data_->added();
    const std::size_t n = added.size();
    // A list already in an order of `added` needs no sort: most lists are. Newest first (ties in list
    // order), or oldest first with no ties, it is its own order or that turned round, and lists no items.
    if (std::is_sorted(added.begin(), added.end(), std::greater<double>())) return Order(n, Order::Form::same);
    if (std::adjacent_find(added.begin(), added.end(), std::greater_equal<double>()) == added.end())
        return Order(n, Order::Form::backwards);
    std::vector<std::uint32_t> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = static_cast<std::uint32_t>(i);
    if (std::is_sorted(added.begin(), added.end())) {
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
    return Order(std::move(items));
}

LibraryQuery::Order LibraryQuery::makeName() const {
    const ItemList& all = data_->items;
    const std::size_t n = all.size();
    // Titles compare by their keys as the locale collates them, equal ones in list order. The keys of
    // a million titles held at once for one sort of the whole list (some 48 MB) were the launch's
    // largest moment of memory once the words were read: each run of places is sorted by its titles'
    // keys on the pool and lets go of them, and the sorted runs are merged, the keys of the titles
    // at their heads made again as they come up (a run's keys, some 190 KB, and a key a run).
    const std::size_t runs = (n + kNameRun - 1) / kNameRun;
    std::vector<std::vector<std::uint32_t>> sorted(runs);
    ThreadPool::userInitiated().parallelFor(runs, [&](std::size_t run) {
        const Collator collator = Collator::open(data_->locale);
        const std::size_t start = run * kNameRun, end = std::min(n, start + kNameRun);
        std::string bytes;
        std::vector<std::uint32_t> ends;
        ends.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            bytes += collator.sortKey(all[i].title);
            ends.push_back(static_cast<std::uint32_t>(bytes.size()));
        }
        const auto key = [&](std::uint32_t i) {
            const std::size_t k = i - start, from = k == 0 ? 0 : ends[k - 1];
            return std::string_view(bytes).substr(from, ends[k] - from);
        };
        std::vector<std::uint32_t>& places = sorted[run];
        places.resize(end - start);
        for (std::size_t i = start; i < end; ++i) places[i - start] = static_cast<std::uint32_t>(i);
        std::sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int order = key(a).compare(key(b));
            return order != 0 ? order < 0 : a < b;
        });
    });
    if (runs <= 1) return Order(runs == 1 ? std::move(sorted.front()) : std::vector<std::uint32_t>());
    struct Head {
        std::string key;
        std::uint32_t item = 0;
        std::size_t run = 0, at = 0;
    };
    // The heap's top is the least head.
    const auto after = [](const Head& a, const Head& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order > 0 : a.item > b.item;
    };
    const Collator collator = Collator::open(data_->locale);
    std::vector<Head> heads;
    heads.reserve(runs);
    for (std::size_t run = 0; run < runs; ++run)
        heads.push_back({collator.sortKey(all[sorted[run].front()].title), sorted[run].front(), run, 0});
    std::make_heap(heads.begin(), heads.end(), after);
    std::vector<std::uint32_t> items;
    items.reserve(n);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), after);
        Head& head = heads.back();
        items.push_back(head.item);
        std::vector<std::uint32_t>& run = sorted[head.run];
        if (++head.at < run.size()) {
            head.item = run[head.at];
            head.key = collator.sortKey(all[head.item].title);
            std::push_heap(heads.begin(), heads.end(), after);
        } else {
            std::vector<std::uint32_t>().swap(run);
            heads.pop_back();
        }
    }
    return Order(std::move(items));
}

// Each order is made outside the lock and kept in its slot by the search that asked first: a search
// that wants one order never waits while another is made (the name order of a large library takes
// seconds to make off the main thread, where the window's search wants the newest), only while the
// same order is.
const LibraryQuery::Order& LibraryQuery::keptOrder(OrderSlot& slot, const std::function<Order()>& make) const {
    std::unique_lock hold(slot.lock);
    slot.madeOne.wait(hold, [&] { return !slot.making; });
    if (slot.order) return *slot.order;
    slot.making = true;
    hold.unlock();
    std::shared_ptr<const Order> made;
    try {
        made = std::make_shared<const Order>(make());
    } catch (...) {
        hold.lock();
        slot.making = false;
        slot.madeOne.notify_all();
        throw;
    }
    hold.lock();
    slot.order = std::move(made);
    slot.making = false;
    slot.madeOne.notify_all();
    return *slot.order;
}

const LibraryQuery::Order& LibraryQuery::newestOrder() const {
    return keptOrder(*data_->newest, [this] { return makeNewest(); });
}

const LibraryQuery::Order& LibraryQuery::oldestOrder() const {
    return keptOrder(*data_->oldest, [this] {
        // The newest order backwards, each run of equal times turned back to list order.
        std::vector<std::uint32_t> items = newestOrder().items();
        std::reverse(items.begin(), items.end());
        turnTiesBack(items, data_->added());
        return Order(std::move(items));
    });
}

const LibraryQuery::Order& LibraryQuery::nameOrder() const {
    return keptOrder(*data_->name, [this] { return makeName(); });
}

void LibraryQuery::makeOrders() const {
    oldestOrder(); // and the newest, which it is made from
    nameOrder();
}

std::shared_ptr<const LibraryQuery::Order> LibraryQuery::madeOrder(LibrarySort sort, bool byScore) const {
    const Data& data = *data_;
    return (byScore || sort == LibrarySort::newest ? *data.newest
            : sort == LibrarySort::oldest          ? *data.oldest
                                                   : *data.name)
        .made();
}

void LibraryQuery::lendOrders(const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    Data& data = const_cast<Data&>(*data_);
    if (&before == &data) return;
    // The very same items share every slot, made or not: the two indices' searches then make each
    // order once between them. Other items share the orders made or being made, the time orders
    // over the same times, the name order over the same titles in one locale.
    const bool sameItems = before.items.size() == data.items.size() && data.items.sharesEveryChunk(before.items);
    const bool timesAsked = before.newest->asked() || before.oldest->asked();
    if (sameItems || before.addedShared == data.addedShared || (timesAsked && before.added() == data.added())) {
        data.newest = before.newest;
        data.oldest = before.oldest;
    }
    if (before.locale != data.locale) return;
    bool sameTitles = sameItems;
    if (!sameTitles && before.name->asked() && before.items.size() == data.items.size()) {
        sameTitles = true;
        for (std::size_t run = 0; sameTitles && run < data.items.chunkCount(); ++run) {
            if (data.items.sharesChunk(before.items, run)) continue;
            const std::size_t end = std::min(data.items.size(), (run + 1) * ItemList::kChunk);
            for (std::size_t i = run * ItemList::kChunk; sameTitles && i < end; ++i)
                sameTitles = data.items.nodeAddress(i) == before.items.nodeAddress(i) ||
                             data.items[i].title == before.items[i].title;
        }
    }
    if (sameTitles) data.name = before.name;
}

std::vector<std::uint32_t> LibraryQuery::placesInOrder(std::uint8_t need, std::uint8_t refuse,
                                                       const Order& order) const {
    const std::vector<std::uint8_t>& traits = data_->traits();
    const auto holds = [&](std::uint8_t trait) { return (trait & need) == need && !(trait & refuse); };
    // Counted first, so that the places are written by place into a list of their own length.
    const std::size_t kept = std::size_t(std::count_if(traits.begin(), traits.end(), holds));
    std::vector<std::uint32_t> out(kept);
    for (std::size_t place = 0, at = 0; at < kept && place < order.size(); ++place)
        if (const std::uint32_t i = order.itemAt(place); holds(traits[i])) out[at++] = i;
    return out;
}

std::vector<std::size_t> LibraryQuery::inOrder(const std::vector<std::size_t>& ascending, const Order& order) const {
    std::vector<std::size_t> out;
    out.reserve(ascending.size());
    const std::size_t n = order.size();
    // The list's own order keeps the ascending list as it is, and its backwards order turns it round.
    if (order.form() != Order::Form::listed) {
        out.assign(ascending.begin(), ascending.end());
        if (order.form() == Order::Form::backwards) std::reverse(out.begin(), out.end());
        return out;
    }
    // A short list sorts by its items' places; a long one is picked out of the whole order.
    if (ascending.size() * 16 < n) {
        out = ascending;
        std::sort(out.begin(), out.end(),
                  [&](std::size_t a, std::size_t b) { return order.placeOf(a) < order.placeOf(b); });
        return out;
    }
    std::vector<std::uint8_t> listed(n, 0);
    for (std::size_t i : ascending) listed[i] = 1;
    for (std::size_t p = 0; p < n; ++p)
        if (const std::uint32_t i = order.itemAt(p); listed[i]) out.push_back(i);
    return out;
}

std::vector<std::size_t> LibraryQuery::byScore(const std::vector<Match>& records) const {
    // A counting sort by score, highest first, each score's run in the newest order. Scores are
    // sums of a few field scores, so a search has few of them.
    const Order& newest = newestOrder();
    const std::size_t n = newest.size();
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
        // Each record's place looked up once, not at each of the sort's comparisons: the places are
        // a table as long as the library, read far apart.
        struct Ranked {
            std::int64_t total;
            std::uint32_t place;
            std::size_t index;
        };
        std::vector<Ranked> sorted;
        sorted.reserve(records.size());
        for (const Match& record : records)
            sorted.push_back({record.total, newest.placeOf(record.index), record.index});
        std::sort(sorted.begin(), sorted.end(), [](const Ranked& a, const Ranked& b) {
            if (a.total != b.total) return a.total > b.total;
            return a.place < b.place;
        });
        std::vector<std::size_t> out;
        out.reserve(sorted.size());
        for (const Ranked& record : sorted) out.push_back(record.index);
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
    for (std::size_t p = 0; p < n; ++p)
        if (const std::uint32_t i = newest.itemAt(p); const std::uint8_t run = listed[i]) out[starts[run - 1]++] = i;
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
template <class Closeness, class Order>
std::optional<std::vector<std::size_t>> rankedByRuns(const std::vector<std::size_t>& list, const Order& newest,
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
            if (const std::uint8_t run = runOf[newest.itemAt(q)]) ++count[run - 1];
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
            if (const std::uint8_t run = runOf[newest.itemAt(q)]) {
                const Ranked key = keyOf(run - 1, newest.itemAt(q));
                std::optional<Ranked>& before = last[run - 1];
                partTied = partTied || (before && !ranksBefore(*before, key));
                before = key;
                byRun[next[run - 1]++] = newest.itemAt(q);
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
                list, newestOrder(), added, low, span,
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

} // namespace roza
