/*
 * Drives the bridge at two levels: first its head parsing, checks and reply building on plain
 * values, then a running bridge that is spoken to in raw HTTP bytes over loopback sockets. The
 * live tests share a fixture that makes a temporary library, puts test doubles in place of the
 * process-wide link preview worker, web access and name resolver, and restores them afterwards. A
 * request goes out through ask() or talk(), and its effect is read from the reply bytes, from the
 * manifest read again, and from what the host was told. Drag offers, pending saves, the notice
 * callback and the board entry are also process-wide, so what one test leaves in them reaches the
 * next.
 */
#include "bridge/Bridge.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "bridge/DragOffers.h"
#include "intake/Importer.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "intake/PendingSaves.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"

#include "BridgeClient.h"
#include "BridgeFixtures.h"
#include "library/TempLibrary.h"
#include "support/HeldPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace roza;
using namespace roza::test;
using namespace std::chrono_literals;

namespace {

// The address names image/png whatever the bytes are, so callers pass real PNG data, here from
// greyPNG.
std::string dataAddress(const std::string& png) { return "data:image/png;base64," + base64Encode(png); }

// The headers stay a list of pairs, not a map, so that a case can send the same header twice and
// fix which one comes first.
Bridge::Request requestWith(std::string method, std::string target,
                            std::vector<std::pair<std::string, std::string>> headers) {
    Bridge::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers = std::move(headers);
    return request;
}

// Gives nothing when there is no reply, no body, or an error member that is no text, so a
// comparison with the expected words fails instead of reading through a null pointer.
std::optional<std::string> errorOf(const std::optional<Bridge::Reply>& reply) {
    if (!reply || !reply->body) return std::nullopt;
    const JSONValue* error = reply->body->valueForKey("error");
    return error && error->stringValue() ? std::optional<std::string>(*error->stringValue()) : std::nullopt;
}

// A host that counts what it is told.
struct CountingHost : BridgeHost {
    std::string version() const override { return "1.2.3"; }
    bool hidden() const override { return false; }
    // The interface makes this const, so the fields it writes are mutable. The lock is there
    // because a save is reported while a request is being served, not from the test's own code;
    // readers of told take it too.
    void saved(const LibraryItem& item, const std::filesystem::path&, bool fromCapture) const override {
        std::lock_guard guard(lock);
        told.emplace_back(item.title, fromCapture);
    }
    mutable std::mutex lock;
    mutable std::vector<std::pair<std::string, bool>> told;
};

} // namespace

// --- the head, without a connection ---------------------------------------------------------------

TEST(BridgeHead, theChecksAnswerInTheirOrder) {
    // As long as a live bridge's token. The case one letter off changes the 64th letter, so a
    // comparison that stopped early would let it through.
    const std::string token(64, 'a');
    // Nothing listens here: the check takes the port as a number and compares it with the one in
    // the Host header, so it has to match the addresses in the cases below.
    const std::uint16_t port = 43110;
    struct Case {
        std::string what;
        Bridge::Request request;
        std::optional<int> status; // none: passes
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a good request",
         requestWith("GET", "/library/folders", {{"Host", "127.0.0.1:43110"}, {"X-Roza-Token", token}}),
         {},
         ""},
        {"no Host at all", requestWith("GET", "/library/folders", {{"X-Roza-Token", token}}), {}, ""},
        {"localhost in capitals",
         requestWith("GET", "/x", {{"Host", "LOCALHOST:43110"}, {"X-Roza-Token", token}}),
         {},
         ""},
        {"the IPv6 loopback", requestWith("GET", "/x", {{"Host", "[::1]:43110"}, {"X-Roza-Token", token}}), {}, ""},
        {"another machine", requestWith("GET", "/ping", {{"Host", "evil.example:43110"}}), 403, "bad host"},
        {"localhost without its port", requestWith("GET", "/ping", {{"Host", "localhost"}}), 403, "bad host"},
        {"the loopback at another port", requestWith("GET", "/ping", {{"Host", "127.0.0.1:1"}}), 403, "bad host"},
        {"a length of minus one", requestWith("POST", "/capture", {{"Content-Length", "-1"}}), 400, "bad length"},
        {"a length with letters", requestWith("POST", "/capture", {{"Content-Length", "12x"}}), 400, "bad length"},
        {"an empty length", requestWith("POST", "/capture", {{"Content-Length", ""}}), 400, "bad length"},
        {"a length beyond 64 bits", requestWith("POST", "/capture", {{"Content-Length", "99999999999999999999"}}), 400,
         "bad length"},
        {"a plus sign and spaces count",
         requestWith("POST", "/x", {{"Content-Length", " +12 "}, {"X-Roza-Token", token}}),
         {},
         ""},
        {"the ping passes a web page's origin",
         requestWith("GET", "/ping", {{"Origin", "https://web.example"}}),
         {},
         ""},
        {"the ping query passes too", requestWith("GET", "/ping?x=1", {}), {}, ""},
        {"a posted ping needs the token", requestWith("POST", "/ping", {}), 401, "bad token"},
        {"the MCP entry does its own checks", requestWith("PUT", "/mcp", {{"Origin", "https://web.example"}}), {}, ""},
        {"a web page's origin",
         requestWith("GET", "/library/folders", {{"Origin", "https://web.example"}, {"X-Roza-Token", token}}), 403,
         "bad origin"},
        {"an extension's origin",
         requestWith("GET", "/x", {{"Origin", "chrome-extension://abc"}, {"X-Roza-Token", token}}),
         {},
         ""},
        {"no token", requestWith("GET", "/library/folders", {}), 401, "bad token"},
        {"the token in lower-case header letters", requestWith("GET", "/x", {{"x-roza-token", token}}), {}, ""},
        {"a token one letter off", requestWith("GET", "/x", {{"X-Roza-Token", token.substr(0, 63) + "b"}}), 401,
         "bad token"},
        {"a prefix of the token", requestWith("GET", "/x", {{"X-Roza-Token", token.substr(0, 32)}}), 401, "bad token"},
        {"the first of two token headers counts",
         requestWith("GET", "/x", {{"X-Roza-Token", "wrong"}, {"X-Roza-Token", token}}), 401, "bad token"},
    };
    for (const auto& one : cases) {
        const auto refused = Bridge::checkHead(one.request, token, port);
        if (!one.status) {
            EXPECT_FALSE(refused) << one.what;
            continue;
        }
        // Ends the test on a missing refusal, since the next line reads through it.
        ASSERT_TRUE(refused) << one.what;
        EXPECT_EQ(refused->status, *one.status) << one.what;
        EXPECT_EQ(errorOf(refused), one.error) << one.what;
    }
}

