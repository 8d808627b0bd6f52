/*
 * Follows a Pinterest board from its HTML page to feed items and on through later replies.
 * readPinterestPage finds the embedded state and picks the board, pinterestFirstPage joins that
 * board's feed with the pins, and readPinterestResource reads the replies that follow. A cursor of
 * board id, page number and bookmark links the pages. Page errors come back as a BoardImportError,
 * while a reply of the wrong shape throws Strict::Mismatch.
 */
#include "boards/PinterestReader.h"
#include "base/JSONValue.h"
#include "boards/StrictJSON.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::BoardSources;

namespace {

// After a failed decode the test goes on with a default value, so a broken literal shows up as a
// reported text and not as a crash.
JSONValue json(std::string_view text) {
    auto value = JSONValue::decode(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JSONValue();
}

// The first script contains a closing tag inside a string, so the reader has to find the state by
// the id of its script and not by position. The state goes in unchanged, which lets a row pass
// text that is not JSON.
std::string boardPage(std::string_view state) {
    return std::string(R"(<html><head><script>var x = "</script>";</script>)"
                       R"(<script id="__PWS_INITIAL_PROPS__" type="application/json">)") +
           std::string(state) + "</script></head><body></body></html>";
}

// A recorded board page's state: two boards, a feed of four pins (one missing from the pins), a bookmark.
constexpr std::string_view kRecordedState = R"({"initialReduxState": {
  "boards": {
    "b1": {"id": "555", "name": "Summer", "url": "/Anna/Summer-Trip/", "pin_count": 40},
    "b2": {"id": "777", "name": "Other", "url": "/anna/other/", "pin_count": null}
  },
  "pins": {
    "101": {"id": "101", "type": "pin", "grid_title": "Beach", "images": {
      "236x": {"url": "https://i.pinimg.com/236x/a.jpg", "width": 236},
      "orig": {"url": "https://i.pinimg.com/originals/a.jpg", "width": 1200}}},
    "102": {"id": "102", "type": "story", "images": {"orig": {"url": "https://i.pinimg.com/originals/b.jpg"}}},
    "103": {"id": "103", "videos": {"video_list": {
      "V_HLSV4": {"url": "https://v1.pinimg.com/videos/c.m3u8", "width": 2000},
      "V_720P": {"url": "https://v1.pinimg.com/videos/c.mp4", "width": 720}}},
      "images": {"orig": {"url": "https://i.pinimg.com/originals/c.jpg"}}}
  },
  "feeds": {"boardfeed:555": [{"id": "101"}, {"id": "102"}, {"id": "999"}, {"id": "103"}]},
  "resources": {"BoardFeedResource": {"key-a": {"nextBookmark": "Y2JV|abc"}}}
}})";

} // namespace

