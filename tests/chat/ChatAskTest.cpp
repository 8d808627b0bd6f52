/*
 * Runs whole questions through Chat::ask and checks the final JSON result, the streamed pieces and
 * the requests that reached a loopback server. A test calls serve to start a server with a canned
 * reply, then configure to write the preferences and drop the old engine, then ask, which builds
 * an engine on demand and blocks until the result arrives. Names resolve through a fixed look-up
 * instead of DNS. Later tests cancel at different moments of an ask, and the last one reruns
 * itself in a process whose keyring stays silent.
 */
#include "chat/Chat.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "chat/LiveChatTransport.h"
#include "platform/HttpClient.h"
#include "platform/SecretStore.h"
#include "support/RerunThisTest.h"
#include "support/SilentKeyringBus.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace fs = std::filesystem;

using namespace roza;
using namespace roza::test;

namespace {

// Holds the user's message alone; Chat puts its system message in front, so the request body has
// two messages.
JSONValue conversation(const std::string& question) {
    JSONObject message;
    message.set("role", JSONValue::string("user"));
    message.set("content", JSONValue::string(question));
    return JSONValue::array({JSONValue::object(std::move(message))});
}

JSONValue json(std::string_view text) {
    auto value = JSONValue::decode(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue::null());
}

std::string events(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The text is pasted into the JSON as it is, so a quote or backslash in it would break the event.
std::string openAIPiece(const std::string& text) {
    return R"(data: {"choices":[{"delta":{"content":")" + text + R"("}}]})";
}

struct Asked {
    JSONValue result;
    std::vector<std::string> pieces;
};

// An engine over throw-away preferences and keys whose requests go to a loopback server, however
// the service's address names it.
class ChatAskTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    // The engine goes first, so that it is not alive while its files are being deleted.
    void TearDown() override {
        engine.reset();
        fs::remove_all(folder);
    }

    // May be called again within a test: the new server starts with an empty record of requests,
    // and the overrides are rebuilt because they hold the old server's port.
    void serve(TestHttpServer::Handler handler) {
        server = std::make_unique<TestHttpServer>(std::move(handler));
        overrides.clear();
        for (const char* host : {"chat.example", "api.anthropic.com", "private.example"})
            overrides.push_back(std::make_unique<Http::LoopbackOverride>(host, server->port()));
    }
    // The active service and its key, as the settings keep them.
    void configure(const std::string& id, const std::string& base, const std::string& model,
                   const std::optional<std::string>& key = std::nullopt) {
        // The values are pasted in unescaped, so they must hold no quotes or backslashes. The id
        // appears twice: as the one service listed and as the active one.
        writeReplacing(folder / "prefs.json", R"({"aiServices":{")" + id + R"(":{"baseUrl":")" + base +
                                                  R"(","model":")" + model + R"("}},"aiActive":")" + id + R"("})");
        if (key) {
            ASSERT_FALSE(SecretStore::write(Chat::kKeyService, Chat::keyAccount(id), *key));
        }
        // The preferences are opened when the engine is built, so the old engine has to go before
        // the new file counts. Providers set on it are lost too.
        engine.reset();
    }
    // Returns the same engine until configure or TearDown drops it. Callbacks that use `engine`
    // directly rely on an earlier call to this.
    Chat& chat() {
        if (!engine) {
            ChatPoster poster{std::make_shared<LiveChatTransport>(),
                              NetGuard{[](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
                                  if (host == "private.example")
                                      return std::vector<IPAddress>{*IPAddress::parseV4("10.0.0.7")};
                                  return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
                              }}};
            engine = std::make_unique<Chat>(Prefs::open(folder / "prefs.json"), std::move(poster));
        }
        return *engine;
    }
    // Turns the callbacks into a blocking call: the result fulfils a promise that this thread
    // waits for. `alsoOnPiece` runs inside the piece callback, after the piece is recorded, so a
    // test can act in mid-stream.
    Asked ask(const std::string& question, const std::function<void(const std::string&)>& alsoOnPiece = {}) {
        auto pieces = std::make_shared<std::vector<std::string>>();
        std::promise<JSONValue> done;
        auto future = done.get_future();
        chat().ask(
            conversation(question),
            [pieces, alsoOnPiece](const std::string& piece) {
                pieces->push_back(piece);
                if (alsoOnPiece) alsoOnPiece(piece);
            },
            [&done](JSONValue result) { done.set_value(std::move(result)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return {future.get(), *pieces};
    }
    std::size_t requests() const { return server ? server->received().size() : 0; }

    fs::path folder = fs::temp_directory_path() / ("roza-chat-ask-" + uuidString());
    Environment::StandIn secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    std::unique_ptr<TestHttpServer> server;
    // Declared after `server`, so that they are destroyed before the server whose port they hold.
    std::vector<std::unique_ptr<Http::LoopbackOverride>> overrides;
    std::unique_ptr<Chat> engine;
};

} // namespace

// The stream mixes in lines that must give no piece: a delta with only a role, a blank line, a
// comment, data that is not JSON, empty data and an event line. The space after "data:" is
// optional, and [DONE] does not end the reading: "lo" comes after it and still completes "Hello".
TEST_F(ChatAskTest, anOpenAIStreamEndsCompleteWithItsPiecesInOrder) {
    serve([](const HttpExchange&) {
        return HttpReply{200,
                         {{"Content-Type", "text/event-stream"}},
                         events({R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", "",
                                 R"(data:{"choices":[{"delta":{"content":"Hel"}}]})", ": a comment", "data: not json",
                                 "data: [DONE]", openAIPiece("lo"), "data:", "event: x"})};
    });
    configure("other", "http://chat.example/v1", "m1", "sk-o");
    const Asked asked = ask("what is kerning?");
    EXPECT_EQ(asked.result, json(R"({"ok":true,"text":"Hello"})")) << asked.result.encoded();
    EXPECT_EQ(asked.pieces, (std::vector<std::string>{"Hel", "lo"}));
    const auto received = server->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/chat/completions");
    EXPECT_EQ(received[0].headers.at("authorization"), "Bearer sk-o");
    const JSONValue body = json(received[0].body);
    EXPECT_EQ(body.valueForKey("model")->text(), "m1");
    EXPECT_EQ(*body.valueForKey("stream")->boolValue(), true);
    const JSONValue::Array& messages = *body.valueForKey("messages")->arrayValue();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].valueForKey("role")->text(), "system");
    EXPECT_EQ(messages[1].valueForKey("content")->text(), "what is kerning?");
}

