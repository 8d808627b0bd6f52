// A search worked out again for an edit's index from the index before (its kept run) answers as
// the same search of a fresh index of the edited items does: the same places in the same order,
// and the same place shown of every item.
#include "library/LibraryQuery.h"
#include "library/ShownItems.h"

#include "base/Calendar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace roza;

// A namespace of its own: the area's tests are compiled several to a unit.
namespace kept_run_test {

const Calendar& utc() {
    static const Calendar calendar("UTC", "en_US");
    return calendar;
}

constexpr double kNow = 1736035200.0 + 4000; // seconds: some items were added today

// Over 2,048 items, so that a search of words scans the whole text as a large library's does.
ItemList library() {
    ItemList items;
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    for (int i = 0; i < 3000; ++i) {
        LibraryItem item;
        item.id = "i" + std::to_string(i);
        item.kind = kinds[i % 5];
        item.title = (i % 4 ? "Poster number " : "Banner heading ") + std::to_string(i);
        // Runs of equal times, and times out of list order.
        item.addedAt = (1736035200ULL + std::uint64_t((i * 7) % 5000)) * 1000;
        item.tags = {"tag" + std::to_string(i % 9)};
        if (i % 3 == 0) item.folder = "Board " + std::to_string(i % 4);
        if (i % 13 == 0) item.tags.clear();
        item.starred = i % 11 == 0;
        item.deleted = i % 17 == 0;
        if (i % 6 == 0) item.ocr = "words read from poster " + std::to_string(i);
        items.push_back(std::move(item));
    }
    return items;
}

struct Search {
    const char* what;
    LibraryScope scope;
    LibraryFilter filter;
    LibrarySort sort = LibrarySort::newest;
};

LibraryFilter filter(std::function<void(LibraryFilter&)> make) {
    LibraryFilter made;
    make(made);
    return made;
}

std::vector<Search> searches() {
    return {
        {"the plain view", LibraryScope::all, {}},
        {"the plain view by name", LibraryScope::all, {}, LibrarySort::name},
        {"the Trash", LibraryScope::trash, {}},
        {"unsorted, oldest first", LibraryScope::unsorted, {}, LibrarySort::oldest},
        {"saved", LibraryScope::saved, {}},
        {"fonts", LibraryScope::fonts, {}},
        {"images only", LibraryScope::all, filter([](LibraryFilter& f) { f.kind = "image"; })},
        {"a tag, untagged", LibraryScope::all, filter([](LibraryFilter& f) { f.untagged = true; })},
        {"a tag route", LibraryScope::all, filter([](LibraryFilter& f) { f.tag = "tag4"; })},
        {"a board added today", LibraryScope::all, filter([](LibraryFilter& f) {
             f.folder = "Board 0";
             f.date = "today";
         })},
        {"typed words", LibraryScope::all, filter([](LibraryFilter& f) { f.query = "poster number"; })},
        {"typed words, oldest first", LibraryScope::all, filter([](LibraryFilter& f) { f.query = "poster"; }),
         LibrarySort::oldest},
        {"typed words in saved images", LibraryScope::saved, filter([](LibraryFilter& f) {
             f.query = "banner";
             f.kind = "image";
         })},
        {"a tag word and a word", LibraryScope::all, filter([](LibraryFilter& f) { f.query = "#tag3 poster"; })},
        {"a rare word", LibraryScope::all, filter([](LibraryFilter& f) { f.query = "heading 1200"; })},
        // Each common, the two meet in some ten items: a count found among the first word's items
        // alone may stand for the second's.
        {"two words that meet in a few items", LibraryScope::all,
         filter([](LibraryFilter& f) { f.query = "banner 99"; })},
    };
}

struct Edit {
    const char* what;
    std::function<void(ItemList&)> apply;
};

std::vector<Edit> edits() {
    return {
        {"moved to the Trash", [](ItemList& items) { items.changing(10).deleted = true; }},
        {"two more to the Trash",
         [](ItemList& items) {
             items.changing(1).deleted = true;
             items.changing(2999).deleted = true;
         }},
        {"saved", [](ItemList& items) { items.changing(12).starred = true; }},
        {"restored", [](ItemList& items) { items.changing(10).deleted = false; }},
        {"restored from the start", [](ItemList& items) { items.changing(17).deleted = false; }},
        {"retitled", [](ItemList& items) { items.changing(40).title = "Banner heading again"; }},
        {"tagged",
         [](ItemList& items) {
             items.changing(41).tags = {"tag4", "tag3"};
         }},
        {"moved to a board", [](ItemList& items) { items.changing(42).folder = "Board 0"; }},
        {"another kind", [](ItemList& items) { items.changing(43).kind = "image"; }},
        {"unsaved", [](ItemList& items) { items.changing(0).starred = false; }},
        {"the rest restored",
         [](ItemList& items) {
             items.changing(1).deleted = false;
             items.changing(2999).deleted = false;
         }},
        {"added at another time", [](ItemList& items) { items.changing(44).addedAt = 1000; }},
        {"moved to the Trash again", [](ItemList& items) { items.changing(45).deleted = true; }},
    };
}

std::shared_ptr<const std::vector<std::uint32_t>> runOn(const LibraryQuery& index, const Search& search) {
    return index.runPlaces(search.scope, search.filter, search.sort, LibraryQuery::markedSaved(), {}, {}, kNow, utc());
}

// The same search of a fresh index, the saved ids given as a set.
std::vector<std::uint32_t> fresh(const ItemList& items, const Search& search) {
    ItemIdSet saved;
    for (const LibraryItem& item : items)
        if (item.starred) saved.insert(item.id);
    const LibraryQuery index(items, "en-US");
    const std::vector<std::size_t> found =
        index.runIndices(search.scope, search.filter, search.sort, saved, {}, {}, kNow, utc());
    return {found.begin(), found.end()};
}

// Each search, kept by the first index, through a run of edits each shown over the index before:
// every answer is the fresh one, and so is the place shown of every item.
TEST(LibraryQueryKeptRun, aSearchWorkedOutAgainAfterEachEditAnswersAsAFreshOne) {
    for (const Search& search : searches()) {
        ItemList items = library();
        auto index = std::make_shared<const LibraryQuery>(items, "en-US");
        ASSERT_EQ(*runOn(*index, search), fresh(items, search)) << search.what;
        for (const Edit& edit : edits()) {
            edit.apply(items);
            auto next = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), index.get());
            const auto places = runOn(*next, search);
            const std::vector<std::uint32_t> expected = fresh(items, search);
            ASSERT_EQ(*places, expected) << search.what << ", " << edit.what;
            const ShownItems shown(next, places);
            std::vector<std::optional<std::size_t>> at(items.size());
            for (std::size_t p = 0; p < expected.size(); ++p) at[expected[p]] = p;
            for (std::size_t i = 0; i < items.size(); ++i)
                ASSERT_EQ(shown.placeOfIndex(i), at[i]) << search.what << ", " << edit.what << ", item " << i;
            index = std::move(next);
        }
    }
}

