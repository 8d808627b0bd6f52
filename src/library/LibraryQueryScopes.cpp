// The window's search: a scope's candidates, the filters over them, and the plain search an index
// keeps and lends to the next.

#include "library/LibraryQuery.h"

#include "library/ColourWords.h"
#include "library/LibraryQueryKept.h"
#include "library/LibraryQueryParts.h"

#include <algorithm>

namespace roza {

using namespace LibraryQueryParts;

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
    case LibraryScope::recent:
        for (const std::string& id : recent) {
            auto found = firstById().find(id);
            if (found == firstById().end()) continue;
            if (!(traits[found->second] & deleted) && !isHidden(found->second)) out.push_back(found->second);
        }
        break;
    case LibraryScope::saved:
        if (&saved == &markedSaved())
            each(0, deleted, [&](std::size_t i) { return visible(i) && all[i].starred; });
        else
            each(0, deleted, [&](std::size_t i) { return visible(i) && saved.contains(all[i].id); });
        break;
    case LibraryScope::trash:
        each(0, 0, [&](std::size_t i) { return (traits[i] & deleted) || isHidden(i); });
        break;
    default:
        if (const auto told = scopeTraits(scope, narrowing)) each(told->need, told->refuse, visible);
        break;
    }
    return out;
}

const std::vector<std::size_t>& LibraryQuery::Candidates::list() const {
    if (listed_) return *listed_;
    if (!made_) {
        const std::vector<std::uint8_t>& traits = *traits_;
        std::vector<std::size_t> out(size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < traits.size(); ++i)
            if (holds(traits[i])) out[kept++] = i;
        made_ = std::move(out);
    }
    return *made_;
}

std::size_t LibraryQuery::Candidates::size() const {
    if (listed_) return listed_->size();
    if (!count_)
        count_ = std::size_t(
            std::count_if(traits_->begin(), traits_->end(), [&](std::uint8_t traits) { return holds(traits); }));
    return *count_;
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

// A search a kept run may hold for (see `RunTold::keepable`), before it is run.
bool mayKeep(LibraryScope scope, const LibraryFilter& filter, const ItemIdSet& saved, const ItemIdSet& hidden) {
    const bool colour = (filter.color && !filter.color->empty()) ||
                        colourWordOf(trimmedWhere(filter.query, isWordSeparator)).has_value();
    return scope != LibraryScope::recent && hidden.empty() &&
           (scope != LibraryScope::saved || &saved == &LibraryQuery::markedSaved()) && !filter.like && !colour;
}

} // namespace

const ItemIdSet& LibraryQuery::markedSaved() {
    static const ItemIdSet marked;
    return marked;
}

ItemFilter::ItemFilter(const LibraryFilter& filter, double nowSeconds, const Calendar& calendar) : filter(filter) {
    auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
    if (set(filter.date)) range = LibraryFilter::dateRange(*filter.date, nowSeconds * 1000.0, calendar);
    byTag = set(filter.tag);
    byFolder = set(filter.folder);
    byKind = filter.kind != "all";
    untagged = filter.untagged;
    byColour = set(filter.color);
    colour = byColour ? colourBit(*filter.color) : -1;
}

bool ItemFilter::passes(const LibraryItem& item, const LibraryQuery::Entries& entries, std::size_t at) const {
    if (byTag && std::none_of(item.tags.begin(), item.tags.end(),
                              [&](std::string_view tag) { return utf8Equals(tag, *filter.tag); }))
        return false;
    if (byFolder && !(item.folder && utf8Equals(*item.folder, *filter.folder))) return false;
    if (byKind && item.kind != filter.kind) return false;
    if (untagged && !item.tags.empty()) return false;
    if (range) {
        const double added = static_cast<double>(item.addedAt);
        if (item.addedAt == 0 || added < range->first || added >= range->second) return false;
    }
    if (byColour && !entries.families(at).containsBit(colour)) return false;
    return true;
}

