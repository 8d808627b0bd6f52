/*
 * Checks how extensionItem turns one JSON entry and a provider name into a feed item. There are
 * three outcomes: an entry without a usable key is dropped, one with a key but bad contents stays
 * as a skip with a reason, and a good one becomes an image or video. Rules for addresses, ids and
 * accepted skip reasons depend on the provider. The outcome helper flattens the three results into
 * one string, so a single table can cover them.
 */
#include "boards/ExtensionEntries.h"
#include "base/JSONValue.h"
#include "boards/PinterestReader.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::BoardSources;

namespace {

// Makes string members only. A row that needs something other than an object has to build its
// JSONValue directly, as the plain "Pin:1" row does.
JSONValue entry(std::vector<std::pair<std::string, std::string>> members) {
    std::vector<JSONMember> object;
    for (auto& [key, text] : members) object.push_back({key, JSONValue::string(text)});
    return JSONValue::object(JSONObject::fromMembers(std::move(object)));
}

// The order matters: the last line dereferences the image and relies on an item without a skip
// having one.
std::string outcome(const std::optional<BoardFeedItem>& item) {
    if (!item) return "dropped";
    if (item->skip) return "skip: " + *item->skip;
    return item->image->kind + " " + item->image->url;
}

} // namespace

TEST(ExtensionEntries, checks) {
    // For Pinterest the address must be https and its host pinimg.com or a name under it.
    // Comparing only the start or the end of the text would let i.pinimg.com.evil.example or
    // notpinimg.com through.
    const std::string pin = "https://i.pinimg.com/originals/a.jpg";
    // One row appends ?w=200 to this address and expects it back without the query.
    const std::string cosmos = "https://cdn.cosmos.so/a.jpg";
    struct Case {
        // Also decides which skip reasons an entry may bring along: "advert or story card" is kept
        // for pinterest but unreadable for cosmos, and "text or link post" is the other way round.
        const char* provider;
        JSONValue entry;
        std::string outcome;
    };
    // A key of 200 characters passes and one of 201 is dropped, as are empty and missing keys.
    // Once the key is good, later faults give skips: a 121-character id or a missing kind for
    // Pinterest, and for Cosmos a foreign host, a user name in the address or an unknown kind. A
    // Cosmos key must also agree with a numeric id, so Cosmos:6 with id 5 is unreadable.
    for (const Case& c : std::vector<Case>{
             {"pinterest", entry({{"key", "Pin:1"}, {"id", "1"}, {"url", pin}, {"kind", "image"}}), "image " + pin},
             {"pinterest", entry({{"key", std::string(200, 'k')}, {"id", "1"}, {"url", pin}, {"kind", "image"}}),
              "image " + pin},
             {"pinterest", entry({{"key", std::string(201, 'k')}, {"id", "1"}, {"url", pin}, {"kind", "image"}}),
              "dropped"},
             {"pinterest", entry({{"key", ""}, {"id", "1"}}), "dropped"},
             {"pinterest", entry({{"id", "1"}}), "dropped"},
             {"pinterest", JSONValue::string("Pin:1"), "dropped"},
             {"pinterest", entry({{"key", "Pin:1"}, {"skip", "advert or story card"}}), "skip: advert or story card"},
             {"pinterest", entry({{"key", "Pin:1"}, {"skip", "text or link post"}}), "skip: unreadable entry"},
             {"pinterest",
              entry({{"key", "Pin:1"}, {"id", "1"}, {"url", "http://i.pinimg.com/a.jpg"}, {"kind", "image"}}),
              "skip: pin without a picture"},
             {"pinterest",
              entry({{"key", "Pin:1"},
                     {"id", "1"},
                     {"url", "https://i.pinimg.com.evil.example/a.jpg"},
                     {"kind", "image"}}),
              "skip: pin without a picture"},
             {"pinterest",
              entry({{"key", "Pin:1"}, {"id", "1"}, {"url", "https://notpinimg.com/a.jpg"}, {"kind", "image"}}),
              "skip: pin without a picture"},
             {"pinterest", entry({{"key", "Pin:1"}, {"id", "1"}, {"url", pin}}), "skip: pin without a picture"},
             {"pinterest", entry({{"key", "Pin:1"}, {"id", std::string(121, '1')}, {"url", pin}, {"kind", "image"}}),
              "skip: pin without a picture"},
             {"pinterest",
              entry({{"key", "Pin:1"}, {"id", "1"}, {"url", "https://pinimg.com/v.mp4"}, {"kind", "video"}}),
              "video https://pinimg.com/v.mp4"},
             {"cosmos", entry({{"key", "Cosmos:5"}, {"id", "5"}, {"url", cosmos + "?w=200"}, {"kind", "image"}}),
              "image " + cosmos},
             {"cosmos", entry({{"key", "Cosmos:6"}, {"id", "5"}, {"url", cosmos}, {"kind", "image"}}),
              "skip: unreadable entry"},
             {"cosmos", entry({{"key", "Cosmos:5"}, {"id", "x"}, {"url", cosmos}, {"kind", "image"}}),
              "skip: unreadable entry"},
             {"cosmos",
              entry({{"key", "Cosmos:5"}, {"id", "5"}, {"url", "https://other.example/a.jpg"}, {"kind", "image"}}),
              "skip: unsupported media"},
             {"cosmos",
              entry(
                  {{"key", "Cosmos:5"}, {"id", "5"}, {"url", "https://me:pw@cdn.cosmos.so/a.jpg"}, {"kind", "image"}}),
              "skip: unsupported media"},
             {"cosmos", entry({{"key", "Cosmos:5"}, {"id", "5"}, {"url", cosmos}, {"kind", "audio"}}),
              "skip: unsupported media"},
             {"cosmos", entry({{"key", "Cosmos:5"}, {"skip", "text or link post"}}), "skip: text or link post"},
             {"cosmos", entry({{"key", "Cosmos:5"}, {"skip", "advert or story card"}}), "skip: unreadable entry"},
         })
        EXPECT_EQ(outcome(extensionItem(c.entry, c.provider)), c.outcome) << c.entry.encoded();
}