TEST(PinterestReader, pinsBecomeItems) {
    struct Case {
        const char* pin;
        const char* url; // nullptr for a skip
        const char* kind;
        const char* skip;
    };
    // A story type wins over any picture, but a type that is not a string is ignored. An mp4 video
    // is preferred to images, the widest one first (1280 over 640); an m3u8 stream is passed over.
    // If orig exists without an address the pin is skipped, even though 736x has one. Without orig
    // the widest image is used: a tie at 500 goes to 736x, and a width of -5 loses to 900.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"id": "1", "type": "story", "images": {"orig": {"url": "https://i/o.jpg"}}})", nullptr, nullptr,
              "advert or story card"},
             {R"({"id": "1", "type": 3, "images": {"orig": {"url": "https://i/o.jpg"}}})", "https://i/o.jpg", "image",
              nullptr},
             {R"({"id": "1", "videos": {"video_list": {"a": {"url": "https://v/a.mp4", "width": 640}}},
                 "images": {"orig": {"url": "https://i/o.jpg"}}})",
              "https://v/a.mp4", "video", nullptr},
             {R"({"id": "1", "videos": {"video_list": {"a": {"url": "https://v/a.m3u8", "width": 640}}},
                 "images": {"orig": {"url": "https://i/o.jpg"}}})",
              "https://i/o.jpg", "image", nullptr},
             {R"({"id": "1", "images": {"orig": {"width": 10}, "736x": {"url": "https://i/736.jpg"}}})", nullptr,
              nullptr, "pin without a picture"},
             {R"({"id": "1", "images": {"236x": {"url": "https://i/a.jpg", "width": 500},
                                         "736x": {"url": "https://i/b.jpg", "width": 500}}})",
              "https://i/b.jpg", "image", nullptr},
             {R"({"id": "1", "images": {"236x": {"url": "https://i/a.jpg", "width": 900},
                                         "736x": {"url": "https://i/b.jpg", "width": -5}}})",
              "https://i/a.jpg", "image", nullptr},
             {R"({"id": "1", "videos": {"video_list": {"a": {"url": "https://v/a.mp4", "width": 640},
                                                      "b": {"url": "https://v/b.mp4", "width": 1280}}}})",
              "https://v/b.mp4", "video", nullptr},
             {R"({"id": "1"})", nullptr, nullptr, "pin without a picture"},
         }) {
        auto item = pinItem(json(c.pin));
        // Stops the test here, because the lines below dereference the item.
        ASSERT_TRUE(item) << c.pin;
        EXPECT_EQ(item->key, "Pin:1");
        // Skipped pins still carry their key but have no image, so the loop must not go on to the
        // image checks.
        if (c.skip) {
            EXPECT_EQ(item->skip, c.skip) << c.pin;
            EXPECT_FALSE(item->image);
            continue;
        }
        ASSERT_TRUE(item->image) << c.pin;
        EXPECT_EQ(item->image->url, c.url) << c.pin;
        EXPECT_EQ(item->image->kind, c.kind) << c.pin;
        EXPECT_EQ(item->image->source, "https://www.pinterest.com/pin/1/");
    }
    // Without a non-empty string id there is no key to build, so the result is no item at all and
    // not a skip.
    for (const char* noItem :
         {R"({"images": {"orig": {"url": "https://i/o.jpg"}}})", R"({"id": ""})", R"({"id": 5})", "[]"})
        EXPECT_FALSE(pinItem(json(noItem))) << noItem;
}

TEST(PinterestReader, titlesAndImageIds) {
    // An id that is not a number is left out of the default title and hashed to get the image id.
    auto abc = pinItem(json(R"({"id": "abc", "images": {"orig": {"url": "https://i/o.jpg"}}})"));
    EXPECT_EQ(abc->image->title, "Pinterest pin");
    EXPECT_EQ(abc->image->id, 0xe71fa2190541574bull); // FNV-1a of "abc"
    auto numbered = pinItem(json(R"({"id": "123", "title": "  ", "images": {"orig": {"url": "https://i/o.jpg"}}})"));
    EXPECT_EQ(numbered->image->title, "Pinterest pin 123");
    EXPECT_EQ(numbered->image->id, 123u);
    // A blank grid_title gives way to title, which is kept with its spaces. The address "u"
    // passes, so pinItem does not check addresses.
    auto titled =
        pinItem(json(R"({"id": "9", "grid_title": " ", "title": " Sea ", "images": {"orig": {"url": "u"}}})"));
    EXPECT_EQ(titled->image->title, " Sea ");
    // The largest 64-bit value is still taken as a number. One more would overflow, so that id is
    // hashed and does not wrap to 0.
    EXPECT_EQ(pinImageId("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(pinImageId("18446744073709551616"), hashId("18446744073709551616"));
    // Hashing nothing leaves the starting value of 64-bit FNV-1a.
    EXPECT_EQ(hashId(""), 14695981039346656037ull);
}

TEST(PinterestReader, recordedBoardPage) {
    // The lowercase address finds the board stored as /Anna/Summer-Trip/, so case and the outer
    // slashes do not matter.
    auto read = readPinterestPage(boardPage(kRecordedState), "anna/summer-trip");
    ASSERT_EQ(read.index(), 0u);
    // These names refer into read, which has to stay alive as long as they are used.
    const auto& [boardId, state] = std::get<0>(read);
    EXPECT_EQ(boardId, "555");
    // The board id selects the feed boardfeed:555, whose ids are then looked up among the pins.
    BoardPage page = pinterestFirstPage(boardId, state);
    ASSERT_EQ(page.items.size(), 4u);
    EXPECT_EQ(page.items[0].image->url, "https://i.pinimg.com/originals/a.jpg");
    EXPECT_EQ(page.items[0].image->title, "Beach");
    EXPECT_EQ(page.items[1].skip, "advert or story card");
    // Pin 999 is in the feed but not among the pins. It keeps its place as a skip, so the page
    // still has four items in feed order.
    EXPECT_EQ(page.items[2], (BoardFeedItem{"Pin:999", std::nullopt, "pin without a picture"}));
    // The stream is 2000 wide and the mp4 only 720, yet the mp4 is chosen because streams do not
    // count.
    EXPECT_EQ(page.items[3].image->url, "https://v1.pinimg.com/videos/c.mp4");
    // The page just read is the first, so the cursor names page 2. The bookmark's own bar is kept.
    EXPECT_EQ(page.cursor, "555|2|Y2JV|abc");
    // Comes from pin_count, not from the number of items on this page.
    EXPECT_EQ(page.expected, 40u);

    // The other board has no count; a board without a feed has no pins.
    auto other = readPinterestPage(boardPage(kRecordedState), "anna/other");
    BoardPage otherPage = pinterestFirstPage(std::get<0>(other).first, std::get<0>(other).second);
    EXPECT_TRUE(otherPage.items.empty());
    EXPECT_FALSE(otherPage.expected);

    // Two boards and no match: private or gone; one board with another address: that board.
    EXPECT_EQ(std::get<BoardImportError>(readPinterestPage(boardPage(kRecordedState), "anna/winter")).description,
              kPinterestNoBoard);
    // With only one board in the state its address need not match: /x/y/ is accepted for
    // anna/winter. The count of -1 is treated as unknown.
    auto single = readPinterestPage(
        boardPage(
            R"({"initialReduxState": {"boards": {"b": {"id": "8", "name": "N", "url": "/x/y/", "pin_count": -1}}}})"),
        "anna/winter");
    ASSERT_EQ(single.index(), 0u);
    EXPECT_EQ(std::get<0>(single).first, "8");
    EXPECT_FALSE(pinterestFirstPage("8", std::get<0>(single).second).expected);
    EXPECT_FALSE(pinterestFirstPage("8", std::get<0>(single).second).cursor);
}

TEST(PinterestReader, pagesOfAnotherShape) {
    // Here a wrong type surfaces as an error result and not as an exception. The second row's
    // script is never closed. A board needs a string id and a name, and a single bad feed entry or
    // bookmark makes the whole page unreadable.
    for (const std::string& page : std::vector<std::string>{
             "<html>no state</html>",
             R"(<script id="__PWS_INITIAL_PROPS__" type="application/json">{"initialReduxState": {}})",
             boardPage("not json"),
             boardPage(R"({"other": {}})"),
             boardPage(R"({"initialReduxState": {"boards": null}})"),
             boardPage(R"({"initialReduxState": {"boards": {"b": {"id": 5, "name": "N"}}}})"),
             boardPage(R"({"initialReduxState": {"boards": {"b": {"id": "5"}}}})"),
             boardPage(R"({"initialReduxState": {"boards": {"b": 3}}})"),
             boardPage(R"({"initialReduxState": {"feeds": {"f": {}}}})"),
             boardPage(R"({"initialReduxState": {"feeds": {"f": [{"id": null}]}}})"),
             boardPage(R"({"initialReduxState": {"resources": {"BoardFeedResource": {"k": {"nextBookmark": 4}}}}})"),
         })
        EXPECT_EQ(std::get<BoardImportError>(readPinterestPage(page, "a/b")).description, kSiteChanged) << page;
}

TEST(PinterestReader, cursors) {
    // Page 400 is the last one that gets a cursor. From 401 on there is none, which ends the
    // import even if the site keeps sending bookmarks.
    EXPECT_EQ(pinterestCursor("5", "bm", 399), "5|399|bm");
    EXPECT_EQ(pinterestCursor("5", "bm", 400), "5|400|bm");
    EXPECT_FALSE(pinterestCursor("5", "bm", 401));
    // The marker -end-, an empty bookmark and a missing one all mean that there is no further
    // page.
    EXPECT_FALSE(pinterestCursor("5", "-end-", 3));
    EXPECT_FALSE(pinterestCursor("5", "", 3));
    EXPECT_FALSE(pinterestCursor("5", std::nullopt, 3));
    // Only the first two bars separate; the bookmark keeps the rest, so Y2|x|y comes back whole.
    auto split = splitPinterestCursor("555|12|Y2|x|y");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->boardId, "555");
    EXPECT_EQ(split->page, 12u);
    EXPECT_EQ(split->bookmark, "Y2|x|y");
    // All three parts are required and the page must be a number that fits 32 bits: 4294967296 is
    // one too large.
    for (const char* bad : {"555", "555|12", "555|x|bm", "555||bm", "555|4294967296|bm", "start"})
        EXPECT_FALSE(splitPinterestCursor(bad)) << bad;
}

TEST(PinterestReader, resourceReplies) {
    // The entry without an id is dropped, so three entries give two items and the story card is at
    // index 1. The bookmark is passed on as it is; pinterestCursor is what turns -end- into no
    // cursor.
    auto [items, bookmark] = readPinterestResource(json(R"({"resource_response": {"data": [
        {"id": "1", "images": {"orig": {"url": "https://i/1.jpg"}}}, {"title": "no id"},
        {"id": "2", "type": "story"}], "bookmark": "-end-"}})"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].skip, "advert or story card");
    EXPECT_EQ(bookmark, "-end-");
    // Missing data reads as an empty list, whereas data of another type throws below.
    EXPECT_TRUE(readPinterestResource(json(R"({"resource_response": {}})")).first.empty());
    for (const char* reply : {R"({})", R"({"resource_response": []})", R"({"resource_response": {"data": {}}})",
                              R"({"resource_response": {"bookmark": 3}})"})
        EXPECT_THROW(readPinterestResource(json(reply)), Strict::Mismatch) << reply;
}
