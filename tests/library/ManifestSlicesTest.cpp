#include "library/ManifestSlices.h"
#include "library/ManifestText.h"

#include "base/JSONParser.h"

#include "ItemJSON.h"
#include "support/ItemTextEdges.h"
#include "TempLibrary.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// Tiny chunks and slices, so that a short text crosses many of their edges.
const ManifestSlicing kSlicings[] = {
    {0, 1, 1},   {0, 7, 2},    {0, 31, 3},   {0, 64, 1},    {0, 100, 5},     {0, 257, 1024},
    {0, 600, 1}, {0, 1000, 2}, {0, 3000, 2}, {0, 20000, 3}, {0, 1 << 20, 1},
};

void expectSameManifest(const Manifest& read, const Manifest& whole) {
    EXPECT_EQ(read.fileUnreadable, whole.fileUnreadable);
    EXPECT_EQ(read.version, whole.version);
    ASSERT_EQ(read.items.size(), whole.items.size());
    for (std::size_t at = 0; at < whole.items.size(); ++at) EXPECT_EQ(read.items[at], whole.items[at]) << at;
    EXPECT_EQ(read.unreadableItems, whole.unreadableItems);
    EXPECT_EQ(read.tags, whole.tags);
    EXPECT_EQ(read.folders, whole.folders);
    EXPECT_EQ(read.folderColors, whole.folderColors);
    EXPECT_EQ(read.folderIcons, whole.folderIcons);
    EXPECT_EQ(read.boardGroups, whole.boardGroups);
    EXPECT_EQ(read.unreadableGroups, whole.unreadableGroups);
    EXPECT_EQ(read.boardImports, whole.boardImports);
    EXPECT_EQ(read.unreadableImports, whole.unreadableImports);
}

enum class Expect { sliced, wholeParse, either };

// The text at hand read in slices where the reading may write into it: with the parser's padding
// after its end (and no more), its stretches are parsed where they lie, else copied; either way the
// text is as it was once the reading returns.
std::optional<Manifest> readWritableText(const std::string& text, const ManifestSlicing& slicing, bool padded) {
    std::string writable;
    writable.reserve(text.size() + (padded ? JSONParser::padding() : 0));
    writable = text;
    const std::optional<Manifest> read = readListTextInSlices(writable, slicing);
    EXPECT_EQ(writable, text);
    return read;
}

// The text read in slices at every cutting, from its file and from the text at hand, against the
// whole parse of it. A text the slices do not read (invalid, or not laid out as the writer lays a list
// out) is left to the whole parse, every way alike.
void expectReadAsWhole(const std::string& text, Expect expect) {
    const TempLibrary folder;
    folder.write("library.json", text);
    const std::filesystem::path file = folder.root / "library.json";
    std::string copy = text;
    const Manifest whole = Manifest::parseWholeInPlace(copy);
    for (const ManifestSlicing& slicing : kSlicings) {
        SCOPED_TRACE(::testing::Message() << "chunk " << slicing.chunkBytes << ", slice " << slicing.sliceItems);
        const std::optional<Manifest> read = readManifestInSlices(file, slicing);
        const std::optional<Manifest> readText = readListTextInSlices(text, slicing);
        if (expect == Expect::sliced) {
            ASSERT_TRUE(read.has_value());
        } else if (expect == Expect::wholeParse) {
            EXPECT_FALSE(read.has_value());
        }
        EXPECT_EQ(readText.has_value(), read.has_value());
        if (read) expectSameManifest(*read, whole);
        if (readText) expectSameManifest(*readText, whole);
        for (bool padded : {true, false}) {
            SCOPED_TRACE(padded ? "written into, padded" : "written into, no room after it");
            const std::optional<Manifest> readWritable = readWritableText(text, slicing, padded);
            EXPECT_EQ(readWritable.has_value(), read.has_value());
            if (readWritable) expectSameManifest(*readWritable, whole);
        }
    }
}

// Items whose texts hold what a scan for the items' edges could take for structure.
std::string trickyItems() {
    const char* titles[] = {
        R"({\"id\": \"x\"})",  R"(},{)",  "[", "]", R"(\"\\)",          R"(\\)", R"(a\"b{\"id\")", R"(\u007b\"id\")",
        "\xc3\xa9t\xc3\xa9 {", R"(\\\")", "{", "}", R"( \"items\": [)",
    };
    std::string entries;
    int at = 0;
    for (const char* title : titles) {
        for (int copy = 0; copy < 3; ++copy, ++at) {
            std::string extra = std::string(R"("title": ")") + title + R"(", "tags": ["[{", "\"id\""])";
            if (copy == 1)
                extra += R"(, "notes": [{"id": "n1", "text": "{\"id\": 1}"}, {"id": {"id": [{"id": "deep"}]}}])";
            entries += (at ? ",\n" : "") + itemJSON("i" + std::to_string(at), extra);
            // Entries that are not items, between items.
            if (at % 7 == 3) entries += R"(, {"id": "no notes"}, 5, "raw", null, [{"id": "x"}])";
        }
    }
    return entries;
}

