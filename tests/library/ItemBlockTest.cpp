#include "library/ItemBlock.h"

#include "base/JSONParser.h"
#include "base/PieceMapping.h"

#include "ItemJSON.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace roza;

namespace {

// An id of the program's own form and texts past what an item keeps in itself.
const std::string kBlockId = "i18f6a1b2c3d4e5f60718293a4b5c6dm2a3b4c1f";
const std::string kBlockTitle = "A title past the room of the item itself \u2014 caf\u00e9";
const std::string kBlockFile = "pictures/a file name of some length.png";
const std::string kBlockOcr = "words read from the picture, a line of them";
const std::string kBlockUrl = "https://example.com/a/page/of/some/length";

std::string blockEntry(int at) {
    const std::string n = std::to_string(at);
    return itemJSON(kBlockId + n, R"("title": ")" + kBlockTitle + n + R"(", "file": ")" + n + kBlockFile +
                                      R"(", "ocr": ")" + kBlockOcr + n + R"(", "url": ")" + kBlockUrl + n + R"(")");
}

void expectBlockTexts(const LibraryItem& item, int at) {
    const std::string n = std::to_string(at);
    EXPECT_EQ(item.id, kBlockId + n);
    EXPECT_EQ(item.title, kBlockTitle + n);
    EXPECT_EQ(item.file, n + kBlockFile);
    EXPECT_EQ(item.ocr, kBlockOcr + n);
    EXPECT_EQ(item.url, kBlockUrl + n);
}

void expectOwnTexts(const LibraryItem& item) {
    EXPECT_FALSE(item.id.isLent());
    EXPECT_FALSE(item.title.isLent());
    EXPECT_FALSE(item.file.isLent());
    EXPECT_FALSE(item.ocr.isLent());
    EXPECT_FALSE(item.url.isLent());
}

enum class Where { ownBlock, roomyPiece, tightPiece };

// The test below, for a block of its own or in a piece of a mapping.
void itemsOutOfTheirBlock(Where held) {
    std::string text = "[" + blockEntry(0) + ", " + blockEntry(1) + R"(, {"id": "not an item"}, )" + blockEntry(2) +
                       ", " + blockEntry(3) + ", " + itemJSON("short", R"("title": "Short", "ocr": "", "url": null)") +
                       "]";
    JSONParser parser;
    const std::optional<JSONElement> list = parser.parse(text);
    ASSERT_TRUE(list.has_value());

    // A piece of whole pages with room for every text, or one whose room holds a few bytes of them, the rest
    // then kept in blocks of the room's own.
    const std::size_t piece = held == Where::tightPiece
                                  ? ItemBlock::pieceBytes(list->count(), 64)
                                  : PieceMapping::wholePages(ItemBlock::pieceBytes(list->count(), text.size()));
    const std::shared_ptr<PieceMapping> mapping = PieceMapping::make(2 * piece);
    ASSERT_TRUE(mapping);
    *mapping->at(piece) = 'x'; // the next piece's
    std::optional<ItemBlock> block;
    if (held == Where::ownBlock)
        block.emplace(list->count());
    else
        block.emplace(list->count(), mapping, 0, piece);
    std::vector<ItemList::Kept> kept;
    for (JSONTapeValue entry : JSONTapeValue(*list).elements())
        if (block->readNext(entry)) kept.push_back(block->keepLast());
    ASSERT_EQ(kept.size(), 5u);
    for (int at = 0; at < 4; ++at) {
        expectBlockTexts(*kept[at], at);
        EXPECT_TRUE(kept[at]->id.isLent());
        EXPECT_TRUE(kept[at]->title.isLent());
        EXPECT_TRUE(kept[at]->file.isLent());
        EXPECT_TRUE(kept[at]->ocr.isLent());
        EXPECT_TRUE(kept[at]->url.isLent());
    }
    EXPECT_EQ(kept[4]->title, "Short");
    EXPECT_FALSE(kept[4]->title.isLent());
    EXPECT_EQ(kept[4]->ocr, "");
    EXPECT_FALSE(kept[4]->url.has_value());
    EXPECT_GT(block->roomBytes(), 0u);
    if (held == Where::tightPiece) {
        EXPECT_GT(block->roomBytes(), 64u) << "texts past the piece in blocks of their own";
    }

    const LibraryItem copied = *kept[0];
    const LibraryItem moved = std::move(*kept[1]);
    // An item two lists hold is copied out of the block by the one that changes it.
    ItemList first, second;
    first.pushNode(kept[3]);
    second = first;
    second.changing(0).url = "https://example.com/changed";
    ItemList one;
    one.pushNode(kept[2]);
    const std::weak_ptr<LibraryItem> watch = kept[0];
    kept.clear();
    block.reset();
    first = ItemList();
    // The block's last holder changes its item where it lies.
    const LibraryItem* const where = one.nodeAddress(0);
    LibraryItem& inPlace = one.changing(0);
    EXPECT_EQ(&inPlace, where);
    inPlace.title = "Changed where it lies, a title past the item's own room";
    inPlace.ocr = "other words";
    EXPECT_FALSE(inPlace.title.isLent());
    EXPECT_FALSE(inPlace.ocr.isLent());
    EXPECT_EQ(inPlace.url, kBlockUrl + "2");
    EXPECT_FALSE(watch.expired());
    one = ItemList();
    EXPECT_TRUE(watch.expired());

    expectBlockTexts(copied, 0);
    expectOwnTexts(copied);
    expectBlockTexts(moved, 1);
    expectOwnTexts(moved);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].url, "https://example.com/changed");
    EXPECT_EQ(second[0].title, kBlockTitle + "3");
    EXPECT_EQ(second[0].ocr, kBlockOcr + "3");
    expectOwnTexts(second[0]);

    if (held == Where::roomyPiece) {
        std::size_t written = 0;
        for (std::size_t at = 0; at < piece; ++at) written += *mapping->at(at) != 0;
        EXPECT_EQ(written, 0u) << "the piece's pages given back";
    }
    EXPECT_EQ(*mapping->at(piece), 'x');
}

} // namespace

// The items of a block keep their longer texts in its room (a short one in the item itself); an item
// copied out of the block, moved out of it, or changed where it lies owns its texts, and keeps them
// once the block and every other item of it are gone. A block in a piece of a mapping gives the piece's
// pages back then, and leaves the next piece as it was, whether or not its texts fit in the piece.
TEST(ItemBlock, anItemOutOfItsBlockKeepsItsTextsOnceTheBlockIsGone) {
    for (const auto& [where, what] :
         {std::pair{Where::ownBlock, "in a block of its own"}, std::pair{Where::roomyPiece, "in a piece of a mapping"},
          std::pair{Where::tightPiece, "in a piece too short for its texts"}}) {
        SCOPED_TRACE(what);
        itemsOutOfTheirBlock(where);
    }
}
