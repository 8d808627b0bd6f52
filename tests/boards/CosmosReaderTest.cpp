/*
 * Exercises the path from a Cosmos page to finished feed items without any network: the cluster
 * object is cut out of script text, checked against the requested address, its elements become
 * items, and a cursor leads from one reply to the next. Failures take two forms, and the tests
 * keep them apart. readCosmosCluster and readCosmosReply return a variant that may hold a
 * BoardImportError, while members of the wrong type in elements and replies throw
 * Strict::Mismatch. The helpers wrap small JSON fragments so that each row shows just what
 * differs.
 */
#include "boards/CosmosReader.h"
#include "base/JSONValue.h"
#include "boards/BoardNet.h"
#include "boards/StrictJSON.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::BoardSources;

namespace {

// A text that does not decode fails the test without stopping it, so the default value is returned
// to avoid dereferencing an empty optional.
JSONValue json(std::string_view text) {
    auto value = JSONValue::decode(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JSONValue();
}

// The cluster is inserted unescaped and followed by more members and script text, so the reader
// has to find where the object ends by itself. Any text can stand there, even null.
std::string clusterPage(std::string_view cluster) {
    return R"(<html><script>self.__next_f.push({"props":{"data":{"cluster":)" + std::string(cluster) +
           R"(},"other":[1,2]}})</script></html>)";
}

// Gives an empty string when the read succeeded, so comparing with "" asserts success.
std::string clusterError(std::string_view slug, std::string_view page) {
    auto result = readCosmosCluster(slug, page);
    const auto* failure = std::get_if<BoardImportError>(&result);
    return failure ? failure->description : "";
}

// Runs both steps, the strict read and the conversion. A Mismatch from the first passes straight
// through to the caller.
BoardFeedItem itemOf(std::string_view element) { return cosmosItem(readCosmosElement(json(element))); }

} // namespace

TEST(CosmosReader, balancedJSON) {
    struct Case {
        const char* bytes;
        // Offset where the search begins. In the first row it is 2, the space before the brace, so
        // leading whitespace is skipped; 5 lies past the end of "{}" and must give nothing.
        std::size_t start;
        std::optional<std::string_view> value;
    };
    // Brackets inside strings must not count, nor may an escaped quote end a string. In the last
    // row the backslash is itself escaped, so the next quote does close the string and the result
    // stops before the x. Unclosed values and a bare string give nullopt.
    for (const Case& c : std::initializer_list<Case>{
             {R"(x: {"a": "}{", "b": [1, {"c": "\"}"}]} tail)", 2, R"({"a": "}{", "b": [1, {"c": "\"}"}]})"},
             {" \t\r\n[1,[2]],3", 0, "[1,[2]]"},
             {R"({"a": "unfinished})", 0, std::nullopt},
             {R"({"a": 1)", 0, std::nullopt},
             {R"("text")", 0, std::nullopt},
             {"", 0, std::nullopt},
             {"{}", 5, std::nullopt},
             {R"({"a": "\\"}x)", 0, R"({"a": "\\"})"},
         })
        EXPECT_EQ(balancedJSON(c.bytes, c.start), c.value) << c.bytes;
}

TEST(CosmosReader, clusterPages) {
    // The address is compared without regard to case: Anna/Mood-Board matches owner anna and slug
    // mood-board. The brace in the name shows that the object is cut by JSON rules and not at the
    // first closing brace.
    auto read =
        readCosmosCluster("Anna/Mood-Board", clusterPage(R"({"id": 42, "name": "Mood } board", "slug": "mood-board",
                                                  "isPrivate": false, "owner": {"username": "anna"}})"));
    ASSERT_EQ(read.index(), 0u);
    EXPECT_EQ(std::get<CosmosCluster>(read), (CosmosCluster{42, "Mood } board"}));
    // Without an owner no check is made.
    EXPECT_EQ(clusterError("anna/other", clusterPage(R"({"id": 42, "slug": "mood"})")), "");

    struct Case {
        std::string page;
        std::string_view error;
    };
    // The private flag is reported even when no owner is given. A cluster that is found but cut
    // off, null, mistyped or owned by someone else gives kSiteChanged, whereas a page with no
    // cluster at all has its own error.
    for (const Case& c : std::vector<Case>{
             {clusterPage(R"({"id": 42, "isPrivate": true, "slug": "mood-board"})"), kBoardPrivate},
             {clusterPage(R"({"id": 42, "slug": "other", "owner": {"username": "anna"}})"), kSiteChanged},
             {clusterPage(R"({"id": 42, "slug": "mood-board", "owner": {"username": "bob"}})"), kSiteChanged},
             {clusterPage(R"({"id": "42"})"), kSiteChanged},
             {clusterPage(R"({"id": 42, "isPrivate": "no"})"), kSiteChanged},
             {clusterPage(R"({"id": 42, "owner": []})"), kSiteChanged},
             {clusterPage("null"), kSiteChanged},
             {R"(<html>"data":{"cluster":{"id": 4)", kSiteChanged},
             {"<html>no cluster here</html>", kCosmosNoCluster},
         })
        EXPECT_EQ(clusterError("anna/mood-board", c.page), c.error) << c.page;
}

