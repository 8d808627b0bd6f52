/*
 * Covers reading an archive's list of items, deciding which of them the library already has, and
 * the helpers and texts around a restore or merge. A list is read in two ways: `parseList` gives
 * everything, deleted items included, while `parseListToBring` gives only the live items still to
 * bring and notes the rest. The whole read combined with `isAlreadyHere` serves as the yardstick
 * for the second. The remaining tests check file names, matching by hash, batch sizes, the tally
 * of failures and the wording of the results.
 */
#include "cloud/ArchiveList.h"
#include "base/JSONParser.h"
#include "cloud/ArchiveTexts.h"
#include "library/LibraryActionError.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::LibraryArchive;

namespace {

// Text that doesn't parse is recorded as a failure of its own, so a typing slip in a case can't
// pass for an item that was properly refused.
std::optional<ArchivedItem> readItem(const std::string& json) {
    JSONParser parser;
    const auto root = parser.parse(json);
    EXPECT_TRUE(root) << json;
    return root ? ArchivedItem::read(*root) : std::nullopt;
}

// The fallback text handed to `parseList` must come back as the error's message. Only
// LibraryActionError counts as a refusal; any other exception leaves this function and fails the
// test.
bool refused(const std::string& json) {
    try {
        parseList(json, "no list");
        return false;
    } catch (const LibraryActionError& error) {
        EXPECT_STREQ(error.what(), "no list");
        return true;
    }
}

} // namespace