// A plain search's places, found in a walk of its order, are the search's results in full: over a list
// newest first, oldest first (with runs of equal times and without) and in neither, in each plain scope and sort,
// and again once an edit is worked out from the places kept. (Each order itself is checked against a stable sort
// by LibraryQueryOrders.)
TEST(LibraryQueryKeptRun, aPlainSearchPlacesTheResultsOfAFullSearchInEachOrderOfTheList) {
    const struct {
        const char* what;
        std::uint64_t (*secondOf)(int i);
    } lists[] = {
        {"newest first", [](int i) { return std::uint64_t(4000 - i / 3); }},
        {"oldest first", [](int i) { return std::uint64_t(i / 3); }},
        {"oldest first, each at a time of its own", [](int i) { return std::uint64_t(i); }},
        {"out of order", [](int i) { return std::uint64_t((i * 7) % 500); }},
    };
    const std::vector<Search> plain = {
        {"the plain view", LibraryScope::all, {}},
        {"the plain view by name", LibraryScope::all, {}, LibrarySort::name},
        {"everything, oldest first", LibraryScope::everything, {}, LibrarySort::oldest},
        {"the Trash", LibraryScope::trash, {}},
        {"unsorted, oldest first", LibraryScope::unsorted, {}, LibrarySort::oldest},
        {"fonts", LibraryScope::fonts, {}},
        {"icons by name", LibraryScope::icons, {}, LibrarySort::name},
    };
    for (const auto& list : lists) {
        ItemList items = library();
        for (std::size_t i = 0; i < items.size(); ++i)
            items.changing(i).addedAt = (1736035200ULL + list.secondOf(int(i))) * 1000;
        for (const Search& search : plain) {
            ItemList edited = items;
            const auto index = std::make_shared<const LibraryQuery>(edited, "en-US");
            EXPECT_EQ(*runOn(*index, search), fresh(edited, search)) << list.what << ", " << search.what;
            edited.changing(7).deleted = true;
            const auto next = std::make_shared<const LibraryQuery>(edited, "en-US", ItemLabels(), index.get());
            EXPECT_EQ(*runOn(*next, search), fresh(edited, search)) << list.what << ", " << search.what << ", edited";
        }
    }
}

