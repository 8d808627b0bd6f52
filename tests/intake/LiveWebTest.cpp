/*
 * Drives LiveWeb's fetching end to end and pins its limits, refusals, error texts and candidate
 * order. Requests take one of two routes: through a real LiveWeb to a local test server, or into
 * an in-memory table installed with LiveWeb::setShared. Both the resolver and the shared fetcher
 * are static state, so whatever replaces them must put the previous ones back, or later tests in
 * the same run inherit them. Tests that only parse HTML or derive addresses touch neither.
 */
#include "intake/LiveWeb.h"
#include "intake/SiteRules.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace roza;
using namespace roza::test;
using namespace std::chrono_literals;

namespace {

// Just the eight-byte PNG signature and 40 zero bytes, 48 in total. No valid image follows, so
// tests using it can pass only while recognition stops at the signature and nothing decodes the
// picture.
std::string pngBytes() { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'); }

// A test server reached under a made-up public name: the guard sees a public address, the client
// connects to the loopback server, and nothing leaves the machine.
class WebFixture : public ::testing::Test {
protected:
    static constexpr const char* kHost = "pages.example";

    // Swaps in a resolver that needs no real DNS and a fresh LiveWeb, keeping what was there
    // before. In the resolver, localhost gives loopback, inside.example a private address, and any
    // other name, kHost included, one public address. That default is what lets kHost through the
    // guard while the two special names are refused.
    void SetUp() override {
        previousResolver_ =
            NetGuard::setResolver([](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
                if (host == "localhost") return std::vector<IPAddress>{*IPAddress::parseV4("127.0.0.1")};
                if (host == "inside.example") return std::vector<IPAddress>{*IPAddress::parseV4("192.168.1.20")};
                return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
            });
        previousWeb_ = LiveWeb::setShared(std::make_shared<LiveWeb>());
    }
    // Drops the loopback override first, while the server it points at is still alive; server_
    // itself goes later, with the fixture. Restoring previousWeb_ also undoes a TableWeb that a
    // test body put in place, because the value saved is the one from before SetUp.
    void TearDown() override {
        loopback_.reset();
        NetGuard::setResolver(previousResolver_);
        LiveWeb::setShared(previousWeb_);
    }
    // The server must exist before the override, which needs its port. Until this has run server_
    // is null, so requests() and server_->received() may only be used after it.
    void serve(TestHttpServer::Handler handler) {
        server_ = std::make_unique<TestHttpServer>(std::move(handler));
        loopback_ = std::make_unique<Http::LoopbackOverride>(kHost, server_->port());
    }
    std::string at(const std::string& path) const { return std::string("http://") + kHost + path; }
    std::size_t requests() const { return server_->received().size(); }

    std::unique_ptr<TestHttpServer> server_;
    std::unique_ptr<Http::LoopbackOverride> loopback_;
    NetGuard::Resolver previousResolver_;
    std::shared_ptr<WebFetching> previousWeb_;
};

// A fixed table of replies, for limits that would be slow to send over a socket.
struct TableWeb : WebFetching {
    // Keyed by the exact address, query included; header names are written in lower case, as
    // LiveWeb looks them up.
    std::map<std::string, WebResponse> pages;
    // Filled before the lookup, so misses are recorded too and the order of attempts can be
    // checked.
    std::vector<WebRequest> asked;
    // An unknown address is an ordinary 404 response, not a WebError. The request's maxBytes is
    // not applied here: a long body comes back whole, and refusing it is left to the caller.
    WebResult fetch(const WebRequest& request) override {
        asked.push_back(request);
        auto found = pages.find(request.url);
        if (found == pages.end()) return WebResponse{404, {{"content-type", "text/plain"}}, ""};
        return found->second;
    }
};

} // namespace

TEST_F(WebFixture, aPageIsFetchedWithItsRedirectsFollowed) {
    serve([](const HttpExchange& exchange) {
        if (exchange.target == "/old") return HttpReply{301, {{"Location", "/mid"}}, ""};
        // A relative target without a leading slash, resolved against /mid, so the next request is
        // /new?x=1. The last reply echoes its target, which shows that the query survived.
        if (exchange.target == "/mid") return HttpReply{302, {{"Location", "new?x=1"}}, ""};
        return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, "<title>New</title>" + exchange.target};
    });
    auto result = LiveWeb::get(at("/old"), {{"User-Agent", "Test"}}, 1000, 5);
    // The streamed std::get runs only when the assertion fails, which is when the result holds the
    // error text; on success it would throw.
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Reply>(result)) << std::get<std::string>(result);
    auto& reply = std::get<LiveWeb::Reply>(result);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<title>New</title>/new?x=1");
    EXPECT_EQ(reply.finalAddress, at("/new?x=1"));
    // The server sent Content-Type, but reply headers are looked up in lower case.
    EXPECT_EQ(reply.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(requests(), 3u);
    EXPECT_EQ(server_->received().back().headers.at("user-agent"), "Test");
    // Kept after the request count, since it walks the same three hops again.
    EXPECT_EQ(LiveWeb::fetchPage(at("/old")), "<title>New</title>/new?x=1");
}