std::string framedList(std::string_view entries) {
    return R"({"version": 3, "tags": ["a", "{\"id\""], "board_groups": [{"name": "G", "boards": ["a"]}, {"name": "H"},
        {"id": "looks like an item", "notes": []}], "items": [)" +
           std::string(entries) +
           R"(], "folders": ["b", "]"], "folder_icons": {"b": "star"}, "board_imports": [{"id": "x"}, {"id": "y", "items": [{"id": "z"}]}]})";
}

} // namespace

// The lists the writer makes, pretty and compact, read in slices as the whole parse reads them.
TEST(ManifestSlices, theWritersListsReadAsTheWholeParseReadsThem) {
    const Manifest source = Manifest::parse(framedList(trickyItems()));
    ASSERT_FALSE(source.fileUnreadable);
    ASSERT_GT(source.items.size(), 30u);
    ASSERT_FALSE(source.unreadableItems.empty());
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty);
        expectReadAsWhole(manifestText(source, pretty), Expect::sliced);
    }
}

TEST(ManifestSlices, trickyTextsReadAsTheWholeParseReadsThemOrAreLeftToIt) {
    const std::string entries = trickyItems();
    const std::string two = itemJSON("a") + "," + itemJSON("b");
    struct Case {
        const char* what;
        std::string text;
        Expect expect;
    } cases[] = {
        {"hand-written, items in the middle", framedList(entries), Expect::sliced},
        {"blanks around every comma and bracket",
         "\n{ \"items\" :\n[\n  " + itemJSON("a") + "  ,\n\t " + itemJSON("b") + " \r\n]\n, \"version\" : 2 }\n",
         Expect::sliced},
        {"the items first", R"({"items": [)" + two + R"(], "board_groups": [{"name": "G", "boards": []}]})",
         Expect::sliced},
        {"the items last", R"({"board_imports": [{"id": "x"}], "tags": ["t"], "items": [)" + two + "]}",
         Expect::sliced},
        {"entries not objects first and last", R"({"items": [1, "x", )" + two + R"(, [], 2]})", Expect::either},
        {"a board named id", R"({"folder_colors": {"id": "red"}, "items": [)" + two + "]}", Expect::either},
        {"items twice", R"({"items": [)" + two + R"(], "items": [)" + itemJSON("c") + "]}", Expect::wholeParse},
        {"items twice, one spelt with an escape", R"({"items": [)" + two + R"(], "\u0069tems": []})",
         Expect::wholeParse},
        {"items not a list", R"({"items": {"a": )" + itemJSON("a") + "}}", Expect::wholeParse},
        {"no items", R"({"tags": [)" + two + "]}", Expect::wholeParse},
        {"items inside another member", R"({"other": {"items": [)" + two + "]}}", Expect::wholeParse},
        {"a list at the top", "[" + two + "]", Expect::wholeParse},
        {"cut inside an item", framedList(entries).substr(0, framedList(entries).size() / 2), Expect::wholeParse},
        {"an extra comma between items", R"({"items": [)" + itemJSON("a") + ",," + itemJSON("b") + "]}",
         Expect::wholeParse},
        {"no comma between items", R"({"items": [)" + itemJSON("a") + " " + itemJSON("b") + "]}", Expect::wholeParse},
        {"a comma after the last item", R"({"items": [)" + two + ",]}", Expect::wholeParse},
        {"a comma before the first item", R"({"items": [,)" + two + "]}", Expect::wholeParse},
        {"invalid UTF-8 in an item",
         R"({"items": [)" + itemJSON("a") + "," + itemJSON("b", "\"title\": \"\xff\xfe\"") + "," + itemJSON("c") + "]}",
         Expect::wholeParse},
        {"an unclosed string", R"({"items": [)" + itemJSON("a") + R"(, {"id": "b]}, {"id": "c"}]})",
         Expect::wholeParse},
        {"text after the document", R"({"items": [)" + two + "]} x", Expect::wholeParse},
        {"a second document", R"({"items": [)" + two + R"(]} {"items": []})", Expect::wholeParse},
        {"one closing too many", R"({"items": [)" + two + "]}}", Expect::wholeParse},
        {"empty items", R"({"items": []})", Expect::wholeParse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectReadAsWhole(c.text, c.expect);
    }
}