TEST(CosmosReader, elementsBecomeItems) {
    struct Case {
        const char* element;
        const char* url; // nullptr for a skip
        const char* kind;
        const char* skip;
    };
    // Query and fragment are dropped and the host is lowercased, so a.jpg?w=300#x becomes a.jpg.
    // Type names are case-sensitive: staticimage is unsupported. A missing or unparsable address
    // counts as a picture on another site, while missing or null media means a text or link post.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"id": 5, "media": {"url": "https://cdn.cosmos.so/a.jpg?w=300#x", "__typename": "StaticImage"}})",
              "https://cdn.cosmos.so/a.jpg", "image", nullptr},
             {R"({"id": 5, "media": {"url": "https://CDN.cosmos.so/a.gif", "__typename": "AnimatedImage"}})",
              "https://cdn.cosmos.so/a.gif", "image", nullptr},
             {R"({"id": 5, "media": {"url": "https://cdn.cosmos.so/v.mp4", "__typename": "Video"}})",
              "https://cdn.cosmos.so/v.mp4", "video", nullptr},
             {R"({"id": 5, "media": {"url": "https://other.example/v.mp4", "__typename": "Video"}})", nullptr, nullptr,
              "picture on another site"},
             {R"({"id": 5, "media": {"__typename": "StaticImage"}})", nullptr, nullptr, "picture on another site"},
             {R"({"id": 5, "media": {"url": "not a url", "__typename": "StaticImage"}})", nullptr, nullptr,
              "picture on another site"},
             {R"({"id": 5, "media": {"url": "https://cdn.cosmos.so/a", "__typename": "Audio"}})", nullptr, nullptr,
              "unsupported media"},
             {R"({"id": 5, "media": {"url": "https://cdn.cosmos.so/a", "__typename": "staticimage"}})", nullptr,
              nullptr, "unsupported media"},
             {R"({"id": 5})", nullptr, nullptr, "text or link post"},
             {R"({"id": 5, "media": null})", nullptr, nullptr, "text or link post"},
         }) {
        BoardFeedItem item = itemOf(c.element);
        // The key is set for skipped elements too.
        EXPECT_EQ(item.key, "Cosmos:5");
        // An item has either a skip reason or an image. The continue keeps the checks below from
        // reading an image that is not there.
        if (c.skip) {
            EXPECT_EQ(item.skip, c.skip) << c.element;
            EXPECT_FALSE(item.image);
            continue;
        }
        ASSERT_TRUE(item.image) << c.element;
        EXPECT_EQ(item.image->url, c.url) << c.element;
        EXPECT_EQ(item.image->kind, c.kind);
        EXPECT_EQ(item.image->source, "https://www.cosmos.so/e/5");
        EXPECT_EQ(item.image->title, "Cosmos image 5");
    }
    // Valid media shared by the next two items, so that only caption and share address decide
    // their title and source.
    const char* media = R"("media": {"url": "https://cdn.cosmos.so/a.jpg", "__typename": "StaticImage"})";
    // Tags are removed from the caption first and the rest is trimmed, which leaves "A quiet
    // beach" without its trailing space.
    auto titled = itemOf(std::string(R"({"id": 5, "shareUrl": "https://cosmos.so/e/x", "generatedCaption":
                                          {"text": "<n>A quiet beach</n> "}, )") +
                         media + "}");
    EXPECT_EQ(titled.image->title, "A quiet beach");
    EXPECT_EQ(titled.image->source, "https://cosmos.so/e/x");
    // A caption of nothing but tags and an empty shareUrl count as absent, so title and source
    // fall back to values built from the id.
    auto tagsOnly =
        itemOf(std::string(R"({"id": 5, "shareUrl": "", "generatedCaption": {"text": "<n></n>"}, )") + media + "}");
    EXPECT_EQ(tagsOnly.image->title, "Cosmos image 5");
    EXPECT_EQ(tagsOnly.image->source, "https://www.cosmos.so/e/5");
    // Null media is a skip, but media of another type is a mismatch, and so is a negative id.
    for (const char* bad : {R"({"id": -5})", R"({"id": 5, "media": "x"})", R"({"id": 5, "shareUrl": 3})",
                            R"({"id": 5, "generatedCaption": {"text": 1}})", R"({"id": 5, "media": {"url": 1}})"})
        EXPECT_THROW(readCosmosElement(json(bad)), Strict::Mismatch) << bad;
}