TEST(ArchivedItem, ReadsOrRefusesEachField) {
    struct Case {
        const char* json;
        bool readable;
    };
    // An absent field is fine, but a present one must have its type. Null passes for `folder`,
    // `url`, `hash` and `setId`, and is refused for `tags`, `starred`, `kind` and `notes`. `id`
    // and the preview fields tolerate a wrong type. 9223372036854775808 is one past the largest
    // signed 64-bit integer: it does no harm as an id, and as a title it is refused like the 7
    // above.
    const Case cases[] = {
        {R"({})", true},
        {R"([])", false},
        {R"("item")", false},
        {R"({"tags": null})", false},
        {R"({"tags": ["a", 1]})", false},
        {R"({"tags": "a"})", false},
        {R"({"starred": null})", false},
        {R"({"deleted": 1})", false},
        {R"({"kind": null})", false},
        {R"({"title": 7})", false},
        {R"({"file": {}})", false},
        {R"({"folder": null})", true},
        {R"({"folder": 3})", false},
        {R"({"url": null, "hash": null, "setId": null})", true},
        {R"({"url": 1})", false},
        {R"({"hash": true})", false},
        {R"({"notes": {"a": 1}})", false},
        {R"({"notes": null})", false},
        {R"({"id": 12, "previewImage": 3, "previewTitle": false})", true},
        {R"({"title": "x", "id": 9223372036854775808})", true},
        {R"({"title": 9223372036854775808})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(readItem(c.json).has_value(), c.readable) << c.json;
}

TEST(ArchivedItem, KeepsWhatItReads) {
    const auto item = readItem(R"({"id": 5, "kind": "image", "title": "Sunset", "file": "sunset.png",
        "tags": ["warm", "sky"], "folder": null, "notes": [{"text": "hi"}, 3], "starred": true,
        "url": "https://a.example/x", "hash": "ab", "previewImage": "", "previewTitle": "",
        "previewDescription": "About"})");
    ASSERT_TRUE(item);
    // The numeric id 5 was tolerated while reading but isn't kept, so such an item has no id from
    // here on.
    EXPECT_FALSE(item->id);
    EXPECT_FALSE(item->folder);
    EXPECT_EQ(item->tags, (std::vector<std::string>{"warm", "sky"}));
    ASSERT_EQ(item->notes.size(), 2u);
    // Notes may be any JSON values, and they keep their place.
    EXPECT_EQ(item->notes[1], JSONValue::integer(3));
    EXPECT_TRUE(item->starred);
    // An empty preview image stays as an empty string, while an empty preview title becomes
    // absent.
    EXPECT_EQ(item->previewImage, std::string());
    EXPECT_FALSE(item->previewTitle);
    EXPECT_EQ(item->previewDescription, std::string("About"));
}

TEST(ArchivedItem, PatchCarriesOnlyWhatTheArchiveSays) {
    ArchivedItem blank;
    // A title of nothing but white space counts as no title, so the patch stays empty.
    blank.title = "  \n";
    EXPECT_EQ(blank.patch(), JSONValue::object({}));
    ArchivedItem full;
    full.title = "Sunset";
    full.folder = "Sky";
    full.tags = {"warm"};
    full.notes = {JSONValue::string("note")};
    full.starred = true;
    full.url = "https://a.example";
    const auto patch = full.patch();
    // The keys come out in alphabetical order, not in the order the fields were set, which is what
    // makes comparing the encoded text possible.
    EXPECT_EQ(
        patch.encoded(),
        R"({"folder":"Sky","notes":["note"],"starred":true,"tags":["warm"],"title":"Sunset","url":"https://a.example"})");
}

TEST(ArchiveList, RefusesWhatCannotBeAList) {
    // One bad item refuses the whole list, and so does a wrong type in the folder colours or
    // icons. The thirty-digit id is refused too, although the shorter number past 64 signed bits
    // is tolerated in ReadsOrRefusesEachField.
    const char* refusedLists[] = {
        "not json",
        "[]",
        R"({"items": {}})",
        R"({"items": [{"tags": null}]})",
        R"({"items": [{}, 5]})",
        R"({"folder_colors": {"A": 3}})",
        R"({"folder_icons": []})",
        R"({"items": [{"id": 123456789012345678901234567890}]})",
        // Nested past the reader's depth.
        nullptr,
    };
    for (const char* list : refusedLists) {
        // The null entry stands for a text too long to write in the table. It must be caught here,
        // because building a std::string from a null pointer is undefined.
        if (!list) {
            // Each bracket is closed again, so depth is the only ground for refusing this text.
            std::string deep = R"({"items": [{"notes": [)" + std::string(5000, '[') + std::string(5000, ']') + "]}]}";
            EXPECT_TRUE(refused(deep));
            continue;
        }
        EXPECT_TRUE(refused(list)) << list;
    }
}

TEST(ArchiveList, DropsOdditiesQuietly) {
    // These parts are read leniently, unlike the items. A tag that isn't a string is skipped,
    // `folders` of the wrong type reads as empty, and a board group without a name is left out. A
    // group's name keeps its spaces, and a group without boards stays with an empty list.
    const auto list = parseList(R"({
        "items": [{"kind": "image", "deleted": true}, {"kind": "link"}],
        "folder_colors": {"A": "red"}, "folder_icons": {"A": "star"},
        "tags": ["a", 1, "b"], "folders": "nope",
        "board_groups": [{"boards": ["A"]}, 7, {"name": " G ", "boards": ["A", 2, "B"]}, {"name": "H"}]
    })",
                                "x");
    ASSERT_EQ(list.items.size(), 2u);
    // Deleted items stay in the whole read; callers have to skip them themselves.
    EXPECT_TRUE(list.items[0].deleted);
    EXPECT_EQ(list.folderColors.at("A"), "red");
    EXPECT_EQ(list.folderIcons.at("A"), "star");
    EXPECT_EQ(list.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(list.folders.empty());
    ASSERT_EQ(list.boardGroups.size(), 2u);
    EXPECT_EQ(list.boardGroups[0], (BoardGroup{" G ", {"A", "B"}}));
    EXPECT_EQ(list.boardGroups[1], (BoardGroup{"H", {}}));
    // An object without `items` is a valid empty list, whereas the bare array "[]" is refused.
    EXPECT_TRUE(parseList("{}", "x").items.empty());
}

TEST(ArchiveList, SafeFileNames) {
    struct Case {
        const char* file;
        std::optional<std::string> safe;
    };
    // White space around a name is trimmed and the trimmed name is what comes back. Refused are
    // names that are then empty, start with a dot, or hold a slash, backslash, colon or control
    // character. The tab shows the difference: white space inside a name isn't trimmed away but
    // refuses it. Bytes above ASCII pass unchanged.
    const Case cases[] = {
        {"  sunset.png \n", "sunset.png"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".hidden.png", std::nullopt},
        {"..", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"a/b.png", std::nullopt},
        {"a\\b.png", std::nullopt},
        {"C:x.png", std::nullopt},
        {"tab\there.png", std::nullopt},
        {"bell\x07.png", std::nullopt},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.file), c.safe) << c.file;
}

