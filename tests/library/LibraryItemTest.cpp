#include "library/LibraryItem.h"

#include "base/JSONParser.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// An item with every required member; `extra` members are added (or, given again, override).
std::string itemJSON(std::string_view extra = "", std::string_view kind = "image") {
    std::string json = R"({"id": "i1", "kind": ")" + std::string(kind) +
                       R"(", "title": "T", "file": "a.png", "size": "1 KB", "bytes": 1024,
      "format": "PNG", "source": "Pasted", "date": "Jan 5, 2025", "addedAt": 1736035200000, "tags": [],
      "notes": [], "starred": false, "deleted": false)";
    if (!extra.empty()) json += ", " + std::string(extra);
    return json + "}";
}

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
    EXPECT_FALSE(item->rare().weights);
    EXPECT_FALSE(item->rare().styles);
    EXPECT_FALSE(item->rare().stroke);
}

TEST(LibraryItem, optionalMembersReadAsTheirDefaultsWhenNull) {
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
    EXPECT_EQ(item->width, 4294967295u);
    EXPECT_EQ(item->rare().stroke, 2.0);
    EXPECT_EQ(item->rare().weights, std::vector<std::string>{});
    EXPECT_EQ(item->rare().styles, 4u);
    EXPECT_EQ(item->rare().convertError, "");
    EXPECT_EQ(item->hash, "h");
}

TEST(LibraryItem, refusedEntries) {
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

TEST(LibraryItem, fileNamesThatStayInside) {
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
    EXPECT_TRUE(readItem(itemJSON(R"("file": "x..y.png", "originalFile": "x..y.mov")")));
    EXPECT_TRUE(readItem(itemJSON(R"("file": "/Other Volume/A.otf")", "font")));
}

TEST(LibraryItem, equalityComparesEveryFieldCanonically) {
    auto a = readItem(itemJSON(R"("notes": [1], "title": "Caf\u00e9")"));
    auto b = readItem(itemJSON(R"("notes": [1], "title": "Cafe\u0301")"));
    auto c = readItem(itemJSON(R"("notes": [1.0], "title": "Caf\u00e9")"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    LibraryItem d = *a;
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
    EXPECT_EQ(item.filePath("/lib/"), "/lib/files/sub/a.png");
    item.file = "/Library/Fonts/A.otf";
    EXPECT_EQ(item.filePath("/lib"), "/Library/Fonts/A.otf");
}

TEST(LibraryItem, rareMembersLiveInABlockMadeOnlyWhenOneIsThere) {
    struct Case {
        std::string_view extra;
        bool block;
    };
    const Case cases[] = {
        {"", false},
        {R"("deletedAt": null, "ocr": null, "url": null, "weights": null, "styles": null)", false},
        {R"("folder": "B", "palette": ["#000000"], "hash": "ab")", false},
        {R"("deletedAt": 5)", true},
        {R"("ocr": "words")", false},
        {R"("originPath": "")", true},
        {R"("previewImage": "p.jpg")", true},
        {R"("stroke": 0)", true},
        {R"("ocr": null, "url": "https://x")", true},
    };
    for (const Case& c : cases) {
        auto item = readItem(itemJSON(c.extra));
        ASSERT_TRUE(item) << c.extra;
        EXPECT_EQ(item->hasRareBlock(), c.block) << c.extra;
        EXPECT_EQ(item->rare().empty(), !c.block) << c.extra;
        // Reading through a changeable item makes nothing.
        LibraryItem& changeable = *item;
        EXPECT_FALSE(changeable.rare().path);
        EXPECT_EQ(changeable.hasRareBlock(), c.block) << c.extra;
    }
}

TEST(LibraryItem, aCopyHoldsItsOwnRareBlockAndAnEmptiedOneEqualsNone) {
    LibraryItem plain;
    plain.id = "i1";
    LibraryItem item = plain;
    item.makeRare().originPath = "Caf\u00e9";
    item.makeRare().weights = std::vector<std::string>{"400"};
    EXPECT_TRUE(item.hasRareBlock());
    EXPECT_FALSE(plain.hasRareBlock());
    EXPECT_NE(item, plain);

    LibraryItem copy = item;
    copy.makeRare().originPath = "other";
    copy.makeRare().weights->push_back("700");
    EXPECT_EQ(item.rare().originPath, "Caf\u00e9");
    EXPECT_EQ(item.rare().weights, std::vector<std::string>{"400"});
    copy = item;
    EXPECT_EQ(copy, item);
    copy.makeRare().originPath = "Cafe\u0301"; // canonically the same text
    EXPECT_EQ(copy, item);

    LibraryItem assigned;
    assigned = copy;
    copy.makeRare().originPath.reset();
    EXPECT_EQ(assigned.rare().originPath, "Cafe\u0301");

    // A block whose members are all gone compares as no block, and is let go on request.
    copy.makeRare().weights.reset();
    EXPECT_TRUE(copy.hasRareBlock());
    EXPECT_EQ(copy, plain);
    copy.dropRareIfEmpty();
    EXPECT_FALSE(copy.hasRareBlock());
    EXPECT_EQ(copy, plain);
    item.dropRareIfEmpty();
    EXPECT_TRUE(item.hasRareBlock());

    LibraryItem moved = std::move(item);
    EXPECT_EQ(moved.rare().originPath, "Caf\u00e9");
}