// The base address has an Anthropic host, so the path becomes /v1/messages, the key goes in
// x-api-key and the system text is a field of its own. The message_start, ping and message_stop
// events add nothing to the text.
TEST_F(ChatAskTest, anAnthropicStreamEndsCompleteWithItsPiecesInOrder) {
    serve([](const HttpExchange&) {
        return HttpReply{
            200,
            {},
            events({"event: message_start", R"(data: {"type":"message_start","message":{}})",
                    R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"Two "}})",
                    R"(data: {"type":"ping"})",
                    R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"fonts."}})",
                    R"(data: {"type":"message_stop"})"})};
    });
    configure("claude", "http://api.anthropic.com/v1", "c1", "sk-a");
    const Asked asked = ask("how many fonts do I have?");
    EXPECT_EQ(asked.result, json(R"({"ok":true,"text":"Two fonts."})")) << asked.result.encoded();
    EXPECT_EQ(asked.pieces, (std::vector<std::string>{"Two ", "fonts."}));
    const auto received = server->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/messages");
    EXPECT_EQ(received[0].headers.at("x-api-key"), "sk-a");
    // Without a library the facts say so.
    EXPECT_NE(json(received[0].body).valueForKey("system")->text().find("FACTS:\nNo library is open."),
              std::string::npos);
}