TEST_F(WebFixture, aRedirectToThisMachineOrTheLocalNetworkIsRefused) {
    serve([](const HttpExchange& exchange) {
        const std::string target = exchange.target.substr(1);
        // One entry for each way of naming a forbidden target: literal private, loopback and
        // link-local addresses, names that resolve to such addresses, and a scheme other than
        // http. The mapped entry is IPv4 inside IPv6: 7f00:1 is 7f00:0001, or 127.0.0.1. A path
        // missing from the map makes at() throw.
        static const std::map<std::string, std::string> to = {{"private", "http://10.0.0.1/"},
                                                              {"loopback", "http://127.0.0.1:1/"},
                                                              {"local", "http://localhost/"},
                                                              {"inside", "http://inside.example/"},
                                                              {"mapped", "http://[::ffff:7f00:1]/"},
                                                              {"file", "file:///etc/passwd"},
                                                              {"metadata", "http://169.254.169.254/latest"}};
        return HttpReply{302, {{"Location", to.at(target)}}, ""};
    });
    for (const char* path : {"/private", "/loopback", "/local", "/inside", "/mapped", "/file", "/metadata"}) {
        auto result = LiveWeb::get(at(path), {}, 1000, 5);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << path;
        EXPECT_EQ(std::get<std::string>(result), "Can't reach that link") << path;
        EXPECT_EQ(LiveWeb::fetchPage(at(path)), std::nullopt) << path;
    }
    // Only the first hops reached the server: no refused address was ever asked.
    EXPECT_EQ(requests(), 14u);
}

TEST_F(WebFixture, refusedAddressesAreNeverFetched) {
    // Covers literal and resolved local addresses, a foreign scheme, text that does not parse and
    // an address with no host. No server is started, so a refusal has to come before any
    // connection.
    for (const char* address : {"http://127.0.0.1/", "http://localhost/", "http://10.1.2.3/", "http://[::1]/",
                                "http://inside.example/", "ftp://pages.example/", "not an address", "http:///"}) {
        auto result = LiveWeb::get(address, {}, 100, 2);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << address;
        EXPECT_EQ(std::get<std::string>(result), "Can't reach that link") << address;
        // The live fetcher refuses them on its own too, for callers that skip the loop.
        auto direct = LiveWeb().fetch(WebRequest{address, "GET", {}, 2, 100});
        EXPECT_TRUE(std::holds_alternative<WebError>(direct)) << address;
    }
}

TEST_F(WebFixture, fiveRedirectsAreFollowedAndASixthFails) {
    // The path is a countdown: /5 redirects to /4 and so on until /0 answers. From /5 that is five
    // redirects and six requests; from /6 the fifth redirect lands on /1, whose own redirect is
    // the sixth.
    serve([](const HttpExchange& exchange) {
        const int n = std::stoi(exchange.target.substr(1));
        if (n == 0) return HttpReply{200, {}, "landed"};
        return HttpReply{307, {{"Location", "/" + std::to_string(n - 1)}}, ""};
    });
    auto five = LiveWeb::get(at("/5"), {}, 100, 5);
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Reply>(five));
    EXPECT_EQ(std::get<LiveWeb::Reply>(five).body, "landed");
    auto six = LiveWeb::get(at("/6"), {}, 100, 5);
    ASSERT_TRUE(std::holds_alternative<std::string>(six));
    EXPECT_EQ(std::get<std::string>(six), "Can't reach that link");
}

