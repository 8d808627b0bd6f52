/*
 * Checks how a library item is read from its JSON entry, compared, copied and turned into a file
 * path. Most tests build the entry's text with itemJSON, parse and decode it with readItem, and
 * then look at the fields or at an empty optional, which stands for a refused entry. Added members
 * come after the required ones, so a member given again overrides the first by the rule that the
 * last one counts. Members such as stroke, weights and originPath live in a separate block, read
 * through rare() and created by makeRare(), and several tests watch when that block exists.
 */
#include "library/LibraryItem.h"

#include "base/JSONParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace roza;

namespace {

// An item with every required member; `extra` members are added (or, given again, override).
std::string itemJSON(std::string_view extra = "", std::string_view kind = "image") {
    // `kind` and `extra` are pasted in without escaping, so they must already be valid JSON text.
    std::string json = R"({"id": "i1", "kind": ")" + std::string(kind) +
                       R"(", "title": "T", "file": "a.png", "size": "1 KB", "bytes": 1024,
      "format": "PNG", "source": "Pasted", "date": "Jan 5, 2025", "addedAt": 1736035200000, "tags": [],
      "notes": [], "starred": false, "deleted": false)";
    // No comma is added for an empty `extra`; a trailing one would make the JSON invalid.
    if (!extra.empty()) json += ", " + std::string(extra);
    return json + "}";
}

// Tells two failures apart: text that is not JSON fails the test here, while JSON that is no
// acceptable item only gives nullopt. The parser ends with this call, so the returned item must
// not depend on the parser's memory.
std::optional<LibraryItem> readItem(const std::string& json) {
    JSONParser parser;
    auto root = parser.parse(json);
    EXPECT_TRUE(root) << json;
    return root ? LibraryItem::decode(*root) : std::nullopt;
}

} // namespace

TEST(LibraryItem, readsAMinimalItemWithDefaults) {
    auto item = readItem(itemJSON());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "i1");
    EXPECT_EQ(item->bytes, 1024u);
    EXPECT_EQ(item->addedAt, 1736035200000u);
    EXPECT_FALSE(item->folder);
    EXPECT_TRUE(item->palette.empty());
    EXPECT_EQ(item->width, 0u);
    EXPECT_FALSE(item->animated);
    // This item has no rare block, yet rare() may still be called and its members read as not set.
    EXPECT_FALSE(item->rare().weights);
    EXPECT_FALSE(item->rare().styles);
    EXPECT_FALSE(item->rare().stroke);
}