// Results are compared whole, so a missing or extra key fails too. A "text" key is present once a
// stream has begun, even if empty, as in the error event holding a text; a failure before that,
// such as status 401, has none.
TEST_F(ChatAskTest, everyOutcomeIsAResult) {
    struct Case {
        const char* name;
        std::string base;
        std::string model;
        HttpReply reply;
        std::string result;
        bool sent = true;
    } cases[] = {
        {"not configured",
         "http://chat.example/v1",
         "",
         {},
         R"({"ok":false,"ready":false,"reason":"not-configured"})",
         false},
        {"refused by the guard",
         "http://private.example/v1",
         "m",
         {},
         R"({"ok":false,"reason":"error","detail":"Can't reach that link"})",
         false},
        {"failure status",
         "http://chat.example/v1",
         "m",
         {401, {}, "no"},
         R"({"ok":false,"reason":"error","detail":"The server refused the key. Check it in Settings › AI."})"},
        {"failure status with the server's words",
         "http://chat.example/v1",
         "m",
         {429, {}, R"({"error":{"message":"Slow down"}})"},
         R"({"ok":false,"reason":"error","detail":"Slow down"})"},
        {"other status from a local server",
         "http://127.0.0.1:PORT/v1",
         "m",
         {302, {{"Location", "/x"}}, ""},
         R"({"ok":false,"reason":"error","detail":"HTTP 302"})"},
        {"error event",
         "http://chat.example/v1",
         "m",
         {200, {}, events({openAIPiece("So far"), R"(data: {"error":{"message":"Overloaded"}})", openAIPiece("no")})},
         R"({"ok":false,"reason":"error","detail":"Overloaded","text":"So far"})"},
        {"error event holding null",
         "http://chat.example/v1",
         "m",
         {200, {}, events({openAIPiece("A"), R"(data: {"error":null})"})},
         R"({"ok":false,"reason":"error","detail":"The server reported an error","text":"A"})"},
        {"error event holding a text",
         "http://chat.example/v1",
         "m",
         {200, {}, events({R"(data: {"error":"bad"})"})},
         R"({"ok":false,"reason":"error","detail":"The server reported an error","text":""})"},
        {"a line that is not UTF-8",
         "http://chat.example/v1",
         "m",
         {200, {}, events({openAIPiece("Before"), "data: \xff\xfe", openAIPiece("after")})},
         R"({"ok":false,"reason":"error","detail":"Stream read failed.","text":"Before"})"},
        {"one JSON document",
         "http://chat.example/v1",
         "m",
         {200, {}, R"({"choices":[{"message":{"content":"whole"}}]})"},
         R"({"ok":true,"text":""})"},
    };
    // After an error event the text so far is kept and later pieces are dropped: "So far" stays,
    // "no" does not. The bytes ff fe never occur in UTF-8 and end the reading in the same way. The
    // single JSON document has no data lines, so it ends well with an empty text.
    for (Case& c : cases) {
        serve([reply = c.reply](const HttpExchange&) { return reply; });
        const std::string port = std::to_string(server->port());
        // The port is known only once the server runs, so the local case carries PORT as a mark to
        // replace; hence the non-const loop variable.
        const std::size_t at = c.base.find("PORT");
        if (at != std::string::npos) c.base.replace(at, 4, port);
        configure("other", c.base, c.model);
        const Asked asked = ask("blue posters");
        EXPECT_EQ(asked.result, json(c.result)) << c.name << ": " << asked.result.encoded();
        EXPECT_EQ(requests(), c.sent ? 1u : 0u) << c.name;
    }
}

