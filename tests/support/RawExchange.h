#pragma once

// One raw exchange with a server on 127.0.0.1: the bytes sent on a connection of its own, then what
// comes back until the server closes it or `waitMs` pass without a byte (a minute: a loaded machine
// may take its time to answer). Empty when nothing answered (or nothing listens).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::test {

inline std::string rawExchange(int port, const std::string& bytes, int waitMs = 60000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
        char buffer[4096];
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, waitMs) > 0) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

} // namespace roza::test