// A list nested as deep as the whole parse allows reads in slices; one level deeper is left to it.
TEST(ManifestSlices, slicesAllowTheWholeParsesDepth) {
    const auto nested = [](int levels) {
        return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
    };
    for (int levels : {1019, 1020, 1021, 1022, 1023}) {
        SCOPED_TRACE(levels);
        const std::string text =
            R"({"items": [)" + itemJSON("a") + "," + itemJSON("b", R"("notes": [)" + nested(levels) + "]") + "]}";
        const bool wholeReads = !Manifest::parse(text).fileUnreadable;
        expectReadAsWhole(text, wholeReads ? Expect::sliced : Expect::wholeParse);
    }
}

// A short file is left to the whole parse at the reading's own cutting.
TEST(ManifestSlices, aShortFileIsLeftToTheWholeParse) {
    const TempLibrary folder;
    folder.write("library.json", framedList(trickyItems()));
    EXPECT_FALSE(readManifestInSlices(folder.root / "library.json").has_value());
    EXPECT_FALSE(readManifestInSlices("/no/such/library.json", {0, 64, 1}).has_value());
}

// A list long enough for the reading's own cutting (several chunks, slices of 1,024) reads in slices
// as the whole parse reads it.
TEST(ManifestSlices, aLongListReadsInSlicesAtTheReadingsOwnCutting) {
    std::string entries;
    for (int at = 0; at < 20000; ++at) {
        const std::string n = std::to_string(at);
        entries +=
            (at ? ",\n" : "") + itemJSON("i" + n, R"("title": "picture )" + n + R"( {\"id\": \"\\\"}", "width": )" + n);
        if (at % 1000 == 999) entries += R"(, {"id": "raw )" + n + R"("})";
    }
    const std::string text = framedList(entries);
    ASSERT_GT(text.size(), ManifestSlicing().longFrom);
    const TempLibrary folder;
    folder.write("library.json", text);
    const std::optional<Manifest> read = readManifestInSlices(folder.root / "library.json");
    ASSERT_TRUE(read.has_value());
    std::string copy = text;
    const Manifest whole = Manifest::parseWholeInPlace(copy);
    expectSameManifest(*read, whole);
    EXPECT_EQ(read->items.size(), 20000u);
    EXPECT_EQ(read->unreadableItems.size(), 20u);
    // A text at hand this long is read in slices by the parse itself, and let go of as a whole one is.
    const std::optional<Manifest> readText = readListTextInSlices(text);
    ASSERT_TRUE(readText.has_value());
    expectSameManifest(*readText, whole);
    expectSameManifest(Manifest::parse(text), whole);
    copy = text;
    expectSameManifest(Manifest::parseInPlace(copy), whole);
    EXPECT_TRUE(copy.empty());
}

// Items read together are kept in one block, each held as a shared item of it: a list that changes
// one copies it out first, whatever else holds the block, and the block outlives the list that read it
// while another holds any of its items. The same for a long list read by one parse, a block a slice.
TEST(ManifestSlices, itemsReadTogetherShareABlockThatAChangeCopiesOutOfAndAHolderKeeps) {
    std::string entries;
    for (int at = 0; at < 2 * 1024 + 40; ++at) {
        entries += (at ? ",\n" : "") +
                   itemJSON("i" + std::to_string(at), R"("title": "picture )" + std::to_string(at) + R"(")");
        if (at == 3) entries += R"(, {"id": "not an item"})";
    }
    const std::string text = framedList(entries);
    const auto sameBlock = [](const ItemList::Node& a, const ItemList::Node& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    std::string parsed = text;
    std::optional<Manifest> whole = Manifest::parseWholeInPlace(parsed);
    std::optional<Manifest> sliced = readListTextInSlices(text, {0, std::size_t(1) << 20, 1024});
    std::optional<Manifest> parsedAlong = readListTextInSlices(text, {0, std::size_t(1) << 16, 1024});
    ASSERT_TRUE(sliced.has_value());
    ASSERT_TRUE(parsedAlong.has_value());
    for (std::optional<Manifest>* read : {&whole, &sliced, &parsedAlong}) {
        ItemList items = (*read)->items;
        ASSERT_EQ(items.size(), 2u * 1024 + 40);
        EXPECT_EQ((*read)->unreadableItems.size(), 1u);
        EXPECT_TRUE(sameBlock(items.node(0), items.node(1)));
        EXPECT_TRUE(sameBlock(items.node(2), items.node(5)));

        ItemList changed = items;
        changed.changing(4).title = "changed";
        EXPECT_EQ(changed[4].title, "changed");
        EXPECT_EQ(items[4].title, "picture 4");
        EXPECT_EQ((*read)->items[4].title, "picture 4");
        EXPECT_FALSE(sameBlock(changed.node(4), items.node(4)));
        EXPECT_EQ(changed.nodeAddress(5), items.nodeAddress(5));

        read->reset();
        items = ItemList();
        EXPECT_EQ(changed[0].id, "i0");
        EXPECT_EQ(changed[5].title, "picture 5");
        EXPECT_EQ(changed[2 * 1024 + 39].title, "picture 2087");
    }
}

// A list read again after another program changed one item takes the earlier reading's items for
// the others, and the changed one, copied out of its block, keeps none of the second reading's blocks.
TEST(ManifestSlices, aListReadAgainKeepsNoBlockForTheFewItemsThatChanged) {
    const auto textWith = [](const std::string& fourth) {
        std::string entries;
        for (int at = 0; at < 2 * 1024 + 40; ++at)
            entries += (at ? ",\n" : "") +
                       itemJSON("i" + std::to_string(at),
                                R"("title": ")" + (at == 4 ? fourth : "picture " + std::to_string(at)) + R"(")");
        return framedList(entries);
    };
    const std::optional<Manifest> earlier =
        readListTextInSlices(textWith("picture 4"), {0, std::size_t(1) << 20, 1024});
    std::optional<Manifest> again = readListTextInSlices(textWith("changed"), {0, std::size_t(1) << 20, 1024});
    ASSERT_TRUE(earlier.has_value());
    ASSERT_TRUE(again.has_value());
    const std::weak_ptr<const LibraryItem> sibling = again->items.node(5);
    again->items.takeIdenticalItems(earlier->items, [](std::size_t count, const auto& body) {
        for (std::size_t at = 0; at < count; ++at) body(at);
    });
    EXPECT_EQ(again->items[4].title, "changed");
    EXPECT_EQ(again->items.nodeAddress(5), earlier->items.nodeAddress(5));
    EXPECT_EQ(again->items.nodeAddress(2 * 1024 + 39), earlier->items.nodeAddress(2 * 1024 + 39));
    EXPECT_TRUE(sibling.expired()) << "the changed item holds the block of the second reading";
}

// A list whose items' texts the reading keeps in its blocks' rooms (ids, titles, file names, read words
// and web addresses about the length an item keeps in itself and far past it, empty, with a NUL inside
// or characters of two bytes across the limit) is written back byte for byte, read from its file, from
// the text at hand and from a text the reading writes into.
TEST(ManifestSlices, textsKeptInTheBlocksRoomAreWrittenBackByteForByte) {
    const std::vector<std::string> edges = itemTextEdges();
    Manifest manifest;
    for (std::size_t i = 0; i < 3 * 1024 + 17; ++i) {
        const std::string& edge = edges[i % edges.size()];
        LibraryItem item;
        item.id = edge + std::to_string(i);
        item.kind = "image";
        item.title = edges[(i + 1) % edges.size()];
        item.file = i % 3 ? edges[(i + 2) % edges.size()] + std::to_string(i) : std::string();
        item.addedAt = 1 + i;
        if (i % 4 != 1) item.ocr = edges[(i + 3) % edges.size()];
        if (i % 5 != 2) item.url = edges[(i + 4) % edges.size()];
        manifest.items.push_back(std::move(item));
    }
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        const std::string text = manifestText(manifest, pretty);
        const TempLibrary folder;
        folder.write("library.json", text);
        for (const ManifestSlicing& slicing : {ManifestSlicing{0, 3000, 2}, ManifestSlicing{0, 1 << 18, 1024}}) {
            std::string writable;
            writable.reserve(text.size() + JSONParser::padding());
            writable = text;
            std::optional<Manifest> reads[] = {readManifestInSlices(folder.root / "library.json", slicing),
                                               readListTextInSlices(text, slicing),
                                               readListTextInSlices(writable, slicing)};
            for (std::optional<Manifest>& read : reads) {
                ASSERT_TRUE(read.has_value());
                ASSERT_EQ(read->items.size(), manifest.items.size());
                EXPECT_TRUE(read->items[8].title.isLent());
                EXPECT_TRUE(read->items[6].url.isLent());
                EXPECT_EQ(manifestText(*read, pretty), text);
                // A copy of the list, its items copied out of their blocks, once the reading is gone.
                const std::vector<LibraryItem> copied = read->items;
                read.reset();
                Manifest again;
                again.items = copied;
                EXPECT_EQ(manifestText(again, pretty), text);
            }
        }
    }
}