TEST_F(WebFixture, aHugePageIsCutAtItsLimit) {
    serve([](const HttpExchange&) {
        // Five mebibytes, so that kPageBytes is reached before the body ends.
        return HttpReply{200, {{"Content-Type", "text/html"}}, std::string(5 * 1024 * 1024, 'x')};
    });
    auto page = LiveWeb::fetchPage(at("/huge"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), static_cast<std::size_t>(LiveWeb::kPageBytes));
    // An overlong body is a successful reply cut to exactly the limit, unlike media, where it is
    // an error.
    auto small = LiveWeb::get(at("/huge"), {}, 1001, 5);
    EXPECT_EQ(std::get<LiveWeb::Reply>(small).body.size(), 1001u);
}

TEST_F(WebFixture, aSlowPageGivesUpAtItsTimeLimitAcrossHops) {
    serve([](const HttpExchange& exchange) {
        if (exchange.target == "/start") return HttpReply{302, {{"Location", "/slow"}}, ""};
        // 1000 bytes at one per 20 ms take about 20 seconds. Data keeps arriving, so a limit that
        // only watched for silence would never fire; the 0.4 seconds must bound the whole fetch.
        HttpReply reply{200, {}, std::string(1000, 'x')};
        reply.trickleBytes = 1;
        reply.tricklePause = 20ms;
        return reply;
    });
    const auto started = std::chrono::steady_clock::now();
    auto result = LiveWeb::get(at("/start"), {}, 2000, 0.4);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "The request timed out.");
    // Half the time the full page would need, which leaves a slow machine plenty of room without
    // letting a complete download pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "given up at its limit, not at the page's end";
}

TEST_F(WebFixture, mediaIsToldByItsBytesAndSentAsABrowser) {
    serve([](const HttpExchange& exchange) {
        // The declared type says nothing useful, so .png can only come from the signature. The
        // clip below is the reverse case: its bytes match no known format and the declared
        // video/mp4 decides.
        if (exchange.target == "/pic")
            return HttpReply{200, {{"Content-Type", "application/octet-stream"}}, pngBytes()};
        if (exchange.target == "/clip") return HttpReply{200, {{"Content-Type", "video/mp4"}}, std::string(2000, '\1')};
        if (exchange.target == "/page") return HttpReply{200, {{"Content-Type", "text/html"}}, "<html>"};
        if (exchange.target == "/json") return HttpReply{200, {{"Content-Type", "application/json"}}, "{}"};
        if (exchange.target == "/svg") return HttpReply{200, {{"Content-Type", "image/svg+xml"}}, "<svg/>"};
        if (exchange.target == "/empty") return HttpReply{200, {{"Content-Type", "image/png"}}, ""};
        if (exchange.target == "/odd") return HttpReply{200, {{"Content-Type", "application/x-odd"}}, "????"};
        // Neither a type nor recognisable bytes, which leaves the extension in the path. /odd
        // sends the same bytes with an unknown type and no extension, and is refused.
        if (exchange.target == "/named.webm") return HttpReply{200, {}, "????"};
        return HttpReply{404, {}, ""};
    });
    auto picture = LiveWeb::fetchMedia(at("/pic"), at("/article"));
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Media>(picture)) << std::get<std::string>(picture);
    EXPECT_EQ(std::get<LiveWeb::Media>(picture).extension, ".png");
    EXPECT_FALSE(std::get<LiveWeb::Media>(picture).isVideo());
    // Copied, because the fetches below add further requests to the server's record.
    const auto sent = server_->received().back().headers;
    EXPECT_EQ(sent.at("user-agent"), LiveWeb::kBrowserUserAgent);
    EXPECT_EQ(sent.at("accept"), "image/*,video/*");
    EXPECT_EQ(sent.at("referer"), at("/article"));

    auto clip = LiveWeb::fetchMedia(at("/clip"));
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Media>(clip));
    EXPECT_EQ(std::get<LiveWeb::Media>(clip).extension, ".mp4");
    EXPECT_TRUE(std::get<LiveWeb::Media>(clip).isVideo());
    // Without a second argument no referer is sent at all, not even an empty one.
    EXPECT_EQ(server_->received().back().headers.count("referer"), 0u);
    EXPECT_EQ(std::get<LiveWeb::Media>(LiveWeb::fetchMedia(at("/named.webm"))).extension, ".webm");

    // SVG is refused although its type begins with image/, and an empty body is reported as such
    // even when declared as PNG. /gone matches no branch of the handler and gets its 404.
    const std::pair<const char*, const char*> failures[] = {
        {"/page", "not media: text/html"},        {"/json", "not media: application/json"},
        {"/svg", "not media: image/svg+xml"},     {"/empty", "empty"},
        {"/odd", "not media: application/x-odd"}, {"/gone", "http 404"}};
    for (const auto& [path, text] : failures) {
        auto result = LiveWeb::fetchMedia(at(path));
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << path;
        EXPECT_EQ(std::get<std::string>(result), text) << path;
    }
    EXPECT_TRUE(std::holds_alternative<std::string>(LiveWeb::fetchMedia("ftp://pages.example/a.png")));
}