std::shared_ptr<const std::vector<std::uint32_t>>
LibraryQuery::runPlaces(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                        const ItemIdSet& hidden, const std::vector<std::string>& recent, double nowSeconds,
                        const Calendar& calendar) const {
    const Data& data = *data_;
    const bool plain = isPlain(scope, filter, hidden);
    const bool keep = mayKeep(scope, filter, saved, hidden);
    const bool savedByMark = scope == LibraryScope::saved && &saved == &markedSaved();
    if (plain) {
        std::unique_lock guard(data.plainLock);
        if (data.plain && data.plain->scope == scope && data.plain->sort == sort) {
            const Data::PlainRun run = *data.plain;
            guard.unlock();
            // The run kept for the next index follows the lent places to these items.
            keepLentRun(run);
            return run.places;
        }
    }
    // A search kept by the index before an edit is worked out again from it: only the items the
    // edit changed are looked at.
    if (keep) {
        std::shared_ptr<const KeptRun> kept;
        {
            std::lock_guard guard(data.plainLock);
            kept = data.kept;
        }
        const ItemFilter tests(filter, nowSeconds, calendar);
        if (kept && kept->isFor(scope, filter, sort, savedByMark, tests.range))
            if (auto places = patchedPlaces(*kept)) return places;
    }
    RunTold told;
    std::shared_ptr<const std::vector<std::uint32_t>> places;
    if (plain) {
        // The items of the sort's order that the scope's traits hold, found in one walk of the order: as
        // `runIndicesTelling` finds them, without its list of candidates and its list of them ordered (at a
        // million items, two lists as long as the library between the read and the first cards).
        const ScopeTraits byTraits = *scopeTraits(scope, filter.isNarrowing());
        places = std::make_shared<const std::vector<std::uint32_t>>(
            placesInOrder(byTraits.need, byTraits.refuse, sortOrder(sort)));
        tellOrder(told, sort, false);
    } else {
        const std::vector<std::size_t> found =
            runIndicesTelling(scope, filter, sort, saved, hidden, recent, nowSeconds, calendar, keep ? &told : nullptr);
        places = std::make_shared<const std::vector<std::uint32_t>>(found.begin(), found.end());
    }
    auto table = std::make_shared<PlaceTable>();
    if (plain) {
        std::lock_guard guard(data.plainLock);
        data.plain = Data::PlainRun{scope, sort, places, table};
    }
    if (told.keepable) keepRun(scope, filter, sort, savedByMark, nowSeconds, calendar, told, places, table);
    return places;
}

const std::vector<std::uint32_t>& LibraryQuery::PlaceTable::of(const std::vector<std::uint32_t>& places,
                                                               std::size_t count) {
    std::call_once(made_, [&] {
        at_.assign(count, 0);
        for (std::size_t at = 0; at < places.size(); ++at)
            if (!at_[places[at]]) at_[places[at]] = std::uint32_t(at + 1);
    });
    return at_;
}

std::shared_ptr<LibraryQuery::PlaceTable>
LibraryQuery::placeTableOf(const std::shared_ptr<const std::vector<std::uint32_t>>& places) const {
    const Data& data = *data_;
    std::lock_guard guard(data.plainLock);
    if (data.plain && data.plain->places == places) return data.plain->table;
    return data.kept && data.kept->places == places ? data.kept->table : nullptr;
}

void LibraryQuery::takePlainRunOf(const LibraryQuery& same) const {
    if (&same == this || !data_->items.sharesEveryChunk(same.data_->items)) return;
    std::optional<Data::PlainRun> run;
    std::shared_ptr<const KeptRun> kept;
    {
        std::lock_guard guard(same.data_->plainLock);
        run = same.data_->plain;
        kept = same.data_->kept;
    }
    // Its orders are the very same index's orders: taken too, so that the kept run's order holds.
    // Where this index holds an order of its own already (lent by an earlier index of the same
    // times or titles), the two are the same order: the kept run is read through this one's.
    const bool sameOrders = same.data_->locale == data_->locale;
    if (sameOrders) {
        const auto take = [](OrderSlot& mine, OrderSlot& theirs) {
            if (&mine == &theirs) return;
            std::shared_ptr<const Order> order = theirs.made();
            if (!order) return;
            std::lock_guard guard(mine.lock);
            if (!mine.order && !mine.making) mine.order = std::move(order);
        };
        take(*data_->newest, *same.data_->newest);
        take(*data_->oldest, *same.data_->oldest);
        take(*data_->name, *same.data_->name);
    }
    // A kept run with words holds only over the index of words it was worked out over.
    if (kept && !kept->asked.empty()) kept.reset();
    if (kept && sameOrders) {
        std::shared_ptr<const Order> order = madeOrder(kept->sort, kept->byScore);
        if (order && order != kept->order) {
            auto mine = std::make_shared<KeptRun>(*kept);
            mine->order = std::move(order);
            kept = std::move(mine);
        }
    }
    std::lock_guard guard(data_->plainLock);
    if (run) data_->plain = std::move(run);
    if (kept) data_->kept = std::move(kept);
}

