/*
 * Runs fetchLinkPage against a small local web server and checks the title and picture it brings
 * back, then calls the LinkCardRules functions directly for cropping, site names, video addresses
 * and titles. In the fetching tests a handler answers by the requested target, and the server
 * keeps what it received. That record shows which requests were never made, which the returned
 * page alone could not tell. The server has to stay alive until both the fetch and the checks on
 * its record are over.
 */
#include "UI/Inspector/plain/LinkPage.h"

#include "support/LoopbackWeb.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

using namespace roza;
using roza::test::HttpExchange;
using roza::test::HttpReply;
using roza::test::LoopbackWeb;

namespace {

// The header promises UTF-8 whatever bytes the body holds; the Latin-1 test relies on that.
HttpReply html(std::string body) {
    return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

std::size_t asked(const LoopbackWeb& web, const std::string& target) {
    std::size_t count = 0;
    // The comparison adds 1 or 0, and the target has to match exactly, letter case included.
    for (const HttpExchange& exchange : web.received()) count += exchange.target == target;
    return count;
}

} // namespace

TEST(LinkPageTest, theTitleComesFromTheMetaTagsBeforeTheTitleElement) {
    LoopbackWeb web([](const HttpExchange& exchange) {
        // The title element stands first in the markup here, so a reader that merely took the
        // first title it met would return "Element".
        if (exchange.target == "/both")
            return html(R"(<title>Element</title><meta property="og:title" content="Open graph">)");
        if (exchange.target == "/twitter")
            return html(R"(<title>Element</title><meta name="twitter:title" content="Twitter">)");
        if (exchange.target == "/entity") return html("<html><title>\n  Tom &amp; Jerry&#33;  </title></html>");
        if (exchange.target == "/none") return html("<p>no title</p>");
        return HttpReply{404, {}, "gone"};
    });
    struct Case {
        const char* path;
        std::optional<std::string> title;
    };
    // For "/entity" the surrounding line break and spaces go, &amp; becomes "&" and &#33; becomes
    // "!". "/missing" gets the 404 reply, whose body gives no title.
    for (const Case& c : {Case{"/both", "Open graph"}, Case{"/twitter", "Twitter"}, Case{"/entity", "Tom & Jerry!"},
                          Case{"/none", std::nullopt}, Case{"/missing", std::nullopt}}) {
        const LinkPage page = fetchLinkPage(LoopbackWeb::at(c.path));
        EXPECT_EQ(page.title, c.title) << c.path;
        EXPECT_FALSE(page.picture) << c.path;
    }
}

TEST(LinkPageTest, theBrowsersNameIsSentAndAPageThatIsNotUtf8GivesNothing) {
    // The byte E9 is an accented e in Latin-1, but followed by "<" it is not valid UTF-8, so the
    // whole title is dropped rather than shown with a damaged letter.
    LoopbackWeb web([](const HttpExchange&) { return html("<title>Caf\xe9</title>"); });
    EXPECT_FALSE(fetchLinkPage(LoopbackWeb::at("/latin1")).title);
    // An ASSERT, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(web.received().size(), 1u);
    EXPECT_EQ(web.received()[0].headers.at("user-agent"), LiveWeb::kBrowserUserAgent);
}

TEST(LinkPageTest, aVideoPictureIsPassedOverForTheNextPicture) {
    const std::string picture = test::greyPNG(400, 300);
    LoopbackWeb web([&](const HttpExchange& exchange) {
        // The clip is named first and with a capital ending, so it is only passed over if the
        // ending is compared without regard to case.
        if (exchange.target == "/page")
            return html(
                R"(<meta property="og:image" content="/clip.MP4"><meta name="twitter:image" content="/pic.png">)");
        if (exchange.target == "/pic.png") return HttpReply{200, {{"Content-Type", "image/png"}}, picture};
        return HttpReply{200, {{"Content-Type", "video/mp4"}}, std::string(64, '\0')};
    });
    const LinkPage page = fetchLinkPage(LoopbackWeb::at("/page"));
    ASSERT_TRUE(page.picture);
    // The address alone rules the clip out: it is not even requested.
    EXPECT_EQ(asked(web, "/clip.MP4"), 0u);
    EXPECT_EQ(asked(web, "/pic.png"), 1u);
    // 400 × 300 cropped about its middle to 1.91 : 1.
    EXPECT_EQ(page.picture->width, 400);
    // 400 / 1.91 is 209.4, kept as 209 whole rows; the width stays, as the picture is too tall for
    // the card's shape.
    EXPECT_EQ(page.picture->height, 209);
}

TEST(LinkPageTest, atMostThreePicturesAreTried) {
    LoopbackWeb web([](const HttpExchange& exchange) {
        if (exchange.target == "/page") return html(R"(<img srcset="/1.png 1x, /2.png 2x, /3.png 3x, /4.png 4x">)");
        // Each picture address answers with status 200 and a picture type, yet the body cannot be
        // decoded, so the fetch has to move on to the next one until its limit of three stops it.
        return HttpReply{200, {{"Content-Type", "image/png"}}, "not a picture"};
    });
    const LinkPage page = fetchLinkPage(LoopbackWeb::at("/page"));
    EXPECT_FALSE(page.picture);
    EXPECT_EQ(asked(web, "/3.png"), 1u);
    EXPECT_EQ(asked(web, "/4.png"), 0u);
}

TEST(LinkPageTest, addressesOnThisMachineOrTheLocalNetworkReachNoServer) {
    LoopbackWeb web([](const HttpExchange&) { return html(R"(<meta property="og:title" content="Inside">)"); });
    // The first address carries the server's real port, so a fetch that went through would bring
    // back the title "Inside" and leave a request in the record. The others cover a host name, a
    // private range and IPv6.
    for (const std::string& address : {"http://127.0.0.1:" + std::to_string(web.port()) + "/page",
                                       std::string("http://localhost/page"), std::string("http://10.0.0.5/page"),
                                       std::string("http://inside.example/page"), std::string("http://[::1]/page")}) {
        const LinkPage page = fetchLinkPage(address);
        EXPECT_FALSE(page.title) << address;
        EXPECT_FALSE(page.picture) << address;
    }
    EXPECT_TRUE(web.received().empty());
}

TEST(LinkPageTest, aPictureNamedOnTheLocalNetworkIsNotFetched) {
    // The page has to name the server's own port, which is known only once the server exists. The
    // handler therefore captures the variable by reference, and it must be set before the fetch
    // begins.
    int port = 0;
    LoopbackWeb web([&](const HttpExchange& exchange) {
        if (exchange.target == "/page")
            return html("<meta property=\"og:image\" content=\"http://127.0.0.1:" + std::to_string(port) +
                        "/secret.png\"><meta property=\"og:title\" content=\"Outside\">");
        return HttpReply{200, {{"Content-Type", "image/png"}}, test::greyPNG(10, 10)};
    });
    port = web.port();
    const LinkPage page = fetchLinkPage(LoopbackWeb::at("/page"));
    // The refused picture costs the page nothing else: its title is still returned, and the one
    // request received is the page's own.
    EXPECT_EQ(page.title, "Outside");
    EXPECT_FALSE(page.picture);
    EXPECT_EQ(web.received().size(), 1u);
}

TEST(LinkPageTest, cardPicturesAreCroppedToTheCardAndKeptSmall) {
    struct Case {
        int width, height;
        int keptWidth, keptHeight;
    };
    // The picture is first cropped to 1.91 : 1 and then shrunk to fit 840 × 440, but never
    // enlarged. 2000 × 500 is cropped to 955 × 500 and shrunk to 840 × 440; 200 × 100 is cropped
    // to 191 × 100 and stays so; 100 × 200 keeps its width and 100 / 1.91 = 52 rows.
    for (const Case& c : {Case{2000, 500, 840, 440}, Case{1000, 2000, 840, 440}, Case{200, 100, 191, 100},
                          Case{100, 200, 100, 52}, Case{1910, 1000, 840, 440}}) {
        const std::optional<Picture::Pixels> kept = LinkCardRules::cardPicture(test::greyPNG(c.width, c.height));
        ASSERT_TRUE(kept) << c.width << "x" << c.height;
        EXPECT_EQ(kept->width, c.keptWidth) << c.width << "x" << c.height;
        EXPECT_EQ(kept->height, c.keptHeight) << c.width << "x" << c.height;
        // The pixels are packed with one byte per band and no padding at the row ends.
        EXPECT_EQ(kept->data.size(), std::size_t(kept->width) * kept->height * kept->bands);
    }
    EXPECT_FALSE(LinkCardRules::cardPicture("not a picture"));
}

TEST(LinkPageTest, theSiteNameAndVideoAddresses) {
    EXPECT_EQ(LinkCardRules::siteName(*WebAddress::parse("https://www.site.example/a/x")), "site.example");
    EXPECT_EQ(LinkCardRules::siteName(*WebAddress::parse("https://news.site.example/")), "news.site.example");
    for (const char* video : {"https://a.example/v.mp4", "https://a.example/v.WEBM?x=1", "https://a.example/p/v.m2ts"})
        EXPECT_TRUE(LinkCardRules::namesVideo(video)) << video;
    // The ending must follow a dot in the path of an address that parses: "/mp4" has no dot,
    // ".mp4" after the question mark is in the query, and text that is no address is not a video
    // either.
    for (const char* other :
         {"https://a.example/p.png", "https://a.example/mp4", "not an address.mp4", "https://a.example/p.png?v=.mp4"})
        EXPECT_FALSE(LinkCardRules::namesVideo(other)) << other;
}

// The card's own reading of a title element: the first that holds text and no "<" before its close,
// trimmed and decoded, its inner line breaks and runs of spaces as the page writes them.
TEST(LinkPageTest, theCardsTitleElementRule) {
    struct Case {
        const char* html;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"<title>\n  Two\n lines  and   gaps\n</title>", "Two\n lines  and   gaps"},
        {"<TITLE lang=en>Upper</TiTlE>", "Upper"},
        {"<title>Left open", std::nullopt},
        {"<title>   </title>", std::nullopt},
        {"<title></title><title>Second</title>", "Second"},
        {"<title>A <b>bold</b> one</title><title>Plain</title>", "Plain"},
        {"<title>&lt;Tags&gt; &amp; more</title>", "<Tags> & more"},
        {"<title>  &#32;x</title>", " x"}, // trimmed before the entities are decoded
        {R"(<meta property="og:title" content="  "><title>Element</title>)", "Element"},
        {R"(<meta property="og:title" content=" Open &amp; graph "><title>Element</title>)", "Open & graph"},
        {"<p>none</p>", std::nullopt},
    };
    // The "<" rule applies to the raw text, so &lt;Tags&gt; passes while <b> sends the reader on
    // to the next title element. A meta title that is blank after trimming counts as absent.
    for (const Case& c : cases) EXPECT_EQ(LinkCardRules::pageTitle(c.html), c.title) << c.html;
}
