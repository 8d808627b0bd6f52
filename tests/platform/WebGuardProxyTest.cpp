#include "platform/WebGuardProxy.h"

#include "platform/ConnectOverride.h"
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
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
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrives until `until` is in it, the other end closes or 5 s pass.
    std::string read(const std::string& until = "") {
        std::string got;
        char buffer[4096];
        while (until.empty() || got.find(until) == std::string::npos) {
            pollfd fds{fd_, POLLIN, 0};
            if (::poll(&fds, 1, 5000) <= 0) break;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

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
    reply.headers = {{"Content-Type", "text/plain"}, {"Connection", "keep-alive"}};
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
    const std::string answer = connection.read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("keep-alive"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("seen /page?x=1")) << answer;

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/page?x=1");
    EXPECT_EQ(received[0].headers.count("proxy-connection"), 0u);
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
    EXPECT_EQ(connection.read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n");
    connection.send("GET /inside HTTP/1.1\r\nHost: public.example\r\nConnection: close\r\n\r\n");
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
        RawConnection connection(proxy.port());
        connection.send(request);
        EXPECT_EQ(connection.read(), "");
    }
    EXPECT_TRUE(proxy.refusedRecently("private.example", 30s));
    EXPECT_FALSE(proxy.refusedRecently("other.example", 30s));
    EXPECT_EQ(proxy.serverConnections(), 0);
    EXPECT_TRUE(server.received().empty());
}

TEST(WebGuardProxy, anUnreachableServerIsClosedUnansweredButNotRefused) {
    int closedPort = 0;
    {
        TestHttpServer gone(page);
        closedPort = gone.port();
    }
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    RawConnection connection(proxy.port());
    connection.send("GET http://127.0.0.1:" + std::to_string(closedPort) + "/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(connection.read(), "");
    EXPECT_FALSE(proxy.refusedRecently("127.0.0.1", 30s));
}

TEST(WebGuardProxy, underTheConnectOverrideNothingLeavesLoopback) {
    TestHttpServer server(page);
    Decisions decisions;
    decisions.answer = std::vector<std::string>{"93.184.216.34"}; // a public address the check let by
    WebGuardProxy proxy(decisions.decide());
    Http::LoopbackOverride override("mapped.example", server.port());

    {
        RawConnection connection(proxy.port());
        connection.send("GET http://mapped.example/m HTTP/1.1\r\nHost: mapped.example\r\n\r\n");
        EXPECT_TRUE(connection.read().ends_with("seen /m"));
    }
    {
        // A host the override does not map is refused before any decision or look-up.
        RawConnection connection(proxy.port());
        connection.send("GET http://elsewhere.example/ HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n");
        EXPECT_EQ(connection.read(), "");
    }
    EXPECT_EQ(decisions.asked, 1);
    EXPECT_TRUE(proxy.refusedRecently("elsewhere.example", 30s));
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(WebGuardProxy, malformedRequestsAreClosed) {
    Decisions decisions;
    WebGuardProxy proxy(decisions.decide());
    for (const std::string request :
         {"GET /origin-form HTTP/1.1\r\n\r\n", "GET ftp://x.example/ HTTP/1.1\r\n\r\n",
          "CONNECT x.example HTTP/1.1\r\n\r\n", "CONNECT [::1 HTTP/1.1\r\n\r\n", "nonsense\r\n\r\n"}) {
        RawConnection connection(proxy.port());
        connection.send(request);
        EXPECT_EQ(connection.read(), "") << request;
    }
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
        ASSERT_EQ(tunnels.back()->read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n") << i;
    }
    EXPECT_GT(proxy.workerCount(), kTunnels);
    for (int i = 0; i < kTunnels; ++i) {
        tunnels[i]->send("GET /t" + std::to_string(i) + " HTTP/1.1\r\nHost: public.example\r\n\r\n");
        EXPECT_TRUE(tunnels[i]->read().ends_with("seen /t" + std::to_string(i))) << i;
    }
    EXPECT_EQ(decisions.asked, kTunnels);
    tunnels.clear();
    for (int waited = 0; waited < 200 && proxy.workerCount() > 9; ++waited) std::this_thread::sleep_for(10ms);
    EXPECT_LE(proxy.workerCount(), 9);

    // The workers left serve the next request as before.
    RawConnection connection(proxy.port());
    connection.send("GET http://public.example:" + std::to_string(server.port()) + "/after HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(connection.read().ends_with("seen /after"));
}

TEST(WebGuardProxy, stoppingEndsOpenTunnelsAndSilentConnections) {
    TestHttpServer server(page);
    Decisions decisions;
    auto proxy = std::make_unique<WebGuardProxy>(decisions.decide());
    RawConnection tunnel(proxy->port());
    tunnel.send("CONNECT public.example:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
    ASSERT_EQ(tunnel.read("\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n");
    RawConnection silent(proxy->port()); // connected, never says a word

    const auto start = std::chrono::steady_clock::now();
    proxy.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(tunnel.read(), "");
    EXPECT_EQ(decisions.asked, 1);
}
