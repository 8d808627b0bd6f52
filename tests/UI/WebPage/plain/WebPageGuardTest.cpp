/*
 * Exercises the rules that decide which addresses a web page may reach, from plain address checks
 * up to real requests sent through a running proxy. A resolver is passed into NetGuard, so the
 * names used here get fixed answers and no real lookup decides a result. WebPageRules answers
 * single requests and proxy connections, while WebPageGuard answers navigations. LoopbackAllowance
 * is state shared by the whole program, so a test that holds it must release it as often, or later
 * tests would start with loopback already allowed.
 */
#include "UI/WebPage/plain/WebPageGuard.h"

#include "platform/HttpClient.h"
#include "platform/WebGuardProxy.h"
#include "support/RawExchange.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace roza {
namespace {

using namespace std::chrono_literals;

// Returning no value stands for a failed lookup, which the guards must treat as a refusal. Literal
// addresses and localhost get no answer here either, so a test that sees them allowed shows that
// the decision did not come from this resolver.
std::optional<std::vector<IPAddress>> publicName(const std::string& host, int) {
    if (host == "public.example") return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
    if (host == "private.example") return std::vector<IPAddress>{*IPAddress::parseV4("10.1.2.3")};
    return std::nullopt;
}

TEST(WebPageGuard, theRequestGuardJudgesTheAddressAlone) {
    struct Case {
        const char* address;
        bool allowLoopback;
        bool refused;
    };
    const Case cases[] = {
        {"https://example.com/a.png", false, false}, // names go on to the proxy
        {"http://10.0.0.1/", false, true},
        {"http://10.0.0.1/", true, true},
        {"http://192.168.1.1/x.js", true, true},
        {"http://169.254.169.254/latest/meta-data/", false, true},
        {"http://[fe80::1]/", false, true},
        {"http://[::ffff:10.0.0.1]/", false, true},
        {"http://0x7f.0.0.1/", false, true},
        {"http://127.0.0.1:8080/", false, true},
        {"http://127.0.0.1:8080/", true, false},
        {"http://localhost/", false, true},
        {"http://localhost/", true, false},
        {"ws://10.0.0.1/socket", false, true},
        {"wss://example.com/socket", false, false},
        {"ws://127.0.0.1:9000/", true, false},
        {"https://93.184.216.34/", false, false},
        {"file:///etc/passwd", true, true},
        {"http://[zz]/", false, true},
        {"nonsense", false, true},
        {"data:text/plain,hi", false, false},
        {"blob:https://example.com/1234", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebPageRules::requestRefused(c.address, c.allowLoopback), c.refused)
            << c.address << " allowance " << c.allowLoopback;
}

TEST(WebPageGuard, theNavigationCheckResolvesAndHonoursTheAllowance) {
    const WebPageGuard strict{NetGuard{publicName}, false};
    const WebPageGuard allowing{NetGuard{publicName}, true};
    EXPECT_FALSE(strict.blocksNavigation("https://public.example/"));
    EXPECT_TRUE(strict.blocksNavigation("https://private.example/"));
    EXPECT_TRUE(strict.blocksNavigation("https://unknown.example/"));
    EXPECT_TRUE(strict.blocksNavigation("http://127.0.0.1:4000/a"));
    EXPECT_FALSE(allowing.blocksNavigation("http://127.0.0.1:4000/a"));
    EXPECT_FALSE(allowing.blocksNavigation("http://localhost:4000/a"));
    EXPECT_TRUE(allowing.blocksNavigation("http://10.0.0.1/"));
    EXPECT_TRUE(allowing.blocksNavigation("not an address"));
}

TEST(WebPageGuard, theProxyDecisionPinsWhatItChecked) {
    const NetGuard net{publicName};
    using Addresses = std::optional<std::vector<std::string>>;
    EXPECT_EQ(WebPageRules::proxyDecision(net, "public.example", 443, false), Addresses({"93.184.216.34"}));
    EXPECT_EQ(WebPageRules::proxyDecision(net, "private.example", 443, true), std::nullopt);
    EXPECT_EQ(WebPageRules::proxyDecision(net, "10.0.0.1", 80, true), std::nullopt);
    EXPECT_EQ(WebPageRules::proxyDecision(net, "127.0.0.1", 8080, false), std::nullopt);
    EXPECT_EQ(WebPageRules::proxyDecision(net, "127.0.0.1", 8080, true), Addresses({"127.0.0.1"}));
    EXPECT_EQ(WebPageRules::proxyDecision(net, "localhost", 8080, true), Addresses({"127.0.0.1"}));
    EXPECT_EQ(WebPageRules::proxyDecision(net, "::1", 8080, true), Addresses({"::1"}));
    EXPECT_EQ(WebPageRules::proxyDecision(net, "::1", 8080, false), std::nullopt);
}

TEST(WebPageGuard, theAllowanceLastsWhileAHolderLives) {
    // The holds are counted: two holds and one release leave the allowance in force, and the
    // second release ends it. The first check also fails if an earlier test left a hold behind.
    EXPECT_FALSE(LoopbackAllowance::held());
    LoopbackAllowance::hold();
    LoopbackAllowance::hold();
    LoopbackAllowance::release();
    EXPECT_TRUE(LoopbackAllowance::held());
    LoopbackAllowance::release();
    EXPECT_FALSE(LoopbackAllowance::held());
}

// A name that resolves to a public address when checked and to a private one afterwards is reached
// at the address checked: the proxy never looks it up again.
TEST(WebPageGuard, aNameThatTurnsPrivateAfterItsCheckIsNeverConnectedThere) {
    test::TestHttpServer server([](const test::HttpExchange&) { return test::HttpReply{200, {}, "fine"}; });
    // The counter is atomic because the proxy may ask from a thread other than the test's. The
    // first lookup sees 0 and answers with the public address, and each later one would answer
    // 10.0.0.1.
    std::atomic<int> lookups{0};
    const NetGuard turning{[&](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
        return std::vector<IPAddress>{*IPAddress::parseV4(lookups++ == 0 ? "93.184.216.34" : "10.0.0.1")};
    }};
    std::vector<std::string> decided;
    std::mutex decidedLock;
    WebGuardProxy proxy([&](const std::string& host, int port) {
        auto addresses = WebPageRules::proxyDecision(turning, host, port, false);
        // The lock covers only the shared record and is taken after the decision, so the lookup
        // itself does not run under it.
        std::lock_guard guard(decidedLock);
        if (addresses) decided.insert(decided.end(), addresses->begin(), addresses->end());
        return addresses;
    });
    // The checked public address stands for the test server on loopback.
    Http::LoopbackOverride override("turning.example", server.port());

    const std::string answer = test::rawExchange(
        proxy.port(), "GET http://turning.example/ HTTP/1.1\r\nHost: turning.example\r\nConnection: close\r\n\r\n");

    EXPECT_TRUE(answer.ends_with("fine")) << answer;
    // One lookup is the proof: a second one, made while connecting, would have been given the
    // private address.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(decided, std::vector<std::string>{"93.184.216.34"});
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// The proxy as the web page runs it: loopback passes only while a page holds the allowance.
TEST(WebPageGuard, theProxyLetsLoopbackByOnlyWhileTheAllowanceIsHeld) {
    test::TestHttpServer server([](const test::HttpExchange&) { return test::HttpReply{200, {}, "here"}; });
    WebGuardProxy proxy([](const std::string& host, int port) {
        // The allowance is read anew at each decision, so holding or releasing it takes effect on
        // a proxy that is already running.
        return WebPageRules::proxyDecision(NetGuard{publicName}, host, port, LoopbackAllowance::held());
    });
    // A request to a proxy names the full URL on its first line, which is why the server's whole
    // address goes there and not just the path.
    const std::string request = "GET " + server.url("/") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(test::rawExchange(proxy.port(), request), "");
    LoopbackAllowance::hold();
    EXPECT_TRUE(test::rawExchange(proxy.port(), request).ends_with("here"));
    LoopbackAllowance::release();
    EXPECT_EQ(test::rawExchange(proxy.port(), request), "");
    // Of the three requests sent, only the one made during the hold may reach the server. The
    // empty answers alone would not show that the refused ones never got there.
    EXPECT_EQ(server.received().size(), 1u);
}

} // namespace
} // namespace roza
