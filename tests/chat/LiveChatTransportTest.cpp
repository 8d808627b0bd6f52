/*
 * Runs the chat transport against small HTTP servers started inside the tests, whose handlers
 * shape each reply: its size, its pace and when it stops. A send gives either a failure or an
 * answer whose head is ready while the body is still to be pulled chunk by chunk. The tests follow
 * that path through its endings: a full read, a failure before the head, a time out within the
 * body, a body dropped halfway and a body too big to collect.
 */
#include "chat/LiveChatTransport.h"

#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace roza;
using namespace roza::test;
using namespace std::chrono_literals;

namespace {

// Throws on a failure, so a test that needs an answer stops here and shows the transport's own
// text. The answer is moved out of the local variant, since std::get gives a reference and
// returning that would copy.
ChatAnswer sent(LiveChatTransport& transport, const ChatRequest& request, double seconds = 10) {
    auto result = transport.send(request, seconds);
    if (auto* failure = std::get_if<ChatSendFailure>(&result)) throw std::runtime_error(failure->description);
    return std::move(std::get<ChatAnswer>(result));
}

// Every chunk of the body and how it ended ("end" or the failure's text).
std::pair<std::vector<std::string>, std::string> drained(ChatBody& body) {
    std::vector<std::string> chunks;
    for (;;) {
        ChatChunk chunk = body.next();
        if (chunk.kind == ChatChunk::Kind::bytes) {
            chunks.push_back(std::move(chunk.bytes));
            continue;
        }
        // A failed chunk carries its text in `bytes`, the field that otherwise holds body data.
        return {chunks, chunk.kind == ChatChunk::Kind::end ? "end" : chunk.bytes};
    }
}

} // namespace

TEST(LiveChatTransport, postsTheRequestAndGivesTheHeadThenLineSizedChunks) {
    TestHttpServer server([](const HttpExchange& exchange) {
        if (exchange.target == "/long") return HttpReply{200, {}, std::string(40000, 'x')};
        return HttpReply{201, {{"Location", "/elsewhere"}}, "a\nb"};
    });
    LiveChatTransport transport;
    // The two key headers differ only in case and so count as one name.
    ChatRequest request{server.url("/v1/chat"),
                        {{"Content-Type", "application/json"}, {"X-Key", "one"}, {"x-key", "two"}},
                        R"({"q":1})",
                        {"127.0.0.1"}};
    ChatAnswer answer = sent(transport, request);
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.location, "/elsewhere");
    // The unfinished "b" is handed over because the body ended normally; after a time out such a
    // rest is held back.
    EXPECT_EQ(drained(*answer.body), (std::pair<std::vector<std::string>, std::string>{{"a\n", "b"}, "end"}));
    const auto received = server.received();
    // One request in all: the Location is reported to the caller and not requested.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/v1/chat");
    EXPECT_EQ(received[0].body, R"({"q":1})");
    EXPECT_EQ(received[0].headers.at("x-key"), "two") << "a later header of the same name replaces the earlier";

    // The list of pinned addresses is empty here, and the request still reaches the server through
    // its URL.
    ChatAnswer whole = sent(transport, {server.url("/long"), {}, "{}", {}});
    auto [chunks, ending] = drained(*whole.body);
    // Without line feeds the body is cut by size alone: 40000 = 16384 + 16384 + 7232.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 16384u);
    EXPECT_EQ(chunks[1].size(), 16384u);
    EXPECT_EQ(chunks[2].size(), 7232u);
    EXPECT_EQ(ending, "end");
}

TEST(LiveChatTransport, failsWithoutAHead) {
    LiveChatTransport transport;
    auto badUrl = transport.send({"htp:/nowhere", {}, "{}", {}}, 5);
    ASSERT_TRUE(std::holds_alternative<ChatSendFailure>(badUrl));
    EXPECT_FALSE(std::get<ChatSendFailure>(badUrl).description.empty());

    // Only the pinned addresses are connected to.
    TestHttpServer server([](const HttpExchange&) { return HttpReply{200, {}, "{}"}; });
    // The URL names the running server but the pin names another address, so an empty `received()`
    // shows there is no falling back to the URL's own host.
    auto elsewhere = transport.send({server.url("/"), {}, "{}", {"127.0.0.2"}}, 5);
    EXPECT_TRUE(std::holds_alternative<ChatSendFailure>(elsewhere));
    EXPECT_TRUE(server.received().empty());

    // The head would come after 1.5 s, three times the 0.5 s allowed.
    TestHttpServer silent([](const HttpExchange&) {
        std::this_thread::sleep_for(1500ms);
        return HttpReply{200, {}, "{}"};
    });
    auto timedOut = transport.send({silent.url("/"), {}, "{}", {}}, 0.5);
    ASSERT_TRUE(std::holds_alternative<ChatSendFailure>(timedOut));
    EXPECT_EQ(std::get<ChatSendFailure>(timedOut).description, "The request timed out.");
}

