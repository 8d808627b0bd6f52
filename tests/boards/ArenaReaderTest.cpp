/*
 * Feeds small hand-written JSON replies to the strict JSON helpers and the Are.na reader, and
 * checks the items, pages, errors and exceptions that come out. For a contents reply two failures
 * are kept apart: members of the wrong shape throw Strict::Mismatch, while a well-shaped reply
 * whose paging contradicts itself or the request comes back as a BoardImportError in the returned
 * variant. The helpers build the JSON, run a block through readArenaBlock and then arenaItem, and
 * flatten an error to a string, which lets the tests be tables of short rows.
 */
#include "boards/ArenaReader.h"
#include "base/JSONValue.h"
#include "boards/StrictJSON.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::BoardSources;

namespace {

// Text that does not decode records a failure and gives a default JSONValue, so a mistake in a
// test's own JSON shows up by its text instead of as a dereferenced empty result.
JSONValue json(std::string_view text) {
    auto value = JSONValue::decode(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JSONValue();
}

// A contents reply with the given meta members and blocks.
JSONValue contents(std::string_view meta, std::string_view blocks) {
    // Both parts are pasted in as they are, so they must already be valid JSON members and
    // elements; two empty strings give {"meta": {}, "data": []}.
    return json(std::string(R"({"meta": {)") + std::string(meta) + R"(}, "data": [)" + std::string(blocks) + "]}");
}

// A Mismatch from readArenaBlock passes through, so this is for well-shaped blocks.
BoardFeedItem itemOf(std::string_view block) { return arenaItem(readArenaBlock(json(block))); }

// A page that read gives "", which lets a table row hold "" for success and compare without
// branching.
std::string errorOf(const std::variant<BoardPage, BoardImportError>& result) {
    const auto* error = std::get_if<BoardImportError>(&result);
    return error ? error->description : "";
}

} // namespace

// An absent member and a null one look the same through member(), both nullptr, but text() insists
// on a value and throws on null.
TEST(ArenaReader, strictMembers) {
    EXPECT_THROW(Strict::member(json("[1]"), "a"), Strict::Mismatch);
    EXPECT_EQ(Strict::member(json(R"({"a": null})"), "a"), nullptr);
    EXPECT_EQ(Strict::member(json(R"({"b": 1})"), "a"), nullptr);
    // The largest 64-bit value. A double cannot hold it exactly, so the number must reach whole()
    // without a detour through floating point.
    EXPECT_EQ(Strict::whole(json(R"({"a": 18446744073709551615})"), "a"), 18446744073709551615u);
    EXPECT_THROW(Strict::whole(json(R"({"a": -1})"), "a"), Strict::Mismatch);
    EXPECT_THROW(Strict::whole(json(R"({"a": 1.5})"), "a"), Strict::Mismatch);
    // This one has no fraction and no sign, but lies far above the 64-bit maximum of about 1.8e19.
    EXPECT_THROW(Strict::whole(json(R"({"a": 1e30})"), "a"), Strict::Mismatch);
    EXPECT_THROW(Strict::text(json(R"({"a": null})"), "a"), Strict::Mismatch);
    EXPECT_THROW(Strict::optionalText(json(R"({"a": 3})"), "a"), Strict::Mismatch);
}

// The rows fall into two groups: blocks that give an image or a video, and blocks that are skipped
// with a reason. An Image without a picture still gives an item, with an empty address, while a
// Link, Embed or Attachment without one is skipped.
TEST(ArenaReader, blocksBecomeItems) {
    struct Case {
        const char* block;
        const char* url; // empty for a skip
        // "" stands for the block's own Are.na link, which the item falls back to when the block
        // names no source.
        const char* source;
        const char* kind;
        // Null marks a row that must yield a picture; otherwise this is the reason expected in the
        // item.
        const char* skip;
    };
    const std::string link = arenaBlockLink(7);
    for (
        const Case& c : std::initializer_list<Case>{
            {R"({"id": 7, "type": "Image", "image": {"src": "https://img/a.jpg"}})", "https://img/a.jpg", "", "image",
             nullptr},
            {R"({"id": 7, "type": "Image"})", "", "", "image", nullptr},
            {R"({"id": 7, "type": "Image", "image": null})", "", "", "image", nullptr},
            {R"({"id": 7, "type": "Link", "image": {"src": "https://img/l.jpg"}})", "https://img/l.jpg", "", "image",
             nullptr},
            {R"({"id": 7, "type": "Link", "image": {"src": "https://img/l.jpg"}, "source": {"url": "https://site/p"}})",
             "https://img/l.jpg", "https://site/p", "image", nullptr},
            {R"({"id": 7, "type": "Link", "image": {"src": ""}})", nullptr, nullptr, nullptr, "link without a picture"},
            {R"({"id": 7, "type": "Embed"})", nullptr, nullptr, nullptr, "embed without a picture"},
            {R"({"id": 7, "type": "Attachment", "attachment": {"content_type": "video/mp4"},
                 "image": {"src": "https://img/p.jpg"}})",
             "https://img/p.jpg", "", "image", nullptr},
            {R"({"id": 7, "type": "Attachment", "attachment": {"url": "https://f/v.MOV", "file_extension": "MOV"}})",
             "https://f/v.MOV", "", "video", nullptr},
            {R"({"id": 7, "type": "Attachment", "attachment": {"url": "https://f/d.pdf", "content_type": "application/pdf"}})",
             nullptr, nullptr, nullptr, "attachment without a preview"},
            {R"({"id": 7, "type": "Text", "title": "Notes"})", nullptr, nullptr, nullptr, "text block"},
            {R"({"id": 7, "type": "Channel"})", nullptr, nullptr, nullptr, "linked channel"},
            {R"({"id": 7, "type": "PendingBlock"})", nullptr, nullptr, nullptr, "unsupported block"},
        }) {
        BoardFeedItem item = itemOf(c.block);
        // Checked before the branch on skip, so a skipped block must carry a key that ends in its
        // id too.
        EXPECT_TRUE(item.key.ends_with(":7")) << c.block;
        if (c.skip) {
            EXPECT_EQ(item.skip, c.skip) << c.block;
            EXPECT_FALSE(item.image) << c.block;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the image; a failure here
        // ends the test with the later rows unrun.
        ASSERT_TRUE(item.image) << c.block;
        EXPECT_FALSE(item.skip);
        EXPECT_EQ(item.image->id, 7u);
        EXPECT_EQ(item.image->url, c.url) << c.block;
        EXPECT_EQ(item.image->source, *c.source ? std::string(c.source) : link) << c.block;
        EXPECT_EQ(item.image->kind, c.kind) << c.block;
    }
    EXPECT_EQ(itemOf(R"({"id": 9, "type": "Image"})").key, "Image:9");
    // A title of nothing but spaces counts as missing and gives way to a name built from the id,
    // yet a real title keeps its outer spaces, as the next line shows.
    EXPECT_EQ(itemOf(R"({"id": 9, "type": "Image", "title": "   "})").image->title, "Are.na image 9");
    EXPECT_EQ(itemOf(R"({"id": 9, "type": "Image", "title": " Sea "})").image->title, " Sea ");
}

