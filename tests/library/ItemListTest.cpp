#include "library/ItemList.h"

#include <gtest/gtest.h>

#include <string>

using namespace roza;

namespace {

ItemList threeItems() {
    ItemList list;
    for (const char* id : {"a", "b", "c"}) {
        LibraryItem item;
        item.id = id;
        item.title = std::string("title ") + id;
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace

// Reading a list that is not const, by place or by walking it, leaves every item shared with the
// list it was copied from.
TEST(ItemList, ReadingNeverCopies) {
    const ItemList kept = threeItems();
    ItemList copy = kept;
    std::string read;
    for (std::size_t at = 0; at < copy.size(); ++at) read += copy[at].id + copy.at(at).title;
    read += copy.front().id + copy.back().id;
    for (const LibraryItem& item : copy) read += item.id;
    EXPECT_EQ(read, "atitle abtitle bctitle cacabc");
    for (std::size_t at = 0; at < copy.size(); ++at) EXPECT_EQ(copy.nodeAddress(at), kept.nodeAddress(at)) << at;
}

// Writing takes an item by its explicit name: only that item is copied, and only when another list
// holds it; the other list keeps what it had.
TEST(ItemList, ChangingCopiesOnlyTheSharedItemWritten) {
    const ItemList kept = threeItems();
    ItemList copy = kept;
    copy.changing(1).title = "changed";
    EXPECT_EQ(copy[1].title, "changed");
    EXPECT_EQ(kept[1].title, "title b");
    EXPECT_NE(copy.nodeAddress(1), kept.nodeAddress(1));
    EXPECT_EQ(copy.nodeAddress(0), kept.nodeAddress(0));
    EXPECT_EQ(copy.nodeAddress(2), kept.nodeAddress(2));

    // Now the list's own: written again in place.
    const LibraryItem* own = copy.nodeAddress(1);
    copy.changing(1).title = "again";
    EXPECT_EQ(copy.nodeAddress(1), own);
    EXPECT_EQ(copy[1].title, "again");
}
