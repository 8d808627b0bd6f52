#include "library/ItemList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

// A copy shares every run of places; writing one item makes only the run that holds it the
// copy's own, and the other list keeps its runs and items.
TEST(ItemList, ACopySharesItsRunsAndAChangeTakesOneRunAlone) {
    ItemList kept;
    for (int i = 0; i < 3 * int(ItemList::kChunk) + 7; ++i) {
        LibraryItem item;
        item.id = "i" + std::to_string(i);
        kept.push_back(std::move(item));
    }
    ASSERT_EQ(kept.chunkCount(), 4u);
    ItemList copy = kept;
    for (std::size_t run = 0; run < 4; ++run) EXPECT_TRUE(copy.sharesChunk(kept, run)) << run;
    copy.changing(ItemList::kChunk + 3).title = "changed";
    EXPECT_TRUE(copy.sharesChunk(kept, 0));
    EXPECT_FALSE(copy.sharesChunk(kept, 1));
    EXPECT_TRUE(copy.sharesChunk(kept, 2));
    EXPECT_TRUE(copy.sharesChunk(kept, 3));
    EXPECT_EQ(kept[ItemList::kChunk + 3].title, "");
    // The other items of the run taken are still the very same items.
    EXPECT_EQ(copy.nodeAddress(ItemList::kChunk + 4), kept.nodeAddress(ItemList::kChunk + 4));
    EXPECT_FALSE(copy == kept);
    copy.changing(ItemList::kChunk + 3).title = "";
    EXPECT_TRUE(copy == kept);
    EXPECT_FALSE(copy.sharesChunk(kept, 4)); // past the end
}

// A room's stretches, written in either order, each after making its runs, put every item at its place,
// whether the stretches begin on a run's first place or inside one, one of them empty, after a list
// that ends inside a run or on its end; an item pushed after them follows them.
TEST(ItemList, ARoomFilledStretchByStretchHoldsEveryItemAtItsPlace) {
    constexpr std::size_t K = ItemList::kChunk;
    const std::vector<std::size_t> befores = {0, K - 2, K};
    const std::vector<std::vector<std::size_t>> cutsOf = {
        {0, K, 2 * K, 3 * K},    // on runs' first places
        {0, 7, 7, K + 1, 2 * K}, // inside runs, an empty stretch
        {0, 3 * K + 5},          // one stretch over many runs, then a short one
    };
    for (const bool lastFirst : {true, false})
        for (const std::size_t before : befores)
            for (const auto& cuts : cutsOf) {
                SCOPED_TRACE(std::string(lastFirst ? "last" : "first") + " stretch first, " + std::to_string(before) +
                             " before, " + std::to_string(cuts.size()) + " stretches from " + std::to_string(cuts[1]));
                ItemList list;
                for (std::size_t i = 0; i < before; ++i) {
                    LibraryItem item;
                    item.id = "old" + std::to_string(i);
                    list.push_back(std::move(item));
                }
                const std::size_t count = cuts.back() + 9;
                const ItemList::Room room = list.appendRoom(count, cuts);
                ASSERT_EQ(list.size(), before + count);
                for (std::size_t turn = 0; turn < cuts.size(); ++turn) {
                    const std::size_t stretch = lastFirst ? cuts.size() - 1 - turn : turn;
                    const std::size_t from = cuts[stretch], to = stretch + 1 < cuts.size() ? cuts[stretch + 1] : count;
                    room.make(from, to);
                    for (std::size_t place = from; place < to; ++place) {
                        auto item = std::make_shared<LibraryItem>();
                        item->id = "new" + std::to_string(place);
                        room[place] = std::move(item);
                    }
                }
                LibraryItem after;
                after.id = "after";
                list.push_back(std::move(after));
                ASSERT_EQ(list.size(), before + count + 1);
                for (std::size_t at = 0; at + 1 < list.size(); ++at)
                    ASSERT_EQ(list[at].id,
                              at < before ? "old" + std::to_string(at) : "new" + std::to_string(at - before))
                        << at;
                EXPECT_EQ(list.back().id, "after");
            }
}

