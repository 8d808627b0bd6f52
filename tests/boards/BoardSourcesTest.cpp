#include "boards/BoardSources.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

std::optional<BoardSource> sourceOf(std::string_view text) {
    auto result = BoardSources::recognize(text);
    if (auto* source = std::get_if<BoardSource>(&result)) return *source;
    EXPECT_EQ(std::get<BoardImportError>(result).description,
              "Paste an Are.na channel, Pinterest board or Cosmos cluster address");
    return std::nullopt;
}

TEST(BoardSourcesTest, RecognisesTheThreeKindsAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* provider; // nullptr: refused
        const char* slug;
    };
    const Case cases[] = {
        {"https://www.are.na/ann/moodboard-x1", "arena", "moodboard-x1"},
        {"  https://are.na/ann/Moodboard//  ", "arena", "Moodboard"},
        {"http://are.na/ann/moodboard?utm=1#top", "arena", "moodboard"},
        {"ftp://are.na/ann/moodboard", nullptr, nullptr},
        {"are.na/ann/moodboard", nullptr, nullptr},
        {"https://www.are.na/block/123", nullptr, nullptr},
        {"https://www.are.na/ann", nullptr, nullptr},
        // An escaped "/" is a third piece once decoded: a path inside a name.
        {"https://www.are.na/ann/channel%2Fname", nullptr, nullptr},
        {"https://www.pinterest.com/ann/kitchen%2fideas", nullptr, nullptr},
        {"https://www.cosmos.so/ann/one%2Ftwo", nullptr, nullptr},
        {"https://www.pinterest.com/ann/kitchen/", "pinterest", "ann/kitchen"},
        {"https://uk.pinterest.co.uk/Ann/Kitchen", "pinterest", "Ann/Kitchen"},
        {"https://www.pinterest.com.au/ann/kitchen", "pinterest", "ann/kitchen"},
        {"https://www.pinterest.co.kr/ann/kitchen", "pinterest", "ann/kitchen"},
        {"https://www.pinterest.ru/ann/kitchen", nullptr, nullptr},
        {"https://www.pinterest.com/pin/123456", nullptr, nullptr},
        {"https://www.pinterest.com/ann", nullptr, nullptr},
        {"https://www.pinterest.com/ann/kitchen/tiles", nullptr, nullptr},
        {"https://www.cosmos.so/ann.lee/shapes", "cosmos", "ann.lee/shapes"},
        {"https://cosmos.so/ann/sha.pes", nullptr, nullptr},
        {"https://www.cosmos.so/e/12345", nullptr, nullptr},
        {"https://www.pinterest.com:8443/ann/kitchen", nullptr, nullptr},
        {"https://www.pinterest.com:443/ann/kitchen", "pinterest", "ann/kitchen"},
        {"https://me:secret@www.pinterest.com/ann/kitchen", nullptr, nullptr},
        {"https://www.pinterest.com/ann//kitchen", nullptr, nullptr},
        {"https://www.pinterest.com/ann/kit%20chen", nullptr, nullptr},
        {"https://example.com/ann/kitchen", nullptr, nullptr},
        {"Pinterest", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto source = sourceOf(c.text);
        if (!c.provider) {
            EXPECT_FALSE(source) << c.text;
            continue;
        }
        ASSERT_TRUE(source) << c.text;
        EXPECT_EQ(source->provider, c.provider) << c.text;
        EXPECT_EQ(source->slug, c.slug) << c.text;
    }
}

TEST(BoardSourcesTest, ProviderChecksStandAlone) {
    EXPECT_EQ(BoardSources::cosmosCluster("https://www.pinterest.com/ann/kitchen"), std::nullopt);
    EXPECT_EQ(BoardSources::pinterestBoard("https://www.pinterest.com/ann/kitchen"), "ann/kitchen");
    const auto channel = BoardSources::arenaChannel("https://are.na/ann/x");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->first, "ann");
    EXPECT_EQ(BoardSources::trimSlashes("///a/b//"), "a/b");
    EXPECT_EQ(BoardSources::trimSlashes("////"), "");
    EXPECT_FALSE(BoardSources::hasNonSlugCharacter(""));
    EXPECT_TRUE(BoardSources::hasNonSlugCharacter("a.b"));
    EXPECT_FALSE(BoardSources::hasNonHandleCharacter("a.b"));
    EXPECT_EQ(sourceOf(" https://www.are.na/ann/x ")->url, "https://www.are.na/ann/x");
}

TEST(BoardSourcesTest, FromTextCleansTheAddressAndSuggestsAName) {
    struct Case {
        const char* text;
        const char* url; // nullptr: no board source
        const char* name;
    };
    const Case cases[] = {
        {"\n  https://www.are.na/ann/moods \t", "https://www.are.na/ann/moods", "moods"},
        {"https://WWW.Pinterest.COM/Ann/Kitchen-Ideas/?utm=1#top", "https://www.pinterest.com/Ann/Kitchen-Ideas/",
         "Kitchen Ideas"},
        {"https://www.cosmos.so/ann.b/one-two__three", "https://www.cosmos.so/ann.b/one-two__three", "one two three"},
        {"https://www.are.na/ann/-edge-", "https://www.are.na/ann/-edge-", " edge "},
        // Only the host is lower-cased: the scheme and a port stay as pasted, even a default one.
        {"HTTPS://Are.NA/Ann/moods", "HTTPS://are.na/Ann/moods", "moods"},
        {"https://www.are.na:443/ann/moods?x=1#y", "https://www.are.na:443/ann/moods", "moods"},
        {"https://www.are.na/ann", nullptr, nullptr},
        // An escaped "/" is a third piece once decoded: a path inside a name.
        {"https://www.are.na/ann/channel%2Fname", nullptr, nullptr},
        {"https://www.pinterest.com/ann/kitchen%2fideas", nullptr, nullptr},
        {"https://www.cosmos.so/ann/one%2Ftwo", nullptr, nullptr},
        {"https://www.pinterest.com/pin/123/", nullptr, nullptr},
        {"www.are.na/ann/moods", nullptr, nullptr},
        {"moods", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto source = BoardSource::fromText(c.text);
        if (!c.url) {
            EXPECT_FALSE(source) << c.text;
            continue;
        }
        ASSERT_TRUE(source) << c.text;
        EXPECT_EQ(source->url, c.url) << c.text;
        EXPECT_EQ(source->suggestedName, c.name) << c.text;
    }
    EXPECT_FALSE(BoardSource::refuses("  \n"));
    EXPECT_TRUE(BoardSource::refuses("moods"));
    EXPECT_FALSE(BoardSource::refuses("https://www.are.na/ann/moods"));
}

} // namespace
} // namespace roza