TEST(BridgeHead, lengthsAreCountsAndTokensAreComparedWhole) {
    // No header at all means no body, a length of 0. A header that is there but cannot be read
    // gives no value, which the head check turns into a 400.
    EXPECT_EQ(Bridge::contentLength(std::nullopt), 0);
    EXPECT_EQ(Bridge::contentLength("12"), 12);
    // A sign is accepted as such, so minus zero is 0; what is refused is a value below zero.
    EXPECT_EQ(Bridge::contentLength("-0"), 0);
    // Spaces may stand around the digits, as the case table above shows, but not between them, and
    // a sign or blank space alone is no number.
    for (const char* bad : {"-1", "x", "", " ", "1 2", "0x10", "+"}) EXPECT_FALSE(Bridge::contentLength(bad)) << bad;
    EXPECT_TRUE(Bridge::tokenMatches("abcd", std::string_view("abcd")));
    // An empty token matches an empty header, but not a missing one, as the last line here shows:
    // absence is kept apart from emptiness.
    EXPECT_TRUE(Bridge::tokenMatches("", std::string_view("")));
    EXPECT_FALSE(Bridge::tokenMatches("abcd", std::string_view("abce")));
    EXPECT_FALSE(Bridge::tokenMatches("abcd", std::string_view("abc")));
    EXPECT_FALSE(Bridge::tokenMatches("", std::nullopt));
}

TEST(BridgeHead, aHeadReadsItsRequestLineAndHeaders) {
    // Each oddity here has its rule: runs of spaces in the request line count as one, blanks and
    // tabs around a value are trimmed, and a line without a colon is dropped, which leaves three
    // headers from four lines.
    const auto request = Bridge::parseHead("POST  /capture?x=1  HTTP/1.1\r\nHost:  127.0.0.1:1 \t\r\nno colon here\r\n"
                                           "X-A: one: two\r\nx-a: second");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/capture?x=1");
    EXPECT_EQ(request.path(), "/capture");
    ASSERT_EQ(request.headers.size(), 3u);
    EXPECT_EQ(request.headers[0].second, "127.0.0.1:1");
    // The line is split at its first colon, so a later one stays in the value.
    EXPECT_EQ(request.headers[1].second, "one: two");
    // Names are compared without regard to case and the first match wins: the later x-a does not
    // replace X-A.
    EXPECT_EQ(Bridge::header("X-A", request), std::optional<std::string_view>("one: two"));
    // An empty head parses to an empty method instead of failing, so parseHead needs no check
    // before it.
    EXPECT_EQ(Bridge::parseHead("").method, "");
}

TEST(BridgeHead, repliesCloseAndSayTheirLength) {
    // A reply without a body still states a length of 0, and leaves out the content type and cache
    // lines.
    EXPECT_EQ(Bridge::replyBytes({500, std::nullopt}),
              "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const auto body = JSONValue::object(
        JSONObject::fromMembers({{"ok", JSONValue::boolean(false)}, {"error", JSONValue::string("too large")}}));
    // The members come out sorted by key, error before ok, although they were given the other way
    // round. The 32 is the byte count of that encoded body.
    EXPECT_EQ(Bridge::replyBytes({413, body}),
              "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
              "Content-Length: 32\r\nConnection: close\r\n\r\n{\"error\":\"too large\",\"ok\":false}");
    // A status without a reason phrase of its own falls back to OK; the number is still sent as
    // given.
    EXPECT_TRUE(Bridge::replyBytes({418, std::nullopt}).starts_with("HTTP/1.1 418 OK\r\n"));
}

// --- a live bridge ---------------------------------------------------------------------------------

