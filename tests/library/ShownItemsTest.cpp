#include "library/ShownItems.h"

#include "base/Calendar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace roza;

namespace {

ItemList shownItemsOf(const std::vector<std::string>& ids) {
    ItemList items;
    for (const std::string& id : ids) {
        LibraryItem item;
        item.id = id;
        item.kind = "image";
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// An id is found at the first place it is shown, through the index's map of ids, and not when it
// is not shown; with ids that repeat in the index, the first shown of an id is found still.
TEST(ShownItems, AnIdIsFoundAtTheFirstPlaceItIsShown) {
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        std::vector<std::uint32_t> places;
        std::vector<std::pair<std::string, std::optional<std::size_t>>> found;
    };
    const std::vector<Case> cases = {
        {"a part, reordered", {"a", "b", "c", "d"}, {3, 1}, {{"d", 0}, {"b", 1}, {"a", {}}, {"x", {}}}},
        {"nothing shown", {"a", "b"}, {}, {{"a", {}}}},
        {"a repeated id, its later one shown first", {"a", "b", "a"}, {2, 1, 0}, {{"a", 0}, {"b", 1}}},
        {"a repeated id, the first not shown", {"a", "b", "a"}, {1, 2}, {{"a", 1}, {"b", 0}}},
    };
    for (const Case& c : cases) {
        const auto index = std::make_shared<const LibraryQuery>(shownItemsOf(c.ids), "en-US");
        const ShownItems shown(index, c.places);
        ASSERT_EQ(shown.size(), c.places.size()) << c.what;
        for (std::size_t at = 0; at < c.places.size(); ++at) EXPECT_EQ(&shown[at], &index->items()[c.places[at]]);
        for (const auto& [id, place] : c.found) EXPECT_EQ(shown.placeOf(id), place) << c.what << " " << id;
        for (std::size_t at = 0; at < c.places.size(); ++at)
            EXPECT_EQ(shown.placeOfIndex(c.places[at]).has_value(), true) << c.what;
        EXPECT_EQ(shown.toList().size(), shown.size());
    }
    const ShownItems none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.placeOf("a"));
    const ShownItems all = ShownItems::all(shownItemsOf({"x", "y"}));
    EXPECT_EQ(all.placeOf("y"), 1u);
    EXPECT_EQ(all.back().id, "y");
}

// The place shown of each index place is taken from an earlier reading only where it is the same:
// the same places of an index of as many items; taken or not, every answer is the reading's own.
TEST(ShownItems, ThePlacesShownAreSharedOnlyWithAReadingOfTheSamePlaces) {
    const auto before = std::make_shared<const LibraryQuery>(shownItemsOf({"a", "b", "c", "d"}), "en-US");
    const auto after = std::make_shared<const LibraryQuery>(shownItemsOf({"a", "b", "x", "d"}), "en-US");
    const auto longer = std::make_shared<const LibraryQuery>(shownItemsOf({"a", "b", "c", "d", "e"}), "en-US");
    const ShownItems earlier(before, std::vector<std::uint32_t>{3, 0, 2});
    EXPECT_EQ(earlier.placeOfIndex(2), 2u);
    struct Case {
        const char* what;
        ShownItems now;
        std::vector<std::optional<std::size_t>> atIndex; // placeOfIndex of index places 0..4
    };
    const std::vector<Case> cases = {
        {"an edit's reading", ShownItems(after, std::vector<std::uint32_t>{3, 0, 2}), {1, {}, 2, 0, {}}},
        {"other places", ShownItems(after, std::vector<std::uint32_t>{1, 3}), {{}, 0, {}, 1, {}}},
        {"a longer index", ShownItems(longer, std::vector<std::uint32_t>{3, 0, 2}), {1, {}, 2, 0, {}}},
    };
    for (const Case& c : cases) {
        c.now.sharePlacesWith(earlier);
        for (std::size_t at = 0; at < c.atIndex.size(); ++at)
            EXPECT_EQ(c.now.placeOfIndex(at), c.atIndex[at]) << c.what << " " << at;
        EXPECT_EQ(c.now.placeOf(c.now.index()->items()[2].id), c.now.placeOfIndex(2)) << c.what;
    }
}

// The place shown of each item of an index's plain search is made once: a list shown of those
// places finds it made, as does the list of the next index over an edit that kept the search and
// that of an index of the very same items; a list of other places makes its own.
TEST(ShownItems, ThePlainSearchKeepsItsPlacesShownForTheIndicesItIsLentTo) {
    const ItemList items = shownItemsOf({"a", "b", "c", "d"});
    const auto plain = [](const LibraryQuery& index) {
        return index.runPlaces(LibraryScope::all, LibraryFilter(), LibrarySort::newest, {}, {}, {}, 0,
                               Calendar::current());
    };
    const auto first = std::make_shared<const LibraryQuery>(items, "en-US");
    const auto places = plain(*first);
    const auto table = first->placeTableOf(places);
    ASSERT_TRUE(table);
    EXPECT_FALSE(first->placeTableOf(std::make_shared<const std::vector<std::uint32_t>>(*places)));
    table->of(*places, items.size()); // as the pool makes it
    ItemList edited = items;
    edited.changing(2).title = "Changed";
    const auto next = std::make_shared<const LibraryQuery>(edited, "en-US", ItemLabels(), first.get());
    ASSERT_EQ(plain(*next), places);
    EXPECT_EQ(next->placeTableOf(places), table);
    const auto same = std::make_shared<const LibraryQuery>(items, "en-US");
    same->takePlainRunOf(*first);
    EXPECT_EQ(same->placeTableOf(plain(*same)), table);
    const auto other = std::make_shared<const LibraryQuery>(shownItemsOf({"a", "b", "c", "e"}), "en-US");
    other->takePlainRunOf(*first);
    EXPECT_FALSE(other->placeTableOf(places));
    for (const auto& index : {first, next, same}) {
        const ShownItems shown(index, plain(*index));
        for (std::size_t at = 0; at < shown.size(); ++at) EXPECT_EQ(shown.placeOfIndex((*places)[at]), at);
        EXPECT_EQ(shown.placeOf("c"), shown.placeOfIndex(2));
    }
    const ShownItems reordered(next, std::vector<std::uint32_t>{3, 1});
    EXPECT_EQ(reordered.placeOfIndex(1), 1u);
    EXPECT_FALSE(reordered.placeOfIndex(2));
}
