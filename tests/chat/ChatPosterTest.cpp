/*
 * Sends requests through ChatPoster::post and checks where they go, which redirects are followed
 * and how refusals come back. For a hosted base, a hop's address is checked by the guard, pinned
 * and handed to the transport, and a redirect goes through the same steps again. For a local base
 * the guard is left out and a redirect is returned as the answer. Tests read the server's record
 * and the transport's own, which also shows the addresses each request was pinned to.
 */
#include "chat/ChatPoster.h"

#include "chat/LiveChatTransport.h"
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace roza;
using namespace roza::test;

namespace {

const std::string kCannotReach = "Can't reach that link";
const std::string kOtherAddress =
    "The server tried to send this to a different address, so Roza stopped. Check the server URL.";

// The live transport, noting what it was asked to send.
class NotingTransport : public ChatTransport {
public:
    std::variant<ChatAnswer, ChatSendFailure> send(const ChatRequest& request, double seconds) override {
        {
            // Held only for the note and not during the live send, which can block for as long as
            // the server takes.
            std::lock_guard guard(lock);
            requests.push_back(request);
        }
        return live.send(request, seconds);
    }
    LiveChatTransport live;
    std::mutex lock;
    std::vector<ChatRequest> requests;
};

// The parse result is not checked, so the text must be a valid IPv4 address.
IPAddress v4(const char* text) { return *IPAddress::parseV4(text); }

// A poster whose guard resolves every name to `first` the first time and to `later` after that.
struct Fixture {
    // `server` is declared before `override`, which needs its port. The guard's look-up captures
    // `this`, so a Fixture must stay where it was built.
    explicit Fixture(TestHttpServer::Handler handler, std::vector<IPAddress> later = {v4("93.184.216.34")})
        : server(std::move(handler)), override("chat.example", server.port()) {
        poster.transport = transport;
        poster.guardian = NetGuard{[this, later](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            // The first call sees 0 and gets the public address; the following ones get `later`,
            // which by default is the same address, so that redirects pass the check.
            return lookUps++ == 0 ? std::vector<IPAddress>{v4("93.184.216.34")} : later;
        }};
    }
    std::variant<ChatAnswer, ChatPostFailure> post(std::string_view base, std::string_view url, double seconds = 10) {
        return poster.post(base, url, {{"Authorization", "Bearer sk-1"}}, R"({"m":1})", seconds);
    }

    TestHttpServer server;
    Http::LoopbackOverride override;
    std::shared_ptr<NotingTransport> transport = std::make_shared<NotingTransport>();
    ChatPoster poster;
    int lookUps = 0;
};

// The reference points into `result` or to the static `none`, so it must not be kept longer than
// `result`.
const ChatPostFailure& failureOf(const std::variant<ChatAnswer, ChatPostFailure>& result) {
    // Its kind is the same as a real refusal's, so it is the text "<answered>" that gives an
    // unexpected answer away.
    static const ChatPostFailure none{ChatPostFailure::Kind::refused, "<answered>", 0, {}};
    const auto* failure = std::get_if<ChatPostFailure>(&result);
    return failure ? *failure : none;
}

// A failure is returned as a marked text, so that a failing comparison shows the reason.
std::string bodyOf(std::variant<ChatAnswer, ChatPostFailure>& result) {
    auto* answer = std::get_if<ChatAnswer>(&result);
    if (!answer) return "<failed: " + failureOf(result).text + ">";
    return std::get<std::string>(answer->collectBody());
}

} // namespace

// A 307 asks for the same method and body again. The relative Location /v2/chat is resolved
// against the address just requested, and as the host stays the same, the key goes along.
TEST(ChatPoster, followsRedirectsOnTheSameHostWithTheSameRequest) {
    Fixture fixture([](const HttpExchange& exchange) {
        if (exchange.target == "/v1/chat/completions") return HttpReply{307, {{"Location", "/v2/chat"}}, "moved"};
        return HttpReply{200, {}, "answered " + exchange.target};
    });
    auto result = fixture.post("http://chat.example/v1", "http://chat.example/v1/chat/completions");
    EXPECT_EQ(bodyOf(result), "answered /v2/chat");
    const auto received = fixture.server.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& exchange : received) {
        EXPECT_EQ(exchange.method, "POST");
        EXPECT_EQ(exchange.body, R"({"m":1})");
        EXPECT_EQ(exchange.headers.at("authorization"), "Bearer sk-1");
    }
    EXPECT_EQ(fixture.lookUps, 2) << "every hop is checked";
    for (const auto& request : fixture.transport->requests)
        EXPECT_EQ(request.pinnedAddresses, std::vector<std::string>{"93.184.216.34"});
}