class LiveBridge : public ::testing::Test {
protected:
    // The doubles go in before the bridge starts, so no connection can meet the real ones. Each
    // setter returns what it replaced, which is kept for TearDown.
    void SetUp() override {
        LibraryStore(library_.root).ensureLibrary();
        // A preview worker that does nothing: saving a link queues its preview, but no page is
        // drawn for it.
        previousWorker_ = LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
        web_ = std::make_shared<PageWeb>();
        previousWeb_ = LiveWeb::setShared(web_);
        // Every name resolves to the same public address without a DNS query, so made-up hosts
        // pass the guard and the tests need no network.
        previousResolver_ = NetGuard::setResolver([](const std::string&, int) {
            return std::optional<std::vector<IPAddress>>(std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")});
        });
        host_ = std::make_shared<CountingHost>();
        // Port 0 lets the system pick a free one, so runs side by side do not collide; the real
        // number is read back after the start. The function gives the library's root, or nothing
        // while the library is to count as read only.
        bridge_ = std::make_unique<Bridge>(0, host_, [this]() -> std::optional<std::filesystem::path> {
            if (readOnly_) return std::nullopt;
            return library_.root;
        });
        bridge_->start();
        // Without a listening bridge every request below would fail for the same dull reason, so
        // the setup stops here.
        ASSERT_TRUE(bridge_->listening());
        port_ = bridge_->port();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        // The order matters. The bridge goes first, so no request is served while the doubles are
        // exchanged. Then the queued previews are waited for while the empty worker is still in
        // place; restored earlier, the real worker could pick them up.
        bridge_.reset();
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        LinkPreviews::setWorker(previousWorker_);
        LiveWeb::setShared(previousWeb_);
        NetGuard::setResolver(previousResolver_);
        // One test sets an entry that refers to its own local variables, so it must not stay
        // behind after that test.
        Bridge::setBoardOfferEntry({});
    }

    // A request as the extension sends it.
    std::string ask(const std::string& method, const std::string& target, const std::string& body = {},
                    const std::string& extra = {}) {
        // The token is read from the fixture's bridge on each call. Whatever is passed as extra
        // goes in among the headers, so it has to be whole lines, each with its line end.
        std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                            "\r\nOrigin: chrome-extension://abc\r\nX-Roza-Token: " + bridge_->token() + "\r\n" + extra;
        // A POST states its length even when the body is empty, while a GET without a body states
        // none. For a body of {} the line says 2.
        if (!body.empty() || method == "POST") bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return talk(port_, bytes + "\r\n" + body);
    }
    // A body that is no JSON becomes a default value, so the test goes on to a failed comparison
    // instead of an empty optional.
    JSONValue json(const std::string& reply) { return JSONValue::decode(bodyOf(reply)).value_or(JSONValue()); }
    std::string text(const JSONValue& value, std::string_view key) {
        const JSONValue* member = value.valueForKey(key);
        return member && member->stringValue() ? *member->stringValue() : std::string("<none>");
    }
    // The remembered reads are dropped first; otherwise the manifest could be one read before the
    // request that is being checked.
    std::vector<LibraryItem> items() {
        ReadMemory::shared().clear();
        return LibraryReading(library_.root).manifest().items.toVector();
    }

    TempLibrary library_;
    std::shared_ptr<CountingHost> host_;
    std::shared_ptr<PageWeb> web_;
    std::shared_ptr<WebFetching> previousWeb_;
    NetGuard::Resolver previousResolver_;
    LinkPreviews::Worker previousWorker_;
    std::uint16_t port_ = 0;
    // Atomic because the test changes it while the running bridge may be asking for the root.
    std::atomic<bool> readOnly_{false};
    // Declared last so that it is destroyed first: its root function reads readOnly_ and library_,
    // which must outlive it.
    std::unique_ptr<Bridge> bridge_;
};

TEST_F(LiveBridge, thePingHandsOutTheTokenAndASecondBridgeStaysQuiet) {
    // Sent without a token, since the ping is where a client learns it.
    const std::string reply =
        talk(port_, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos);
    const JSONValue ping = json(reply);
    EXPECT_EQ(text(ping, "token"), bridge_->token());
    EXPECT_EQ(bridge_->token().size(), 64u);
    EXPECT_EQ(text(ping, "version"), "1.2.3");
    EXPECT_EQ(ping.valueForKey("port")->integerValue(), port_);
    EXPECT_EQ(ping.valueForKey("hidden")->boolValue(), false);

    EXPECT_TRUE(Bridge::answersPing(port_));
    // The port is taken by a bridge of this same user, so start() returns without listening and
    // without throwing. A stranger on the port makes it throw, as the BridgeOwner test shows.
    Bridge second(port_, std::make_shared<QuietBridgeHost>("9.9.9", true), [] { return std::nullopt; });
    second.start();
    EXPECT_FALSE(second.listening());
    // Each bridge makes its own token, so a second one that never listened cannot speak for the
    // first.
    EXPECT_NE(second.token(), bridge_->token());
    // The second bridge's token means nothing to the first.
    const std::string refused =
        talk(port_, "GET /library/folders HTTP/1.1\r\nX-Roza-Token: " + second.token() + "\r\n\r\n");
    EXPECT_EQ(statusOf(refused), 401);
    const ClosedPort nobody;
    ASSERT_NE(nobody.port(), 0);
    // With nobody listening, the question is answered with false rather than an error.
    EXPECT_FALSE(Bridge::answersPing(nobody.port()));
}

TEST_F(LiveBridge, aHeadInPiecesIsReadToItsEnd) {
    const int socket = connectLoopback(port_);
    ASSERT_GE(socket, 0);
    // The cuts fall inside the target, between a carriage return and its line feed, and inside the
    // closing blank line, so the end of the head is found only if the search runs across separate
    // reads.
    for (const std::string& piece : std::vector<std::string>{
             "GET /pi", "ng HTTP/1.1\r", "\nHost: 127.0.0.1:" + std::to_string(port_), "\r\n\r", "\n"}) {
        ::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL);
        // The pause makes it likely that each piece arrives as a read of its own; sent back to
        // back they could be joined into one.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(statusOf(readUntilClosed(socket, 60s)), 200);
    ::close(socket);
}

TEST_F(LiveBridge, refusalsComeBeforeTheBodyAndTheBridgeServesOn) {
    // None of the announced body is ever sent: a refusal that came at all came before it.
    const std::string noToken = talk(port_, "POST /capture HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                                "\r\nContent-Length: 50000000\r\n\r\n");
    EXPECT_TRUE(noToken.starts_with("HTTP/1.1 401")) << noToken;
    // There is no token here either, and the answer is 400: the length is judged before the token.
    EXPECT_TRUE(talk(port_, "POST /capture HTTP/1.1\r\nContent-Length: -1\r\n\r\n").starts_with("HTTP/1.1 400"));
    const std::string foreign =
        talk(port_, "GET /ping HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n");
    EXPECT_TRUE(foreign.starts_with("HTTP/1.1 403"));
    // A good ping carries the token in its body, so a refused one must not mention it.
    EXPECT_EQ(foreign.find("token"), std::string::npos);
    EXPECT_EQ(statusOf(ask("GET", "/ping")), 200);
}

TEST_F(LiveBridge, aBodyAboveItsLimitIsRefusedAtOnceAndAShortOneIsNotRouted) {
    // 64 KiB for an offer of a drag, 4 MiB for whole boards: each refused from its head alone.
    for (const auto& [path, length] :
         std::vector<std::pair<std::string, std::int64_t>>{{"/drag/offer", 65'537},
                                                           {"/capture/link", 65'537},
                                                           {"/boards/import", 4 * 1024 * 1024 + 1},
                                                           {"/capture", Bridge::kMostCaptureBody + 1}}) {
        // Each length is one byte over its limit, such as 65,537 for 64 KiB, and no body follows.
        // The answer therefore has to come from the head.
        const std::string reply = talk(port_, "POST " + path + " HTTP/1.1\r\nX-Roza-Token: " + bridge_->token() +
                                                  "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
        EXPECT_EQ(statusOf(reply), 413) << path;
        EXPECT_EQ(bodyOf(reply), R"({"error":"too large","ok":false})") << path;
    }
    // A body that ends before its announced length.
    const int socket = connectLoopback(port_);
    // The 33 bytes sent are complete JSON, so only the announced 100 shows that something is
    // missing. Closing the write side then tells the bridge that no more will come, while the
    // reply can still be read.
    const std::string head = "POST /drag/offer HTTP/1.1\r\nX-Roza-Token: " + bridge_->token() +
                             "\r\nContent-Length: 100\r\n\r\n{\"url\":\"https://a.example/1.png\"}";
    ::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    const std::string reply = readUntilClosed(socket, 60s);
    ::close(socket);
    EXPECT_EQ(statusOf(reply), 400);
    EXPECT_EQ(bodyOf(reply), R"({"error":"bad length"})");
    // The offer would have been a good one had it been routed, so its absence shows that the short
    // body was dropped.
    EXPECT_FALSE(DragOffers::shared().hasFreshOffer());
    // Bytes beyond the announced length are not read as the body.
    const std::string longer = ask("POST", "/drag/offer", "{}", "");
    EXPECT_EQ(statusOf(longer), 200);
}

// The head's limit holds wherever its blank line lies: in the same write as the rest, or never. A
// head past it is closed unanswered.
TEST_F(LiveBridge, aHeadPastItsLimitIsClosedUnanswered) {
    const std::string start = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Pad: ";
    // The padding leaves room for the four bytes of the blank line, so the whole head is exactly
    // kMostHeadBytes long. The limit includes that blank line, and a head that just reaches it is
    // served.
    const std::string within = start + std::string(Bridge::kMostHeadBytes - start.size() - 4, 'a') + "\r\n\r\n";
    EXPECT_EQ(statusOf(talk(port_, within)), 200);
    for (const std::string& head : {start + std::string(70'000, 'a') + "\r\n\r\n", start + std::string(70'000, 'a')})
        EXPECT_EQ(talk(port_, head), "");
    EXPECT_EQ(statusOf(ask("GET", "/ping")), 200);
}

// A capture or link body that is no JSON is a 500 with an empty body, as a failed save is; a body
// that comes chunked, not by its length, is a 400.
TEST_F(LiveBridge, aBodyThatIsNoJSONIsA500AndAChunkedOneA400) {
    for (const std::string path : {"/capture", "/capture/link"}) {
        const std::string reply = ask("POST", path, "nope");
        EXPECT_EQ(statusOf(reply), 500) << path;
        EXPECT_EQ(bodyOf(reply), "") << path;
        EXPECT_NE(reply.find("\r\nContent-Length: 0\r\n"), std::string::npos) << path;
    }
    // The fixture's bridge has no MCP handler and would answer 404 there, so a second bridge with
    // one is needed to reach the reading of the body.
    Bridge withServer(0, host_, [] { return std::nullopt; });
    withServer.mcp = [](const Bridge::Request&) { return Bridge::Reply{200, JSONValue::object({})}; };
    withServer.start();
    // One chunk of four bytes, then the empty chunk that ends the body: well formed, so the 400 is
    // for the encoding itself and not for a broken chunk.
    const std::string chunk = "4\r\n{}{}\r\n0\r\n\r\n";
    for (const auto& [port, path] : std::vector<std::pair<std::uint16_t, std::string>>{
             {port_, "/capture"}, {port_, "/capture/link"}, {withServer.port(), "/mcp"}}) {
        // The token is the fixture bridge's in all three rounds. The second bridge has another,
        // but its /mcp entry is not held to the token check.
        const std::string reply =
            talk(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nOrigin: chrome-extension://abc\r\nX-Roza-Token: " + bridge_->token() +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk);
        EXPECT_EQ(statusOf(reply), 400) << path;
    }
    EXPECT_TRUE(items().empty());
}

// A picture or link sent again is answered "already saved", adds no item, and leaves its held-back
// save for the window: the intake hands it on, staged, for the repeat-save question to keep or replace.
TEST_F(LiveBridge, aRepeatIsAnsweredAlreadySavedAndItsHeldBackSaveIsLeftForTheWindow) {
    std::mutex lock;
    std::vector<std::string> handedOn;
    // The callback runs while a request is being served, hence the lock around the list it fills.
    const auto previous = Importer::setOnNotice([&](const Importer::Notice& notice) {
        std::lock_guard guard(lock);
        if (notice.kind == Importer::Notice::Kind::followUp)
            handedOn.insert(handedOn.end(), notice.pendingIds.begin(), notice.pendingIds.end());
    });
    const std::string body = R"({"dataUrl":")" + dataAddress(greyPNG(8, 8, 77)) + R"(","title":"Again"})";
    ASSERT_EQ(statusOf(ask("POST", "/capture", body)), 200);
    EXPECT_EQ(bodyOf(ask("POST", "/capture", body)), R"({"ok":true,"status":"already saved"})");
    web_->pages["https://page.example/again"] = {200, {{"content-type", "text/html"}}, "<title>Again</title>"};
    ASSERT_EQ(statusOf(ask("POST", "/capture/link", R"({"url":"https://page.example/again"})")), 200);
    EXPECT_EQ(bodyOf(ask("POST", "/capture/link", R"({"url":"https://page.example/again"})")),
              R"({"ok":true,"status":"already saved"})");
    // The callback refers to locals of this test. With it taken out, handedOn can also be read
    // below without the lock.
    Importer::setOnNotice(previous);
    // One picture and one link: neither repeat became an item.
    EXPECT_EQ(items().size(), 2u);
    ASSERT_EQ(handedOn.size(), 2u);
    const std::vector<std::string> held = PendingSaves::shared().ids();
    // A held-back save lives in two places under the same id, the registry and a folder entry in
    // the library's pending folder, and the window needs both.
    for (const std::string& token : handedOn) {
        EXPECT_NE(std::find(held.begin(), held.end(), token), held.end()) << token;
        EXPECT_TRUE(std::filesystem::exists(library_.root / "pending" / token)) << token;
    }
    // Kept, as the window's question would settle them: nothing stays behind.
    Importer(library_.root).discardPending(handedOn, false);
    EXPECT_TRUE(std::filesystem::is_empty(library_.root / "pending"));
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(LiveBridge, aSlowClientIsCutAtTenSecondsWhileOthersAreServed) {
    const int slow = connectLoopback(port_);
    ASSERT_GE(slow, 0);
    // A request line without the blank line that ends a head, so the bridge keeps waiting for
    // more.
    const std::string part = "GET /ping HTTP/1.1\r\n";
    ::send(slow, part.data(), part.size(), MSG_NOSIGNAL);
    // The clock starts after the connection was made, so the measured wait can be a little under
    // the bridge's ten seconds. That is why the bound below is nine.
    const auto started = std::chrono::steady_clock::now();
    // These are answered while the slow connection is still open, so one waiting client does not
    // hold up the others.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(statusOf(ask("GET", "/ping")), 200);
    // The bridge closes it (this wait is far longer than the bridge's), and not before its time.
    const std::optional<std::string> got = readToClose(slow, 120s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(slow);
    // No value means the long wait ran out with the connection still open; an empty string means
    // it was closed without a word.
    ASSERT_TRUE(got) << "the bridge kept the slow client";
    EXPECT_EQ(*got, "");
    EXPECT_GE(waited, 9s);
}

TEST_F(LiveBridge, moreThanThirtyTwoOpenConnectionsAreClosedOnArrival) {
    std::vector<int> idle;
    // These connections send nothing and just occupy the places.
    for (int i = 0; i < 32; ++i) idle.push_back(connectLoopback(port_));
    // Gives the bridge time to accept all 32, so that the next one really is the one too many.
    std::this_thread::sleep_for(200ms);
    const int extra = connectLoopback(port_);
    // The extra one is read for three seconds, well short of the ten after which the idle ones
    // would be cut and make room.
    EXPECT_EQ(readUntilClosed(extra, 3s), "");
    ::close(extra);
    for (int socket : idle) ::close(socket);
    // Closing frees the places only once the bridge has noticed, so the ping waits a moment.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(statusOf(ask("GET", "/ping")), 200);
}

TEST_F(LiveBridge, anotherUsersProgramGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    // Bash opens the connection as descriptor 3. The backslashes are doubled so that printf, not
    // C++, expands the line ends, and the inner quotes are double because the callers put the
    // whole script in single ones.
    const std::string client = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_) +
                               "; printf \"GET /ping HTTP/1.1\\r\\n\\r\\n\" >&3; cat <&3";
    // Collects what the command prints. A pipe that cannot be opened gives an empty string, the
    // same as a command that prints nothing.
    auto run = [](const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char chunk[4096];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
            ::pclose(pipe);
        }
        return out;
    };
    // The same script is run as the bridge's own user first, to show that it works; an empty
    // answer for the other user is then not the script's doing.
    EXPECT_TRUE(run("timeout 5 bash -c '" + client + "'").starts_with("HTTP/1.1 200"));
    EXPECT_EQ(
        run("timeout 5 setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c '" + client + "' 2>/dev/null"),
        "");
}

namespace {

// A listener on a port the system picks that answers every request 200, run as another user
// (nobody) when this test may start one, else as this user with its connections read as another
// user's.
class ForeignListener {
public:
    ForeignListener() {
        // The port is printed after listen(), so whoever has read the line can connect at once.
        // The flush is needed because Python holds back output to a pipe, and this loop never ends
        // to release it.
        const std::string script = "import socket\n"
                                   "s = socket.socket()\n"
                                   "s.bind(('127.0.0.1', 0))\n"
                                   "s.listen(8)\n"
                                   "print('ready %05d' % s.getsockname()[1], flush=True)\n"
                                   "while True:\n"
                                   "    c, _ = s.accept()\n"
                                   "    c.recv(65536)\n"
                                   "    c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 11\\r\\nConnection: "
                                   "close\\r\\n\\r\\n{\"ok\":true}')\n"
                                   "    c.close()\n";
        std::vector<std::string> command;
        // Only root can start a process as another user. Otherwise the override makes the
        // connection's owner read as this user's id plus one, which is no more ours than nobody
        // is; it stays in force as long as this object holds it.
        if (::geteuid() == 0)
            command = {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
        else
            pretend_.emplace(::geteuid() + 1);
        for (const char* part : {"/usr/bin/python3", "-c"}) command.push_back(part);
        command.push_back(script);
        int output[2];
        // Any failure from here on leaves ready_ false, which the test asserts on, instead of
        // throwing.
        if (::pipe(output) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            // execv wants a null-terminated array of writable pointers. They point into the
            // strings of command, which stay alive in the child until it is replaced. If that
            // fails, _exit ends the child without running the test program's own cleanup.
            std::vector<char*> arguments;
            for (std::string& part : command) arguments.push_back(part.data());
            arguments.push_back(nullptr);
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        ::close(output[1]);
        // "ready 43110": the word and the port, five digits.
        char said[12] = {};
        std::size_t got = 0;
        // A pipe may deliver the line in parts, so reading goes on until all eleven bytes are in.
        // A child that failed to start closes its end, and since the parent has closed its own
        // copy too, the read then returns 0 instead of blocking.
        while (pid_ > 0 && got < 11) {
            const ssize_t n = ::read(output[0], said + got, 11 - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        ready_ = got == 11 && std::string(said, 6) == "ready ";
        // The fixed width is what lets the reader count bytes: port 8080 arrives as 08080 and is
        // read in base ten as 8080.
        if (ready_) port_ = static_cast<std::uint16_t>(std::stoi(std::string(said + 6, 5)));
        ::close(output[0]);
    }
    ~ForeignListener() {
        // The guard matters because kill with -1 would signal every process this user may reach.
        // The script never ends by itself, so it is killed, and the wait that follows keeps it
        // from staying as a zombie.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::uint16_t port_ = 0;
    // Empty when the listener really runs as another user.
    std::optional<Http::ServerOwnerOverride> pretend_;
};

} // namespace

// Another user's program on the bridge's port answers like a bridge, but it is none of ours: the
// start does not count it, and fails to listen (the port is taken) instead of staying quiet.
TEST(BridgeOwner, anotherUsersListenerOnThePortIsNoBridgeOfOurs) {
    if (::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv and python3";
    const ForeignListener foreign;
    ASSERT_TRUE(foreign.ready());
    const std::uint16_t port = foreign.port();
    // The listener replies 200 with an ok body, so it is the owner of the connection that decides
    // here, not the answer.
    EXPECT_FALSE(Bridge::answersPing(port));
    Bridge bridge(port, std::make_shared<QuietBridgeHost>("1.0", true), [] { return std::nullopt; });
    EXPECT_THROW(bridge.start(), BridgeListenError);
    EXPECT_FALSE(bridge.listening());
}

TEST_F(LiveBridge, aPictureIsSavedOnceAndTheRepeatIsAlreadySaved) {
    const std::string picture = greyPNG(8, 8, 153);
    const std::string first =
        ask("POST", "/capture",
            R"({"dataUrl":")" + dataAddress(picture) +
                R"(","title":"From Chrome","pageUrl":"https://page.example/","folder":"Moodboard"})");
    ASSERT_EQ(statusOf(first), 200) << first;
    const JSONValue saved = json(first);
    EXPECT_EQ(text(saved, "status"), "saved");
    EXPECT_EQ(text(saved, "title"), "From Chrome");
    const auto kept = items();
    ASSERT_EQ(kept.size(), 1u);
    // The reply names the item by the id it has in the library, so a client can refer to it later.
    EXPECT_EQ(text(saved, "id"), kept[0].id);
    EXPECT_EQ(kept[0].source, "https://page.example/");
    EXPECT_EQ(kept[0].folder, std::optional<std::string>("Moodboard"));
    // Both small pictures are already on disk when the reply has come, with no wait in between.
    EXPECT_TRUE(std::filesystem::exists(library_.root / "thumbs" / (kept[0].file + ".thumb.v2.jpg")));
    EXPECT_TRUE(std::filesystem::exists(library_.root / "thumbs" / (kept[0].file + ".grid.v1.jpg")));

    // The same picture with another title is still a repeat: the title plays no part in
    // recognising it.
    const std::string again = ask("POST", "/capture", R"({"dataUrl":")" + dataAddress(picture) + R"(","title":7})");
    EXPECT_EQ(bodyOf(again), R"({"ok":true,"status":"already saved"})");
    EXPECT_EQ(items().size(), 1u);
    {
        std::lock_guard guard(host_->lock);
        // Only the first save is told to the host, with true for a capture. This is checked before
        // the next picture adds an entry of its own.
        EXPECT_EQ(host_->told, (std::vector<std::pair<std::string, bool>>{{"From Chrome", true}}));
    }
    // A title that is no text is the default one.
    const std::string other =
        ask("POST", "/capture", R"({"dataUrl":")" + dataAddress(greyPNG(3, 3, 9)) + R"(","title":7})");
    EXPECT_EQ(text(json(other), "title"), "capture");
}

TEST_F(LiveBridge, capturesThatCannotBeSavedSayWhy) {
    struct Case {
        std::string body;
        int status;
        std::string answer;
    };
    // The status tells the kinds apart: 500 with no body for what cannot be parsed, 502 when no
    // picture could be had from the request, and 415 when bytes were had but are of no kept type.
    const std::vector<Case> cases = {
        {"nope", 500, ""},
        {R"({"title":"x"})", 502, R"({"error":"nothing to save","ok":false})"},
        {R"({"url":"http://10.0.0.1/a.png"})", 502, R"({"error":"fetch failed: Can't reach that link","ok":false})"},
        {R"({"dataUrl":"data:text/plain;base64,aGk="})", 502, R"({"error":"bad data url","ok":false})"},
        {R"({"dataUrl":"data:image/svg+xml;base64,aGk="})", 415, // named SVG, holding none
         R"({"error":"not a media type Roza keeps","ok":false})"},
    };
    for (const auto& one : cases) {
        const std::string reply = ask("POST", "/capture", one.body);
        EXPECT_EQ(statusOf(reply), one.status) << one.body;
        EXPECT_EQ(bodyOf(reply), one.answer) << one.body;
    }
    // Counted once after all the cases, so a refusal that still left an item behind would show
    // here.
    EXPECT_TRUE(items().empty());
    // A real SVG is kept, as an icon.
    EXPECT_EQ(statusOf(ask("POST", "/capture", R"({"dataUrl":"data:image/svg+xml;base64,PHN2Zy8+"})")), 200);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items().front().kind, "icon");
    // From the next request on the root function gives nothing, with no restart: the bridge asks
    // for it again instead of keeping the first answer.
    readOnly_ = true;
    EXPECT_EQ(bodyOf(ask("POST", "/capture", R"({"dataUrl":"x"})")), R"({"error":"read only","ok":false})");
    EXPECT_EQ(statusOf(ask("GET", "/library/folders")), 503);
}

TEST_F(LiveBridge, theBoardsAreListedAndUnknownRoutesAre404) {
    EXPECT_EQ(bodyOf(ask("GET", "/library/folders")), R"({"folders":[],"ok":true})");
    LibraryStore store(library_.root);
    // The manifest is read, changed and saved whole, so its other fields stay as they were.
    Manifest manifest = store.readManifest();
    manifest.folders = {"Type", "Colour", "Ünicode"};
    store.save(manifest);
    // The boards keep the manifest's order and are not sorted, a letter outside ASCII goes out
    // unescaped, and the query does not disturb the route.
    EXPECT_EQ(bodyOf(ask("GET", "/library/folders?fresh=1")), R"({"folders":["Type","Colour","Ünicode"],"ok":true})");
    // The right token goes with each of these, so the 404 is about the route. Methods are matched
    // by case: get is not GET, even for the ping.
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/capture"}, {"PUT", "/capture"}, {"get", "/ping"}, {"GET", "/nope"}, {"OPTIONS", "/capture"}}) {
        const std::string reply = ask(method, path);
        EXPECT_EQ(statusOf(reply), 404) << method << " " << path;
        EXPECT_EQ(bodyOf(reply), R"({"error":"unknown","ok":false})");
        // Without these headers a browser fails the preflight of a web page's cross-origin
        // request, so the page's real request is not sent.
        EXPECT_EQ(reply.find("Access-Control"), std::string::npos);
    }
}

// A reply far larger than the socket takes at once, to a client that waits before it reads, still
// arrives whole, its end with it.
TEST_F(LiveBridge, aLargeReplyReachesASlowReaderWhole) {
    LibraryStore store(library_.root);
    Manifest manifest = store.readManifest();
    // At about twenty bytes a name this makes a reply of around two megabytes.
    for (int b = 0; b < 100'000; ++b) manifest.folders.push_back("Board number " + std::to_string(b));
    store.save(manifest);
    const int socket = connectLoopback(port_);
    ASSERT_GE(socket, 0);
    const std::string request = "GET /library/folders HTTP/1.1\r\nX-Roza-Token: " + bridge_->token() + "\r\n\r\n";
    ASSERT_EQ(::send(socket, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // While nobody reads, the socket's buffers fill and the bridge's writing stalls, so it has to
    // carry on later from where it stopped.
    std::this_thread::sleep_for(300ms);
    const std::string reply = readUntilClosed(socket, 60s);
    ::close(socket);
    ASSERT_EQ(statusOf(reply), 200);
    const auto answer = JSONValue::decode(bodyOf(reply));
    ASSERT_TRUE(answer);
    const JSONValue* folders = answer->valueForKey("folders");
    ASSERT_TRUE(folders && folders->arrayValue());
    ASSERT_EQ(folders->arrayValue()->size(), 100'000u);
    // The last name shows that the end of the body arrived, not just the announced number of
    // bytes.
    EXPECT_EQ(*folders->arrayValue()->back().stringValue(), "Board number 99999");
}

TEST_F(LiveBridge, theMCPEntryAnswersOnlyWhenThereIsAServer) {
    // Without a handler the answer is 404 and not 401, although no token was sent: the head check
    // leaves this path alone.
    EXPECT_EQ(statusOf(talk(port_, "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")), 404);
    // This bridge has no library root at all, and the handler is called all the same.
    Bridge withServer(0, host_, [] { return std::nullopt; });
    std::atomic<int> asked{0};
    withServer.mcp = [&asked](const Bridge::Request& request) {
        ++asked;
        // The handler can read the body, so it was received in full before the call. Its status
        // goes out as given.
        return Bridge::Reply{202, request.body == "{}" ? std::nullopt : std::optional<JSONValue>(JSONValue::null())};
    };
    withServer.start();
    EXPECT_EQ(statusOf(talk(withServer.port(), "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")), 202);
    EXPECT_EQ(asked.load(), 1);
}

TEST_F(LiveBridge, aDragOfferKeepsEachAddressOnceInItsPlace) {
    DragOffers::shared().currentOffer();
    // An offer without a single address or any markup is answered ok but not kept.
    EXPECT_EQ(bodyOf(ask("POST", "/drag/offer", R"({"urls":[],"html":""})")), R"({"ok":true})");
    EXPECT_FALSE(DragOffers::shared().hasFreshOffer());
    ask("POST", "/drag/offer",
        R"({"urls":[" https://a.example/1.png ","",7,"https://a.example/2.png"],"url":"https://a.example/2.png","pageUrl":"https://page.example/"})");
    const auto offer = DragOffers::shared().currentOffer();
    ASSERT_TRUE(offer);
    // The first address is trimmed, the empty text and the number 7 are dropped, and the single
    // url adds nothing because the list already has it. Five entries become two, in the order they
    // were first seen.
    EXPECT_EQ(offer->urls, (std::vector<std::string>{"https://a.example/1.png", "https://a.example/2.png"}));
    EXPECT_EQ(offer->source, std::optional<std::string>("https://page.example/"));
    // Markup that was not sent is absent, not an empty string.
    EXPECT_FALSE(offer->html);
    // A body that is not JSON is an empty offer, still answered ok.
    EXPECT_EQ(bodyOf(ask("POST", "/drag/offer", "nope")), R"({"ok":true})");
}

TEST_F(LiveBridge, aWholeBoardOfFiveHundredPinsReachesTheRunner) {
    JSONValue::Array pins;
    for (int i = 0; i < 500; ++i)
        pins.push_back(JSONValue::object(JSONObject::fromMembers(
            {{"url",
              JSONValue::string("https://i.example/pins/" + std::to_string(i) + "/" + std::string(150, 'p') + ".jpg")},
             {"title", JSONValue::string("Pin number " + std::to_string(i))}})));
    const std::string body = JSONValue::object(JSONObject::fromMembers({{"board", JSONValue::string("Moodboard")},
                                                                        {"items", JSONValue::array(pins)}}))
                                 .encoded();
    // At a little over 200 bytes a pin, the body comes to more than 100,000 bytes. It has to pass
    // 64 KiB, or the smaller limit of the drag offers would be enough for it too.
    ASSERT_GT(body.size(), 65'536u);

    // As long as no entry is set there is nobody to take a board, and the answer is 409.
    EXPECT_EQ(statusOf(ask("POST", "/boards/import", body)), 409);
    std::atomic<std::size_t> seen{0};
    std::filesystem::path seenRoot;
    // The entry returns either an object, whose members go into the reply, or a text, which
    // becomes the error of a refusal.
    Bridge::setBoardOfferEntry(
        [&](const JSONValue& offer, const std::filesystem::path& root) -> std::variant<JSONObject, std::string> {
            if (const JSONValue* items = offer.valueForKey("items"); items && items->arrayValue())
                seen = items->arrayValue()->size();
            seenRoot = root;
            if (offer.valueForKey("board")->stringValue()->empty()) return std::string("Give the board a name");
            return JSONObject::fromMembers({{"id", JSONValue::string("b1")},
                                            {"status", JSONValue::string("queued")},
                                            {"board", JSONValue::string("Moodboard")},
                                            {"added", JSONValue::integer(3)},
                                            {"error", JSONValue::null()}});
        });
    // Of the five members the entry gave, only board, id and status come back, with ok added;
    // added and error are left out.
    EXPECT_EQ(bodyOf(ask("POST", "/boards/import", body)),
              R"({"board":"Moodboard","id":"b1","ok":true,"status":"queued"})");
    EXPECT_EQ(seen.load(), 500u);
    EXPECT_EQ(seenRoot, library_.root);
    EXPECT_EQ(bodyOf(ask("POST", "/boards/import", R"({"board":""})")),
              R"({"error":"Give the board a name","ok":false})");
    // Those words are not the entry's, so the bridge itself answers a body it cannot parse.
    EXPECT_EQ(bodyOf(ask("POST", "/boards/import", "nope")), R"({"error":"unreadable","ok":false})");
}

TEST_F(LiveBridge, aLinkIsSavedOnceAndTheRepeatIsHeldBack) {
    web_->pages["https://page.example/article"] = {200, {{"content-type", "text/html"}}, "<title>An article</title>"};
    const std::string first = ask("POST", "/capture/link",
                                  R"({"url":"https://page.example/article","title":"Read later","folder":"Reading"})");
    ASSERT_EQ(statusOf(first), 200) << first;
    EXPECT_EQ(text(json(first), "status"), "saved");
    auto kept = items();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, "link");
    EXPECT_EQ(kept[0].source, "https://page.example/article");
    // The repeat has neither title nor folder, so it is the address alone that makes it one.
    EXPECT_EQ(bodyOf(ask("POST", "/capture/link", R"({"url":"https://page.example/article"})")),
              R"({"ok":true,"status":"already saved"})");
    EXPECT_EQ(items().size(), 1u);
    // A blank address, a scheme other than the web's and no address at all get the same answer. A
    // body that is no JSON is a different case and gets the 500 below.
    for (const std::string& body :
         std::vector<std::string>{R"({"url":"  "})", R"({"url":"ftp://page.example/"})", "{}"})
        EXPECT_EQ(bodyOf(ask("POST", "/capture/link", body)), R"({"error":"invalid link url","ok":false})") << body;
    EXPECT_EQ(statusOf(ask("POST", "/capture/link", "nope")), 500);
    std::lock_guard guard(host_->lock);
    // One report for the one save; the repeat and the refused links told the host nothing. The
    // flag is false for a link, while a picture's capture reports true.
    EXPECT_EQ(host_->told.size(), 1u);
    EXPECT_FALSE(host_->told[0].second);
}