TEST_F(ChatAskTest, noConnectionNamesTheTransportsFailure) {
    serve([](const HttpExchange&) { return HttpReply{}; });
    // The server is started only to obtain a port that was free, then stopped so that connecting
    // to that port fails.
    const int port = server->port();
    server.reset(); // nothing listens there any more
    configure("local", "http://127.0.0.1:" + std::to_string(port) + "/v1", "m");
    const Asked asked = ask("hello");
    EXPECT_EQ(asked.result.valueForKey("reason")->text(), "error");
    EXPECT_EQ(asked.result.valueForKey("detail")->text().rfind("Couldn't reach the server: ", 0), 0u)
        << asked.result.encoded();
    EXPECT_FALSE(asked.result.valueForKey("text"));
}

// A cancel with no ask running must not be remembered, or the next ask would end as cancelled
// instead of with "fine".
TEST_F(ChatAskTest, cancellingReachesOnlyAnAskUnderWay) {
    serve([](const HttpExchange&) { return HttpReply{200, {}, events({openAIPiece("fine")})}; });
    configure("other", "http://chat.example/v1", "m");
    chat().cancel(); // nothing under way: nothing happens
    chat().cancel();
    EXPECT_EQ(ask("hello").result, json(R"({"ok":true,"text":"fine"})"));
}

// The library provider is called while an ask is being prepared, which gives a fixed point to
// cancel at. The cancel has to hold until the transfer exists, or the request would still go out.
TEST_F(ChatAskTest, anAskCancelledBeforeItsTransferIsAttachedSendsNothing) {
    serve([](const HttpExchange&) { return HttpReply{200, {}, events({openAIPiece("never")})}; });
    configure("other", "http://chat.example/v1", "m");
    chat().setProviders(
        [this]() -> std::optional<LibraryReading> {
            engine->cancel(); // between the start of the ask and the attaching of its transfer
            return std::nullopt;
        },
        {});
    const Asked asked = ask("hello");
    EXPECT_EQ(asked.result, json(R"({"ok":false,"reason":"cancelled"})")) << asked.result.encoded();
    EXPECT_EQ(requests(), 0u);
}

// The handler holds its reply for up to 20 s, so an ask that ends within 10 s was ended by the
// cancel, not by the reply. The second thread cancels only after the handler has reported the
// request.
TEST_F(ChatAskTest, aCancelWhileSendingEndsTheAskAtOnce) {
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false, released = false;
    serve([&](const HttpExchange&) {
        std::unique_lock guard(lock);
        arrived = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return released; });
        return HttpReply{200, {}, events({openAIPiece("late")})};
    });
    configure("other", "http://chat.example/v1", "m");
    std::thread canceller([&] {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return arrived; });
        guard.unlock();
        engine->cancel();
    });
    // Builds the engine before the clock starts, so that its construction is not timed.
    chat();
    const auto started = std::chrono::steady_clock::now();
    const Asked asked = ask("hello");
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    {
        std::lock_guard guard(lock);
        // Frees the handler from its wait, so that server.reset() need not sit out the 20 s. The
        // server is a member and would otherwise outlive the locals its handler refers to.
        released = true;
    }
    changed.notify_all();
    server.reset(); // its handler uses this test's lock
    EXPECT_EQ(asked.result, json(R"({"ok":false,"reason":"cancelled"})")) << asked.result.encoded();
}

// After two pieces the server sends only comment lines, one every 50 ms for up to 400 rounds, or
// 20 s. The cancel comes from inside the piece callback, so cancel() has to work while a piece is
// being delivered.
TEST_F(ChatAskTest, aCancelWhileStreamingKeepsTheTextSoFar) {
    serve([](const HttpExchange&) {
        HttpReply reply;
        reply.writeBody = [](const std::function<bool(std::string_view)>& send) {
            if (!send(events({openAIPiece("First "), openAIPiece("second")}))) return;
            // A silent server: the client has to stop the transfer itself.
            for (int k = 0; k < 400; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!send(": still here\n")) return;
            }
        };
        return reply;
    });
    configure("other", "http://chat.example/v1", "m");
    chat();
    const Asked asked = ask("hello", [this](const std::string& piece) {
        if (piece == "second") engine->cancel();
    });
    EXPECT_EQ(asked.result, json(R"({"ok":false,"reason":"cancelled","text":"First second"})"))
        << asked.result.encoded();
    EXPECT_EQ(asked.pieces, (std::vector<std::string>{"First ", "second"}));
}

