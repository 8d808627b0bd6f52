#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::test {

namespace {

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
        throw std::runtime_error("the test server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (auto& client : clients_) client.join();
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpExchange> TestHttpServer::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void TestHttpServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard guard(lock_);
        clients_.emplace_back([this, client] { answer(client); });
    }
}

void TestHttpServer::answer(int client) {
    std::string data;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(client);
            return;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    HttpExchange exchange;
    std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    exchange.method = requestLine.substr(0, firstSpace);
    exchange.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    for (std::size_t at = lineEnd + 2; at < head.size() && lineEnd != std::string::npos;) {
        std::size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            exchange.headers[lower(line.substr(0, colon))] = value;
        }
        if (end == std::string::npos) break;
        at = end + 2;
    }
    exchange.body = data.substr(headEnd + 4);
    if (auto length = exchange.headers.find("content-length"); length != exchange.headers.end()) {
        const std::size_t wanted = std::stoul(length->second);
        while (exchange.body.size() < wanted) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            exchange.body.append(buffer, static_cast<std::size_t>(got));
        }
    }
    {
        std::lock_guard guard(lock_);
        received_.push_back(exchange);
    }
    HttpReply reply = handler_(exchange);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        hasLength = hasLength || lower(name) == "content-length";
    }
    if (!hasLength && !reply.writeBody) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    sendAll(client, out);
    if (exchange.method != "HEAD") {
        if (reply.writeBody) {
            reply.writeBody([&](std::string_view piece) { return !stopping_ && sendAll(client, piece); });
        } else if (reply.trickleBytes == 0) {
            sendAll(client, reply.body);
        } else {
            for (std::size_t at = 0; at < reply.body.size() && !stopping_; at += reply.trickleBytes) {
                sendAll(client, std::string_view(reply.body).substr(at, reply.trickleBytes));
                std::this_thread::sleep_for(reply.tricklePause);
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

} // namespace roza::test