// An image object without "src" is a wrong shape, although an absent or null image is accepted
// above. The Text block with a numeric title throws too, so members are checked even for a type
// that would be skipped.
TEST(ArenaReader, blocksOfAnotherShape) {
    for (const char* block :
         {R"({"id": 7, "type": "Image", "image": {}})", R"({"id": -1, "type": "Image"})",
          R"({"id": "7", "type": "Image"})", R"({"id": 7, "type": null})",
          R"({"id": 7, "type": "Link", "source": {"url": 4}})", R"({"id": 7, "type": "Text", "title": 1})", R"([7])"})
        EXPECT_THROW(readArenaBlock(json(block)), Strict::Mismatch) << block;
}

// For page 3 the reply must say current_page 3 and, if there are more pages, next_page 4. A next
// page together with has_more_pages false is a contradiction, and an empty page that promises more
// is reported as stopped.
TEST(ArenaReader, paging) {
    const char* block = R"({"id": 1, "type": "Image", "image": {"src": "https://img/1.jpg"}})";
    struct Case {
        const char* meta;
        bool blocks;
        std::uint32_t page;
        const char* error; // empty when the page reads
        std::optional<std::string> cursor;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"("current_page": 2, "next_page": 3, "has_more_pages": true)", true, 3, kArenaDoesNotAddUp.data(),
              std::nullopt},
             {R"("current_page": 3, "next_page": 5, "has_more_pages": true)", true, 3, kArenaDoesNotAddUp.data(),
              std::nullopt},
             {R"("current_page": 3, "has_more_pages": true)", true, 3, kArenaDoesNotAddUp.data(), std::nullopt},
             {R"("current_page": 3, "next_page": 4, "has_more_pages": true)", false, 3, kArenaStopped.data(),
              std::nullopt},
             {R"("current_page": 3, "next_page": 4, "has_more_pages": false)", true, 3, kArenaDoesNotAddUp.data(),
              std::nullopt},
             {R"("current_page": 3, "next_page": 4, "has_more_pages": true)", true, 3, "", "4"},
             {R"("current_page": 3, "next_page": null, "has_more_pages": false)", false, 3, "", std::nullopt},
             {R"("current_page": 1, "has_more_pages": false)", true, 1, "", std::nullopt},
         }) {
        // The last argument is the page that was asked for, which the reply's current_page is held
        // against.
        auto result = readArenaContents(contents(c.meta, c.blocks ? block : ""), c.page);
        EXPECT_EQ(errorOf(result), c.error) << c.meta;
        if (const auto* page = std::get_if<BoardPage>(&result)) {
            // The cursor is the next page's number as text, "4" after page 3, and is absent on the
            // last page.
            EXPECT_EQ(page->cursor, c.cursor) << c.meta;
            EXPECT_EQ(page->items.size(), c.blocks ? 1u : 0u);
            EXPECT_FALSE(page->expected);
        }
    }
    // 4294967296 is one more than a 32-bit page number can hold, so it counts as a wrong shape and
    // not as paging that does not add up.
    for (const char* meta :
         {R"("current_page": -1, "has_more_pages": false)", R"("current_page": 4294967296, "has_more_pages": false)",
          R"("current_page": 1, "has_more_pages": "no")",
          R"("current_page": 1, "next_page": "2", "has_more_pages": true)"})
        EXPECT_THROW(readArenaContents(contents(meta, ""), 1), Strict::Mismatch) << meta;
    // The "data" array is required; leaving it out is not read as an empty page.
    EXPECT_THROW(readArenaContents(json(R"({"meta": {"current_page": 1, "has_more_pages": false}})"), 1),
                 Strict::Mismatch);
    // One block of another shape fails the whole reply, even with paging that does not add up.
    EXPECT_THROW(
        readArenaContents(
            contents(R"("current_page": 2, "has_more_pages": false)", R"({"id": 1, "type": "Image", "image": {}})"), 1),
        Strict::Mismatch);
}

TEST(ArenaReader, cursorsAndPaths) {
    EXPECT_EQ(arenaPageNumber("1"), 1u);
    EXPECT_EQ(arenaPageNumber("4294967295"), 4294967295u);
    // The whole text has to be plain decimal digits within 32 bits: a sign, a trailing space or a
    // hex prefix is refused, and 4294967296 is one past the largest.
    for (const char* bad : {"", "x", "-1", "+1", "4294967296", "1 ", "0x10"}) EXPECT_FALSE(arenaPageNumber(bad)) << bad;
    EXPECT_EQ(arenaContentsPath("mood-abc", 3), "/v3/channels/mood-abc/contents?page=3&per=100&sort=position_asc");
    EXPECT_EQ(std::get<std::string>(readArenaChannelTitle(json(R"({"title": "Mood"})"))), "Mood");
    // Unlike the contents reader, the title reader does not let a wrong shape escape as an
    // exception; it turns it into an error that says kSiteChanged.
    for (const char* reply : {R"({"title": null})", R"({"title": 3})", R"({})", R"([])"})
        EXPECT_EQ(std::get<BoardImportError>(readArenaChannelTitle(json(reply))).description, kSiteChanged) << reply;
}