// Another host, scheme or port makes a different address; 8080, for one, is not http's default
// port 80. A Location that cannot be parsed gets the general refusal. The server sees only the
// first request, so the key is not sent on.
TEST(ChatPoster, refusesRedirectsToAnotherAddress) {
    const struct {
        const char* location;
        std::string refusal;
    } cases[] = {
        {"http://other.example/v1", kOtherAddress},
        {"https://chat.example/v1", kOtherAddress},
        {"http://chat.example:8080/v1", kOtherAddress},
        {"http://[bad", kCannotReach},
    };
    for (const auto& one : cases) {
        Fixture fixture([&](const HttpExchange&) { return HttpReply{302, {{"Location", one.location}}, ""}; });
        auto result = fixture.post("http://chat.example/v1", "http://chat.example/v1/chat/completions");
        EXPECT_EQ(failureOf(result).kind, ChatPostFailure::Kind::refused) << one.location;
        EXPECT_EQ(failureOf(result).text, one.refusal) << one.location;
        EXPECT_EQ(fixture.server.received().size(), 1u) << one.location;
    }
}

// Each reply points to its own target plus an x, so the chain has no end. The first request and
// five redirects make six, from /v1 to /v1xxxxx, and the sixth reply's redirect is refused.
TEST(ChatPoster, followsAtMostFiveRedirects) {
    Fixture fixture([](const HttpExchange& exchange) {
        return HttpReply{301, {{"Location", exchange.target + "x"}}, ""};
    });
    auto result = fixture.post("http://chat.example/v1", "http://chat.example/v1");
    EXPECT_EQ(failureOf(result).text, kCannotReach);
    EXPECT_EQ(fixture.server.received().size(), 6u);
}

// Each hop is looked up anew, because a name can change its answer between two requests. The
// redirect to /v2 stays on the same host and is still refused, as the second look-up gives
// 10.0.0.7.
TEST(ChatPoster, aNameThatTurnsPrivateIsNeverSentTo) {
    // The look-up answers public for the first hop, private for the redirect's.
    Fixture fixture(
        [](const HttpExchange& exchange) {
            if (exchange.target == "/v1") return HttpReply{302, {{"Location", "/v2"}}, ""};
            return HttpReply{200, {}, "{}"};
        },
        {v4("10.0.0.7")});
    auto result = fixture.post("http://chat.example/v1", "http://chat.example/v1");
    EXPECT_EQ(failureOf(result).text, kCannotReach);
    const auto received = fixture.server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1");
    ASSERT_EQ(fixture.transport->requests.size(), 1u);
    EXPECT_EQ(fixture.transport->requests[0].pinnedAddresses, std::vector<std::string>{"93.184.216.34"})
        << "the connection goes only to the address that was checked";

    Fixture privateFirst([](const HttpExchange&) { return HttpReply{200, {}, "{}"}; });
    // Replaces the fixture's guard, so that already the first look-up is private and the server
    // receives nothing.
    privateFirst.poster.guardian = NetGuard{[](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
        return std::vector<IPAddress>{v4("192.168.1.9")};
    }};
    auto refused = privateFirst.post("https://chat.example/v1", "http://chat.example/v1");
    EXPECT_EQ(failureOf(refused).text, kCannotReach);
    EXPECT_TRUE(privateFirst.server.received().empty());
    EXPECT_EQ(failureOf(privateFirst.post("https://chat.example/v1", "not an address")).text, kCannotReach);
}

// A refusing status keeps its body, from which failureText can take the server's words. A 302
// without a Location leads nowhere, so it counts as a status failure and not as a refusal.
TEST(ChatPoster, refusingStatusesCarryTheirBody) {
    Fixture fixture([](const HttpExchange& exchange) {
        if (exchange.target == "/found") return HttpReply{302, {}, "no location"};
        // Ten bytes over the limit: the status survives, but the body comes back empty, not cut
        // short.
        if (exchange.target == "/huge") return HttpReply{500, {}, std::string(ChatAnswer::kMostBodyBytes + 10, 'x')};
        return HttpReply{401, {}, R"({"error":{"message":"Bad key"}})"};
    });
    auto found = fixture.post("http://chat.example/v1", "http://chat.example/found");
    EXPECT_EQ(failureOf(found).kind, ChatPostFailure::Kind::status);
    EXPECT_EQ(failureOf(found).status, 302);
    EXPECT_EQ(failureOf(found).body, "no location");
    auto refused = fixture.post("http://chat.example/v1", "http://chat.example/v1");
    EXPECT_EQ(failureOf(refused).status, 401);
    EXPECT_EQ(ChatPoster::failureText(401, failureOf(refused).body), "Bad key");
    auto huge = fixture.post("http://chat.example/v1", "http://chat.example/huge");
    EXPECT_EQ(failureOf(huge).status, 500);
    EXPECT_EQ(failureOf(huge).body, "") << "a body past the limit is not kept";
}

