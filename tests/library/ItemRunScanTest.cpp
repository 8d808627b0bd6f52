#include "library/ItemRunScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace roza;

namespace {

LibraryItem scannedItem(int n, bool starred) {
    LibraryItem item;
    item.id = "s" + std::to_string(n);
    item.starred = starred;
    return item;
}

bool plainAny(const ItemList& items, const std::string& takenId) {
    return std::any_of(items.begin(), items.end(),
                       [&](const LibraryItem& item) { return item.starred && item.id != takenId; });
}

} // namespace

// Change after change (a place written, items added and taken away, the few candidates moved
// about), the scan answers as a plain walk of the whole list does, with a `work` that refuses one
// candidate whichever list it is in.
TEST(ItemRunScan, AnswersAsAWalkOfTheWholeListChangeAfterChange) {
    std::mt19937 random(7);
    ItemList items;
    for (int n = 0; n < 3000; ++n) items.push_back(scannedItem(n, false));
    ItemRunScan scan;
    const std::string refused = "s100";
    int next = 3000;
    for (int step = 0; step < 600; ++step) {
        const std::size_t at = random() % items.size();
        switch (random() % 5) {
        case 0:
        case 1:
            items.changing(at).starred = random() % 4 == 0;
            break;
        case 2:
            items.push_back(scannedItem(next++, random() % 8 == 0));
            break;
        case 3:
            items.erase(items.begin() + std::ptrdiff_t(at));
            break;
        default:
            items.changing(at).id = refused;
            break;
        }
        const bool answered = scan.any(
            items, "library", nullptr, [](const LibraryItem& item) { return item.starred; },
            [&](const LibraryItem& item) { return item.id != refused; });
        ASSERT_EQ(answered, plainAny(items, refused)) << "step " << step;
    }
}

// A candidate whose work was refused is asked again: what `work` reads may have changed since.
TEST(ItemRunScan, ACandidateRefusedIsAskedAgainAndAnotherKeyReadsEveryRun) {
    ItemList items;
    for (int n = 0; n < 1500; ++n) items.push_back(scannedItem(n, n == 1200));
    ItemRunScan scan;
    auto candidate = [](const LibraryItem& item) { return item.starred; };
    EXPECT_FALSE(scan.any(items, "a", nullptr, candidate, [](const LibraryItem&) { return false; }));
    EXPECT_TRUE(scan.any(items, "a", nullptr, candidate, [](const LibraryItem&) { return true; }));
    // Runs cleared under one context are read again under another.
    ItemList plain;
    for (int n = 0; n < 1500; ++n) plain.push_back(scannedItem(n, false));
    auto holder = std::make_shared<int>(1);
    EXPECT_FALSE(scan.any(
        plain, "a", holder, [](const LibraryItem&) { return false; }, [](const LibraryItem&) { return true; }));
    EXPECT_TRUE(scan.any(
        plain, "a", std::make_shared<int>(2), [](const LibraryItem& item) { return item.id == "s3"; },
        [](const LibraryItem&) { return true; }));
    // And under another library's key.
    EXPECT_FALSE(scan.any(
        plain, "a", holder, [](const LibraryItem&) { return false; }, [](const LibraryItem&) { return true; }));
    EXPECT_TRUE(scan.any(
        plain, "b", holder, [](const LibraryItem& item) { return item.id == "s3"; },
        [](const LibraryItem&) { return true; }));
}

// What is taken of each item comes, change after change and for another key, as a walk of the
// whole list takes it, in the list's order.
TEST(ItemRunPicks, GivesWhatAWalkOfTheWholeListTakesChangeAfterChange) {
    std::mt19937 random(11);
    ItemList items;
    for (int n = 0; n < 2000; ++n) items.push_back(scannedItem(n, n % 97 == 0));
    ItemRunPicks<std::string> picks;
    auto pick = [](const LibraryItem& item) { return item.starred ? std::optional(item.id) : std::nullopt; };
    for (int step = 0; step < 300; ++step) {
        const std::size_t at = random() % items.size();
        switch (random() % 4) {
        case 0:
            items.erase(items.begin() + std::ptrdiff_t(at));
            break;
        case 1:
            items.push_back(scannedItem(5000 + step, random() % 2 == 0));
            break;
        default:
            items.changing(at).starred = random() % 3 == 0;
            break;
        }
        std::vector<std::string> visited, expected;
        picks.each(items, step % 50 == 0 ? "other" : "library", pick,
                   [&](const std::string& id) { visited.push_back(id); });
        for (const LibraryItem& item : items)
            if (item.starred) expected.push_back(item.id);
        ASSERT_EQ(visited, expected) << "step " << step;
    }
}