TEST(LiveWebLimits, mediaPastSixtyMegabytesIsRefusedNeverCut) {
    auto web = std::make_shared<TableWeb>();
    // 62,914,560 is 60 × 1024 × 1024, the largest size accepted; the second body is one byte
    // longer.
    web->pages["https://media.example/whole.mp4"] = {
        200, {{"content-type", "video/mp4"}}, std::string(62'914'560, '\0')};
    web->pages["https://media.example/long.mp4"] = {
        200, {{"content-type", "video/mp4"}}, std::string(62'914'561, '\0')};
    auto resolver = NetGuard::setResolver([](const std::string&, int) {
        return std::optional<std::vector<IPAddress>>(std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")});
    });
    auto previous = LiveWeb::setShared(web);
    auto whole = LiveWeb::fetchMedia("https://media.example/whole.mp4");
    auto longer = LiveWeb::fetchMedia("https://media.example/long.mp4");
    // Restored before the assertions, since a failing ASSERT returns from the test at once and
    // this one has no fixture to clean up.
    LiveWeb::setShared(previous);
    NetGuard::setResolver(resolver);
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Media>(whole));
    EXPECT_EQ(std::get<LiveWeb::Media>(whole).bytes.size(), 62'914'560u);
    ASSERT_TRUE(std::holds_alternative<std::string>(longer));
    EXPECT_EQ(std::get<std::string>(longer), "too large");
    // The fetcher is asked for one byte more than is allowed. With a limit of exactly 62,914,560,
    // a longer file would be cut to a size that looks whole.
    EXPECT_EQ(web->asked.at(0).maxBytes, 62'914'561);
}

TEST_F(WebFixture, firstMediaTriesTheLargerCopyFirst) {
    auto web = std::make_shared<TableWeb>();
    // Only the 236x copy is in the table, so the originals address tried first gets a 404 and the
    // given address is the fallback.
    web->pages["https://i.pinimg.com/236x/ab/c.jpg"] = {200, {{"content-type", "image/jpeg"}}, "\xFF\xD8\xFF small"};
    LiveWeb::setShared(web);
    auto result = LiveWeb::fetchFirstMedia("https://i.pinimg.com/236x/ab/c.jpg");
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Media>(result));
    EXPECT_EQ(std::get<LiveWeb::Media>(result).address, "https://i.pinimg.com/236x/ab/c.jpg");
    // Must stop the test on failure, as the next line indexes into asked. The fetches further down
    // add to the list, so the count is taken here.
    ASSERT_EQ(web->asked.size(), 2u);
    EXPECT_EQ(web->asked[0].url, "https://i.pinimg.com/originals/ab/c.jpg");
    EXPECT_EQ(std::get<std::string>(LiveWeb::fetchFirstMedia("")), "no url");
    EXPECT_EQ(std::get<std::string>(LiveWeb::fetchFirstMedia("https://example.com/missing.png")), "http 404");
}