TEST(ExtensionEntries, titlesAndIds) {
    const std::string pin = "https://i.pinimg.com/originals/a.jpg";
    // An overlong title is cut and does not cause a skip: 500 characters become 300.
    auto long_ = extensionItem(
        entry({{"key", "Pin:1"}, {"id", "1"}, {"url", pin}, {"kind", "image"}, {"title", std::string(500, 'a')}}),
        "pinterest");
    EXPECT_EQ(long_->image->title, std::string(300, 'a'));
    // A title of spaces counts as none. As abc is no number, the default title leaves it out and
    // the image id is its hash. The source address is built from the id, not from the key Pin:x.
    auto spaces = extensionItem(
        entry({{"key", "Pin:x"}, {"id", "abc"}, {"url", pin}, {"kind", "image"}, {"title", "  "}}), "pinterest");
    EXPECT_EQ(spaces->image->title, "Pinterest pin");
    EXPECT_EQ(spaces->image->id, hashId("abc"));
    EXPECT_EQ(spaces->image->source, "https://www.pinterest.com/pin/abc/");
    // With a numeric id the default title includes the number, and the image id is the number
    // itself.
    auto numbered = extensionItem(entry({{"key", "Pin:7"}, {"id", "7"}, {"url", pin}, {"kind", "image"}}), "pinterest");
    EXPECT_EQ(numbered->image->title, "Pinterest pin 7");
    EXPECT_EQ(numbered->image->id, 7u);
    // Tags and the spaces around the text are removed, as for captions read from the site. The
    // kind is taken from the entry: video is accepted although the address ends in .jpg.
    auto cosmos = extensionItem(entry({{"key", "Cosmos:5"},
                                       {"id", "5"},
                                       {"url", "https://cdn.cosmos.so/a.jpg"},
                                       {"kind", "video"},
                                       {"title", "<n> Waves </n>"}}),
                                "cosmos");
    EXPECT_EQ(cosmos->image->title, "Waves");
    EXPECT_EQ(cosmos->image->source, "https://www.cosmos.so/e/5");
    EXPECT_EQ(cosmos->image->kind, "video");
    auto untitled = extensionItem(
        entry({{"key", "Cosmos:5"}, {"id", "5"}, {"url", "https://cdn.cosmos.so/a.jpg"}, {"kind", "image"}}), "cosmos");
    EXPECT_EQ(untitled->image->title, "Cosmos image 5");
}