TEST(ArchiveList, AlreadyHereByLinkKeyOrFingerprint) {
    KnownSets known;
    known.hashes = {"aa"};
    known.linkKeys = {"https://a.example/page"};
    ArchivedItem link;
    link.kind = "link";
    link.url = "https://A.example/page/#top";
    EXPECT_TRUE(isAlreadyHere(link, known));
    link.url.reset();
    link.hash = "aa";
    EXPECT_FALSE(isAlreadyHere(link, known)); // a link is never known by a fingerprint
    ArchivedItem picture;
    picture.kind = "image";
    picture.file = "p.png";
    picture.url = "https://a.example/page";
    EXPECT_FALSE(isAlreadyHere(picture, known)); // a file item is never known by its address
    picture.hash = "aa";
    EXPECT_TRUE(isAlreadyHere(picture, known));
}

// A run's read of a source keeps exactly the live items the whole read calls not already here, in
// order, counts the others and notes them by id; a list the whole read refuses it refuses too.
TEST(ArchiveList, ARunKeepsOnlyTheItemsToBringOfWhatTheWholeReadGives) {
    KnownSets known;
    // The second hash holds a quote and an "é", which the list below writes as JSON escapes.
    // Comparing the raw text of the list would miss it, and the same goes for the second link key.
    known.hashes = {"aa", "b\"b\xc3\xa9"};
    known.linkKeys = {"https://a.example/page", "https://b.example/\xc3\xa9"};
    const std::string list = R"({"items": [
        {"id": "1", "kind": "image", "file": "a.png", "hash": "aa", "title": "here by fingerprint"},
        {"id": "2", "kind": "image", "file": "b.png", "title": "no fingerprint"},
        {"id": "3", "kind": "image", "file": "c.png", "hash": "cc", "title": "another fingerprint"},
        {"id": "4", "kind": "image", "file": "d.png", "hash": "aa", "deleted": true, "title": "in the Trash"},
        {"id": "5", "kind": "link", "url": "https://A.example/page/#top", "title": "here by key"},
        {"id": "6", "kind": "link", "url": "https://c.example", "title": "another key"},
        {"id": "7", "kind": "link", "title": "a link without an address"},
        {"id": "8", "kind": "note", "url": "https://a.example/page", "title": "no file, here by key"},
        {"id": "9", "kind": "image", "file": "e.png", "url": "https://a.example/page", "title": "a file, an address"},
        {"id": 10, "kind": "image", "file": "f.png", "hash": "aa", "title": "here, a numeric id"},
        {"id": "11", "kind": "image", "file": "g.png", "hash": "b\"b\u00e9", "title": "here, escaped"},
        {"id": "12", "kind": "link", "url": "https://b.example/\u00e9", "title": "here by an escaped key"},
        {"id": "13", "kind": "link", "url": "https://c.example", "deleted": true, "title": "gone link"}
    ], "tags": ["t"], "folders": ["B"]})";
    std::vector<std::string> wholeKept, wholeHere;
    for (const ArchivedItem& item : parseList(list, "x").items) {
        // Deleted items go into neither group, so ids 4 and 13 must not show up in the kept items,
        // the notes or the count.
        if (item.deleted) continue;
        (isAlreadyHere(item, known) ? wholeHere : wholeKept).push_back(item.title);
    }
    EXPECT_EQ(wholeKept, (std::vector<std::string>{"no fingerprint", "another fingerprint", "another key",
                                                   "a link without an address", "a file, an address"}));

    JSONParser parser;
    std::string bytes = list;
    const ListToBring read = parseListToBring(bytes, "x", parser, known);
    std::vector<std::string> kept;
    for (const ArchivedItem& item : read.list.items) kept.push_back(item.title);
    EXPECT_EQ(kept, wholeKept);
    // Six items are here, one more than the ids below: id 10 is a number, so that item is counted
    // but not noted.
    EXPECT_EQ(read.hereCount, std::int64_t(wholeHere.size()));
    std::vector<std::string> hereIds;
    std::vector<std::size_t> bringBefore;
    for (const ItemHere& item : read.here) {
        hereIds.push_back(item.id);
        bringBefore.push_back(item.bringBefore);
    }
    EXPECT_EQ(hereIds, (std::vector<std::string>{"1", "5", "8", "11", "12"}));
    // `bringBefore` is how many kept items precede the one already here, which fixes its place in
    // the archive's order. For id 5 those are items 2 and 3, hence 2; for id 8 also 6 and 7, hence
    // 4; item 9 makes it 5 for ids 11 and 12.
    EXPECT_EQ(bringBefore, (std::vector<std::size_t>{0, 2, 4, 5, 5}));
    EXPECT_EQ(read.here.front().hash, "aa");
    // The note holds the address as the archive wrote it, not the key it was matched by.
    EXPECT_EQ(read.here[1].url, "https://A.example/page/#top");
    EXPECT_EQ(read.list.tags, std::vector<std::string>{"t"});
    EXPECT_EQ(read.list.folders, std::vector<std::string>{"B"});

    // One unreadable item refuses the list even when it is already here, as does a damaged text.
    for (std::string damaged :
         {std::string(R"({"items": [{"kind": "image", "file": "a.png", "hash": "aa", "tags": null}]})"),
          std::string(R"({"items": [{"kind": "image", "file": "a.png", "hash": "aa", "starred": null}]})"),
          std::string(R"({"items": [{"kind": "link", "url": "https://a.example/page", "size": tru}]})"),
          std::string(R"({"items": [{"kind": "image", "file": "a.png", "hash": "aa"}])")}) {
        // The items are already here in all four texts, so a read that skipped them without
        // checking would accept the list. The first two have a null where none is allowed, the
        // third a broken literal in a field of no interest, and the last lacks its closing brace.
        // `refused` goes first because it can't change the text.
        EXPECT_TRUE(refused(damaged)) << damaged;
        try {
            parseListToBring(damaged, "no list", parser, known);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << damaged;
        } catch (const LibraryActionError& error) {
            EXPECT_STREQ(error.what(), "no list");
        }
    }
}

