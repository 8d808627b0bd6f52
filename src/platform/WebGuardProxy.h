#pragma once

// The local proxy every request of the in-app web page goes through, so that no page, frame,
// picture, script, fetch or socket reaches this machine or the local network. It listens on
// 127.0.0.1 and takes HTTP requests in absolute form and CONNECT tunnels. For each it asks its
// decision function once which numeric addresses the host may be reached at, and connects only to
// those (a name is never looked up again between the check and the connection); a host it refuses,
// or one it cannot reach, gets its connection closed without an answer.
//
// The engine's connection stays open for its next request (HTTP/1.1 persistent connections), and
// so does the proxy's connection to the server while the server allows it: an answer framed by its
// length or by chunks, no "Connection: close" from the server, nothing sent unasked behind it. Each
// request on the engine's connection is decided again, and one the decision refuses closes it; the
// kept server connection carries the next request only when it goes to the same host and port and
// to an address that request's decision gave, else a new connection is opened to what it was
// decided. An answer that runs to the end of the server's connection closes the engine's too.
//
// Connections are served by a pool of worker threads that wait in accept themselves, so the thread
// that takes a connection serves it: no thread is started and no hand-over made per request. A
// tunnel may stay open for minutes, so the pool grows whenever its last waiting worker takes a
// connection, and a worker that finds enough others waiting ends.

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

    // Whether it serves from the start, or only listens until serve(): its port is then known and
    // no thread of it runs, connections waiting in the socket's queue (the program learns the port
    // at its start, while it has one thread, and serves once the engine is first made).
    enum class Start { serving, listeningOnly };

    explicit WebGuardProxy(Decide decide, Start start = Start::serving);
    // Stops listening, closes every connection and waits for every worker.
    ~WebGuardProxy();
    WebGuardProxy(const WebGuardProxy&) = delete;
    WebGuardProxy& operator=(const WebGuardProxy&) = delete;

    // Starts the workers that take its connections, once (later calls do nothing); nothing when it
    // does not listen.
    void serve();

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
    // The number of worker threads alive, waiting or serving.
    int workerCount() const;

    // One worker thread and the sockets of the connection it serves (-1 while it waits).
    struct Worker {
        std::thread thread;
        int client = -1;
        int server = -1;
        bool done = false;
    };

private:
    // Opens the listening socket and learns its port; false when it cannot.
    bool listen();
    // Starts one more worker; called with `workersLock_` held.
    void startWorker();
    void work(Worker& self);
    // A connection to a server, kept between one engine connection's requests, and what it was
    // checked for.
    struct ServerConnection {
        int fd = -1;
        std::string host;
        int port = 0;
        std::string address; // the numeric address it reached
    };

    void serve(Worker& self, int client);
    // Closes `server` and forgets it.
    void dropServer(Worker& self, ServerConnection& server);
    void refused(const std::string& host);
    // A connected socket to one of `addresses` at `port`, or -1; `connected` says which address.
    int connectTo(const std::vector<std::string>& addresses, int port, int wake, std::string& connected);

    Decide decide_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1}; // written once when the proxy stops: every wait watches it
    std::atomic<int> serverConnections_{0};
    mutable std::mutex workersLock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    int waiting_ = 0; // workers waiting in accept
    bool serving_ = false;
    bool stopping_ = false;
    mutable std::mutex refusalsLock_;
    std::map<std::string, std::chrono::steady_clock::time_point> refusals_;
};

} // namespace roza