TEST_F(ChatAskTest, theKeyGoesOnlyWithItsOwnService) {
    serve([](const HttpExchange&) { return HttpReply{200, {}, events({openAIPiece("ok")})}; });
    configure("other", "http://chat.example/v1", "m", "sk-other");
    // Written straight to the store, because configure would also make "chatgpt" the active
    // service.
    ASSERT_FALSE(SecretStore::write(Chat::kKeyService, Chat::keyAccount("chatgpt"), "sk-chatgpt"));
    const Chat::Snapshot snapshot = chat().settingsSnapshot();
    EXPECT_EQ(snapshot.settings.baseAddress, "http://chat.example/v1");
    EXPECT_EQ(snapshot.key, "sk-other");
    ask("hello");
    ASSERT_EQ(requests(), 1u);
    EXPECT_EQ(server->received()[0].headers.at("authorization"), "Bearer sk-other");
}

namespace {

constexpr const char* kOnSilentKeyring = "ROZA_CHAT_SILENT_KEYRING";

// The same engine with the desktop's keyring as its store.
class ChatAskKeyringTest : public ChatAskTest {
protected:
    // As a member of the derived class it is constructed after the base's `secrets` and destroyed
    // before it, so it overrides the secrets file for the whole test.
    Environment::StandIn keyring{"ROZA_SECRETS_FILE", std::nullopt};
};

} // namespace

// A keyring that never answers holds up no question: D-Bus would wait 25 s for each of its answers,
// but the ask says at once that the key could not be read, and sends nothing without it; a local
// server, which needs no key, is asked without one.
TEST_F(ChatAskKeyringTest, aKeyringThatNeverAnswersHoldsUpNoQuestion) {
    // The first run only starts this test again in a process with the silent bus and takes over
    // its status; the code after this block runs in that second process. The bus object has to
    // live until the rerun has ended.
    if (!test::rerunInside(kOnSilentKeyring)) {
        const SilentKeyringBus bus;
        const int status = test::rerunThisTest({bus.session()}, kOnSilentKeyring);
        if (status == -1) GTEST_SKIP() << "no dbus-run-session here (scripts/deps)";
        EXPECT_EQ(status, 0);
        return;
    }
    serve([](const HttpExchange&) { return HttpReply{200, {}, events({openAIPiece("ok")})}; });
    configure("claude", "http://api.anthropic.com/v1", "c1");
    const auto begun = std::chrono::steady_clock::now();
    const Asked hosted = ask("what is kerning?");
    const auto waited = std::chrono::steady_clock::now() - begun;
    std::printf("the first ask ended after %.1f s\n", std::chrono::duration<double>(waited).count());
    EXPECT_EQ(hosted.result,
              json(R"({"ok":false,"reason":"error","detail":")" + std::string(Chat::kKeyUnread) + R"("})"))
        << hosted.result.encoded();
    EXPECT_EQ(requests(), 0u) << "nothing goes to the service without its key";
    EXPECT_LT(waited, std::chrono::seconds(15)) << "far within the 25 s D-Bus gives a keyring";

    // The same server goes on with its count still at zero, so the one request below is the local
    // ask's.
    configure("local", "http://127.0.0.1:" + std::to_string(server->port()) + "/v1", "m");
    const Asked local = ask("what is kerning?");
    EXPECT_EQ(local.result, json(R"({"ok":true,"text":"ok"})")) << local.result.encoded();
    ASSERT_EQ(requests(), 1u);
    EXPECT_EQ(server->received()[0].headers.count("authorization"), 0u);
}