TEST(ChatPoster, localServersAreReachedOnLoopbackOnly) {
    TestHttpServer server([](const HttpExchange& exchange) {
        if (exchange.target == "/moved") return HttpReply{302, {{"Location", "http://chat.example/"}}, "see"};
        return HttpReply{200, {}, exchange.target};
    });
    auto transport = std::make_shared<NotingTransport>();
    // A guard that refuses everything: local servers never ask it.
    ChatPoster poster{transport, NetGuard{[](const std::string&, int) { return std::nullopt; }}};
    const std::string port = std::to_string(server.port());
    const std::string base = "http://127.0.0.1:" + port + "/v1";

    auto answered = poster.post(base, " http://127.0.0.1:" + port + "/v1/chat/completions ", {}, "{}", 10);
    EXPECT_EQ(bodyOf(answered), "/v1/chat/completions");
    EXPECT_EQ(transport->requests.back().pinnedAddresses, (std::vector<std::string>{"127.0.0.1", "::1"}));

    // Base and URL may spell the local host differently. The Location names chat.example, but the
    // 302 itself is handed back and not followed.
    auto moved = poster.post("http://LOCALHOST:" + port + "/v1", "http://127.0.0.1:" + port + "/moved", {}, "{}", 10);
    ASSERT_TRUE(std::holds_alternative<ChatAnswer>(moved)) << "a redirect from a local server is its answer";
    EXPECT_EQ(std::get<ChatAnswer>(moved).status, 302);

    // What is sent is the address as parsed, so what was tested is what goes out.
    auto parsed = poster.post(base, "http://127.0.0.1:" + port + "/v1/../v2/chat", {}, "{}", 10);
    EXPECT_EQ(bodyOf(parsed), "/v2/chat");

    const std::size_t before = server.received().size();
    // None of these is an http address on an accepted local host. Text before an @ is user
    // information and a # starts the fragment, so the host in both of those URLs is chat.example.
    for (const std::string& url :
         std::vector<std::string>{"http://chat.example/v1/chat/completions", "http://127.0.0.2:" + port + "/v1",
                                  "http://127.0.0.1:" + port + "@chat.example/v1", "http://chat.example#@127.0.0.1/v1",
                                  "ftp://127.0.0.1:" + port + "/v1", "nothing"}) {
        auto refused = poster.post(base, url, {}, "{}", 10);
        EXPECT_EQ(failureOf(refused).kind, ChatPostFailure::Kind::refused) << url;
        EXPECT_EQ(failureOf(refused).text, kCannotReach) << url;
    }
    EXPECT_EQ(server.received().size(), before);

    // The address is allowed, but nothing is expected to listen on port 1, so the kind is
    // `unreachable` and not `refused`.
    auto offline = poster.post("http://localhost:1/v1", "http://localhost:1/v1/chat/completions", {}, "{}", 5);
    EXPECT_EQ(failureOf(offline).kind, ChatPostFailure::Kind::unreachable);
    EXPECT_FALSE(failureOf(offline).text.empty());
}

// A string at error.message wins over the status, so the 400 gives "Unknown model". Otherwise the
// status picks the text: 401 and 403 share one, 404 and 429 have their own, and the others shown
// name their number. An error that is a plain string, or a message that is a number, does not
// count.
TEST(ChatPoster, failureText) {
    const struct {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        {401, "denied", "The server refused the key. Check it in Settings › AI."},
        {403, "", "The server refused the key. Check it in Settings › AI."},
        {404, "<html>", "Nothing answers at that address. Check the server URL."},
        {429, "{}", "The server is rate limiting. Try again in a moment."},
        {500, R"({"error":"overloaded"})", "The server rejected the request (HTTP 500)"},
        {302, "", "The server rejected the request (HTTP 302)"},
        {400, R"({"error":{"message":"Unknown model","type":"invalid"}})", "Unknown model"},
        {401, R"({"error":{"message":7}})", "The server refused the key. Check it in Settings › AI."},
    };
    for (const auto& one : cases) EXPECT_EQ(ChatPoster::failureText(one.status, one.body), one.text) << one.body;
}