// A long list is checked in slices at once: the items kept, their order, the places of those
// already here and the count must be the whole read's across the slices' edges, and an unreadable
// item in any slice refuses the list.
TEST(ArchiveList, ALongListReadsAsTheWholeReadGivesIt) {
    KnownSets known;
    known.hashes = {"aa"};
    known.linkKeys = {"https://a.example/page"};
    constexpr int kItems = 9000;
    // Seven kinds of item take turns. Remainders 0, 1 and 5 are already here, 2, 4 and 6 are to be
    // brought, and 3 is deleted. Remainder 5 has no id, so it raises the count without leaving a
    // note.
    const auto itemText = [](int i) {
        const std::string id = R"("id": "i)" + std::to_string(i) + R"(", "title": "t)" + std::to_string(i) + R"(")";
        switch (i % 7) {
        case 0:
            return "{" + id + R"(, "kind": "image", "file": "a.png", "hash": "aa"})";
        case 1:
            return "{" + id + R"(, "kind": "link", "url": "https://A.example/page#x"})";
        case 2:
            return "{" + id + R"(, "kind": "image", "file": "b.png", "hash": "bb"})";
        case 3:
            return "{" + id + R"(, "kind": "image", "file": "c.png", "hash": "aa", "deleted": true})";
        case 4:
            return "{" + id + R"(, "kind": "link", "url": "https://b.example"})";
        case 5:
            return std::string(R"({"kind": "image", "file": "d.png", "hash": "aa"})"); // here, no id
        default:
            return "{" + id + R"(, "kind": "image", "file": "e.png"})";
        }
    };
    // Runs of items already here as long as a slice, so that whole slices keep nothing.
    const auto listOf = [&](const std::string& damaged, int damagedAt) {
        std::string list = R"({"items": [)";
        for (int i = 0; i < kItems; ++i) {
            if (i) list += ",";
            // From 3000 to 5999 each item is the one for 0, except at remainder 5. The whole
            // stretch is therefore already here, and its noted items share the id "i0", so only
            // their number and `bringBefore` tell whether the slices were joined correctly.
            list += i == damagedAt ? damaged : (i >= 3000 && i < 6000 && i % 7 != 5) ? itemText(0) : itemText(i);
        }
        return list + "]}";
    };
    const std::string list = listOf("", -1);
    std::vector<std::string> wholeKept;
    std::vector<std::pair<std::string, std::size_t>> wholeHere;
    std::int64_t wholeHereCount = 0;
    for (const ArchivedItem& item : parseList(list, "x").items) {
        if (item.deleted) continue;
        if (!isAlreadyHere(item, known)) {
            wholeKept.push_back(item.title);
            continue;
        }
        ++wholeHereCount;
        // Taken before later items are kept, the size of `wholeKept` is the very number
        // `bringBefore` must have.
        if (item.id) wholeHere.emplace_back(*item.id, wholeKept.size());
    }
    JSONParser parser;
    // The run's read gets its own copy, since `list` is parsed once more below.
    std::string bytes = list;
    const ListToBring read = parseListToBring(bytes, "x", parser, known);
    std::vector<std::string> kept;
    for (const ArchivedItem& item : read.list.items) kept.push_back(item.title);
    std::vector<std::pair<std::string, std::size_t>> here;
    for (const ItemHere& item : read.here) here.emplace_back(item.id, item.bringBefore);
    // Keeps the comparison from passing on nearly empty lists. The two outer stretches keep three
    // items in seven, 2571 in all.
    EXPECT_GT(wholeKept.size(), 2000u);
    EXPECT_EQ(kept, wholeKept);
    EXPECT_EQ(here, wholeHere);
    EXPECT_EQ(read.hereCount, wholeHereCount);
    EXPECT_EQ(parseList(list, "x").items.size(), std::size_t(kItems));

    // The first item, one inside the stretch that keeps nothing, and the last. The damaged item
    // has a known hash, so its bad tag must be found even though the item wouldn't be brought.
    for (const int at : {0, 4500, kItems - 1}) {
        std::string damaged = listOf(R"({"kind": "image", "file": "a.png", "hash": "aa", "tags": [5]})", at);
        EXPECT_TRUE(refused(damaged)) << at;
        EXPECT_THROW(parseListToBring(damaged, "no list", parser, known), LibraryActionError) << at;
    }
}