TEST(LibraryItem, optionalMembersReadAsTheirDefaultsWhenNull) {
    // For these members null comes to the same as leaving them out: width reads as 0 and folder as
    // no value. unknownKey shows that a name the item does not know is passed over, whatever it
    // holds, and does not refuse the entry.
    auto item = readItem(itemJSON(R"("width": null, "folder": null, "palette": null, "animated": null,
        "deletedAt": null, "stroke": null, "weights": null, "unknownKey": [1, 2])"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->width, 0u);
    EXPECT_FALSE(item->folder);
    EXPECT_TRUE(item->palette.empty());
    EXPECT_FALSE(item->rare().deletedAt);
}

TEST(LibraryItem, readsEveryField) {
    auto item = readItem(itemJSON(R"("folder": "Inspo", "notes": [1, {"t": "x"}], "deletedAt": 1700000000,
        "width": 4294967295, "height": 3, "palette": ["#ffffff"], "animated": true, "converting": true,
        "convertError": "", "originalFile": "a.mov", "ocr": "words", "path": "<path/>", "originPath": "/tmp/a",
        "viewBox": "0 0 24 24", "stroke": 2, "color": "#000000", "weights": [], "styles": 4, "family": "F",
        "foundry": "Fo", "url": "https://x", "setId": "s", "previewTitle": "PT", "previewDescription": "PD",
        "previewImage": "p.jpg", "hash": "h")"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->folder, "Inspo");
    EXPECT_EQ(item->notes.size(), 2u);
    EXPECT_EQ(item->rare().deletedAt, 1700000000u);
    // 4294967295 is 2^32 - 1, the largest width there can be; one more is refused in
    // refusedEntries.
    EXPECT_EQ(item->width, 4294967295u);
    // Written as the integer 2 in the entry and read as a floating-point number.
    EXPECT_EQ(item->rare().stroke, 2.0);
    // An empty list is a value of its own, not the same as no list. The empty convertError is kept
    // in the same way.
    EXPECT_EQ(item->rare().weights, std::vector<std::string>{});
    EXPECT_EQ(item->rare().styles, 4u);
    EXPECT_EQ(item->rare().convertError, "");
    EXPECT_EQ(item->hash, "h");
}

TEST(LibraryItem, refusedEntries) {
    // The entries are all valid JSON, so each refusal comes from decoding. Integer members take no
    // fraction, not even 1.0, and no quoted number, and starred takes no 0 for false. One bad
    // element is enough to refuse a whole list, as in ["a", 1]. The path rules hold for
    // originalFile and previewImage as well as for file.
    const std::string cases[] = {
        // A required member missing or null.
        R"({"id": "i1", "kind": "image", "title": "T", "file": "a.png", "size": "1 KB", "bytes": 1,
          "format": "PNG", "source": "", "date": "", "addedAt": 1, "tags": [], "starred": false, "deleted": false})",
        itemJSON(R"("notes": null)"),
        itemJSON(R"("title": null)"),
        // Wrong types and ranges.
        itemJSON(R"("width": -1)"),
        itemJSON(R"("width": 4294967296)"),
        itemJSON(R"("bytes": 2.5)"),
        itemJSON(R"("bytes": "1024")"),
        itemJSON(R"("addedAt": -1)"),
        itemJSON(R"("bytes": 1.0)"),
        itemJSON(R"("starred": 0)"),
        itemJSON(R"("tags": ["a", 1])"),
        itemJSON(R"("folder": 3)"),
        itemJSON(R"("palette": "#fff")"),
        itemJSON(R"("stroke": "2")"),
        itemJSON(R"("styles": 1.5)"),
        // File names that leave the library.
        itemJSON(R"("file": "../../Documents")"),
        itemJSON(R"("file": "./")"),
        itemJSON(R"("file": "/etc/passwd")"),
        itemJSON(R"("previewImage": "/etc/hosts")", "link"),
        itemJSON(R"("originalFile": "sub/../../x")"),
        R"(["not an object"])",
    };
    for (const auto& json : cases) EXPECT_FALSE(readItem(json)) << json;
}

// Of a member given twice the last counts, whatever the first was: unreadable, a value, or null.
TEST(LibraryItem, aMemberGivenTwiceIsReadAsItsLast) {
    struct Case {
        const char* extra;
        // Given the decoded item, tells whether the last of the two values is the one that was
        // kept.
        std::function<bool(const LibraryItem&)> holds;
    };
    // bytes and kind already stand in the base entry, so bytes is given three times in the first
    // row: 1024, "many", 7. The unreadable value in the middle must not refuse the entry, because
    // only the last one counts. A null at the end has to undo the value before it, back to 0, an
    // empty palette or no folder.
    const Case cases[] = {
        {R"("bytes": "many", "bytes": 7)", [](const LibraryItem& i) { return i.bytes == 7; }},
        {R"("kind": 1, "kind": "video")", [](const LibraryItem& i) { return i.kind == "video"; }},
        {R"("width": 30, "width": null)", [](const LibraryItem& i) { return i.width == 0; }},
        {R"("palette": ["#102030"], "palette": null)", [](const LibraryItem& i) { return i.palette.empty(); }},
        {R"("folder": "Inspo", "folder": null)", [](const LibraryItem& i) { return !i.folder; }},
        {R"("folder": null, "folder": "Inspo")", [](const LibraryItem& i) { return i.folder == "Inspo"; }},
        {R"("folder": "Inspo", "folder": "Moods")", [](const LibraryItem& i) { return i.folder == "Moods"; }},
        {R"("url": "https://a.example", "url": null)", [](const LibraryItem& i) { return !i.hasRareBlock(); }},
    };
    for (const Case& c : cases) {
        const std::optional<LibraryItem> item = readItem(itemJSON(c.extra));
        ASSERT_TRUE(item) << c.extra;
        EXPECT_TRUE(c.holds(*item)) << c.extra;
    }
    // The other way round a good first value rescues nothing: 7 followed by "many" refuses the
    // entry, even for a folder that could have been left out.
    EXPECT_FALSE(readItem(itemJSON(R"("bytes": 7, "bytes": "many")")));
    EXPECT_FALSE(readItem(itemJSON(R"("folder": "Inspo", "folder": 3)")));
}

// Items read one after another on one thread each take their own shared texts, whether a field
// repeats the item before's text or not, texts alike in their first twelve bytes included.
TEST(LibraryItem, itemsReadInARowEachTakeTheirOwnSharedTexts) {
    // The first two texts are the same, the third differs from them only in its sixteenth
    // character, and "Board of moods 2" and "Inspo" come back after another text. A reader that
    // reuses the previous item's text must compare all of it, not just its beginning.
    const std::vector<std::string> folders = {
        "Board of moods 1", "Board of moods 1", "Board of moods 2", "Inspo", "Board of moods 2", "", "Inspo"};
    // Needs as many entries as `folders`, which alone sets the loop's end. At index 5 the date
    // repeats while the folder changes, so the two fields must be compared separately.
    const std::vector<std::string> days = {"Jan 5, 2025", "Jan 5, 2025", "Jan 6, 2025", "",
                                           "Jan 6, 2025", "Jan 6, 2025", "Jan 5, 2025"};
    for (std::size_t at = 0; at < folders.size(); ++at) {
        const std::optional<LibraryItem> item =
            readItem(itemJSON(R"("folder": ")" + folders[at] + R"(", "date": ")" + days[at] + R"(")"));
        ASSERT_TRUE(item) << at;
        EXPECT_EQ(item->folder, folders[at]) << at;
        EXPECT_EQ(item->date, days[at]) << at;
        EXPECT_EQ(item->kind, "image") << at;
    }
}

TEST(LibraryItem, fileNamesThatStayInside) {
    // ".." counts only as a whole part of the path: a..b.png is inside, while a/../b is refused
    // although it would come down to b. Names that lead to no file, such as "/", "." and "././.",
    // are refused, but the empty name passes. An absolute path is accepted for a font and refused
    // for an image, and a ".." part refuses it for a font too.
    struct Case {
        const char* name;
        const char* kind;
        bool inside;
    } cases[] = {
        {"", "image", true},
        {"a.png", "image", true},
        {"sub/dir/a.png", "image", true},
        {"a..b.png", "image", true},
        {"sub//a.png/", "image", true},
        {"./a.png", "image", true},
        {"..", "image", false},
        {"a/../b", "image", false},
        {"/", "image", false},
        {"///", "font", false},
        {".", "image", false},
        {"./", "image", false},
        {"././.", "image", false},
        {"/Volumes/Fonts/A.otf", "font", true},
        {"/Volumes/Fonts/A.otf", "image", false},
        {"/a/../b", "font", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LibraryItem::fileNameStaysInside(c.name, c.kind), c.inside) << c.name;
    // The same rules seen through decoding, where the item's kind decides whether the absolute
    // path is accepted.
    EXPECT_TRUE(readItem(itemJSON(R"("file": "x..y.png", "originalFile": "x..y.mov")")));
    EXPECT_TRUE(readItem(itemJSON(R"("file": "/Other Volume/A.otf")", "font")));
}

TEST(LibraryItem, equalityComparesEveryFieldCanonically) {
    auto a = readItem(itemJSON(R"("notes": [1], "title": "Caf\u00e9")"));
    auto b = readItem(itemJSON(R"("notes": [1], "title": "Cafe\u0301")"));
    // Differs from `a` only in its note, 1.0 instead of 1: an integer and a floating-point number
    // in the notes are not equal, though their values are.
    auto c = readItem(itemJSON(R"("notes": [1.0], "title": "Caf\u00e9")"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    LibraryItem d = *a;
    // `a` has no folder at all, and an empty one is already a difference.
    d.folder = "";
    EXPECT_NE(*a, d);
    d = *a;
    d.hash = "x";
    EXPECT_NE(*a, d);
}

TEST(LibraryItem, filePath) {
    LibraryItem item;
    item.file = "sub/a.png";
    EXPECT_EQ(item.filePath("/lib"), "/lib/files/sub/a.png");
    // A closing slash on the library folder must not lead to a doubled one in the path.
    EXPECT_EQ(item.filePath("/lib/"), "/lib/files/sub/a.png");
    item.file = "/Library/Fonts/A.otf";
    // An absolute name replaces the library folder and `files` altogether, although the kind was
    // never set on this item.
    EXPECT_EQ(item.filePath("/lib"), "/Library/Fonts/A.otf");
}

TEST(LibraryItem, rareMembersLiveInABlockMadeOnlyWhenOneIsThere) {
    struct Case {
        std::string_view extra;
        // Whether reading the entry must leave the item with a rare block.
        bool block;
    };
    // Being given is what counts, not being worth much: a stroke of 0 and an empty originPath make
    // a block, null does not. folder, palette, hash, ocr and url are kept outside it, so in the
    // last row it is setId that calls for the block.
    const Case cases[] = {
        {"", false},
        {R"("deletedAt": null, "ocr": null, "url": null, "weights": null, "styles": null)", false},
        {R"("folder": "B", "palette": ["#000000"], "hash": "ab")", false},
        {R"("deletedAt": 5)", true},
        {R"("ocr": "words")", false},
        {R"("originPath": "")", true},
        {R"("previewImage": "p.jpg")", true},
        {R"("stroke": 0)", true},
        {R"("ocr": null, "url": "https://x")", false}, // a link's address is the item's own
        {R"("url": "https://x", "setId": "s")", true},
    };
    for (const Case& c : cases) {
        auto item = readItem(itemJSON(c.extra));
        ASSERT_TRUE(item) << c.extra;
        EXPECT_EQ(item->hasRareBlock(), c.block) << c.extra;
        // Reading leaves no empty block behind, so a block exists exactly when rare() has
        // something to show.
        EXPECT_EQ(item->rare().empty(), !c.block) << c.extra;
        // Reading through a changeable item makes nothing.
        LibraryItem& changeable = *item;
        // No row sets path, so this finds nothing in any of them; the check after it shows that
        // asking did not create a block.
        EXPECT_FALSE(changeable.rare().path);
        EXPECT_EQ(changeable.hasRareBlock(), c.block) << c.extra;
    }
}

TEST(LibraryItem, aCopyHoldsItsOwnRareBlockAndAnEmptiedOneEqualsNone) {
    LibraryItem plain;
    plain.id = "i1";
    LibraryItem item = plain;
    // The first makeRare() creates the block and the second returns the same one, so originPath is
    // still set once weights is added.
    item.makeRare().originPath = "Caf\u00e9";
    item.makeRare().weights = std::vector<std::string>{"400"};
    EXPECT_TRUE(item.hasRareBlock());
    EXPECT_FALSE(plain.hasRareBlock());
    EXPECT_NE(item, plain);

    LibraryItem copy = item;
    // Changes both a text and a list in place. If the copy shared its block with `item`, the
    // original would now show "other" and a second weight.
    copy.makeRare().originPath = "other";
    copy.makeRare().weights->push_back("700");
    EXPECT_EQ(item.rare().originPath, "Caf\u00e9");
    EXPECT_EQ(item.rare().weights, std::vector<std::string>{"400"});
    copy = item;
    EXPECT_EQ(copy, item);
    copy.makeRare().originPath = "Cafe\u0301"; // canonically the same text
    EXPECT_EQ(copy, item);

    LibraryItem assigned;
    // Assignment must copy the block just as construction does, here into an item that had none:
    // the reset in `copy` leaves the text in `assigned` alone.
    assigned = copy;
    copy.makeRare().originPath.reset();
    EXPECT_EQ(assigned.rare().originPath, "Cafe\u0301");

    // A block whose members are all gone compares as no block, and is let go on request.
    copy.makeRare().weights.reset();
    // Resetting members does not remove the block, so hasRareBlock() alone does not tell whether a
    // rare member is set.
    EXPECT_TRUE(copy.hasRareBlock());
    EXPECT_EQ(copy, plain);
    copy.dropRareIfEmpty();
    EXPECT_FALSE(copy.hasRareBlock());
    EXPECT_EQ(copy, plain);
    // This block still holds originPath and weights, so the same call must keep it.
    item.dropRareIfEmpty();
    EXPECT_TRUE(item.hasRareBlock());

    // The block goes along with the move, and `item` is not read after this.
    LibraryItem moved = std::move(item);
    EXPECT_EQ(moved.rare().originPath, "Caf\u00e9");
}

// The item is read straight off the parse's tape: odd but valid text reads as its values, of
// repeated members the last counts, members inside other values are not the item's, and every value
// of the wrong type or range refuses the entry.
TEST(LibraryItem, oddEntriesReadOffTheTape) {
    struct Case {
        std::string json;
        // Whether decoding must give an item; `check` runs only if it did.
        bool reads;
        // Does nothing by default, so rows that expect a refusal can end after `reads`.
        std::function<void(const LibraryItem&)> check = [](const LibraryItem&) {};
    };
    const Case cases[] = {
        {itemJSON(R"("title": "q\"b\\s\/n\nt\t")"), true,
         [](const LibraryItem& item) { EXPECT_EQ(item.title, "q\"b\\s/n\nt\t"); }},
        {itemJSON(R"("title": "\u00e9\u4e2d\ud83d\ude00 caf\u00e9", "ocr": "a\u0000b")"), true,
         [](const LibraryItem& item) {
             EXPECT_EQ(item.title, "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 caf\xc3\xa9");
             // The length is given because the text contains a zero byte; without it the string
             // would end after "a".
             EXPECT_EQ(item.ocr, std::string("a\0b", 3));
         }},
        {itemJSON(R"("ti\u0074le": "named with an escape")"), true,
         [](const LibraryItem& item) { EXPECT_EQ(item.title, "named with an escape"); }},
        {itemJSON(R"("title": 5, "title": "last")"), true,
         [](const LibraryItem& item) { EXPECT_EQ(item.title, "last"); }},
        {itemJSON(R"("title": "first", "title": 5)"), false},
        {itemJSON(R"("title": "first", "title": null)"), false},
        {itemJSON(R"("folder": "A", "folder": null, "width": 7, "width": null)"), true,
         [](const LibraryItem& item) {
             EXPECT_FALSE(item.folder);
             EXPECT_EQ(item.width, 0u);
         }},
        {itemJSON(R"("other": {"title": 5, "id": null, "items": [{"kind": 1}]}, "more": [[{"file": "../x"}]])"), true,
         [](const LibraryItem& item) {
             // The nested title 5, null id and file "../x" would each refuse the entry if they
             // were taken for the item's own members.
             EXPECT_EQ(item.title, "T");
             EXPECT_EQ(item.file, "a.png");
         }},
        {itemJSON(R"("bytes": 18446744073709551615, "addedAt": 9223372036854775807)"), true,
         [](const LibraryItem& item) {
             // bytes takes the full unsigned 64-bit range, up to 2^64 - 1. addedAt is tried at
             // 2^63 - 1, the largest signed value.
             EXPECT_EQ(item.bytes, 18446744073709551615u);
             EXPECT_EQ(item.addedAt, 9223372036854775807u);
         }},
        {itemJSON(R"("bytes": 1.8446744073709552e19)"), false},
        {itemJSON(R"("bytes": -9223372036854775808)"), false},
        {itemJSON(R"("bytes": 1e3)"), false},
        {itemJSON(R"("stroke": 18446744073709551615, "deletedAt": 0)"), true,
         [](const LibraryItem& item) {
             // 2^64 - 1 has no exact double. The parsed number and the literal both round to 2^64,
             // so they compare equal.
             EXPECT_EQ(item.rare().stroke, 18446744073709551615.0);
             EXPECT_EQ(item.rare().deletedAt, 0u);
         }},
        {itemJSON(R"("stroke": -1.5e308)"), true,
         [](const LibraryItem& item) { EXPECT_EQ(item.rare().stroke, -1.5e308); }},
        {itemJSON(R"("styles": -1)"), false},
        {itemJSON(R"("styles": 4294967296)"), false},
        {itemJSON(R"("height": true)"), false},
        {itemJSON(R"("ocr": null, "hash": null, "url": null, "weights": null)"), true,
         [](const LibraryItem& item) {
             EXPECT_FALSE(item.ocr);
             EXPECT_FALSE(item.hash);
             EXPECT_FALSE(item.hasRareBlock());
         }},
        {itemJSON(R"("ocr": 5)"), false},
        {itemJSON(R"("hash": [])"), false},
        {itemJSON(R"("url": {})"), false},
        {itemJSON(R"("notes": {})"), false},
        {itemJSON(R"("tags": "a")"), false},
        {itemJSON(R"("tags": ["a", null])"), false},
        {itemJSON(R"("weights": ["400", 700])"), false},
        {itemJSON(R"("weights": "400")"), false},
        {itemJSON(R"("palette": [1])"), false},
        {itemJSON(R"("deleted": "false")"), false},
        {itemJSON(R"("notes": [{"t": "x", "n": [1, 2.5, {"d": null}]}, "s", null, [], 18446744073709551615],
            "tags": ["b", "a", "b", "\u00e9"], "palette": ["#ABCDEF", "#abcdef", "red"], "weights": ["400", "700"])"),
         true,
         [](const LibraryItem& item) {
             // ASSERT_EQ returns from this lambda only; the loop over the cases goes on.
             ASSERT_EQ(item.notes.size(), 5u);
             JSONParser parser;
             auto notes =
                 parser.parse(R"([{"t": "x", "n": [1, 2.5, {"d": null}]}, "s", null, [], 18446744073709551615])");
             ASSERT_TRUE(notes);
             // Both sides come from the same text, so the kinds of the values and their nesting
             // are compared too, up to the integer 2^64 - 1.
             EXPECT_EQ(JSONValue::array(item.notes), notes->value());
             // The tags keep their order and the second "b": the list is neither sorted nor freed
             // of repeats.
             EXPECT_EQ(std::vector<std::string>(item.tags.begin(), item.tags.end()),
                       (std::vector<std::string>{"b", "a", "b", "\xc3\xa9"}));
             // Upper and lower case stay as written, and "red" passes, so a palette entry need not
             // have the # form.
             EXPECT_EQ(item.palette.texts(), (std::vector<std::string>{"#ABCDEF", "#abcdef", "red"}));
             EXPECT_EQ(item.rare().weights, (std::vector<std::string>{"400", "700"}));
         }},
        {R"({"id": "i1", "kind": "image", "title": "T", "file": "a.png", "size": "1 KB", "bytes": 1,
            "format": "PNG", "source": "", "date": "", "addedAt": 1, "tags": [], "notes": [], "starred": false})",
         false},
        {R"({"id": "", "kind": "", "title": "", "file": "", "size": "", "bytes": 0, "format": "", "source": "",
            "date": "", "addedAt": 0, "tags": [], "notes": [], "starred": true, "deleted": true})",
         true,
         [](const LibraryItem& item) {
             // Required members must be there but may be empty: "" and 0 are accepted, unlike null
             // or a member left out.
             EXPECT_EQ(item.id, "");
             EXPECT_TRUE(item.starred);
             EXPECT_TRUE(item.deleted);
         }},
    };
    for (const Case& entry : cases) {
        // Adds the entry's text to failures raised inside `check` as well, which have no message
        // of their own.
        SCOPED_TRACE(entry.json);
        const auto item = readItem(entry.json);
        ASSERT_EQ(item.has_value(), entry.reads);
        if (item) entry.check(*item);
    }
}

// Identical is every member as the list's file writes it: each member told apart, and texts, notes
// and numbers told apart by their bytes where equality takes them as the same.
TEST(LibraryItem, identicalItemsAgreeInEveryMemberByteForByte) {
    // Gives the optional members a value, so that most rows below compare one value with another
    // and not a value with none.
    const std::string full = R"("folder": "Inspo", "notes": [1, {"t": "x"}], "deletedAt": 1700000000,
        "width": 4294967295, "height": 3, "palette": ["#ffffff"], "animated": true, "converting": true,
        "convertError": "", "originalFile": "a.mov", "ocr": "words", "path": "<path/>", "originPath": "/tmp/a",
        "viewBox": "0 0 24 24", "stroke": 2, "color": "#000000", "weights": [], "styles": 4, "family": "F",
        "foundry": "Fo", "url": "https://x", "setId": "s", "previewTitle": "PT", "previewDescription": "PD",
        "previewImage": "p.jpg", "hash": "h", "tags": ["a"])";
    const auto base = readItem(itemJSON(full));
    const auto again = readItem(itemJSON(full));
    ASSERT_TRUE(base && again);
    EXPECT_TRUE(base->isIdentical(*again));
    EXPECT_TRUE(base->isIdentical(*base));
    // One row for each member that itemJSON and `full` set. A member added to the item needs a row
    // here, or a comparison that forgets it would go unnoticed. The differences are kept small,
    // such as width 4294967295 against 4294967294.
    const std::vector<std::string> changes = {R"("id": "i2")",
                                              R"("kind": "video")",
                                              R"("title": "U")",
                                              R"("file": "b.png")",
                                              R"("size": "2 KB")",
                                              R"("bytes": 1025)",
                                              R"("format": "JPG")",
                                              R"("source": "Dropped")",
                                              R"("date": "Jan 6, 2025")",
                                              R"("addedAt": 1736035200001)",
                                              R"("tags": ["b"])",
                                              R"("folder": "Other")",
                                              R"("notes": [2, {"t": "x"}])",
                                              R"("starred": true)",
                                              R"("deleted": true)",
                                              R"("deletedAt": 1700000001)",
                                              R"("width": 4294967294)",
                                              R"("height": 4)",
                                              R"("palette": ["#fffffe"])",
                                              R"("animated": false)",
                                              R"("converting": false)",
                                              R"("convertError": "e")",
                                              R"("originalFile": "b.mov")",
                                              R"("ocr": "word")",
                                              R"("path": "<g/>")",
                                              R"("originPath": "/tmp/b")",
                                              R"("viewBox": "0 0 24 23")",
                                              R"("stroke": 3)",
                                              R"("color": "#000001")",
                                              R"("weights": ["400"])",
                                              R"("styles": 5)",
                                              R"("family": "G")",
                                              R"("foundry": "Fp")",
                                              R"("url": "https://y")",
                                              R"("setId": "t")",
                                              R"("previewTitle": "PU")",
                                              R"("previewDescription": "PE")",
                                              R"("previewImage": "q.jpg")",
                                              R"("hash": "i")"};
    for (const std::string& change : changes) {
        // The change comes after `full`, so it replaces the earlier value by the rule of the last
        // one and leaves the other members equal. For tags and notes it is the third value given.
        const auto changed = readItem(itemJSON(full + ", " + change));
        ASSERT_TRUE(changed) << change;
        EXPECT_FALSE(*base == *changed) << change;
        EXPECT_FALSE(base->isIdentical(*changed)) << change;
    }

    struct Apart {
        std::string a, b;
    };
    // In UTF-8 the one code point is the two bytes c3 a9, the pair with the combining accent the
    // three bytes 65 cc 81. Equality must take them as the same in a plain text, inside a note, in
    // a tag and in the url, while isIdentical must not.
    const std::vector<Apart> equivalent = {{R"("title": "Caf\u00e9")", R"("title": "Cafe\u0301")"},
                                           {R"("notes": ["Caf\u00e9"])", R"("notes": ["Cafe\u0301"])"},
                                           {R"("tags": ["caf\u00e9"])", R"("tags": ["cafe\u0301"])"},
                                           {R"("url": "caf\u00e9")", R"("url": "cafe\u0301")"}};
    for (const Apart& apart : equivalent) {
        const auto a = readItem(itemJSON(full + ", " + apart.a));
        const auto b = readItem(itemJSON(full + ", " + apart.b));
        ASSERT_TRUE(a && b) << apart.a;
        EXPECT_TRUE(*a == *b) << apart.a;
        EXPECT_FALSE(a->isIdentical(*b)) << apart.a;
    }
    // The two zeros are set on copies of the item. As doubles 0.0 == -0.0 holds although the sign
    // bit differs, so isIdentical cannot rely on == for numbers.
    LibraryItem positive = *base, negative = *base;
    positive.makeRare().stroke = 0.0;
    negative.makeRare().stroke = -0.0;
    EXPECT_TRUE(positive == negative);
    EXPECT_FALSE(positive.isIdentical(negative));
}
