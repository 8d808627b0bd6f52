#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: each connection is one request, answered by the
// test's handler on a thread of the server's own. One made with `Connections::keepOpen` keeps a
// connection for the next request while the client allows it (and the answer has a length).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace roza::test {

struct HttpExchange {
    std::string method;
    std::string target;                         // the request target as sent ("/path?query")
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sends the body in pieces of this size with a pause after each (a slow server); 0 sends it whole.
    std::size_t trickleBytes = 0;
    std::chrono::milliseconds tricklePause{0};
    // Writes the body itself, piece by piece, when set: the reply then has no length and ends when
    // the connection closes; `send` gives false once the client is gone.
    std::function<void(const std::function<bool(std::string_view)>& send)> writeBody = nullptr;
};

class TestHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpExchange&)>;
    enum class Connections { closeEach, keepOpen };

    explicit TestHttpServer(Handler handler, Connections connections = Connections::closeEach);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // Every request received so far.
    std::vector<HttpExchange> received() const;
    // The number of connections accepted so far.
    int connectionsAccepted() const { return accepted_; }

private:
    void serve();
    void answer(int client);
    // Reads one request from `client` into `exchange`, `data` holding what came before and keeping
    // what came behind it; false when the client closed first.
    bool readRequest(int client, std::string& data, HttpExchange& exchange);

    Handler handler_;
    Connections connections_;
    std::atomic<int> accepted_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<HttpExchange> received_;
    std::vector<std::thread> clients_;
};

} // namespace roza::test
