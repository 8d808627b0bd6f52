/*
 * Tests the text helpers behind reading web pages and addresses: HTML entities, meta tags and
 * titles, form encoding, regex groups, and rules for particular sites. Each is called on literal
 * text, and nothing is fetched. Decoding is split between the HTML helpers: htmlTitle returns
 * decoded text, while htmlMetaContent returns the attribute as written. Input that yields nothing
 * gives an empty optional or an empty list, not an exception.
 */
#include "intake/FormText.h"
#include "intake/HTMLText.h"
#include "intake/SiteRules.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(HTMLText, entitiesAreDecodedInOnePass) {
    // Decoded text is not scanned again: &amp;lt; stops at &lt; and does not go on to become a
    // bare less-than sign. Numbers that are no valid character (zero, a surrogate, one past the
    // Unicode range) become U+FFFD, while unknown names and entities without a semicolon stay as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"https:&#47;&#47;a.b&#x2F;c?d=1&amp;e=2", "https://a.b/c?d=1&e=2"},
        {"&amp;lt;", "&lt;"},
        {"A &amp; B", "A & B"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#233;t&#xE9;", "\u00e9t\u00e9"},
        {"&#x1F600;", "\U0001F600"},
        {"&#0; &#xD800; &#99999999;", "\uFFFD \uFFFD \uFFFD"},
        {"&nbsp; &copy; & &; &#; &#x; &amp", "&nbsp; &copy; & &; &#; &#x; &amp"},
        {"a & b &amp c", "a & b &amp c"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(decodeHTMLEntities(input), expected) << input;
}

TEST(HTMLText, metaContentTakesEitherAttributeOrder) {
    // The commented-out title and the image inside the script string are decoys that must be
    // passed over. The first real match wins, so Second is expected and not Third, whatever the
    // letter case or quoting.
    const std::string html = R"(<head><!-- <meta property="og:title" content="hidden"> -->
        <META content='Second' PROPERTY="og:title"><meta property="og:title" content="Third">
        <meta name=description content=plain>
        <script>var s = '<meta property="og:image" content="/no.png">';</script>
        <meta property="og:image" content="/c.png?a=1&amp;b=2"></head>)";
    EXPECT_EQ(htmlMetaContent(html, "og:title"), "Second");
    EXPECT_EQ(htmlMetaContent(html, "description"), "plain");
    EXPECT_EQ(htmlMetaContent(html, "og:image"), "/c.png?a=1&amp;b=2"); // as written; callers decode
    EXPECT_EQ(htmlMetaContent(html, "twitter:title"), std::nullopt);
    // A page cut off inside a quoted value still gives the text up to its end.
    EXPECT_EQ(htmlMetaContent("<meta property=\"og:title\" content=\"cut", "og:title"), "cut");
}

TEST(HTMLText, titleIsDecodedAndItsBlanksFolded) {
    EXPECT_EQ(htmlTitle("<html><TITLE lang=en>\n  Old &amp;\n new </title>"), "Old & new");
    // A title of blanks alone counts as no title, so callers never get an empty string here.
    EXPECT_EQ(htmlTitle("<title>   </title>"), std::nullopt);
    EXPECT_EQ(htmlTitle("<p>no title</p>"), std::nullopt);
    EXPECT_EQ(htmlTitle("<title>Unclosed"), "Unclosed");
}

TEST(FormText, encodesBytesAndJoinsPairs) {
    // A space becomes a plus, and a slash its percent code; the four marks between the letters
    // stay.
    EXPECT_EQ(formEncode("a-b.c_d*e f/g"), "a-b.c_d*e+f%2Fg");
    // Encoding goes byte by byte, so this one letter, two bytes in UTF-8, gives two codes.
    EXPECT_EQ(formEncode("é"), "%C3%A9");
    EXPECT_EQ(formEncode(""), "");
    // Names are encoded as well as values, so the ampersand inside a&b cannot be taken for a
    // separator between pairs.
    EXPECT_EQ(formQuery({{"q", "a&b"}, {"page size", "10"}}), "q=a%26b&page+size=10");
    EXPECT_EQ(formQuery({}), "");
}

TEST(FormText, firstMatchGroups) {
    const std::optional<std::regex> expression = std::regex("are\\.na/([^/]+)/([^/?#]+)");
    auto groups = regexFirstMatchGroups(expression, "https://www.are.na/someone/a-channel?x=1");
    ASSERT_TRUE(groups);
    // Group 0 is the matched part, not the whole input: the expression is searched for, so the
    // text before are.na and the query are left out.
    EXPECT_EQ(*groups, (std::vector<std::string>{"are.na/someone/a-channel", "someone", "a-channel"}));
    EXPECT_FALSE(regexFirstMatchGroups(expression, "https://example.com/"));
    EXPECT_FALSE(regexFirstMatchGroups(std::nullopt, "anything"));
    auto optional = regexFirstMatchGroups(std::regex("a(x)?b"), "ab");
    ASSERT_TRUE(optional);
    // A group that took no part in the match gives an empty string, which keeps the later groups
    // at their own index.
    EXPECT_EQ(*optional, (std::vector<std::string>{"ab", ""}));
}

