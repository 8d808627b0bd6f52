/*
 * Runs Http::perform against a TestHttpServer whose handler lambda builds the reply, and checks
 * what comes back. The result is a variant: Http::Response when a complete reply or one cut at
 * maxBytes arrived, Http::Error when the transfer failed or was refused. A status such as 404 or
 * 302 still counts as a response. Where a test calls std::get without checking first, the wrong
 * alternative throws and the test fails there.
 */
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::test;
using namespace std::chrono_literals;

TEST(HttpClient, getsStatusHeadersAndBody) {
    TestHttpServer server([](const HttpExchange& exchange) {
        HttpReply reply;
        // The target picks the status, so one server serves both the found and the missing page
        // below.
        reply.status = exchange.target == "/missing" ? 404 : 200;
        reply.headers = {{"Content-Type", "text/html"},
                         {"X-Echo", exchange.headers.count("user-agent") ? exchange.headers.at("user-agent") : ""}};
        reply.body = "<title>Hello</title>";
        return reply;
    });
    Http::Request request;
    request.url = server.url("/page");
    request.headers = {{"User-Agent", "Mozilla/5.0 Roza"}};
    // 1 << 20 is 1048576 bytes, far above the 20 bytes of the body, so cut must stay false.
    request.maxBytes = 1 << 20;
    auto result = Http::perform(request);
    // The streamed message is evaluated only when the assertion fails, so reading the Error
    // alternative here cannot throw on success.
    ASSERT_TRUE(std::holds_alternative<Http::Response>(result)) << std::get<Http::Error>(result).description;
    auto& response = std::get<Http::Response>(result);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.at("content-type"), "text/html");
    EXPECT_EQ(response.headers.at("x-echo"), "Mozilla/5.0 Roza");
    EXPECT_EQ(response.body, "<title>Hello</title>");
    EXPECT_FALSE(response.cut);

    request.url = server.url("/missing");
    EXPECT_EQ(std::get<Http::Response>(Http::perform(request)).status, 404);
}

TEST(HttpClient, redirectsAreNotFollowed) {
    TestHttpServer server([](const HttpExchange&) { return HttpReply{302, {{"Location", "http://10.0.0.1/"}}, ""}; });
    Http::Request request;
    request.url = server.url();
    request.maxBytes = 100;
    auto response = std::get<Http::Response>(Http::perform(request));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.headers.at("location"), "http://10.0.0.1/");
    // One received request shows that the Location header was handed back to the caller and not
    // acted on.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(HttpClient, aBodyIsCutAtItsLimit) {
    TestHttpServer server([](const HttpExchange&) { return HttpReply{200, {}, std::string(10000, 'x')}; });
    Http::Request request;
    request.url = server.url();
    // The body is ten times longer than this limit, and the result must hold exactly 1001 bytes,
    // not the nearest whole network read.
    request.maxBytes = 1001;
    auto response = std::get<Http::Response>(Http::perform(request));
    EXPECT_EQ(response.body.size(), 1001u);
    EXPECT_TRUE(response.cut);

    // A negative limit acts as zero: the reply still arrives as a Response, with an empty body.
    request.maxBytes = -5;
    EXPECT_EQ(std::get<Http::Response>(Http::perform(request)).body.size(), 0u);
}

TEST(HttpClient, aSlowReplyTimesOut) {
    TestHttpServer server([](const HttpExchange&) {
        HttpReply reply{200, {}, std::string(100, 'x')};
        // One byte every 50 ms makes 100 bytes last about 5 seconds against a limit of 0.3. Data
        // keeps coming in meanwhile, so the limit has to cover the whole transfer and not just a
        // silent connection.
        reply.trickleBytes = 1;
        reply.tricklePause = 50ms;
        return reply;
    });
    Http::Request request;
    request.url = server.url();
    request.maxBytes = 1000;
    request.timeoutSeconds = 0.3;
    auto result = Http::perform(request);
    ASSERT_TRUE(std::holds_alternative<Http::Error>(result));
    EXPECT_EQ(std::get<Http::Error>(result).description, "The request timed out.");
    EXPECT_EQ(std::get<Http::Error>(result).kind, Http::Error::Kind::timedOut) << "also after the head arrived";
}

