/*
 * Runs the relay that carries JSON-RPC lines between two file descriptors and an HTTP address,
 * mostly against a real MCPServer behind a local Bridge. A test line passes through a pipe into
 * MCPStdio::relay, is posted to the bridge's port, reaches the server through the bridge's mcp
 * handler, and comes back as a line on a second pipe. The fixture keeps two copies of the key, one
 * in the secret store for the relay and one in serverKey_ for the server, so a test can make them
 * differ. Names the server hears are gathered under a lock. The RelayPost tests skip the pipes and
 * call postOnce against a small test web server.
 */
#include "bridge/MCPStdio.h"

#include "base/Environment.h"
#include "base/JSONValue.h"
#include "bridge/AIAccess.h"
#include "bridge/Bridge.h"
#include "bridge/MCPServer.h"
#include "platform/HttpClient.h"
#include "platform/SecretStore.h"

#include "../support/TestHttpServer.h"
#include "BridgeClient.h"
#include "library/TempLibrary.h"
#include "support/HeldPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace roza;
using namespace roza::test;

namespace {

// A relay run over pipes: the lines go in at once, the input closes, and what came out is read.
std::string relayLines(const std::string& input, MCPStdio::Settings settings) {
    // The relay reads in[0] and writes out[1]; the test keeps the other two ends. O_CLOEXEC stops
    // a child process from inheriting a write end, which would hold back the end of input the
    // readers wait for.
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Writing and reading get threads of their own because a pipe holds a limited amount: with one
    // thread, a long input or output would fill it and block for good.
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < input.size()) {
            // A write may take only part of the data, so the next one goes on from the byte after
            // the last one taken.
            const ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(in[1]);
    });
    std::string got;
    std::thread reader([&] {
        char chunk[65536];
        for (;;) {
            // Read gives 0 only once the write end of the pipe is closed, so this loop ends after
            // the relay has returned and out[1] has been closed.
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
    });
    // The relay runs on the calling thread and returns after the writer closes the input. Closing
    // out[1] must come before joining the reader, or that join would never finish.
    MCPStdio::relay(in[0], out[1], std::move(settings));
    ::close(out[1]);
    writer.join();
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
    return got;
}

// A store of the test's own holding the key the relay starts with.
class Relay : public ::testing::Test {
protected:
    // The store and serverKey_ start out equal, so requests are accepted until a test changes one
    // of them. Port 0 lets the system choose a free port, which can be read only after the bridge
    // has started.
    void SetUp() override {
        storeKey("roza_first");
        MCPServer::Hooks hooks;
        hooks.enabled = [] { return true; };
        hooks.key = [this] {
            std::lock_guard guard(lock_);
            return std::optional<std::string>(serverKey_);
        };
        hooks.used = [this](const std::string& name) {
            std::lock_guard guard(lock_);
            heard_.push_back(name);
        };
        server_ = std::make_unique<MCPServer>("1.0", hooks);
        bridge_ = std::make_unique<Bridge>(0, std::make_shared<QuietBridgeHost>("1.0", true),
                                           [] { return std::optional<std::filesystem::path>(); });
        // The handler looks up server_ on each request instead of keeping a pointer, so a test can
        // put another server in its place while the bridge keeps its port.
        bridge_->mcp = [this](const Bridge::Request& request) { return server_->handleRequest(request); };
        bridge_->start();
        ASSERT_TRUE(bridge_->listening());
        port_ = bridge_->port();
    }
    // The bridge goes first because its handler uses server_, and through it the lock and the list
    // of names.
    void TearDown() override { bridge_.reset(); }
    void storeKey(const std::string& key) {
        ASSERT_EQ(SecretStore::write(AIAccess::keyService(), AIAccess::kKeyAccount, key, SecretStore::Reach::thisUser),
                  std::nullopt);
    }
    // Three launch tries 0.01 seconds apart keep the case of no listener short. A heartbeat of an
    // hour stays out of the way, so the names heard come from the test's own requests.
    MCPStdio::Settings settings() {
        MCPStdio::Settings settings;
        settings.address = "http://127.0.0.1:" + std::to_string(port_) + "/mcp";
        // Counts the calls instead of starting an application.
        settings.openApplication = [this] { ++opened_; };
        settings.launchTries = 3;
        settings.launchPause = 0.01;
        settings.heartbeatSeconds = 3600;
        settings.flavourName = "Roza Test";
        return settings;
    }
    std::vector<std::string> heard() {
        std::lock_guard guard(lock_);
        return heard_;
    }