TEST(CosmosReader, repliesAndCursors) {
    // Both arguments go inside brackets that are already there, so empty strings produce an empty
    // list and an empty meta object.
    auto reply = [](std::string_view items, std::string_view meta) {
        return json(std::string(R"({"data": {"clusterConnections": {"items": [)") + std::string(items) +
                    R"(], "meta": {)" + std::string(meta) + "}}}}");
    };
    const char* one = R"({"element": {"id": 1}})";
    // The cluster id is put in front of the site's cursor, which may itself contain a bar: abc|d
    // becomes 42|abc|d. The extra count member does no harm.
    auto page = readCosmosReply(reply(one, R"("nextPageCursor": "abc|d", "count": 9)"), 42);
    ASSERT_EQ(page.index(), 0u);
    EXPECT_EQ(std::get<BoardPage>(page).cursor, "42|abc|d");
    EXPECT_EQ(std::get<BoardPage>(page).items.size(), 1u);
    // An empty next cursor ends the feed just as a missing one does.
    EXPECT_FALSE(std::get<BoardPage>(readCosmosReply(reply(one, R"("nextPageCursor": "")"), 42)).cursor);
    EXPECT_FALSE(std::get<BoardPage>(readCosmosReply(reply("", ""), 42)).cursor);
    // A page without items that still names a next page is an error, not the end of the feed.
    EXPECT_EQ(std::get<BoardImportError>(readCosmosReply(reply("", R"("nextPageCursor": "x")"), 42)).description,
              kCosmosStopped);
    for (const char* bad : {R"({"data": {}})", R"({"data": {"clusterConnections": {"items": {}, "meta": {}}}})",
                            R"({"data": {"clusterConnections": {"items": [3], "meta": {}}}})",
                            R"({"data": {"clusterConnections": {"items": [], "meta": {"nextPageCursor": 3}}}})"})
        EXPECT_THROW(readCosmosReply(json(bad), 42), Strict::Mismatch) << bad;

    // Only the first bar separates, so this undoes the joining above even when the page cursor
    // holds bars.
    auto cursor = splitCosmosCursor("42|ab|c");
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->clusterId, 42u);
    EXPECT_EQ(cursor->pageCursor, "ab|c");
    // Nothing after the bar is accepted as an empty page cursor; nothing before it is refused in
    // the rows below.
    EXPECT_EQ(splitCosmosCursor("42|")->pageCursor, "");
    for (const char* bad : {"42", "|abc", "x|abc", "-1|a", "start"}) EXPECT_FALSE(splitCosmosCursor(bad)) << bad;

    // Without a page cursor the variable is sent as an explicit null and is not left out.
    auto body = json(cosmosRequestBody(42, std::nullopt));
    EXPECT_EQ(body.valueForKey("variables")->encoded(), R"({"clusterId":42,"pageCursor":null,"pageSize":100})");
    EXPECT_TRUE(body.valueForKey("query")->stringValue()->starts_with("query GetClusterElements($clusterId"));
    // This compares raw text, so the order of the members and the lack of spaces are part of what
    // is checked.
    EXPECT_NE(cosmosRequestBody(42, "abc").find(R"("variables":{"clusterId":42,"pageCursor":"abc","pageSize":100})"),
              std::string::npos);
}
