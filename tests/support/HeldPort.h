#pragma once

// A loopback port that another program holds: a listener on 127.0.0.1 at a port the system picks,
// which takes connections and never answers them. Closed when it goes. And a loopback port where
// nothing listens, kept so while it lives: bound and never listening, so no other program takes it
// and every connection to it is refused.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A socket bound to 127.0.0.1 at a port the system picks, listening or not, kept until it goes.
class KeptLoopbackPort {
public:
    explicit KeptLoopbackPort(bool listening) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(socket_, 4) != 0) ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~KeptLoopbackPort() {
        if (socket_ >= 0) ::close(socket_);
    }
    KeptLoopbackPort(const KeptLoopbackPort&) = delete;
    KeptLoopbackPort& operator=(const KeptLoopbackPort&) = delete;

    // 0 when no port could be kept.
    std::uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

class HeldPort : public KeptLoopbackPort {
public:
    HeldPort() : KeptLoopbackPort(true) {}
};

class ClosedPort : public KeptLoopbackPort {
public:
    ClosedPort() : KeptLoopbackPort(false) {}
};
