#pragma once

// Who is at the other end of a TCP connection on the loopback address. Any local user can connect
// to 127.0.0.1, so a server that serves only its own user asks the kernel which user owns the
// peer's socket: first through the socket diagnostics interface (an exact look-up by the
// connection's four addresses), else by reading /proc/net/tcp.

#include <cstdint>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace roza::LoopbackPeer {

// The two ends of an IPv4 connection, addresses and ports in host order.
struct Ends {
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    std::uint32_t remoteAddress = 0;
    std::uint16_t remotePort = 0;
};

// The ends of a connected socket, from the server's side; none when the socket is not IPv4 TCP.
std::optional<Ends> endsOf(int socket);

// The user that owns the socket at the other end of a connection seen from the server as `ends`
// (the peer's socket has them the other way round). None when the kernel names no such socket.
std::optional<uid_t> peerOwner(const Ends& ends);

// The same look-up for a server that makes many: it keeps its diagnostics socket open between
// look-ups instead of making one each time. Every look-up still asks the kernel about that one
// connection; nothing is remembered. For one thread at a time.
class OwnerLookup {
public:
    OwnerLookup();
    ~OwnerLookup();
    OwnerLookup(const OwnerLookup&) = delete;
    OwnerLookup& operator=(const OwnerLookup&) = delete;

    std::optional<uid_t> ownerOf(const Ends& ends);

private:
    int link_ = -1;
    std::uint32_t sequence_ = 0;
};

// The same look-up in the text of /proc/net/tcp: the owner ("uid" column) of the line whose local
// end is the peer's (our remote end) and whose remote end is ours. Lines that do not parse are
// passed over.
std::optional<uid_t> ownerInTable(std::string_view table, const Ends& ends);

} // namespace roza::LoopbackPeer