// Items appended in bulk follow the list's own in their order, filling its last run before taking
// new ones; a copy that shared that run keeps what it had. In parts, each part's items take their own
// places whatever order the parts are moved in (here last first), an empty part among them.
TEST(ItemList, ItemsAppendedInBulkFollowInTheirOrderAndLeaveACopyAlone) {
    using Append = std::function<void(ItemList&, std::vector<ItemList::Kept>&)>;
    const std::vector<std::pair<const char*, Append>> ways = {
        {"at once", [](ItemList& list, std::vector<ItemList::Kept>& more) { list.appendKept(more); }},
        {"in parts",
         [](ItemList& list, std::vector<ItemList::Kept>& more) {
             std::vector<std::vector<ItemList::Kept>> parts(4);
             const std::size_t cuts[] = {0, 7, 7, ItemList::kChunk + 1, more.size()};
             for (std::size_t part = 0; part < parts.size(); ++part)
                 for (std::size_t at = cuts[part]; at < cuts[part + 1]; ++at)
                     parts[part].push_back(std::move(more[at]));
             more.clear();
             list.appendKeptParts(
                 parts.size(), [&](std::size_t part) -> std::vector<ItemList::Kept>& { return parts[part]; },
                 [](std::size_t count, const auto& body) {
                     for (std::size_t part = count; part-- > 0;) body(part);
                 });
             for (const auto& part : parts) EXPECT_TRUE(part.empty());
         }},
    };
    for (const auto& [way, append] : ways) {
        SCOPED_TRACE(way);
        ItemList list;
        for (int i = 0; i < int(ItemList::kChunk) - 2; ++i) {
            LibraryItem item;
            item.id = "i" + std::to_string(i);
            list.push_back(std::move(item));
        }
        const ItemList kept = list;
        std::vector<ItemList::Kept> more;
        for (int i = 0; i < 2 * int(ItemList::kChunk) + 5; ++i) {
            auto item = std::make_shared<LibraryItem>();
            item->id = "more" + std::to_string(i);
            more.push_back(std::move(item));
        }
        const LibraryItem* firstAdded = more.front().get();
        append(list, more);
        EXPECT_TRUE(more.empty());
        ASSERT_EQ(list.size(), 3 * ItemList::kChunk + 3);
        EXPECT_EQ(list.chunkCount(), 4u);
        for (std::size_t at = 0; at < list.size(); ++at) {
            const std::string expected = at < ItemList::kChunk - 2
                                             ? "i" + std::to_string(at)
                                             : "more" + std::to_string(at - (ItemList::kChunk - 2));
            ASSERT_EQ(list[at].id, expected) << at;
        }
        EXPECT_EQ(list.nodeAddress(ItemList::kChunk - 2), firstAdded);
        ASSERT_EQ(kept.size(), ItemList::kChunk - 2);
        EXPECT_EQ(kept.back().id, "i" + std::to_string(ItemList::kChunk - 3));
        EXPECT_EQ(list.nodeAddress(0), kept.nodeAddress(0));
    }
}

