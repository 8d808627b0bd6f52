#include "library/ShownItems.h"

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