    TempLibrary folder_;
    // Must be declared after folder_, whose path it uses. It points the secret store at a file in
    // the temporary folder, away from the user's own keys.
    Environment::StandIn secrets_{"ROZA_SECRETS_FILE", (folder_.root / "secrets.json").string()};
    std::mutex lock_;
    std::string serverKey_ = "roza_first";
    std::vector<std::string> heard_;
    std::atomic<int> opened_{0};
    std::unique_ptr<MCPServer> server_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Bridge> bridge_;
};

} // namespace

// Six answers come out: ids 1, "s", null, 4 and 5, and one parse error. The blank lines and the
// notification add nothing, and no answer carries the id 9 from inside the array.
TEST_F(Relay, eachRequestLineGetsOneAnswerLineAndNothingElseIsWritten) {
    // The first line ends in \r\n and the last has no line end at all, so the relay has to drop
    // the \r and still send what is left when the input closes.
    const std::string input = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{"
                              "\"name\":\"claude-code\"}}}\r\n"
                              "\n   \n"
                              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                              "[{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}]\n"
                              "not json\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":\"ping\"}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"nope\"}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"ping\"}";
    const std::string output = relayLines(input, settings());
    std::vector<std::string> lines;
    // Each answer must end in a newline, the last one too; text left over without one fails here.
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at);
        ASSERT_NE(end, std::string::npos) << output;
        lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << output;
    // Only the start is compared, since the rest of the result describes the server. The keys come
    // out in alphabetical order, so id stands before jsonrpc.
    EXPECT_TRUE(lines[0].starts_with("{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{")) << lines[0];
    EXPECT_EQ(lines[1], R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(lines[2], R"({"id":"s","jsonrpc":"2.0","result":{}})");
    // An id that is present but null still makes the line a request with an answer; only a missing
    // id makes it a notification.
    EXPECT_EQ(lines[3], R"({"id":null,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(lines[4], R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":4,"jsonrpc":"2.0"})");
    EXPECT_EQ(lines[5], R"({"id":5,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(opened_, 0);
    // Every post after the initialize names the app; the initialize names it twice (header and params).
    const auto names = heard();
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_EQ(name, "claude-code");
}

// A client waits for an answer to every line it wrote: a line cut short gets a parse error at once,
// and a text cut in the middle of an emoji (half a surrogate pair) is read with U+FFFD in its place.
TEST_F(Relay, aBadLineIsAnsweredAndTheNextStillIs) {
    // This good line follows each bad one, to show that the relay goes on reading afterwards.
    const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n";
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    EXPECT_EQ(relayLines("{\"jsonrpc\":\"2.0\",\"id\":6,\"meth\n" + ping, settings()),
              parseError + "\n" + R"({"id":7,"jsonrpc":"2.0","result":{}})" + "\n");
    // The four cases are a high half alone, a low half alone, a high half at the end after a
    // letter, and a high half followed by an escape that is no low half.
    for (const std::string lone : {"\\ud800", "\\udc00", "a\\ud83d", "\\ud83d\\u0041"}) {
        const std::string call = "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"x" + lone + "\"}\n";
        const std::string output = relayLines(call + ping, settings());
        const std::string first = output.substr(0, output.find('\n'));
        // The answer keeps id 8, which a parse error would have lost as null. So the line was
        // mended and passed on, and the method name came back with the replacement character in
        // it.
        EXPECT_NE(first.find("\"id\":8,"), std::string::npos) << lone << ": " << output;
        EXPECT_NE(first.find("Method not found: x"), std::string::npos) << lone << ": " << output;
        EXPECT_NE(first.find("\uFFFD"), std::string::npos) << lone << ": " << output;
        EXPECT_TRUE(output.ends_with(R"({"id":7,"jsonrpc":"2.0","result":{}})"
                                     "\n"))
            << output;
    }
    // The library's own files stay strict.
    EXPECT_FALSE(JSONValue::decode(R"({"title":"\ud800"})"));
    EXPECT_EQ(*MCPServer::decodeMessage(R"({"t":"\ud83d\ude00 \\ud800 \udfff"})")->valueForKey("t")->stringValue(),
              "\xF0\x9F\x98\x80 \\ud800 \xEF\xBF\xBD");
}

TEST_F(Relay, aNewKeyIsPickedUpOnceOnA401) {
    const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    {
        std::lock_guard guard(lock_);
        // Now the server refuses the key the relay read from the store, and reading the store
        // again brings up the same refused key.
        serverKey_ = "roza_second";
    }
    // The store holds the same key the relay has: no second try, the key message.
    EXPECT_EQ(relayLines(ping, settings()),
              "{\"error\":{\"code\":-32000,\"message\":\"Roza has no key for this app yet. Open Roza, then Settings "
              "\u203a AI, and connect it again.\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n");
    // Calls post directly, because the client it changes can't be seen from outside a relay run.
    MCPStdio::Client client;
    client.secret = "roza_first";
    // The store now agrees with the server while the client still holds the old key. The first try
    // gets a 401, the store is read again, and the second try succeeds.
    storeKey("roza_second");
    const auto renewed = MCPStdio::post(ping, settings().address, client);
    EXPECT_EQ(renewed.status, 200);
    // The new key is written back into the client, so later posts start with it.
    EXPECT_EQ(client.secret, std::optional<std::string>("roza_second"));
}

TEST_F(Relay, refusalsBecomeJSONRPCErrorsWithTheServersWords) {
    // With no hooks set, the server answers as turned off. The bridge from SetUp stays in use and
    // reaches this server through server_.
    server_ = std::make_unique<MCPServer>("1.0", MCPServer::Hooks{});
    EXPECT_EQ(relayLines("{\"id\":2,\"method\":\"ping\"}\n", settings()),
              "{\"error\":{\"code\":-32000,\"message\":\"AI apps are turned off in Roza. To turn them on, open Roza, "
              "then Settings \u203a AI \u203a What AI apps can do.\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n");
    // A body that is not JSON with an error text gives way to the bare status number; where there
    // is such a text, as in the 403 below, it is the message.
    EXPECT_EQ(MCPStdio::refusalMessage({500, std::string("oops")}, "Roza"), "status 500");
    EXPECT_EQ(MCPStdio::refusalMessage({202, std::string()}, "Roza"), "status 202");
    EXPECT_EQ(MCPStdio::refusalMessage({403, std::string(R"({"error":"bad origin"})")}, "Roza"), "bad origin");
    // A 401 gets the key message even though its body has an error text of its own.
    EXPECT_EQ(MCPStdio::refusalMessage({401, std::string(R"({"error":"bad key"})")}, "Roza"),
              "Roza has no key for this app yet. Open Roza, then Settings \u203a AI, and connect it again.");
    // A default answer has status 0 and no body, meaning nobody replied. The name passed in
    // appears only in the part that says what to open.
    EXPECT_EQ(MCPStdio::refusalMessage({}, "Roza Native"), "Roza is not running. Open Roza Native and try again.");
}

TEST_F(Relay, withNothingListeningTheApplicationIsOpenedOnce) {
    MCPStdio::Settings lonely = settings();
    // Has to live until the end of the test, as it stands for the port where nobody listens.
    const ClosedPort nobody;
    ASSERT_NE(nobody.port(), 0);
    lonely.address = "http://127.0.0.1:" + std::to_string(nobody.port()) + "/mcp";
    // The notification can't be delivered either, but it has no id to answer, so only the two
    // pings give error lines.
    const std::string output = relayLines(
        "{\"id\":1,\"method\":\"ping\"}\n{\"method\":\"notifications/initialized\"}\n{\"id\":2,\"method\":\"ping\"}\n",
        lonely);
    EXPECT_EQ(output, "{\"error\":{\"code\":-32000,\"message\":\"Roza is not running. Open Roza Test and try "
                      "again.\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n"
                      "{\"error\":{\"code\":-32000,\"message\":\"Roza is not running. Open Roza Test and try "
                      "again.\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n");
    // Three messages fail in a row, yet the application is opened for the first failure only.
    EXPECT_EQ(opened_, 1);
}

TEST(RelayPost, headersFollowTheClientAndAnEmptyAnswerHasItsStatus) {
    TestHttpServer web([](const HttpExchange&) { return HttpReply{204, {}, ""}; });
    const std::string address = web.url("/mcp");
    auto answer = MCPStdio::postOnce("{}", address, std::nullopt, std::nullopt);
    EXPECT_EQ(answer.status, 204);
    // An empty body is still a body: the optional holds "". With no answer at all it holds
    // nothing, as checked at the end of this test.
    EXPECT_EQ(answer.body, std::optional<std::string>(""));
    MCPStdio::postOnce("{\"a\":1}", address, std::string("roza_k"), std::string("cursor"));
    const auto received = web.received();
    // Stops the test here if a post is missing, since the lines below index both.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[0].headers.count("authorization"));
    EXPECT_FALSE(received[0].headers.count("x-roza-client"));
    EXPECT_EQ(received[1].headers.at("authorization"), "Bearer roza_k");
    EXPECT_EQ(received[1].headers.at("x-roza-client"), "cursor");
    EXPECT_EQ(received[1].headers.at("accept"), "application/json, text/event-stream");
    EXPECT_EQ(received[1].body, "{\"a\":1}");
    const ClosedPort nobody;
    ASSERT_NE(nobody.port(), 0);
    const auto nothing = MCPStdio::postOnce("{}", "http://127.0.0.1:" + std::to_string(nobody.port()) + "/mcp",
                                            std::nullopt, std::nullopt);
    EXPECT_EQ(nothing.status, 0);
    EXPECT_FALSE(nothing.body);
}

// Another user may listen on the port while Roza is not running: it counts as no answer, and the
// request, with its key, never reaches it.
TEST(RelayPost, safetyAnotherUsersListenerGetsNothing) {
    TestHttpServer web([](const HttpExchange&) { return HttpReply{200, {}, "{}"}; });
    {
        // For this block the listener counts as owned by another user id. The server would answer
        // 200, so a status of 0 can come only from the ownership check.
        Http::ServerOwnerOverride stranger(::geteuid() + 1);
        const auto answer = MCPStdio::postOnce("{\"id\":1}", web.url("/mcp"), std::string("roza_secret"), std::nullopt);
        EXPECT_EQ(answer.status, 0);
        EXPECT_FALSE(answer.body);
    }
    // Gives a request that was sent after all the time to arrive, so that the empty list means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& exchange : web.received()) EXPECT_EQ(exchange.headers.count("authorization"), 0u);
    EXPECT_TRUE(web.received().empty());
    // With the override gone, the same server is answered normally, which shows that the owner
    // alone made the difference.
    EXPECT_EQ(MCPStdio::postOnce("{\"id\":1}", web.url("/mcp"), std::nullopt, std::nullopt).status, 200);
}

TEST_F(Relay, theHeartbeatNamesTheAppOnceItIntroducedItself) {
    MCPStdio::Settings quick = settings();
    // At 0.05 seconds a beat, the 200 ms wait below spans about four beats, enough to notice one
    // sent too early.
    quick.heartbeatSeconds = 0.05;
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The relay needs its own thread here: the input must stay open while the test waits, which
    // relayLines does not allow.
    std::thread run([&] { MCPStdio::relay(in[0], out[1], quick); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(heard().empty()); // no heartbeat before the app named itself
    const std::string hello = "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"zed\"}}}\n";
    ASSERT_EQ(::write(in[1], hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
    // The initialize is heard twice (its header and its client name), then each heartbeat once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Four names are the two from the initialize and two heartbeats. That takes about 0.1 seconds;
    // the five-second limit is for a slow machine.
    while (heard().size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(in[1]);
    // The relay returns only after its input is closed, so the close has to come before this join.
    run.join();
    EXPECT_GE(heard().size(), 4u);
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the heartbeat sees the relay ended
}