TEST(LiveChatTransport, aTricklingBodyEndsAtTheTimeOutWithoutItsPartialLine) {
    TestHttpServer server([](const HttpExchange& exchange) {
        std::string lines;
        // `n % 10` keeps each line at two bytes, so 40 lines make 80 bytes. Sent two at a time
        // with 200 ms pauses they take about 8 s, and the 80 single bytes of the other path about
        // 16 s.
        for (int n = 1; n <= 40; ++n) lines += std::to_string(n % 10) + "\n";
        HttpReply reply{200, {}, exchange.target == "/lines" ? lines : std::string(80, 'a')};
        reply.trickleBytes = exchange.target == "/lines" ? 2 : 1;
        reply.tricklePause = 200ms;
        return reply;
    });
    LiveChatTransport transport;
    for (const char* path : {"/bytes", "/lines"}) {
        const auto started = std::chrono::steady_clock::now();
        ChatAnswer answer = sent(transport, {server.url(path), {}, "{}", {}}, 0.9);
        auto [chunks, ending] = drained(*answer.body);
        EXPECT_EQ(ending, "The request timed out.") << path;
        // "/bytes" never sends a line feed, so for it this holds only when no chunk came at all.
        for (const auto& chunk : chunks) EXPECT_TRUE(chunk.ends_with("\n")) << path << ": no partial line";
        EXPECT_LT(chunks.size(), 40u) << path;
        // 5 s lies well above the 0.9 s limit and below the 8 s the faster body needs.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s)
            << path << ": cut at the time out, not the body's end";
    }
}

TEST(LiveChatTransport, droppingTheBodyStopsTheTransfer) {
    // Declared before the server, so it outlives the handler that writes to it through a
    // reference.
    std::atomic<bool> serverStopped{false};
    TestHttpServer server([&](const HttpExchange&) {
        HttpReply reply;
        reply.writeBody = [&](const std::function<bool(std::string_view)>& send) {
            const std::string line = "data: " + std::string(1000, 'x') + "\n";
            const auto until = std::chrono::steady_clock::now() + 10s;
            // `send` turns false once the client has gone. The 10 s bound ends the handler if that
            // never happens, and it is longer than the 5 s waited below, so the flag can't be set
            // in time by the bound alone.
            while (send(line) && std::chrono::steady_clock::now() < until) {
            }
            serverStopped = true;
        };
        return reply;
    });
    LiveChatTransport transport;
    {
        // The 30 s limit outlasts the whole test, which leaves the end of this block, where the
        // answer is destroyed, as the only thing that stops the transfer.
        ChatAnswer answer = sent(transport, {server.url("/"), {}, "{}", {}}, 30);
        ChatChunk first = answer.body->next();
        EXPECT_EQ(first.kind, ChatChunk::Kind::bytes);
        std::this_thread::sleep_for(200ms); // the queue fills and the transfer waits
    }
    const auto dropped = std::chrono::steady_clock::now();
    while (!serverStopped && std::chrono::steady_clock::now() - dropped < 5s) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(serverStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 5s) << "the connection closed when the body was dropped";
}

TEST(LiveChatTransport, collectingStopsAtItsLimit) {
    TestHttpServer server([](const HttpExchange& exchange) {
        return HttpReply{200, {}, std::string(exchange.target == "/big" ? ChatAnswer::kMostBodyBytes + 1 : 100, 'x')};
    });
    LiveChatTransport transport;
    ChatAnswer small = sent(transport, {server.url("/small"), {}, "{}", {}});
    EXPECT_EQ(std::get<std::string>(small.collectBody()), std::string(100, 'x'));
    ChatAnswer big = sent(transport, {server.url("/big"), {}, "{}", {}});
    // One byte over the limit gives a failure, not a shortened string.
    EXPECT_TRUE(std::holds_alternative<ChatAnswer::BodyFailure>(big.collectBody()));
}
