/*
 * Checks the text rules around web addresses: what typed words open, how an address is shortened
 * for show, which video a link names, and what counts as this computer. Each rule is run over a
 * table of inputs and expected results, and the input is printed on a failure to tell the rows
 * apart. Optional results stand for no answer, which is kept apart from an empty string.
 */
#include "UI/WebPage/plain/WebAddressRules.h"

#include "base/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roza::WebPageRules {
namespace {

struct TypedCase {
    std::string typed;
    std::optional<std::string> expected;
};

TEST(WebAddressRules, typedTextBecomesAnAddressOrASearch) {
    // The text is trimmed, then tried in turn as a full address, as a site name and last as a
    // search. A full address keeps its capitals and inner spaces. The colon in localhost:3000 is
    // read as a port and not as a scheme, so https is put in front. In a search, bytes of UTF-8
    // are escaped one by one: é becomes %C3%A9, and a space %20 rather than a plus.
    const TypedCase cases[] = {
        {"  ", std::nullopt},
        {" \n", std::nullopt},
        {"https://example.com/a b", "https://example.com/a b"},
        {"  HTTPS://Example.com/x  ", "HTTPS://Example.com/x"},
        {"example.com", "https://example.com"},
        {"example.com/docs/a", "https://example.com/docs/a"},
        {"localhost:3000", "https://localhost:3000"},
        {"localhost:3000/admin", "https://localhost:3000/admin"},
        {"localhost", "https://localhost"},
        {"red posters", "https://duckduckgo.com/?q=red%20posters"},
        {"roza", "https://duckduckgo.com/?q=roza"},
        // The site-name rule wants two characters after the first dot: a dotted IPv4 address whose
        // second part is one digit is a search.
        {"10.0.0.1", "https://duckduckgo.com/?q=10.0.0.1"},
        {"a.b", "https://duckduckgo.com/?q=a.b"},
        {"café & crème", "https://duckduckgo.com/?q=caf%C3%A9%20%26%20cr%C3%A8me"},
        {"localhostx", "https://duckduckgo.com/?q=localhostx"},
    };
    for (const auto& c : cases) EXPECT_EQ(typedAddress(c.typed), c.expected) << c.typed;
}

TEST(WebAddressRules, theShortAddressDropsWwwTheLastSlashTheFragmentAndThePort) {
    // Besides what the name lists, the user and password go, the host turns to lower case and an
    // empty query loses its question mark. An ftp address and text that is no address come back
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"https://www.example.com/docs/components/blocks/marquee/", "example.com/docs/components/blocks/marquee"},
        {"https://example.com/x?y=1", "example.com/x?y=1"},
        {"https://example.com/", "example.com"},
        {"http://user:pw@Example.com:8080/a#top", "example.com/a"},
        {"http://192.0.2.2:8766/", "192.0.2.2"},
        {"https://example.com:443/a", "example.com/a"},
        {"https://example.com/x?", "example.com/x"},
        {"ftp://example.com/file", "ftp://example.com/file"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(shortAddress(address), expected) << address;
}

TEST(WebAddressRules, aLongShortAddressIsCutTo71UnitsAndAnEllipsis) {
    const std::string path(80, 'a');
    const std::string cut = shortAddress("https://example.com/" + path);
    // Counted in UTF-16 units, where the ellipsis is one: 71 + 1 = 72. In UTF-8 it takes three
    // bytes, so size() on the string itself would give 74.
    EXPECT_EQ(utf16Units(cut).size(), 72u);
    EXPECT_TRUE(cut.ends_with("…"));
    EXPECT_EQ(cut, ("example.com/" + path).substr(0, 71) + "…");

    // 72 units exactly is never cut.
    const std::string fits = "example.com/" + std::string(60, 'b');
    EXPECT_EQ(shortAddress("https://" + fits), fits);
}

TEST(WebAddressRules, youTubeIdsFromWatchShortShortsEmbedAndLive) {
    // The v parameter is found in any position, and in the path forms the id ends at the next
    // slash or question mark. An empty id gives no answer, and neither does a watch link on
    // another host.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?t=3&v=abc", "abc"},
        {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://youtu.be/dQw4w9WgXcQ/more?x=1", "dQw4w9WgXcQ"},
        {"https://youtu.be/", std::nullopt},
        {"https://youtube.com/shorts/abc123", "abc123"},
        {"https://www.youtube.com/embed/xyz?x=1", "xyz"},
        {"https://m.youtube.com/live/stream1/", "stream1"},
        {"https://www.youtube.com/watch?v=", std::nullopt},
        {"https://www.youtube.com/embed/", std::nullopt},
        {"https://www.youtube.com/channel/UC123", std::nullopt},
        {"https://example.com/watch?v=1", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(youTubeId(link), expected) << link;
}

TEST(WebAddressRules, thePlayerPageIsTheMakersWithWholeSeconds) {
    // Seconds are cut, not rounded, so 61.9 gives 61. Without a time the t parameter is left out.
    EXPECT_EQ(playerAddress("a b", 61.9), "https://gantrelle.com/play?v=a%20b&t=61");
    EXPECT_EQ(playerAddress("dQw4w9WgXcQ"), "https://gantrelle.com/play?v=dQw4w9WgXcQ");
    EXPECT_EQ(WebHosts::player(), "gantrelle.com");
}

TEST(WebAddressRules, loopbackIsThisComputersOwnAddressesOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"http://localhost/", true},  {"http://localhost:8080/x", true}, {"https://127.1.2.3/", true},
        {"http://127.1/", true},      {"http://[::1]:9000/", true},      {"ftp://127.0.0.1/", false},
        {"http://10.0.0.1/", false},  {"http://[::2]/", false},          {"http://localhost.example/", false},
        {"http://128.0.0.1/", false},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<WebAddress> address = WebAddress::parse(text);
        // Stops the test when a row does not parse, since the next line dereferences the optional.
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(isLoopback(*address), expected) << text;
    }
}

} // namespace
} // namespace roza::WebPageRules
