/*
 * Builds small manifests in memory, passes them through Manifest::repair and checks which fields
 * change, then checks the two text parsers for sizes and dates on their own. Repair works in place
 * and returns whether it changed anything. Several of its fallbacks depend on an item's position
 * in the list, so the order in which a test adds its items is part of what it expects. Only the
 * icon test gives repair a folder with files in it; the others pass a path where none are
 * expected.
 */
#include "library/Manifest.h"

#include "base/Text.h"
#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace roza;

namespace {

// The default time is 1 because repair treats 0 as a missing save time and would fill it in; tests
// about other fields then see no change from that.
LibraryItem itemWith(std::string id, std::uint64_t addedAt = 1) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "image";
    item.addedAt = addedAt;
    return item;
}

// The ids come back in list order, so a result's index is also the position that repair used for a
// new suffix.
std::vector<std::string> repairedIds(std::vector<std::string> ids) {
    Manifest manifest;
    for (auto& id : ids) manifest.items.push_back(itemWith(id));
    Manifest::repair(manifest, "/nowhere");
    std::vector<std::string> out;
    for (const auto& item : manifest.items) out.push_back(item.id);
    return out;
}

// A path with no fill or stroke of its own, so its paint has to come from the icon's file.
const std::string bareStar = R"(<path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z"/>)";

} // namespace