TEST_F(WebFixture, anXPostsClipComesFromItsEmbedRecord) {
    auto web = std::make_shared<TableWeb>();
    const std::string record = R"({"mediaDetails":[{"type":"video","video_info":{"variants":[
        {"bitrate":832000,"content_type":"video/mp4","url":"https://video.twimg.com/clip.mp4"}]}}]})";
    // The key is built by the same function from the id in the post's address. The post's own
    // address is not in the table, so the clip can be reached only through the record's variant
    // url.
    web->pages[xEmbedRecordAddress("123456")] = {200, {{"content-type", "application/json"}}, record};
    web->pages["https://video.twimg.com/clip.mp4"] = {200, {{"content-type", "video/mp4"}}, std::string(100, '\1')};
    LiveWeb::setShared(web);
    auto result = LiveWeb::fetchFirstMedia("https://x.com/someone/status/123456");
    ASSERT_TRUE(std::holds_alternative<LiveWeb::Media>(result));
    EXPECT_EQ(std::get<LiveWeb::Media>(result).extension, ".mp4");
}

TEST(LiveWebPages, picturesNamedByAPage) {
    // The result is ordered by kind of tag, not by position: the secure_url tag comes after
    // twitter:image here yet leads the list. Once &amp; is decoded, the second /c.png is a
    // duplicate and appears once. small.jpg resolves against /a/page to /a/small.jpg, and
    // //cdn.example takes the page's https.
    const std::string html = R"(<meta property="og:image" content="/c.png?a=1&amp;b=2">
        <meta name="twitter:image" content="https://cdn.example/t.jpg"><link rel="image_src" href="//cdn.example/l.jpg">
        <meta property="og:image:secure_url" content="https://secure.example/s.jpg">
        <img srcset="small.jpg 1x, big.jpg 2x"><meta property="og:image" content="/c.png?a=1&b=2">
        <img src="plain.jpg"><meta property="og:image" content="https://i.pinimg.com/236x/ab/c.jpg">)";
    EXPECT_EQ(LiveWeb::pagePictures(html, "https://site.example/a/page"),
              (std::vector<std::string>{"https://secure.example/s.jpg", "https://site.example/c.png?a=1&b=2",
                                        "https://cdn.example/t.jpg", "https://cdn.example/l.jpg",
                                        "https://site.example/a/small.jpg", "https://site.example/a/big.jpg"}));
    EXPECT_EQ(
        LiveWeb::coverCandidates("<meta property=\"og:image\" content=\"https://i.pinimg.com/236x/ab/c.jpg\">",
                                 "https://pin.example/"),
        (std::vector<std::string>{"https://i.pinimg.com/originals/ab/c.jpg", "https://i.pinimg.com/236x/ab/c.jpg"}));
    const std::string key = "Rk4mTq8VzPw2NcYd7HsLx3";
    auto figma = LiveWeb::figmaPreview("<title>Figma</title>", "https://www.figma.com/proto/" + key + "/Roza");
    ASSERT_FALSE(figma.empty());
    EXPECT_EQ(figma.front(), "https://www.figma.com/file/" + key + "/thumbnail");
    // The unchanged address stays as the last resort, query and all, because a signed link may
    // work only as it was given.
    EXPECT_EQ(LiveWeb::mediaCandidates("https://img.example/a.jpg?w=400&sig=abc").back(),
              "https://img.example/a.jpg?w=400&sig=abc");
}

TEST_F(WebFixture, aPictureIsFoundOnACandidatePage) {
    serve([](const HttpExchange& exchange) {
        if (exchange.target == "/post")
            return HttpReply{
                200,
                {{"Content-Type", "text/html"}},
                R"(<title>T</title><meta property="og:title" content="A &amp; B"><meta property="og:image" content="/big.png">)"};
        if (exchange.target == "/big.png") return HttpReply{200, {{"Content-Type", "image/png"}}, pngBytes()};
        return HttpReply{404, {}, ""};
    });
    // A hint of only spaces counts as none, so the title comes from the page: og:title wins over
    // <title>, with its entity decoded.
    auto picture = LiveWeb::fetchPicture(at("/post"), {}, "  ");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->address, at("/big.png"));
    EXPECT_EQ(picture->extension, ".png");
    EXPECT_EQ(picture->title, "A & B");
    // The last request is the one for the picture, and it names the page it was found on.
    EXPECT_EQ(server_->received().back().headers.at("referer"), at("/post"));
    // An address that is itself a picture needs no page, and a real hint becomes its title.
    EXPECT_EQ(LiveWeb::fetchPicture(at("/big.png"), {}, "Hint")->title, "Hint");
    EXPECT_EQ(LiveWeb::fetchPicture(at("/none"), {}, ""), std::nullopt);
}