void LibraryQuery::lendPlainRun(const LibraryQuery& previous) {
    const Data& before = *previous.data_;
    Data& data = const_cast<Data&>(*data_);
    std::optional<Data::PlainRun> run;
    {
        std::lock_guard guard(before.plainLock);
        run = before.plain;
        // The kept run is worked out again for these items when a search asks for it.
        data.kept = before.kept;
    }
    if (!run || before.traitsShared != data.traitsShared || before.addedShared != data.addedShared) return;
    // The name order follows the titles: it holds when the name order was lent.
    if (run->sort == LibrarySort::name) {
        const std::shared_ptr<const Order> name = data.name->made();
        if (!name || name != before.name->made()) return;
    }
    std::lock_guard guard(data.plainLock);
    data.plain = std::move(run);
}

std::vector<std::size_t> LibraryQuery::runIndices(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                                  const ItemIdSet& saved, const ItemIdSet& hidden,
                                                  const std::vector<std::string>& recent, double nowSeconds,
                                                  const Calendar& calendar) const {
    return runIndicesTelling(scope, filter, sort, saved, hidden, recent, nowSeconds, calendar, nullptr);
}

std::vector<std::size_t> LibraryQuery::runIndicesTelling(LibraryScope scope, const LibraryFilter& filter,
                                                         LibrarySort sort, const ItemIdSet& saved,
                                                         const ItemIdSet& hidden,
                                                         const std::vector<std::string>& recent, double nowSeconds,
                                                         const Calendar& calendar, RunTold* told) const {
    const ItemList& all = data_->items;
    const bool narrowing = filter.isNarrowing();
    const std::vector<std::string> asked = words(folded(filter.query));
    // A search waits for the index of its words.
    if (!asked.empty() && !findsWords()) return {};

    const ItemFilter tests(filter, nowSeconds, calendar);
    // Words alone over a scope the items' traits tell: the search of the words reads the traits of
    // the places it finds, and lists no candidates (a million places) unless it must.
    if (!asked.empty() && !tests.any() && !filter.like && hidden.empty())
        if (const auto byTraits = scopeTraits(scope, narrowing))
            return wordsRun(Candidates(data_->traits(), byTraits->need, byTraits->refuse), asked, scope, filter, sort,
                            told);
    std::vector<std::size_t> list = candidates(scope, narrowing, saved, hidden, recent);
    // The entries only when a colour asks for them: an index without words makes them then.
    const Entries entries = tests.byColour ? this->entries() : Entries(nullptr, 0);
    auto passes = [&](std::size_t i) { return tests.passes(all[i], entries, i); };
    if (tests.any()) {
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
    if (asked.empty()) {
        std::vector<std::size_t> out = ordered(std::move(list), scope, filter, sort, nullptr);
        if (told) tellOrder(*told, sort, false);
        return out;
    }
    return wordsRun(Candidates(list), asked, scope, filter, sort, told);
}

void LibraryQuery::tellOrder(RunTold& told, LibrarySort sort, bool byScore) const {
    told.byScore = byScore;
    told.order = madeOrder(sort, byScore);
    told.keepable = told.order != nullptr;
}

std::vector<std::size_t> LibraryQuery::wordsRun(const Candidates& candidates, const std::vector<std::string>& asked,
                                                LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                                RunTold* told) const {
    const ItemList& all = data_->items;
    std::vector<std::size_t> list;
    if (!told) {
        const std::vector<Match> matched = matchRecords(candidates, asked);
        for (const Match& record : matched) list.push_back(record.index);
        return ordered(std::move(list), scope, filter, sort, &matched);
    }
    // As `matchRecords` does, telling how many candidates each word matched, and how many all.
    auto [matched, n] = askWords(candidates, asked, Wanted::mostWords, &told->hits);
    const std::size_t everyWord = static_cast<std::size_t>(std::count_if(
        matched.begin(), matched.end(), [&](const Match& record) { return std::size_t(record.matched) == n; }));
    const std::size_t wanted = everyWord == 0 && n >= 2 ? n - 1 : n;
    std::erase_if(matched, [&](const Match& record) { return std::size_t(record.matched) != wanted; });
    for (const Match& record : matched) list.push_back(record.index);
    const bool byScore = sort == LibrarySort::newest && !all.empty();
    std::vector<std::size_t> out = ordered(std::move(list), scope, filter, sort, &matched);
    told->asked = askedOf(asked);
    told->allWords = everyWord;
    bool widened = n > 64 || wanted != n;
    for (std::size_t w = 0; w < n && !widened; ++w) widened = widens(told->asked[w], told->hits[w]);
    if (widened) return out;
    tellOrder(*told, sort, byScore);
    if (byScore) {
        // Each result's score, found by its index in the records (ascending by index).
        told->totals.reserve(out.size());
        for (const std::size_t index : out) {
            const auto at = std::lower_bound(matched.begin(), matched.end(), index,
                                             [](const Match& record, std::size_t i) { return record.index < i; });
            told->totals.push_back(at->total);
        }
    }
    return out;
}

} // namespace roza
