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
    EXPECT_FALSE(item->weights);
    EXPECT_FALSE(item->styles);
    EXPECT_FALSE(item->stroke);
}

TEST(LibraryItem, optionalMembersReadAsTheirDefaultsWhenNull) {
    auto item = readItem(itemJSON(R"("width": null, "folder": null, "palette": null, "animated": null,
        "deletedAt": null, "stroke": null, "weights": null, "unknownKey": [1, 2])"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->width, 0u);
    EXPECT_FALSE(item->folder);
    EXPECT_TRUE(item->palette.empty());
    EXPECT_FALSE(item->deletedAt);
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
    EXPECT_EQ(item->deletedAt, 1700000000u);
    EXPECT_EQ(item->width, 4294967295u);
    EXPECT_EQ(item->stroke, 2.0);
    EXPECT_EQ(item->weights, std::vector<std::string>{});
    EXPECT_EQ(item->styles, 4u);
    EXPECT_EQ(item->convertError, "");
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
