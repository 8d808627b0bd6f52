#pragma once

// A raw HTTP client for the bridge's tests: one connection, the bytes as given, whatever comes back
// until the bridge closes (or the wait ends). A bridge of a test's own listens on port 0, where the
// system picks the port: a port picked free and let go could be another program's by the time the
// bridge binds it.

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::test {

inline int connectLoopback(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Everything the other end sends until it closes, or until `wait` passes without its closing.
inline std::string readUntilClosed(int socket, std::chrono::milliseconds wait) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd one{socket, POLLIN, 0};
        if (::poll(&one, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[65536];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

// Everything the other end sends until it closes; none when `wait` passed before it closed.
inline std::optional<std::string> readToClose(int socket, std::chrono::milliseconds wait) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd one{socket, POLLIN, 0};
        if (::poll(&one, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return got;
        got.append(chunk, static_cast<std::size_t>(n));
    }
}

// A reply is waited for up to 60 s: the bridge's threads may be slow to run on a loaded machine.
inline std::string talk(std::uint16_t port, const std::string& bytes,
                        std::chrono::milliseconds wait = std::chrono::seconds(60)) {
    const int socket = connectLoopback(port);
    if (socket < 0) return {};
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string got = readUntilClosed(socket, wait);
    ::close(socket);
    return got;
}

// The body of a reply (after the blank line).
inline std::string bodyOf(const std::string& reply) {
    const auto mark = reply.find("\r\n\r\n");
    return mark == std::string::npos ? std::string() : reply.substr(mark + 4);
}

inline int statusOf(const std::string& reply) {
    if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
}

} // namespace roza::test