// What shows the work is only the edit's: an edit that moves no result keeps the very same
// places, and a move to the Trash undone comes back to the places the search found in full.
TEST(LibraryQueryKeptRun, anEditThatMovesNoResultKeepsThePlacesAndAnUndoneOneComesBack) {
    const struct {
        const char* what;
        Search search;
        std::function<void(ItemList&)> nothingMoves;
    } cases[] = {
        {"a save in the plain view",
         {"", LibraryScope::all, {}},
         [](ItemList& items) { items.changing(3).starred = true; }},
        {"a save in a view of words",
         {"", LibraryScope::all, filter([](LibraryFilter& f) { f.query = "poster"; })},
         [](ItemList& items) { items.changing(3).starred = true; }},
        {"a save in a view of images",
         {"", LibraryScope::all, filter([](LibraryFilter& f) { f.kind = "image"; })},
         [](ItemList& items) { items.changing(5).starred = true; }},
        {"a font moved to the Trash in the view of images",
         {"", LibraryScope::all, filter([](LibraryFilter& f) { f.kind = "image"; })},
         [](ItemList& items) { items.changing(3).deleted = true; }},
    };
    for (const auto& c : cases) {
        ItemList items = library();
        const auto first = std::make_shared<const LibraryQuery>(items, "en-US");
        const auto base = runOn(*first, c.search);
        c.nothingMoves(items);
        const auto kept = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), first.get());
        EXPECT_EQ(runOn(*kept, c.search), base) << c.what;
        items.changing(5).deleted = true;
        const auto trashed = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), kept.get());
        const auto without = runOn(*trashed, c.search);
        EXPECT_NE(without, base) << c.what;
        EXPECT_EQ(*without, fresh(items, c.search)) << c.what;
        items.changing(5).deleted = false;
        const auto restored = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), trashed.get());
        EXPECT_EQ(runOn(*restored, c.search), base) << c.what;
    }
}

// The index of words made after a reading takes over the kept run of the index of orders the
// window searched first, and with it the orders it follows: a move to the Trash over it and its
// undoing are worked out from that run, back to its very places. So too where the index of words
// holds orders of its own already, lent by an earlier index of words of the same items (the one a
// library opened again finds kept).
TEST(LibraryQueryKeptRun, theIndexOfWordsOfAReadingTakesOverTheRunKeptByItsIndexOfOrders) {
    for (const bool lentOrders : {false, true}) {
        SCOPED_TRACE(lentOrders ? "with orders lent by an earlier index" : "with no orders of its own");
        ItemList items = library();
        const Search plain{"", LibraryScope::all, {}};
        const auto earlier = std::make_shared<const LibraryQuery>(items, "en-US");
        earlier->makeOrders();
        const auto orders =
            std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), nullptr, LibraryQuery::Depth::orders);
        const auto base = runOn(*orders, plain);
        const auto words =
            std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), lentOrders ? earlier.get() : nullptr);
        words->takePlainRunOf(*orders);
        words->makeOrders();
        items.changing(5).deleted = true;
        const auto trashed = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), words.get());
        EXPECT_EQ(*runOn(*trashed, plain), fresh(items, plain));
        items.changing(5).deleted = false;
        const auto restored = std::make_shared<const LibraryQuery>(items, "en-US", ItemLabels(), trashed.get());
        EXPECT_EQ(runOn(*restored, plain), base);
    }
}

} // namespace kept_run_test
