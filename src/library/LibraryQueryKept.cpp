// The kept run: a search of the window worked out in full once, then worked out again for each
// edit's index from the few items the edit changed, so that an edit in a filtered, searched or
// saved view (or a move to the Trash in any) looks at those items alone, not at the library.

#include "library/LibraryQueryKept.h"

#include "base/Calendar.h"
#include "library/LibraryQueryParts.h"

#include <algorithm>

namespace roza {

using namespace LibraryQueryParts;

namespace {

// Past this many items changed since the search was worked out in full, it is worked out in full
// again: an edit of the window changes a few.
constexpr std::size_t kMostChanged = 64;

// Whether the scope offers the item, as `LibraryQuery::candidates` does (no hidden ids).
bool offers(LibraryScope scope, bool narrowing, bool savedByMark, std::uint8_t traits, const LibraryItem& item) {
    if (scope == LibraryScope::saved) return savedByMark && !(traits & deleted) && item.starred;
    const auto told = scopeTraits(scope, narrowing);
    return told && told->holds(traits);
}

} // namespace

std::uint32_t LibraryQuery::PlaceTable::at(const std::vector<std::uint32_t>& places, std::size_t count,
                                           std::size_t index) {
    if (!moved_) {
        const std::vector<std::uint32_t>& table = of(places, count);
        return index < table.size() ? table[index] : 0;
    }
    const Moved& moved = *moved_;
    const auto changed = std::lower_bound(
        moved.changed.begin(), moved.changed.end(), index,
        [](const std::pair<std::uint32_t, std::uint32_t>& one, std::size_t i) { return one.first < i; });
    if (changed != moved.changed.end() && changed->first == index) return changed->second;
    const std::uint32_t earlier = moved.earlier->at(*moved.earlierPlaces, count, index);
    if (!earlier) return 0;
    // Its place among the earlier items still shown, then past each taken item that stands before it.
    const std::size_t stays =
        earlier - 1 -
        std::size_t(std::lower_bound(moved.left.begin(), moved.left.end(), earlier - 1) - moved.left.begin());
    std::size_t low = 0, high = moved.taken.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (moved.taken[mid] - mid <= stays)
            low = mid + 1;
        else
            high = mid;
    }
    return std::uint32_t(stays + low + 1);
}

void LibraryQuery::keepRun(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, bool savedByMark,
                           double nowSeconds, const Calendar& calendar, const RunTold& told,
                           const std::shared_ptr<const std::vector<std::uint32_t>>& places,
                           const std::shared_ptr<PlaceTable>& table) const {
    const Data& data = *data_;
    auto kept = std::make_shared<KeptRun>();
    kept->scope = scope;
    kept->filter = filter;
    kept->sort = sort;
    kept->savedByMark = savedByMark;
    kept->range = ItemFilter(filter, nowSeconds, calendar).range;
    kept->asked = told.asked;
    kept->byScore = told.byScore;
    kept->order = told.order;
    kept->labels = data.labels;
    kept->baseItems = data.items;
    kept->baseTraits = data.traitsShared;
    if (!told.asked.empty()) kept->baseRuns = data.runs;
    kept->basePlaces = places;
    if (told.byScore) kept->baseTotals = std::make_shared<const std::vector<std::int64_t>>(told.totals);
    kept->baseTable = table;
    kept->items = data.items;
    kept->hits = told.hits;
    kept->allWords = told.allWords;
    kept->places = places;
    kept->table = table;
    std::lock_guard guard(data.plainLock);
    data.kept = std::move(kept);
}

void LibraryQuery::keepLentRun(const Data::PlainRun& run) const {
    const Data& data = *data_;
    std::shared_ptr<const KeptRun> kept;
    {
        std::lock_guard guard(data.plainLock);
        kept = data.kept;
    }
    const LibraryFilter none;
    if (kept && kept->isFor(run.scope, none, run.sort, false, std::nullopt) && kept->places == run.places) {
        if (kept->items.sharesEveryChunk(data.items)) return;
        // The lent places hold for these items: so does every item's showing, as it was kept.
        auto moved = std::make_shared<KeptRun>(*kept);
        moved->items = data.items;
        std::lock_guard guard(data.plainLock);
        data.kept = std::move(moved);
        return;
    }
    // A run is kept over a table of its own only: one read through another's moves is not lent on.
    if (run.table->moved_) return;
    RunTold told;
    told.order = madeOrder(run.sort);
    if (!told.order) return;
    keepRun(run.scope, none, run.sort, false, 0, Calendar::current(), told, run.places, run.table);
}

