#pragma once

// The web as the fetches see it in tests, without leaving the machine: a loopback server answers
// under the made-up public name "pages.example" (the network guard sees a public address, the
// client connects to 127.0.0.1), "inside.example" resolves to a local-network address, and the
// live fetcher is the one in use. Header only: it needs the core's fetcher and guard.

#include "intake/LiveWeb.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "support/TestHttpServer.h"

#include <memory>
#include <string>
#include <utility>

namespace roza::test {

class LoopbackWeb {
public:
    static constexpr const char* kHost = "pages.example";

    explicit LoopbackWeb(TestHttpServer::Handler handler)
        : previousResolver_(NetGuard::setResolver([](const std::string& host, int) {
              const char* address = host == "localhost"        ? "127.0.0.1"
                                    : host == "inside.example" ? "192.168.1.20"
                                                               : "93.184.216.34";
              return std::optional<std::vector<IPAddress>>(std::vector<IPAddress>{*IPAddress::parseV4(address)});
          })),
          previousWeb_(LiveWeb::setShared(std::make_shared<LiveWeb>())), server_(std::move(handler)),
          loopback_(kHost, server_.port()) {}
    ~LoopbackWeb() {
        NetGuard::setResolver(previousResolver_);
        LiveWeb::setShared(previousWeb_);
    }
    LoopbackWeb(const LoopbackWeb&) = delete;
    LoopbackWeb& operator=(const LoopbackWeb&) = delete;

    // The address of a path under the public name.
    static std::string at(const std::string& path) { return std::string("http://") + kHost + path; }
    int port() const { return server_.port(); }
    std::vector<HttpExchange> received() const { return server_.received(); }

private:
    NetGuard::Resolver previousResolver_;
    std::shared_ptr<WebFetching> previousWeb_;
    TestHttpServer server_;
    Http::LoopbackOverride loopback_;
};

} // namespace roza::test