// A taken item leaves its bucket, so asking again for the same hash moves on to the next match.
TEST(ArchiveList, TakeByHashWalksNamesInByteOrder) {
    auto item = [](std::string title, std::string hash) {
        ArchivedItem made;
        made.title = std::move(title);
        made.hash = std::move(hash);
        return made;
    };
    Buckets buckets;
    // Added first but walked last: the name starts with byte 0xC3, which sorts after the "b" of
    // "b.png" (0x62).
    buckets["\xc3\xa9.png"].push_back(item("accented", "h"));
    buckets["b.png"].push_back(item("b1", "x"));
    buckets["b.png"].push_back(item("b2", "h"));
    EXPECT_EQ(takeByHash(buckets, "h")->title, "b2");
    EXPECT_EQ(takeByHash(buckets, "h")->title, "accented");
    // Taking the last item of a name removes the name as well. "b.png" remains with "b1", whose
    // hash differs, so the third call finds nothing.
    EXPECT_FALSE(buckets.contains("\xc3\xa9.png"));
    EXPECT_FALSE(takeByHash(buckets, "h"));
}

TEST(ArchiveList, BatchesSplitByKindAndSet) {
    auto item = [](std::string kind, std::optional<std::string> set) {
        ArchivedItem made;
        made.kind = std::move(kind);
        made.setId = std::move(set);
        return made;
    };
    const std::vector<ArchivedItem> items = {item("image", {}),  item("video", {}),  item("icon", "s1"),
                                             item("icon", "s1"), item("icon", "s2"), item("icon", {}),
                                             item("icon", {}),   item("image", {})};
    // The pointers refer into `items`, which must not change while they are in use.
    std::vector<const ArchivedItem*> order;
    for (const auto& one : items) order.push_back(&one);
    // Only neighbours share a batch, and the order stays as given. Image and video go together
    // (2), then the icons of s1 (2), of s2 (1) and those without a set (2). The last image starts
    // a new batch (1), although its kind came before.
    EXPECT_EQ(batchSizes(order), (std::vector<std::size_t>{2, 2, 1, 2, 1}));
}

TEST(ImportSummary, KeepsFiftyTitles) {
    ImportSummary summary;
    for (int i = 0; i < 60; ++i) summary.fail("T" + std::to_string(i));
    EXPECT_EQ(summary.failed, 60);
    // The count goes on to 60 while the titles stop at the first fifty, T0 to T49.
    ASSERT_EQ(summary.failedTitles.size(), 50u);
    EXPECT_EQ(summary.failedTitles.back(), "T49");
}