std::shared_ptr<const std::vector<std::uint32_t>> LibraryQuery::patchedPlaces(const KeptRun& kept) const {
    const Data& data = *data_;
    const ItemList& all = data.items;
    const std::size_t count = all.size();
    const bool withWords = !kept.asked.empty();
    if (kept.items.size() != count || kept.baseItems.size() != count) return nullptr;
    // The entries of unchanged items are the same only with the same labels.
    if (withWords && (!findsWords() || kept.labels != data.labels)) return nullptr;
    if (madeOrder(kept.sort, kept.byScore) != kept.order) return nullptr;
    // The items the edit changed, found without a look at the runs it left alone.
    std::vector<std::uint32_t> edited;
    const bool few = all.eachChangedPlace(kept.items, count, [&](std::size_t i) {
        if (edited.size() == kMostChanged) return false;
        edited.push_back(std::uint32_t(i));
        return true;
    });
    if (!few) return nullptr;
    const auto keepFor = [&](std::shared_ptr<const std::vector<std::uint32_t>> places,
                             std::shared_ptr<PlaceTable> table, auto&& change) {
        auto next = std::make_shared<KeptRun>(kept);
        next->items = all;
        change(*next);
        next->places = places;
        next->table = std::move(table);
        std::lock_guard guard(data.plainLock);
        data.kept = std::move(next);
        if (data.plain && data.plain->scope == kept.scope && data.plain->sort == kept.sort &&
            kept.filter == LibraryFilter() && !kept.savedByMark)
            data.plain = Data::PlainRun{kept.scope, kept.sort, places, data.kept->table};
        return places;
    };
    if (edited.empty()) return keepFor(kept.places, kept.table, [](KeptRun&) {});

    // How each changed item shows, as the full search would have it.
    const bool narrowing = kept.filter.isNarrowing();
    // The dates the full search was asked for (the kept run is for the same ones).
    ItemFilter dated(kept.filter, 0, Calendar::current());
    dated.range = kept.range;
    const std::size_t n = kept.asked.size();
    const auto shownAs = [&](const ItemList& items, const std::vector<std::uint8_t>& traits, const Entries& entries,
                             std::size_t i) {
        KeptRun::Shown shown;
        const LibraryItem& item = items[i];
        if (!offers(kept.scope, narrowing, kept.savedByMark, traits[i], item)) return shown;
        if (dated.any() && !dated.passes(item, entries, i)) return shown;
        if (!withWords) {
            shown.result = true;
            return shown;
        }
        const Entry entry = entries[i];
        std::size_t matched = 0;
        for (std::size_t w = 0; w < n; ++w) {
            const std::int64_t s = score(entry, kept.asked[w]);
            if (s <= 0) continue;
            shown.total += s;
            ++matched;
            shown.words |= std::uint64_t(1) << w;
        }
        shown.allWords = matched == n;
        shown.result = shown.allWords;
        if (!shown.result) shown.total = 0;
        return shown;
    };
    const Entries nowEntries = withWords ? entries() : Entries(nullptr, 0);
    const Entries baseEntries = withWords ? Entries(&kept.baseRuns, count) : Entries(nullptr, 0);
    std::vector<int> hits = kept.hits;
    std::size_t allWords = kept.allWords;
    std::vector<KeptRun::Changed> changed = kept.changed;
    bool moves = false;
    for (const std::uint32_t i : edited) {
        const KeptRun::Shown base = shownAs(kept.baseItems, *kept.baseTraits, baseEntries, i);
        const KeptRun::Shown now = shownAs(all, data.traits(), nowEntries, i);
        auto at = std::lower_bound(changed.begin(), changed.end(), i,
                                   [](const KeptRun::Changed& one, std::uint32_t index) { return one.index < index; });
        const bool known = at != changed.end() && at->index == i;
        const KeptRun::Shown before = known ? at->now : base;
        for (std::size_t w = 0; w < n; ++w) hits[w] += int((now.words >> w) & 1) - int((before.words >> w) & 1);
        allWords = allWords + (now.allWords ? 1 : 0) - (before.allWords ? 1 : 0);
        moves = moves || now.result != before.result || now.total != before.total;
        if (now == base) {
            if (known) changed.erase(at);
        } else if (known) {
            at->now = now;
        } else {
            changed.insert(at, KeptRun::Changed{i, now});
        }
    }
    if (changed.size() > kMostChanged) return nullptr;
    // The same words are asked as the full search would ask them: none widened, every one matched.
    for (std::size_t w = 0; w < n; ++w)
        if (widens(kept.asked[w], hits[w])) return nullptr;
    if (n >= 2 && allWords == 0) return nullptr;
    const auto change = [&](KeptRun& next) {
        next.hits = std::move(hits);
        next.allWords = allWords;
        next.changed = std::move(changed);
    };
    if (!moves) return keepFor(kept.places, kept.table, change);
    if (changed.empty()) return keepFor(kept.basePlaces, kept.baseTable, change);

    // The places: the full search's, less the changed items it showed, with those the edits show
    // now each at its place in the order.
    const std::vector<std::uint32_t>& basePlaces = *kept.basePlaces;
    const Order& rank = *kept.order;
    const std::vector<std::int64_t>* baseTotals = kept.baseTotals.get();
    auto moved = std::make_shared<PlaceTable::Moved>();
    moved->earlier = kept.baseTable;
    moved->earlierPlaces = kept.basePlaces;
    struct Taken {
        std::uint32_t index;
        std::int64_t total;
    };
    std::vector<Taken> taken;
    for (const KeptRun::Changed& one : changed) {
        if (const std::uint32_t was = kept.baseTable->at(basePlaces, count, one.index)) moved->left.push_back(was - 1);
        if (one.now.result) taken.push_back({one.index, one.now.total});
    }
    std::sort(moved->left.begin(), moved->left.end());
    const auto before = [&](std::int64_t totalA, std::uint32_t a, std::int64_t totalB, std::uint32_t b) {
        if (kept.byScore && totalA != totalB) return totalA > totalB;
        return rank.placeOf(a) < rank.placeOf(b);
    };
    std::sort(taken.begin(), taken.end(),
              [&](const Taken& a, const Taken& b) { return before(a.total, a.index, b.total, b.index); });
    // Where each taken item goes among the full search's places (found by halves, as those are in
    // the order), then the places copied a stretch at a time between the left and the taken ones.
    const auto totalAt = [&](std::size_t k) { return baseTotals ? (*baseTotals)[k] : std::int64_t(0); };
    std::vector<std::size_t> goes(taken.size());
    for (std::size_t t = 0; t < taken.size(); ++t) {
        std::size_t low = 0, high = basePlaces.size();
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (before(totalAt(mid), basePlaces[mid], taken[t].total, taken[t].index))
                low = mid + 1;
            else
                high = mid;
        }
        goes[t] = low;
    }
    std::vector<std::uint32_t> out;
    out.reserve(basePlaces.size() - moved->left.size() + taken.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
    std::size_t from = 0, next = 0, nextLeft = 0;
    for (;;) {
        std::size_t stop = basePlaces.size();
        if (nextLeft < moved->left.size()) stop = std::min<std::size_t>(stop, moved->left[nextLeft]);
        if (next < taken.size()) stop = std::min(stop, goes[next]);
        out.insert(out.end(), basePlaces.begin() + std::ptrdiff_t(from), basePlaces.begin() + std::ptrdiff_t(stop));
        from = stop;
        if (next < taken.size() && goes[next] == stop) {
            moved->taken.push_back(std::uint32_t(out.size()));
            placed.emplace_back(taken[next].index, std::uint32_t(out.size() + 1));
            out.push_back(taken[next++].index);
        } else if (nextLeft < moved->left.size() && moved->left[nextLeft] == stop) {
            ++nextLeft;
            from = stop + 1;
        } else {
            break;
        }
    }
    for (const KeptRun::Changed& one : changed) moved->changed.emplace_back(one.index, 0);
    std::sort(placed.begin(), placed.end());
    for (auto& [index, place] : moved->changed) {
        const auto found = std::lower_bound(placed.begin(), placed.end(), std::pair(index, std::uint32_t(0)));
        if (found != placed.end() && found->first == index) place = found->second;
    }
    auto table = std::make_shared<PlaceTable>();
    table->moved_ = std::move(moved);
    return keepFor(std::make_shared<const std::vector<std::uint32_t>>(std::move(out)), std::move(table), change);
}

} // namespace roza