TEST(HttpClient, aTransferBrokenAfterTheHeadKeepsItsStatus) {
    // The head promises 900 bytes but only the 4 of "part" follow. The error must still carry the
    // 206 that had already been read.
    TestHttpServer server([](const HttpExchange&) { return HttpReply{206, {{"Content-Length", "900"}}, "part"}; });
    Http::Request request;
    request.url = server.url();
    request.maxBytes = 1000;
    auto result = Http::perform(request);
    ASSERT_TRUE(std::holds_alternative<Http::Error>(result));
    EXPECT_EQ(std::get<Http::Error>(result).kind, Http::Error::Kind::cutOff);
    EXPECT_EQ(std::get<Http::Error>(result).status, 206);
}

TEST(HttpClient, postsABodyAndStreamsTheReply) {
    TestHttpServer server([](const HttpExchange& exchange) { return HttpReply{200, {}, "echo:" + exchange.body}; });
    Http::Request request;
    request.method = "POST";
    request.url = server.url("/v1");
    request.body = "{\"q\":1}";
    request.maxBytes = 1000;
    std::string streamed;
    // The reply may come in several pieces, so they are appended; together they must give the 12
    // bytes of the echo.
    request.onData = [&](std::string_view piece) {
        streamed += piece;
        return true;
    };
    auto response = std::get<Http::Response>(Http::perform(request));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(streamed, "echo:{\"q\":1}");
    EXPECT_EQ(server.received().at(0).method, "POST");
}

TEST(HttpClient, aPinnedAddressIsTheOnlyPlaceItConnects) {
    TestHttpServer server([](const HttpExchange&) { return HttpReply{200, {}, "ok"}; });
    Http::Request request;
    // Names under .test are reserved and have no public address, so reaching the server shows that
    // the pinned address was used. The port still comes from the URL.
    request.url = "http://pinned.test:" + std::to_string(server.port()) + "/";
    request.maxBytes = 10;
    request.pinnedAddresses = {"127.0.0.1"};
    EXPECT_EQ(std::get<Http::Response>(Http::perform(request)).body, "ok");
    // A numeric host that is not among the pinned addresses is never connected to.
    request.url = server.url();
    request.pinnedAddresses = {"127.0.0.2"};
    auto refused = Http::perform(request);
    ASSERT_TRUE(std::holds_alternative<Http::Error>(refused));
    EXPECT_EQ(std::get<Http::Error>(refused).kind, Http::Error::Kind::offline);
}

TEST(HttpClient, theLoopbackOverrideMapsAMadeUpHostAndRefusesTheRest) {
    TestHttpServer server([](const HttpExchange& exchange) {
        return HttpReply{200, {}, exchange.headers.count("host") ? exchange.headers.at("host") : ""};
    });
    Http::LoopbackOverride loopback("public.example", server.port());
    Http::Request request;
    // The URL names no port, yet the request reaches the server's own. The Host header keeps the
    // made-up name, which the handler echoes as the body.
    request.url = "http://public.example/a";
    request.maxBytes = 100;
    auto result = Http::perform(request);
    ASSERT_TRUE(std::holds_alternative<Http::Response>(result)) << std::get<Http::Error>(result).description;
    EXPECT_EQ(std::get<Http::Response>(result).body, "public.example");
    request.url = "http://elsewhere.example/";
    EXPECT_TRUE(std::holds_alternative<Http::Error>(Http::perform(request)));
    // A numeric host needs no name lookup, so this checks that the override refuses by host and
    // not merely by failing to resolve.
    request.url = "http://93.184.216.34/";
    EXPECT_TRUE(std::holds_alternative<Http::Error>(Http::perform(request)));
}

TEST(HttpClient, onlyWebSchemes) {
    Http::Request request;
    request.url = "file:///etc/passwd";
    request.maxBytes = 100;
    EXPECT_TRUE(std::holds_alternative<Http::Error>(Http::perform(request)));
}