TEST(ArchiveTexts, SayWhatTheRunDid) {
    // Thirty characters, over the 24 a title may take. It is cut to 23, up to the "w", and the
    // ellipsis fills the last place.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz1234";
    // Two code points in eight bytes, counted as one character. With 23 more it makes 24 and stays
    // whole; with 24 more it is cut to the thumb, 22 letters and the ellipsis.
    const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    struct Case {
        std::string text;
        std::string expected;
    };
    // At most two titles are named and the rest become a number: five failures with three titles
    // give "A, B and 3 more". The summaries take the counts of items brought, already here and
    // failed, in that order. Parts with a zero count are left out, and one item gets the singular.
    // With nothing brought, a restore says why, while a merge still says "Merged 0 items". A
    // library name as the last argument turns "here" into "there", or names the library itself.
    const Case cases[] = {
        {unreadText(0, {}), ""},
        {unreadText(1, {"Sunset"}), ". 1 couldn't be read: Sunset"},
        {unreadText(2, {"A", "B"}), ". 2 couldn't be read: A and B"},
        {unreadText(5, {"A", "B", "C"}), ". 5 couldn't be read: A, B and 3 more"},
        {unreadText(4, {"A"}), ". 4 couldn't be read: A and 3 more"},
        {unreadText(3, {}), ". 3 couldn't be read"},
        {unreadText(1, {thirty}), ". 1 couldn't be read: abcdefghijklmnopqrstuvw\u2026"},
        // Characters as a person counts them: a thumb with its skin tone is one.
        {unreadText(1, {thumb + std::string(23, 'x')}), ". 1 couldn't be read: " + thumb + std::string(23, 'x')},
        {unreadText(1, {thumb + std::string(24, 'x')}),
         ". 1 couldn't be read: " + thumb + std::string(22, 'x') + "\u2026"},
        {restoreSummaryText(0, 0, 0, {}), "Nothing to restore"},
        {restoreSummaryText(0, 0, 2, {"A", "B"}), "Restored nothing. 2 couldn't be read: A and B"},
        {restoreSummaryText(0, 4, 0, {}), "Everything is already here"},
        {restoreSummaryText(0, 4, 1, {"X"}), "Nothing new: 4 already here. 1 couldn't be read: X"},
        {restoreSummaryText(1, 0, 0, {}), "Restored 1 item"},
        {restoreSummaryText(5, 3, 0, {}), "Restored 5 items, 3 already here"},
        {mergeSummaryText(0, 0, 0, {}), "Merged 0 items"},
        {mergeSummaryText(1, 2, 0, {}), "Merged 1 item, 2 already here"},
        // Named, for a library that is not the one on show.
        {restoreSummaryText(5, 3, 0, {}, "“A”"), "Restored 5 items into “A”, 3 already there"},
        {restoreSummaryText(1, 0, 0, {}, "“A”"), "Restored 1 item into “A”"},
        {restoreSummaryText(0, 4, 0, {}, "“A”"), "Everything is already in “A”"},
        {restoreSummaryText(0, 4, 1, {"X"}, "“A”"), "Nothing new: 4 already in “A”. 1 couldn't be read: X"},
        {restoreSummaryText(0, 0, 0, {}, "“A”"), "Nothing to restore"},
        {mergeSummaryText(12, 3, 1, {"X"}, "“A”"), "Merged 12 items into “A”, 3 already there. 1 couldn't be read: X"},
        {mergeQuestionText(0, 0, "Old"), "Adds 0 new items. \u201cOld\u201d isn't changed."},
        {mergeQuestionText(1, 1, "Old"), "Adds 1 new item. 1 is already here. \u201cOld\u201d isn't changed."},
        {mergeQuestionText(12, 3, "Old"), "Adds 12 new items. 3 are already here. \u201cOld\u201d isn't changed."},
        {mergeQuestionText(12, 3, "Old", "“A”"),
         "Adds 12 new items. 3 are already there. \u201cOld\u201d isn't changed."},
        {mergeQuestionText(1, 1, "Old", "“A”"), "Adds 1 new item. 1 is already there. \u201cOld\u201d isn't changed."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}
