#pragma once

// The local proxy every request of the in-app web page goes through, so that no page, frame,
// picture, script, fetch or socket reaches this machine or the local network. It listens on
// 127.0.0.1 on a thread of its own and takes HTTP requests in absolute form and CONNECT tunnels. For
// each it asks its decision function once which numeric addresses the host may be reached at, and
// connects only to those (a name is never looked up again between the check and the connection);
// a host it refuses, or one it cannot reach, gets its connection closed without an answer.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace roza {

class WebGuardProxy {
public:
    // The numeric addresses (IPv4 or IPv6 text) a connection to `host` at `port` may go to, or none
    // when it must be refused. Called on the proxy's own threads, once per request; it may block.
    using Decide = std::function<std::optional<std::vector<std::string>>(const std::string& host, int port)>;

    explicit WebGuardProxy(Decide decide);
    // Stops listening, closes every connection and waits for its threads.
    ~WebGuardProxy();
    WebGuardProxy(const WebGuardProxy&) = delete;
    WebGuardProxy& operator=(const WebGuardProxy&) = delete;

    // Whether it listens; the port it listens on (0 when it could not).
    bool listening() const { return port_ != 0; }
    int port() const { return port_; }

    // When a request to `host` (lower-case, without brackets) was last refused, if ever.
    std::optional<std::chrono::steady_clock::time_point> lastRefusal(const std::string& host) const;
    // Whether a request to `host` was refused within `window`.
    bool refusedRecently(const std::string& host, std::chrono::steady_clock::duration window) const {
        const auto when = lastRefusal(host);
        return when && std::chrono::steady_clock::now() - *when <= window;
    }
    // The number of connections it has opened to servers so far.
    int serverConnections() const { return serverConnections_; }

    struct Client; // one connection from the engine, served on a thread of its own

private:
    void acceptLoop();
    void serve(Client& client);
    void refused(const std::string& host);
    // A connected socket to one of `addresses` at `port`, or -1.
    int connectTo(const std::vector<std::string>& addresses, int port, int wake);

    Decide decide_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1}; // written once when the proxy stops: every wait watches it
    std::thread acceptThread_;
    std::atomic<int> serverConnections_{0};
    std::mutex clientsLock_;
    std::vector<std::unique_ptr<Client>> clients_;
    mutable std::mutex refusalsLock_;
    std::map<std::string, std::chrono::steady_clock::time_point> refusals_;
};

} // namespace roza