TEST(ManifestRepair, idsBecomeUnique) {
    EXPECT_EQ(repairedIds({"a", "a", "a"}), (std::vector<std::string>{"a", "ad1", "ad2"}));
    // The second "a" is at position 2, but "ad2" is already taken by another item, so a further
    // "d" is added until the id is free.
    EXPECT_EQ(repairedIds({"a", "ad2", "a"}), (std::vector<std::string>{"a", "ad2", "ad2d"}));
    std::vector<std::string> many(27, "x");
    // The suffix is "d" and the position in lower-case hexadecimal: 26 is 1a.
    EXPECT_EQ(repairedIds(many)[26], "xd1a");
    // Canonically equivalent ids are the same id.
    EXPECT_EQ(repairedIds({"\xC3\xA9", "e\xCC\x81"})[1], "e\xCC\x81"
                                                         "d1");
    // The Greek question mark is a semicolon: an ASCII id and one that is not can be the same id.
    EXPECT_EQ(repairedIds({";", "\xCD\xBE"})[1], "\xCD\xBE"
                                                 "d1");
    EXPECT_EQ(repairedIds({"b", "a", "c"}), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(ManifestRepair, aLongListsIdsAreLookedThroughForOneTwice) {
    // Long enough for its ids to be looked through in parts: an id met twice, far apart, is found in
    // its part and the later one renamed; without it nothing changes.
    std::vector<std::string> ids;
    for (int i = 0; i < 40000; ++i) ids.push_back("i" + std::to_string(i));
    EXPECT_EQ(repairedIds(ids), ids);
    ids.back() = "i3";
    const std::vector<std::string> repaired = repairedIds(ids);
    EXPECT_EQ(repaired[3], "i3");
    EXPECT_EQ(repaired.back(), "i3d9c3f"); // 39999 in hexadecimal
    EXPECT_EQ(repaired[39998], "i39998");
}

TEST(ManifestRepair, aLongListWhoseIdsHashAlikeIsLookedThroughToo) {
    // Ids picked so that their hashes share their top bits, as a made-up list's may: all fall in one
    // part of the look for one met twice, more than its table was sized for.
    std::vector<std::string> ids;
    for (int i = 0; ids.size() < 20000; ++i) {
        std::string id = "h" + std::to_string(i);
        // The shift binds before the comparison, so an id is kept only when the top four bits of
        // its hash are zero. Around one candidate in sixteen passes, which is why the loop counts
        // kept ids and not i.
        if (TextHash()(id) >> (std::numeric_limits<std::size_t>::digits - 4) == 0) ids.push_back(std::move(id));
    }
    EXPECT_EQ(repairedIds(ids), ids);
    const std::string first = ids.front();
    ids.back() = first;
    EXPECT_EQ(repairedIds(ids).back(), first + "d4e1f"); // 19999 in hexadecimal
}

TEST(ManifestRepair, saveTimesBytesAndTrashTimes) {
    Manifest manifest;
    LibraryItem dated = itemWith("a", 0);
    dated.date = "Jan 5, 2025";
    LibraryItem undated = itemWith("b", 0);
    LibraryItem twoBlanks = itemWith("c", 0);
    twoBlanks.date = "Jan  5, 2025";
    LibraryItem sized = itemWith("d");
    sized.size = "1.5 MB";
    LibraryItem trashedAtZero = itemWith("e", 0);
    trashedAtZero.deleted = true;
    LibraryItem trashed = itemWith("f", 1700000000000);
    trashed.deleted = true;
    // Positions matter here: the undated item at 2 gets 2 as its save time, while the one at 0
    // keeps 0. Its trash time still becomes 1, as a trashed item's time must not be 0; the last
    // item takes its save time instead.
    manifest.items = {trashedAtZero, dated, undated, twoBlanks, sized, trashed};
    EXPECT_TRUE(Manifest::repair(manifest, "/nowhere"));
    const auto& items = manifest.items;
    EXPECT_EQ(items[0].addedAt, 0u);
    EXPECT_EQ(items[0].rare().deletedAt, 1u);
    EXPECT_EQ(items[1].addedAt, 1736035200000u);
    EXPECT_EQ(items[2].addedAt, 2u);
    EXPECT_EQ(items[3].addedAt, 1736035200000u);
    EXPECT_EQ(items[4].bytes, 1572864u);
    EXPECT_EQ(items[5].rare().deletedAt, 1700000000000u);
}

// The size text cannot be read, so bytes stays 0, and that must not count as a change. The trash
// time already set is kept too.
TEST(ManifestRepair, anItemThatNeedsNothingIsLeftAlone) {
    Manifest manifest;
    LibraryItem item = itemWith("a", 5);
    item.bytes = 0;
    item.size = "3 TB";
    item.deleted = true;
    item.makeRare().deletedAt = 9;
    manifest.items = {item};
    EXPECT_FALSE(Manifest::repair(manifest, "/nowhere"));
    EXPECT_EQ(manifest.items[0], item);
}

TEST(ManifestRepair, sizeTexts) {
    // Units are powers of 1024 in either case, and fractions of a byte are rounded: 0.5 gives 1,
    // 0.4 gives 0. Unreadable, negative or too large a size gives 0, so a caller cannot tell these
    // from a true zero.
    struct Case {
        const char* text;
        std::uint64_t bytes;
    } cases[] = {
        {"1.5 MB", 1572864},
        {"12 kb", 12288},
        {"1 KB", 1024},
        {"2 GB", 2147483648u},
        {" 3  B\n", 3},
        {"0.5 B", 1},
        {"0.4 B", 0},
        {"+2 B", 2},
        {"1\xC2\xA0KB", 1024},
        {"3 TB", 0},
        {"1,5 MB", 0},
        {"1 KB extra", 0},
        {"KB", 0},
        {"", 0},
        {"x KB", 0},
        {"-1 KB", 0},
        {"1e400 KB", 0},
        {"inf GB", 0},
        {"99999999999 GB", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Manifest::parseSize(c.text), c.bytes) << c.text;
}

TEST(ManifestRepair, dateTexts) {
    // Times are milliseconds at midnight UTC. The first day of 1970 is a real 0, distinct from no
    // value, which is what earlier days, impossible days and trailing words give.
    struct Case {
        const char* text;
        std::optional<std::uint64_t> millis;
    } cases[] = {
        {"Jan 5, 2025", 1736035200000u},
        {" Jan 5, 2025\n", 1736035200000u},
        {"Jan  5, 2025", 1736035200000u},
        {"Sep 30, 2024", 1727654400000u},
        {"Jan 1, 1970", 0u},
        {"Dec 31, 1969", std::nullopt},
        {"5 Jan 2025", std::nullopt},
        {"Jan 5 2025", std::nullopt},
        {"Feb 30, 2025", std::nullopt},
        {"Jan 5, 2025 noon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Manifest::parseDate(c.text), c.millis) << c.text;
}

TEST(ManifestRepair, anIconGetsThePaintOfItsFile) {
    TempLibrary library;
    library.write("files/star.svg", testData("star.svg"));
    // This file's root turns fill off and names no stroke, so it has no visible paint to hand on.
    library.write("files/blank.svg", R"(<svg viewBox="0 0 24 24" fill="none"><path d="M1 1"/></svg>)");
    Manifest manifest;
    LibraryItem star = itemWith("star");
    star.kind = "icon";
    star.file = "star.svg";
    star.makeRare().path = bareStar;
    LibraryItem painted = star;
    painted.id = "painted";
    painted.makeRare().path = R"(<path fill="red" d="M1 1"/>)";
    // Copied from star, so this item and the missing one start with the bare path and differ only
    // in the file they name. Both must keep that path unwrapped.
    LibraryItem blank = star;
    blank.id = "blank";
    blank.file = "blank.svg";
    LibraryItem missing = star;
    missing.id = "missing";
    missing.file = "missing.svg";
    manifest.items = {star, painted, blank, missing};
    Manifest::repair(manifest, library.root);
    EXPECT_EQ(manifest.items[0].rare().path,
              R"(<g fill="none" stroke="currentColor" stroke-width="1.5">)" + bareStar + "</g>");
    EXPECT_EQ(manifest.items[1].rare().path, painted.rare().path);
    EXPECT_EQ(manifest.items[2].rare().path, blank.rare().path);
    EXPECT_EQ(manifest.items[3].rare().path, missing.rare().path);
}
