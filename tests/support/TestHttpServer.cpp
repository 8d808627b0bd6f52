/*
 * One thread polls the listening socket and gives each accepted connection a thread of its own,
 * which reads a request, records it, calls the handler and writes the reply, again and again while
 * the connection stays open. One lock guards the recorded requests and the list of client threads.
 * The handler runs outside that lock and, with several clients, on several threads at once, so
 * state it shares needs its own guard. Destruction raises the stop flag and waits for all these
 * threads, so a handler that does not return holds it up.
 */
#include "support/TestHttpServer.h"

#include "base/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::test {

namespace {

// `send` may take only part of the data, so the rest is offered again until none is left.
// MSG_NOSIGNAL makes a vanished client an error here; without it SIGPIPE could end the whole test
// program.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

TestHttpServer::TestHttpServer(Handler handler, Connections connections)
    : handler_(std::move(handler)), connections_(connections) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0, so the system picks a free one and servers of parallel tests do not
    // collide; `getsockname` below tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
        throw std::runtime_error("the test server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started in the body, not in the initializer list: the lock and both vectors are declared
    // after `thread_` and would not exist yet. The socket already listens, so a client may connect
    // as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Only the accepting thread adds to `clients_`, so once it is joined the list can be walked
    // without the lock. The listener is closed after the join, as that thread may still be polling
    // it.
    thread_.join();
    ::close(listener_);
    for (auto& client : clients_) client.join();
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Gives a copy made under the lock, so a test can look through it while further requests come in.
std::vector<HttpExchange> TestHttpServer::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void TestHttpServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The timeout of 100 ms bounds how long the loop takes to notice `stopping_` when nobody
        // connects.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++accepted_;
        std::lock_guard guard(lock_);
        // A finished thread stays in the list until the destructor joins it.
        clients_.emplace_back([this, client] { answer(client); });
    }
}

bool TestHttpServer::readRequest(int client, std::string& data, HttpExchange& exchange) {
    char buffer[65536];
    // A kept connection waits for its next request only until the server stops.
    if (connections_ == Connections::keepOpen && data.empty())
        for (pollfd next{client, POLLIN, 0}; ::poll(&next, 1, 100) == 0;)
            if (stopping_) return false;
    std::size_t headEnd = std::string::npos;
    // With a kept connection the whole next head may already be in `data`; then nothing is
    // received here.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    exchange.method = requestLine.substr(0, firstSpace);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so 8 - 3 - 1 = 4 characters from position
    // 4 give "/a?b".
    exchange.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // A head without header lines leaves `lineEnd` at npos and `at` wraps round to 1; the second
    // condition then keeps the request line from being read as a header.
    for (std::size_t at = lineEnd + 2; at < head.size() && lineEnd != std::string::npos;) {
        std::size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A header sent twice keeps its last value.
            exchange.headers[asciiLowercased(line.substr(0, colon))] = value;
        }
        if (end == std::string::npos) break;
        at = end + 2;
    }
    data.erase(0, headEnd + 4);
    std::size_t wanted = 0;
    if (auto length = exchange.headers.find("content-length"); length != exchange.headers.end())
        wanted = std::stoul(length->second);
    // A server that closes after the answer takes whatever came with the head as the body.
    if (connections_ == Connections::closeEach) wanted = std::max(wanted, data.size());
    while (data.size() < wanted) {
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // A client that closes in mid-body still counts as a request: what arrived becomes the
        // body.
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    exchange.body = data.substr(0, wanted);
    data.erase(0, wanted);
    return true;
}

void TestHttpServer::answer(int client) {
    if (connections_ == Connections::keepOpen) {
        // As servers do on kept connections: an answer's head and body go out at once, not held
        // back until the client acknowledges the head.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Lives outside the loop, as bytes of the next request may arrive together with this one.
    std::string data;
    bool open = true;
    while (open && !stopping_) {
        HttpExchange exchange;
        if (!readRequest(client, data, exchange)) break;
        {
            // Recorded before the handler runs, so a client that has its answer finds the request
            // in `received`. The lock is released first, which lets the handler call `received`
            // itself.
            std::lock_guard guard(lock_);
            received_.push_back(exchange);
        }
        HttpReply reply = handler_(exchange);
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
        bool hasLength = false, chunked = false;
        for (const auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || asciiLowercased(name) == "content-length";
            chunked = chunked || asciiLowercased(name) == "transfer-encoding";
        }
        if (!hasLength && !chunked && !reply.writeBody)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        const auto connection = exchange.headers.find("connection");
        // The client can tell where an answer ends only by a length or by chunks; a `writeBody`
        // reply with neither header has to end with the connection.
        open = connections_ == Connections::keepOpen && (hasLength || chunked || !reply.writeBody) &&
               (connection == exchange.headers.end() || asciiLowercased(connection->second) != "close");
        if (!open) out += "Connection: close\r\n";
        out += "\r\n";
        sendAll(client, out);
        // A HEAD request gets the same headers, the body's length included, but no body.
        if (exchange.method != "HEAD") {
            if (reply.writeBody) {
                reply.writeBody([&](std::string_view piece) { return !stopping_ && sendAll(client, piece); });
            } else if (reply.trickleBytes == 0) {
                sendAll(client, reply.body);
            } else {
                // A body of 10 bytes with `trickleBytes` 4 goes out as 4, 4 and 2; `substr` cuts
                // the last piece short.
                for (std::size_t at = 0; at < reply.body.size() && !stopping_; at += reply.trickleBytes) {
                    sendAll(client, std::string_view(reply.body).substr(at, reply.trickleBytes));
                    std::this_thread::sleep_for(reply.tricklePause);
                }
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

} // namespace roza::test