// The runs a change made a list's own are found one after the other, in blocks of runs the two
// lists share and in those they do not, and the runs past the other list's end too.
TEST(ItemList, TheRunsAChangeTouchedAreFoundAmongTheSharedOnes) {
    ItemList kept;
    for (int i = 0; i < 140 * int(ItemList::kChunk) + 3; ++i) {
        LibraryItem item;
        item.id = "i" + std::to_string(i);
        kept.push_back(std::move(item));
    }
    ASSERT_EQ(kept.chunkCount(), 141u);
    const auto unshared = [](const ItemList& list, const ItemList& other) {
        std::vector<std::size_t> runs;
        for (std::size_t run = list.nextUnsharedChunk(other, 0); run < list.chunkCount();
             run = list.nextUnsharedChunk(other, run + 1))
            runs.push_back(run);
        return runs;
    };
    ItemList copy = kept;
    EXPECT_EQ(unshared(copy, kept), std::vector<std::size_t>{});
    for (std::size_t run : {2, 63, 64, 130, 140}) copy.changing(run * ItemList::kChunk + 1).title = "changed";
    EXPECT_EQ(unshared(copy, kept), (std::vector<std::size_t>{2, 63, 64, 130, 140}));
    EXPECT_EQ(unshared(kept, copy), (std::vector<std::size_t>{2, 63, 64, 130, 140}));
    // The original is as it was, and its items are still the copy's outside the runs changed.
    EXPECT_EQ(kept[2 * ItemList::kChunk + 1].title, "");
    EXPECT_EQ(copy.nodeAddress(2 * ItemList::kChunk + 2), kept.nodeAddress(2 * ItemList::kChunk + 2));
    ItemList longer = kept;
    for (int i = 0; i < int(ItemList::kChunk); ++i) longer.push_back(LibraryItem());
    EXPECT_EQ(unshared(longer, kept), (std::vector<std::size_t>{140, 141}));
    ItemList shorter = kept;
    shorter.erase(shorter.begin() + std::ptrdiff_t(100 * ItemList::kChunk), shorter.end());
    EXPECT_EQ(unshared(shorter, kept), std::vector<std::size_t>{});
    EXPECT_TRUE(shorter.sharesChunk(kept, 99));
}

// Every way of changing a list, done at random to a list and to a plain vector of the same ids,
// leaves both alike, and a copy taken before each step as it was.
TEST(ItemList, EditsAtRandomMatchAPlainList) {
    std::mt19937 random(7);
    ItemList list;
    std::vector<std::string> model;
    int made = 0;
    auto fresh = [&] {
        LibraryItem item;
        item.id = "n" + std::to_string(made++);
        return item;
    };
    auto ids = [](const ItemList& items) {
        std::vector<std::string> out;
        for (const LibraryItem& item : items) out.push_back(item.id);
        return out;
    };
    for (int step = 0; step < 400; ++step) {
        const ItemList before = list;
        const std::vector<std::string> beforeIds = model;
        const std::size_t size = model.size();
        const std::size_t at = size ? random() % size : 0;
        // Long lists are cut back more often than they grow.
        switch (size > 6000 ? 3 : random() % 8) {
        case 0:
        case 1: {
            const int count = int(random() % 300);
            for (int i = 0; i < count; ++i) {
                LibraryItem item = fresh();
                model.push_back(item.id);
                list.push_back(std::move(item));
            }
            break;
        }
        case 2: {
            LibraryItem item = fresh();
            model.insert(model.begin() + std::ptrdiff_t(at), item.id);
            list.insert(list.begin() + std::ptrdiff_t(at), std::move(item));
            break;
        }
        case 3:
            if (size) {
                const std::size_t count = std::min<std::size_t>(size - at, random() % 600);
                model.erase(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + count));
                list.erase(list.begin() + std::ptrdiff_t(at), list.begin() + std::ptrdiff_t(at + count));
            }
            break;
        case 4:
            if (size) {
                list.changing(at).id += "x";
                model[at] += "x";
            }
            break;
        case 5:
            if (size) {
                list.pop_back();
                model.pop_back();
            }
            break;
        case 6:
            if (size > 1) {
                const std::size_t other = random() % size;
                iter_swap(list.changing().begin() + std::ptrdiff_t(at),
                          list.changing().begin() + std::ptrdiff_t(other));
                std::swap(model[at], model[other]);
            }
            break;
        case 7:
            if (size) {
                // At most the last 300 items again, so the list stays a few runs long.
                const std::size_t from = std::max(at, size > 300 ? size - 300 : 0);
                const ItemList tail(before.begin() + std::ptrdiff_t(from), before.end());
                list.insert(list.begin(), tail.begin(), tail.end());
                model.insert(model.begin(), beforeIds.begin() + std::ptrdiff_t(from), beforeIds.end());
            }
            break;
        }
        ASSERT_EQ(list.size(), model.size()) << step;
        ASSERT_EQ(ids(list), model) << step;
        ASSERT_EQ(ids(before), beforeIds) << step;
        for (std::size_t i = 0; i < model.size(); i += 97) ASSERT_EQ(list[i].id, model[i]) << step;
    }
}
