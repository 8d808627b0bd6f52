/*
 * Drives a WebGuardProxy over raw loopback sockets, taking the part of the engine, with a
 * TestHttpServer behind it as the web. A request goes from a RawConnection to the proxy, which
 * asks the test's decide function for the host's addresses and then connects to one of them or
 * closes without an answer. The tests compare the exact bytes that come back with what the server
 * received, and count decisions, workers and server connections to show when something was
 * refused, reused or never tried.
 */
#include "platform/WebGuardProxy.h"

#include "platform/ConnectOverride.h"
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace roza;
using namespace roza::test;
using namespace std::chrono_literals;

namespace {

// One connection to the proxy, written and read as raw bytes.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failure is kept in connected_ rather than thrown, so that a test can assert on it.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test program.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrives until `until` is in it, the other end closes or a minute passes without a byte.
    std::string read(const std::string& until = "") {
        // With an empty marker the loop runs until the close. With one, it stops after the block
        // that holds the marker, so bytes that came behind it are returned too; that is why
        // callers check with ends_with and not just find. The minute applies to each wait, not to
        // the whole read.
        std::string got;
        char buffer[4096];
        while (until.empty() || got.find(until) == std::string::npos) {
            pollfd fds{fd_, POLLIN, 0};
            if (::poll(&fds, 1, 60000) <= 0) break;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whether the other end closes within a minute with nothing more said.
    bool closedByPeer() {
        pollfd fds{fd_, POLLIN, 0};
        char byte;
        // recv gives 0 only for an orderly close. A byte still unread gives 1 and a reset gives
        // -1, both counted as not closed, so a test must have read the whole answer first.
        return ::poll(&fds, 1, 60000) == 1 && ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The function from decide() holds a pointer to this object, so it must outlive the proxy: the
// tests declare it first, which destroys it last. The proxy's workers do the asking, hence the
// atomic counter; answer has no such guard and is set before the proxy is made.
struct Decisions {
    std::atomic<int> asked{0};
    std::optional<std::vector<std::string>> answer = std::vector<std::string>{"127.0.0.1"};
    WebGuardProxy::Decide decide() {
        return [this](const std::string&, int) {
            ++asked;
            return answer;
        };
    }
};

HttpReply page(const HttpExchange& exchange) {
    HttpReply reply;
    // The Connection header is there to be dropped: tests look for it in what the engine gets.
    reply.headers = {{"Content-Type", "text/plain"}, {"Connection", "keep-alive"}};
    // Echoes the target, so an answer shows which request it belongs to and in which form the
    // server saw it.
    reply.body = "seen " + exchange.target;
    return reply;
}

} // namespace

TEST(WebGuardProxy, plainRequestsGoToTheDecidedAddressInOriginForm) {
    TestHttpServer server(page);
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    ASSERT_TRUE(proxy.listening());

    RawConnection connection(proxy.port());
    ASSERT_TRUE(connection.connected());
    // The name does not resolve anywhere: only the decided address is ever connected to.
    connection.send("GET http://public.example:" + std::to_string(server.port()) +
                    "/page?x=1#frag HTTP/1.1\r\nHost: public.example\r\nProxy-Connection: keep-alive\r\n\r\n");
    // The absolute address was cut down to path and query, and the fragment after # was left out.
    const std::string answer = connection.read("seen /page?x=1");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    // The server's Connection headers stay between it and the proxy: the engine's connection is kept.
    EXPECT_EQ(answer.find("Connection:"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("keep-alive"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("seen /page?x=1")) << answer;

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/page?x=1");
    EXPECT_EQ(received[0].headers.count("proxy-connection"), 0u);
    EXPECT_EQ(received[0].headers.count("connection"), 0u); // the server may keep its connection
    EXPECT_EQ(received[0].headers.at("host"), "public.example");
    EXPECT_EQ(decisions.asked, 1);
    EXPECT_EQ(proxy.serverConnections(), 1);
}

TEST(WebGuardProxy, aTunnelCarriesBytesBothWays) {
    TestHttpServer server(page);
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());

    RawConnection connection(proxy.port());
    connection.send("CONNECT public.example:" + std::to_string(server.port()) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // An exact comparison: the reply to CONNECT carries no further headers, and nothing from the
    // server comes before it.
    EXPECT_EQ(connection.read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n");
    connection.send("GET /inside HTTP/1.1\r\nHost: public.example\r\nConnection: close\r\n\r\n");
    // Inside the tunnel the request asks the server to close, so reading to the end gives the
    // whole answer.
    const std::string answer = connection.read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_TRUE(answer.ends_with("seen /inside")) << answer;
    EXPECT_EQ(decisions.asked, 1);
}

TEST(WebGuardProxy, aRefusedHostIsClosedUnansweredAndRemembered) {
    TestHttpServer server(page);
    Decisions decisions;
    decisions.answer = std::nullopt;
    WebGuardProxy proxy(decisions.decide());

    for (const std::string request : {"GET http://private.example/ HTTP/1.1\r\nHost: private.example\r\n\r\n",
                                      "CONNECT private.example:443 HTTP/1.1\r\n\r\n"}) {
        // Each request needs its own connection, because the refusal closes the one it came on.
        RawConnection connection(proxy.port());
        connection.send(request);
        EXPECT_EQ(connection.read(), "");
    }
    EXPECT_TRUE(proxy.refusedRecently("private.example", 30s));
    EXPECT_FALSE(proxy.refusedRecently("other.example", 30s));
    // The refusal falls before any connection to a server is opened, so the count stays 0.
    EXPECT_EQ(proxy.serverConnections(), 0);
    EXPECT_TRUE(server.received().empty());
}

TEST(WebGuardProxy, anUnreachableServerIsClosedUnansweredButNotRefused) {
    int closedPort = 0;
    {
        // A server is started and stopped just to get a port that nothing listens on any more.
        TestHttpServer gone(page);
        closedPort = gone.port();
    }
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    RawConnection connection(proxy.port());
    connection.send("GET http://127.0.0.1:" + std::to_string(closedPort) + "/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(connection.read(), "");
    // The host was allowed and merely could not be reached; refusedRecently speaks of refusals
    // alone, so a dead server is not mistaken for a forbidden one.
    EXPECT_FALSE(proxy.refusedRecently("127.0.0.1", 30s));
}

// The program learns the port at its start, while it has one thread, and serves once the engine is
// made: until then no thread of the proxy runs, and a connection waits for the workers.
TEST(WebGuardProxy, itListensWithNoThreadUntilItServes) {
    TestHttpServer server(page);
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide(), WebGuardProxy::Start::listeningOnly);
    EXPECT_TRUE(proxy.listening());
    EXPECT_EQ(proxy.workerCount(), 0);

    // The system completes the connection for a listening socket before the program accepts it, so
    // both the connect and the send succeed with no worker running. The bytes wait in the socket
    // until serve().
    RawConnection early(proxy.port());
    early.send("GET http://site.example:" + std::to_string(server.port()) +
               "/early HTTP/1.1\r\nHost: site.example\r\n\r\n");
    EXPECT_EQ(proxy.workerCount(), 0);
    // Nobody has read the request yet, so no decision was asked for.
    EXPECT_EQ(decisions.asked, 0);

    proxy.serve();
    const int workers = proxy.workerCount();
    EXPECT_GT(workers, 0);
    // The request sent before serve() is answered without being sent again.
    EXPECT_TRUE(early.read("seen /early").ends_with("seen /early"));
    proxy.serve(); // a second call starts no more
    EXPECT_EQ(proxy.workerCount(), workers);
}

TEST(WebGuardProxy, underTheConnectOverrideNothingLeavesLoopback) {
    TestHttpServer server(page);
    Decisions decisions;
    decisions.answer = std::vector<std::string>{"93.184.216.34"}; // a public address the check let by
    WebGuardProxy proxy(decisions.decide());
    // Maps the name to the local server's port. The request below names no port, which means 80
    // for http, and still reaches the server; the decided public address is not what gets
    // connected to.
    Http::LoopbackOverride override("mapped.example", server.port());

    {
        RawConnection connection(proxy.port());
        connection.send("GET http://mapped.example/m HTTP/1.1\r\nHost: mapped.example\r\n\r\n");
        EXPECT_TRUE(connection.read("seen /m").ends_with("seen /m"));
    }
    {
        // A host the override does not map is refused before any decision or look-up.
        RawConnection connection(proxy.port());
        connection.send("GET http://elsewhere.example/ HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n");
        EXPECT_EQ(connection.read(), "");
    }
    // One decision for two requests: the mapped host was still decided, the unmapped one was
    // turned away earlier.
    EXPECT_EQ(decisions.asked, 1);
    // The refusal made by the override is remembered like one made by a decision.
    EXPECT_TRUE(proxy.refusedRecently("elsewhere.example", 30s));
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(WebGuardProxy, malformedRequestsAreClosed) {
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    // In order: a target without a host, a scheme other than http, a CONNECT without a port, an
    // IPv6 address with no closing bracket, and a line that is no request. The POST cases follow
    // with two ways of framing at once, two lengths that differ, a negative length and a transfer
    // coding that is not chunked.
    for (const std::string request :
         {"GET /origin-form HTTP/1.1\r\n\r\n", "GET ftp://x.example/ HTTP/1.1\r\n\r\n",
          "CONNECT x.example HTTP/1.1\r\n\r\n", "CONNECT [::1 HTTP/1.1\r\n\r\n", "nonsense\r\n\r\n",
          // A body whose end is unclear: what follows it could be read as a second request.
          "POST http://x.example/ HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
          "POST http://x.example/ HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
          "POST http://x.example/ HTTP/1.1\r\nContent-Length: -3\r\n\r\n",
          "POST http://x.example/ HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"}) {
        RawConnection connection(proxy.port());
        connection.send(request);
        EXPECT_EQ(connection.read(), "") << request;
    }
    // Each request was dropped while being parsed, before its host could reach the decision.
    EXPECT_EQ(decisions.asked, 0);
}

TEST(WebGuardProxy, manyTunnelsOpenAtOnceAreAllServedAndTheWaitingWorkersShrinkBack) {
    TestHttpServer server(page);
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    // More open tunnels than workers wait at the start or stay waiting afterwards: each must be
    // served while the others stay open.
    constexpr int kTunnels = 24;
    std::vector<std::unique_ptr<RawConnection>> tunnels;
    for (int i = 0; i < kTunnels; ++i) {
        tunnels.push_back(std::make_unique<RawConnection>(proxy.port()));
        tunnels.back()->send("CONNECT public.example:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
        // Waiting for this reply before opening the next tunnel shows that each is served while
        // the earlier ones are still held open.
        ASSERT_EQ(tunnels.back()->read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n") << i;
    }
    // Each open tunnel keeps a worker busy, so 24 tunnels need 24, and more than that means at
    // least one is left to take a new connection.
    EXPECT_GT(proxy.workerCount(), kTunnels);
    for (int i = 0; i < kTunnels; ++i) {
        tunnels[i]->send("GET /t" + std::to_string(i) + " HTTP/1.1\r\nHost: public.example\r\n\r\n");
        // Read to the close, not to a marker: for tunnel 1 the marker "seen /t1" could not be told
        // from the start of "seen /t10".
        EXPECT_TRUE(tunnels[i]->read().ends_with("seen /t" + std::to_string(i))) << i;
    }
    EXPECT_EQ(decisions.asked, kTunnels);
    tunnels.clear();
    // Workers end some time after their tunnels do, so the count is polled, for up to 6000 * 10
    // ms, a minute, and the loop leaves as soon as it is low enough.
    for (int waited = 0; waited < 6000 && proxy.workerCount() > 9; ++waited) std::this_thread::sleep_for(10ms);
    EXPECT_LE(proxy.workerCount(), 9);

    // The workers left serve the next request as before.
    RawConnection connection(proxy.port());
    connection.send("GET http://public.example:" + std::to_string(server.port()) + "/after HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(connection.read("seen /after").ends_with("seen /after"));
}

TEST(WebGuardProxy, stoppingEndsOpenTunnelsKeptAndSilentConnections) {
    TestHttpServer server(page);
    Decisions decisions;
    auto proxy = std::make_unique<WebGuardProxy>(decisions.decide());
    RawConnection tunnel(proxy->port());
    tunnel.send("CONNECT public.example:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
    ASSERT_EQ(tunnel.read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n");
    RawConnection silent(proxy->port()); // connected, never says a word
    RawConnection kept(proxy->port());   // answered, and waiting for its next request
    kept.send("GET http://public.example:" + std::to_string(server.port()) + "/a HTTP/1.1\r\n\r\n");
    // Waiting for the answer makes sure this connection is idle, between two requests, when the
    // proxy stops.
    ASSERT_TRUE(kept.read("seen /a").ends_with("seen /a"));

    const auto start = std::chrono::steady_clock::now();
    // Runs the destructor, which must end the workers that wait on these three connections; the
    // time around it shows whether it wakes them or sits out their limits.
    proxy.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "the silent connection's 30 s were not waited out";
    // The CONNECT reply was read above, so an empty result means the tunnel ended with nothing
    // more sent.
    EXPECT_EQ(tunnel.read(), "");
    EXPECT_TRUE(kept.closedByPeer());
    // The tunnel and the kept connection asked once each; the silent one never named a host.
    EXPECT_EQ(decisions.asked, 2);
}

namespace {

// What a server answers for one framing case, what the engine gets, and whether its connection
// then carries a second request.
struct FramingCase {
    const char* name;
    std::string request; // to http://public.example:<port>/case, the request line's end aside
    HttpReply reply;
    std::string answerEnd; // what the engine's answer ends with
    bool kept;
};

// Gives a reply that writes its bytes just as they stand, so a case can set its own chunks, leave
// out a length or send too much. The bytes are captured by value, because the function runs on the
// server's side after this call has returned.
std::function<void(const std::function<bool(std::string_view)>&)> writes(std::string bytes) {
    return [bytes](const std::function<bool(std::string_view)>& send) { send(bytes); };
}

} // namespace

TEST(WebGuardProxy, anAnswerEndsWhereItsFramingSaysAndTheConnectionCarriesTheNextRequest) {
    // An answerEnd that begins with a blank line also pins where the headers end, so nothing can
    // slip in before the body. The connection is not kept in two cases: when the answer has
    // neither length nor chunks, so that just the close can mark its end, and when the engine
    // itself asks to close. In both the proxy says so with Connection: close.
    const std::vector<FramingCase> cases = {
        {"length", "GET", {200, {}, "hello"}, "\r\n\r\nhello", true},
        {"chunked",
         "GET",
         {200, {{"Transfer-Encoding", "chunked"}}, "", 0, {}, writes("5\r\nhello\r\n0\r\n\r\n")},
         "\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true},
        {"chunks with extensions and a trailer",
         "GET",
         {200,
          {{"Transfer-Encoding", "chunked"}},
          "",
          0,
          {},
          writes("3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n")},
         "\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n",
         true},
        {"bytes behind the length are dropped",
         "GET",
         {200, {{"Content-Length", "5"}}, "", 0, {}, writes("helloEXTRA")},
         "\r\n\r\nhello",
         true},
        {"a HEAD answer has no body",
         "HEAD",
         {200, {{"Content-Length", "10"}}, ""},
         "Content-Length: 10\r\n\r\n",
         true},
        {"a 304 answer has no body", "GET", {304, {{"Content-Length", "10"}}, ""}, "Content-Length: 10\r\n\r\n", true},
        {"a 204 answer has no body", "GET", {204, {}, ""}, "\r\n\r\n", true},
        {"a body sent with its length", "POST\r\nContent-Length: 4\r\n\r\nbody", {200, {}, "took"}, "took", true},
        {"an answer that runs to the end of the connection",
         "GET",
         {200, {}, "", 0, {}, writes("to the end")},
         "Connection: close\r\n\r\nto the end",
         false},
        {"a body sent in chunks",
         "POST\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n",
         {200, {}, "took"},
         "took",
         true},
        {"the engine asks to close",
         "GET\r\nConnection: close",
         {200, {}, "bye"},
         "Connection: close\r\n\r\nbye",
         false},
    };
    for (const FramingCase& framing : cases) {
        TestHttpServer server(
            [&](const HttpExchange& exchange) { return exchange.target == "/case" ? framing.reply : page(exchange); });
        Decisions decisions;
        WebGuardProxy proxy(decisions.decide());
        const std::string origin = "public.example:" + std::to_string(server.port());
        RawConnection connection(proxy.port());

        // The method, then the rest of the case's head (and its body) after the request line.
        const std::string method = framing.request.substr(0, framing.request.find('\r'));
        const std::string rest = framing.request.substr(method.size());
        // A blank line in the rest means the case already ends its own headers; otherwise the test
        // adds one below.
        const bool hasBody = rest.find("\r\n\r\n") != std::string::npos;
        connection.send(method + " http://" + origin + "/case HTTP/1.1\r\nHost: " + origin +
                        (hasBody ? rest : rest + "\r\n\r\n"));
        const std::string answer = connection.read(framing.answerEnd);
        EXPECT_TRUE(answer.ends_with(framing.answerEnd)) << framing.name << ": " << answer;
        if (framing.kept) {
            EXPECT_EQ(answer.find("Connection:"), std::string::npos) << framing.name << ": " << answer;
            connection.send("GET http://" + origin + "/next HTTP/1.1\r\nHost: " + origin + "\r\n\r\n");
            const std::string next = connection.read("seen /next");
            // The second answer must begin right at its status line. If the proxy had misjudged
            // the end of the first, leftover bytes such as EXTRA would stand in front of it.
            EXPECT_TRUE(next.starts_with("HTTP/1.1 200") && next.ends_with("seen /next"))
                << framing.name << ": " << next;
            EXPECT_EQ(decisions.asked, 2) << framing.name;
            // The engine's connection is kept while each request opens its own server connection
            // here; keeping the server's side has its own test below.
            EXPECT_EQ(proxy.serverConnections(), 2) << framing.name;
        } else {
            EXPECT_TRUE(connection.closedByPeer()) << framing.name;
        }
        // Looks at the request, not the reply, so it picks the POST with a length; its 4 bytes
        // must reach the server whole.
        if (rest.find("Content-Length") != std::string::npos) {
            ASSERT_FALSE(server.received().empty());
            EXPECT_EQ(server.received()[0].body, "body");
        }
    }
}

TEST(WebGuardProxy, requestsSentAheadOrInPiecesAreAnsweredInTurn) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces; // sent one after another, the host's place as "@"
        std::string firstAnswerEnd, lastAnswerEnd, firstBody;
    };
    // The port is known only once the server runs, so @ holds the place of host and port until
    // then.
    auto request = [](const std::string& path) { return "GET http://@/" + path + " HTTP/1.1\r\nHost: @\r\n\r\n"; };
    const std::vector<Case> cases = {
        {"the next request sent before the first is answered",
         {request("one") + request("two")},
         "seen /one",
         "seen /two",
         ""},
        // The proxy has passed the head on and waits for the rest of the body.
        {"a body that comes after its head, the next request behind it",
         {"POST http://@/form HTTP/1.1\r\nHost: @\r\nContent-Length: 8\r\n\r\nbody", "more" + request("next")},
         "seen /form",
         "seen /next",
         "bodymore"},
    };
    for (const Case& sent : cases) {
        TestHttpServer server(page);
        Decisions decisions;
        WebGuardProxy proxy(decisions.decide());
        const std::string origin = "public.example:" + std::to_string(server.port());
        RawConnection connection(proxy.port());
        // Taken by value, because the @ signs are replaced in the copy and the cases are constant.
        for (std::string piece : sent.pieces) {
            // Replaces one @ a round, in the address and in the Host header. The inserted text has
            // no @, so the loop ends.
            for (std::size_t at; (at = piece.find('@')) != std::string::npos;) piece.replace(at, 1, origin);
            connection.send(piece);
            // The pause lets a piece arrive alone; sent at once, the two halves of the body could
            // reach the proxy in a single read and the case would test nothing new.
            std::this_thread::sleep_for(50ms);
        }
        const std::string answers = connection.read(sent.lastAnswerEnd);
        // The second status line directly behind the first body shows both that the answers come
        // in order and that nothing stands between them.
        EXPECT_NE(answers.find(sent.firstAnswerEnd + "HTTP/1.1 200"), std::string::npos)
            << sent.name << ": " << answers;
        EXPECT_TRUE(answers.ends_with(sent.lastAnswerEnd)) << sent.name << ": " << answers;
        EXPECT_EQ(decisions.asked, 2) << sent.name;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 2u) << sent.name;
        // Content-Length is 8: "body" and "more" fill it exactly, and the GET behind "more" must
        // be taken as the next request, not as part of the body.
        EXPECT_EQ(received[0].body, sent.firstBody) << sent.name;
    }
}

TEST(WebGuardProxy, aRefusedRequestOnAKeptConnectionClosesIt) {
    TestHttpServer server(page);
    std::atomic<int> asked{0};
    // Decides by host, unlike Decisions, so that one connection can see an allowed host and then a
    // refused one.
    WebGuardProxy proxy([&](const std::string& host, int) -> std::optional<std::vector<std::string>> {
        ++asked;
        if (host == "private.example") return std::nullopt;
        return std::vector<std::string>{"127.0.0.1"};
    });
    const std::string port = std::to_string(server.port());
    RawConnection connection(proxy.port());
    connection.send("GET http://public.example:" + port + "/first HTTP/1.1\r\nHost: public.example\r\n\r\n");
    EXPECT_TRUE(connection.read("seen /first").ends_with("seen /first"));

    // The second request on the same connection is decided again, refused, and gets no answer.
    connection.send("GET http://private.example:" + port + "/second HTTP/1.1\r\nHost: private.example\r\n\r\n");
    // The first answer has been read whole, so this also shows that no error page was sent for the
    // second.
    EXPECT_TRUE(connection.closedByPeer());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(proxy.refusedRecently("private.example", 30s));
    // The one connection is that of /first; the refused request opened none, though the port was
    // the same.
    EXPECT_EQ(proxy.serverConnections(), 1);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].target, "/first");
}

TEST(WebGuardProxy, theServerConnectionCarriesTheNextRequestsWhileTheServerAllowsIt) {
    struct Case {
        const char* name;
        TestHttpServer::Connections connections;
        HttpReply reply;
        std::string answerEnd;
        int serverConnections; // for three requests on one engine connection
    };
    const std::vector<Case> cases = {
        {"an answer with its length", TestHttpServer::Connections::keepOpen, {200, {}, "hello"}, "hello", 1},
        {"a chunked answer",
         TestHttpServer::Connections::keepOpen,
         {200, {{"Transfer-Encoding", "chunked"}}, "", 0, {}, writes("5\r\nhello\r\n0\r\n\r\n")},
         "0\r\n\r\n",
         1},
        {"a server that closes after each answer",
         TestHttpServer::Connections::closeEach,
         {200, {}, "hello"},
         "hello",
         3},
        {"a server that asks to close",
         TestHttpServer::Connections::keepOpen,
         {200, {{"Connection", "close"}}, "hello"},
         "hello",
         3},
        // What came behind the answer's end would be read as the next answer.
        {"bytes behind the answer's length",
         TestHttpServer::Connections::keepOpen,
         {200, {{"Content-Length", "5"}}, "", 0, {}, writes("helloEXTRA")},
         "hello",
         3},
    };
    for (const Case& sent : cases) {
        // The same reply goes to each target, so requests are told apart by what the server
        // received, not by the answer.
        TestHttpServer server([&](const HttpExchange&) { return sent.reply; }, sent.connections);
        Decisions decisions;
        WebGuardProxy proxy(decisions.decide());
        const std::string origin = "public.example:" + std::to_string(server.port());
        RawConnection connection(proxy.port());
        // Each answer is read before the next request goes out, so a server connection is free
        // again by then if it can be kept at all.
        for (int i = 0; i < 3; ++i) {
            connection.send("GET http://" + origin + "/" + std::to_string(i) + " HTTP/1.1\r\nHost: " + origin +
                            "\r\n\r\n");
            const std::string answer = connection.read(sent.answerEnd);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200") && answer.ends_with(sent.answerEnd))
                << sent.name << " " << i << ": " << answer;
        }
        EXPECT_EQ(decisions.asked, 3) << sent.name; // each request decided, on a kept connection too
        // The proxy's count of connections opened must equal the server's count of those accepted:
        // 1 when all three requests share one, 3 when each needs its own. In the case with extra
        // bytes the engine still gets a clean "hello", and the cost is a new server connection
        // each time.
        EXPECT_EQ(proxy.serverConnections(), sent.serverConnections) << sent.name;
        EXPECT_EQ(server.connectionsAccepted(), sent.serverConnections) << sent.name;
        ASSERT_EQ(server.received().size(), 3u) << sent.name;
        EXPECT_EQ(server.received()[2].target, "/2") << sent.name;
    }
}

TEST(WebGuardProxy, aKeptServerConnectionServesOnlyTheSameCheckedHostPortAndAddress) {
    TestHttpServer first(page, TestHttpServer::Connections::keepOpen);
    TestHttpServer second(page, TestHttpServer::Connections::keepOpen);
    // Neither this list nor address has a lock. They are touched in turn: get returns after its
    // answer has arrived, and the next request is sent after that.
    std::vector<std::string> asked;
    std::string address = "127.0.0.1";
    WebGuardProxy proxy([&](const std::string& host, int port) -> std::optional<std::vector<std::string>> {
        asked.push_back(host + ":" + std::to_string(port));
        return std::vector<std::string>{address};
    });
    const std::string at1 = ":" + std::to_string(first.port()), at2 = ":" + std::to_string(second.port());
    RawConnection connection(proxy.port());
    // Sends on the one engine connection throughout, so differences in the counts below come from
    // the server's side.
    auto get = [&](const std::string& authority, const std::string& path) {
        connection.send("GET http://" + authority + path + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
        return connection.read("seen " + path).ends_with("seen " + path);
    };
    EXPECT_TRUE(get("one.example" + at1, "/a"));
    EXPECT_TRUE(get("one.example" + at1, "/b")); // kept
    EXPECT_TRUE(get("two.example" + at1, "/c")); // another host at the same address and port: a new connection
    EXPECT_TRUE(get("two.example" + at2, "/d")); // another port
    EXPECT_TRUE(get("one.example" + at1, "/e")); // back again: the last server connection was let go
    // This is the same loopback address written as IPv6, so the same server is reached; the kept
    // connection must still not be used, since it was opened for another decided address.
    address = "::ffff:127.0.0.1";                // the same host decided to another address
    EXPECT_TRUE(get("one.example" + at1, "/f"));
    EXPECT_TRUE(get("one.example" + at1, "/g")); // kept again

    const std::vector<std::string> expected = {"one.example" + at1, "one.example" + at1, "two.example" + at1,
                                               "two.example" + at2, "one.example" + at1, "one.example" + at1,
                                               "one.example" + at1};
    // The decision is asked for all seven requests, including those that then use a kept
    // connection.
    EXPECT_EQ(asked, expected);
    // /a, /c, /d, /e and /f opened a connection; /b and /g used the one before them. Of the five,
    // /d went to the second server and the other four to the first.
    EXPECT_EQ(proxy.serverConnections(), 5);
    EXPECT_EQ(first.connectionsAccepted(), 4);
    EXPECT_EQ(second.connectionsAccepted(), 1);
}