TEST(SiteRules, largerCopiesComeFirst) {
    EXPECT_EQ(largerPictureCopies("https://i.pinimg.com/236x/9e/6a/1f/abc.jpg"),
              std::vector<std::string>{"https://i.pinimg.com/originals/9e/6a/1f/abc.jpg"});
    EXPECT_EQ(largerPictureCopies("https://i.pinimg.com/140x140_RS/ab/c.jpg"),
              std::vector<std::string>{"https://i.pinimg.com/originals/ab/c.jpg"});
    // An address already at the largest size gives no copies, so the same picture is not offered
    // twice.
    EXPECT_TRUE(largerPictureCopies("https://i.pinimg.com/originals/ab/c.jpg").empty());
    EXPECT_EQ(largerPictureCopies("https://pbs.twimg.com/media/Abc?format=jpg&name=small"),
              std::vector<std::string>{"https://pbs.twimg.com/media/Abc?format=jpg&name=orig"});
    EXPECT_TRUE(largerPictureCopies("https://pbs.twimg.com/media/Abc?format=jpg&name=orig").empty());
    // A host without a rule gives nothing, even when its query holds a width.
    EXPECT_TRUE(largerPictureCopies("https://images.example.com/a.jpg?w=400&sig=abc").empty());
}

// The token comes from the id alone, so equal ids give equal tokens. In the π case the leading 3
// is followed by 5 because 0.14159 times 36 is about 5.1.
TEST(SiteRules, xPostsAndTheirEmbedToken) {
    EXPECT_EQ(xPostId("https://x.com/someone/status/123456"), "123456");
    EXPECT_EQ(xPostId("https://twitter.com/someone/status/123456/photo/1"), "123456");
    EXPECT_EQ(xPostId("https://x.com/someone"), std::nullopt);
    EXPECT_EQ(xPostId("https://example.com/someone/status/123456"), std::nullopt);
    EXPECT_EQ(xEmbedToken("1491475671058681863"), xEmbedToken("1491475671058681863"));
    EXPECT_FALSE(xEmbedToken("20").empty());
    // Zero has no digits left once zeros are dropped, so x stands in to keep the token from being
    // empty.
    EXPECT_EQ(xEmbedToken("0"), "x");
    for (char c : xEmbedToken("1491475671058681863"))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) && c != '0');
    // 1,000,000,000,000,000 gives exactly π: "3." and its base-36 digits without the zeros.
    EXPECT_TRUE(xEmbedToken("1000000000000000").starts_with("35"));
}

TEST(SiteRules, embedRecordNamesTheBestClipFirst) {
    // The clips are listed here from low to high, so the expected order shows sorting by falling
    // bitrate. The playlist variant is dropped, and the photo's address gains name=orig.
    const std::string record = R"({"mediaDetails":[
        {"type":"video","video_info":{"variants":[
            {"content_type":"application/x-mpegURL","url":"https://video.twimg.com/a.m3u8"},
            {"bitrate":256000,"content_type":"video/mp4","url":"https://video.twimg.com/low.mp4"},
            {"bitrate":2176000,"content_type":"video/mp4","url":"https://video.twimg.com/high.mp4"}]}},
        {"type":"photo","media_url_https":"https://pbs.twimg.com/media/P.jpg"}]})";
    EXPECT_EQ(xEmbedMedia(record),
              (std::vector<std::string>{"https://video.twimg.com/high.mp4", "https://video.twimg.com/low.mp4",
                                        "https://pbs.twimg.com/media/P.jpg?name=orig"}));
    EXPECT_TRUE(xEmbedMedia("not json").empty());
}

TEST(SiteRules, figmaAddresses) {
    const std::string key = "Rk4mTq8VzPw2NcYd7HsLx3";
    // A single hyphen in the name stands for a space, but three in a row stand for a hyphen
    // between spaces, so Roza---V2 reads as Roza - V2.
    EXPECT_EQ(figmaLinkInfo("https://www.figma.com/design/" + key + "/Roza---V2?node-id=0-1"),
              (FigmaLink{key, "Roza - V2"}));
    EXPECT_EQ(figmaLinkInfo("https://figma.com/proto/" + key + "/My-File"), (FigmaLink{key, "My File"}));
    // The name is optional; the key is not, and the five letters of short below are refused as
    // one.
    EXPECT_EQ(figmaLinkInfo("https://www.figma.com/file/" + key), (FigmaLink{key, std::nullopt}));
    EXPECT_EQ(figmaLinkInfo("https://www.figma.com/community/file/123"), std::nullopt);
    EXPECT_EQ(figmaLinkInfo("https://www.figma.com/design/short/x"), std::nullopt);
    EXPECT_EQ(figmaLinkInfo("https://figma.example.com/design/" + key), std::nullopt);
}

TEST(SiteRules, whichAddressesAreSavedLinkFirst) {
    // Only web pages are saved link first. Blanks around the address are ignored, while a media
    // extension in either case rules it out, even before a query. A post on x.com is ruled out
    // without any extension, and so is a scheme with no host.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/article", true},
        {"  http://example.com  ", true},
        {"https://example.com/a.jpg", false},
        {"https://example.com/clip.MP4?x=1", false},
        {"https://i.pinimg.com/236x/ab/c.jpg", false},
        {"https://x.com/someone/status/123456", false},
        {"ftp://example.com/", false},
        {"https://", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(savesLinkFirst(text), expected) << text;
}
