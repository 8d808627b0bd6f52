// What the web page's guard costs. References: a request guard decision within 5 µs; 200 loopback
// requests through the guard proxy within 1.2 times the same requests sent directly; a warm page
// load of a small local page to ready within 150 ms.
//
// The loopback rows print the wall time and the CPU time of the whole process (client, proxy and
// server together). The server keeps a connection while the client allows it. Sent directly, the
// requests either open a connection each (the reference the aim is put against) or share one kept
// connection, as a browser does without a proxy. Through the proxy the client keeps its connection
// to the proxy, as the engine does, and the proxy keeps its own to the server; one more row has a
// server that closes after each answer, so the proxy opens a connection to it per request. Beside
// them stands a bare relay: one thread that passes each connection's bytes to a fresh connection to
// the server and back, with no parsing and no decision: what a proxy costs that makes the client
// connect for every request.

#include "BenchMain.h"
#include "platform/WebGuardProxy.h"
#include "support/QtApp.h"
#include "support/RawExchange.h"
#include "support/TestHttpServer.h"
#include "UI/WebPage/plain/WebPageGuard.h"
#include "UI/WebPage/WebPage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace roza;

namespace {

void BM_RequestGuardDecision(benchmark::State& state) {
    const QUrl urls[] = {QUrl("https://cdn.example.com/assets/app.js?v=3"), QUrl("http://10.0.0.1/a.png"),
                         QUrl("http://127.0.0.1:8080/status"), QUrl("wss://live.example.com/socket")};
    std::size_t at = 0;
    for (auto _ : state) {
        // As the guard does: the engine's address as text, then the rule.
        const QUrl& url = urls[at++ % 4];
        benchmark::DoNotOptimize(WebPageRules::requestRefused(url.toString(QUrl::FullyEncoded).toStdString(), false));
    }
    state.counters["aim_us"] = 5;
}
BENCHMARK(BM_RequestGuardDecision);

test::HttpReply smallPage(const test::HttpExchange&) {
    return {200, {{"Content-Type", "text/html"}}, std::string(2048, 'x')};
}

int loopbackSocket(int port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok =
        listening ? ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 128) == 0
                  : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok) return fd;
    ::close(fd);
    return -1;
}

class BareRelay {
public:
    explicit BareRelay(int serverPort) : serverPort_(serverPort), listener_(loopbackSocket(0, true)) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { relay(); });
    }
    ~BareRelay() {
        ::shutdown(listener_, SHUT_RDWR); // wakes the accept, which then fails
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    void relay() {
        char buffer[65536];
        for (int client; (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            const int server = loopbackSocket(serverPort_, false);
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0); // the request, whole
            if (server >= 0 && got > 0 && ::send(server, buffer, std::size_t(got), MSG_NOSIGNAL) == got)
                while ((got = ::recv(server, buffer, sizeof buffer, 0)) > 0)
                    if (::send(client, buffer, std::size_t(got), MSG_NOSIGNAL) != got) break;
            if (server >= 0) ::close(server);
            ::close(client);
        }
    }

    int serverPort_;
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

// A client that keeps one connection to the proxy: each answer is read to the end its
// Content-Length tells. False when the proxy closes or an answer does not come whole.
class KeptConnection {
public:
    explicit KeptConnection(int port) : fd_(loopbackSocket(port, false)) {}
    ~KeptConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool exchange(const std::string& request) {
        if (fd_ < 0 || ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return false;
        std::string answer;
        char buffer[4096];
        std::size_t headEnd = std::string::npos, whole = std::string::npos;
        while (whole == std::string::npos || answer.size() < whole) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            answer.append(buffer, std::size_t(got));
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t length = answer.find("Content-Length: ");
                if (length == std::string::npos || length > headEnd) return false;
                whole = headEnd + 4 + std::stoul(answer.substr(length + 16));
            }
        }
        return answer.starts_with("HTTP/1.1 200") && answer.find("Connection: close") == std::string::npos;
    }

private:
    int fd_;
};

enum class Route { direct, proxy, bareRelay, directKept, proxyToClosingServer };

void BM_LoopbackRequests(benchmark::State& state) {
    const auto route = Route(state.range(0));
    test::TestHttpServer server(smallPage, route == Route::proxyToClosingServer
                                               ? test::TestHttpServer::Connections::closeEach
                                               : test::TestHttpServer::Connections::keepOpen);
    // The web page's own decision, as the engine's proxy asks it for a page that may open loopback.
    WebGuardProxy proxy([](const std::string& host, int port) {
        return WebPageRules::proxyDecision(NetGuard::current(), host, port, true);
    });
    BareRelay relay(server.port());
    const std::string origin = "127.0.0.1:" + std::to_string(server.port());
    const bool proxied = route == Route::proxy || route == Route::proxyToClosingServer;
    const bool kept = proxied || route == Route::directKept;
    const std::string request =
        proxied ? "GET http://" + origin + "/a HTTP/1.1\r\nHost: " + origin + "\r\nProxy-Connection: keep-alive\r\n\r\n"
        : kept  ? "GET /a HTTP/1.1\r\nHost: " + origin + "\r\n\r\n"
                : "GET /a HTTP/1.1\r\nHost: " + origin + "\r\nConnection: close\r\n\r\n";
    const int port = proxied ? proxy.port() : route == Route::bareRelay ? relay.port() : server.port();
    for (auto _ : state) {
        if (kept) {
            KeptConnection connection(port);
            for (int i = 0; i < 200; ++i)
                if (!connection.exchange(request)) {
                    state.SkipWithError("a request went unanswered or closed the connection");
                    break;
                }
        } else {
            for (int i = 0; i < 200; ++i)
                if (test::rawExchange(port, request).empty()) state.SkipWithError("a request went unanswered");
        }
    }
    const char* labels[] = {
        "200 requests direct, a connection each",
        "200 requests through the proxy on one kept connection, the server's kept too (aim: within 1.2x direct)",
        "200 requests through a bare relay, a connection each",
        "200 requests direct on one kept connection",
        "200 requests through the proxy on one kept connection, the server closing after each",
    };
    state.SetLabel(labels[int(route)]);
}
BENCHMARK(BM_LoopbackRequests)
    ->Arg(int(Route::direct))
    ->Arg(int(Route::proxy))
    ->Arg(int(Route::bareRelay))
    ->Arg(int(Route::directKept))
    ->Arg(int(Route::proxyToClosingServer))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_WarmPageLoad(benchmark::State& state) {
    qtApp();
    test::TestHttpServer server([](const test::HttpExchange&) {
        return test::HttpReply{200,
                               {{"Content-Type", "text/html"}},
                               "<html><head><title>Page A</title></head><body><h1>Page A</h1><a id='next' "
                               "href='/b'>On to B</a></body></html>"};
    });
    WebPage page(WebPageGuard{NetGuard{NetGuard::systemResolve}, true});
    const std::string address = server.url("/a");
    page.load(address); // warms the engine, its renderer and the connection
    spinUntil([&] { return page.phase() == WebPage::Phase::ready; }, 20000);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        page.load(address);
        spinUntil([&] { return page.phase() == WebPage::Phase::ready; }, 20000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["aim_ms"] = 150;
    page.close();
}
BENCHMARK(BM_WarmPageLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

ROZA_BENCHMARK_MAIN();
