/*
 * Finds which user owns the other end of an IPv4 TCP connection on this machine. endsOf reads both
 * ends of a connected socket, and OwnerLookup::ownerOf turns them into a user id, asking the
 * kernel over netlink first and searching /proc/net/tcp when that gives no answer. Ends are kept
 * in host byte order and seen from our side, so both ways swap them to find the peer's own socket.
 * An empty result means the owner is unknown, which differs from user id 0.
 */
#include "platform/LoopbackPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::LoopbackPeer {

namespace {

int openDiagnostics() {
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0) return -1;
    // Limits each receive to one second; without it a missing answer would block the caller for
    // good.
    timeval wait{1, 0};
    ::setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return link;
}

// One exact socket look-up over NETLINK_SOCK_DIAG: the kernel answers with the one socket whose
// addresses match, or an error when there is none. Answers of other sequence numbers (a late one to
// an earlier look-up that timed out) are passed over.
std::optional<uid_t> askSocketDiagnostics(int link, std::uint32_t sequence, const Ends& ends) {
    struct Message {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the request itself rules out no connection state.
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is our remote end, its destination our local end.
    message.request.id.idiag_sport = htons(ends.remotePort);
    message.request.id.idiag_dport = htons(ends.localPort);
    message.request.id.idiag_src[0] = htonl(ends.remoteAddress);
    message.request.id.idiag_dst[0] = htonl(ends.localAddress);
    // No cookie is known beforehand, so the socket is matched by its addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return std::nullopt;
    for (;;) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t got = ::recv(link, answer, sizeof answer, 0);
        if (got < 0 && errno == EINTR) continue;
        // A receive that timed out also ends here, and ownerOf then turns to the table.
        if (got <= 0) return std::nullopt;
        auto* header = reinterpret_cast<nlmsghdr*>(answer);
        int left = static_cast<int>(got);
        for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_seq != sequence) continue;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt; // an error or the end
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // With no exact match the kernel can answer with a socket listening on the port, whose
            // destination is empty. Comparing all four values keeps that socket's owner from being
            // taken for the peer's.
            if (ntohs(found->id.idiag_sport) == ends.remotePort && ntohs(found->id.idiag_dport) == ends.localPort &&
                ntohl(found->id.idiag_src[0]) == ends.remoteAddress &&
                ntohl(found->id.idiag_dst[0]) == ends.localAddress)
                return found->idiag_uid;
            return std::nullopt;
        }
    }
}

// "0100007F:A86E" as an address and a port in host order. /proc/net/tcp writes the address as the
// kernel holds it (network order) printed as a native 32-bit number.
std::optional<std::pair<std::uint32_t, std::uint16_t>> parseEnd(std::string_view text) {
    const auto colon = text.find(':');
    // Eight digits, a colon and four digits make 13 characters; the table's heading line fails
    // here.
    if (colon != 8 || text.size() != 13) return std::nullopt;
    std::uint32_t raw = 0;
    std::uint16_t port = 0;
    if (std::from_chars(text.data(), text.data() + 8, raw, 16).ptr != text.data() + 8) return std::nullopt;
    if (std::from_chars(text.data() + 9, text.data() + 13, port, 16).ptr != text.data() + 13) return std::nullopt;
    // On a little-endian machine 0100007F is read as 0x0100007F and ntohl makes it 0x7F000001,
    // 127.0.0.1. The port is printed in host order already, so A86E is simply 43118.
    return std::pair{ntohl(raw), port};
}

} // namespace

// Empty for a socket that is not connected or not of the AF_INET family, since the look-ups
// compare 32-bit addresses.
std::optional<Ends> endsOf(int socket) {
    sockaddr_in local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET)
        return std::nullopt;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 || remote.sin_family != AF_INET)
        return std::nullopt;
    return Ends{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), ntohl(remote.sin_addr.s_addr),
                ntohs(remote.sin_port)};
}

// Goes through the text of /proc/net/tcp row by row and returns the user id of the first row that
// matches. Rows that do not parse are skipped rather than ending the search.
std::optional<uid_t> ownerInTable(std::string_view table, const Ends& ends) {
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string_view::npos) end = table.size();
        std::string_view line = table.substr(at, end - at);
        // For a last line without a newline this passes the end of the table, which stops the
        // loop.
        at = end + 1;
        // Columns: sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::string_view columns[8];
        std::size_t count = 0, pos = 0;
        while (count < 8) {
            while (pos < line.size() && line[pos] == ' ') ++pos;
            if (pos >= line.size()) break;
            std::size_t stop = line.find(' ', pos);
            if (stop == std::string_view::npos) stop = line.size();
            columns[count++] = line.substr(pos, stop - pos);
            pos = stop;
        }
        if (count < 8) continue;
        const auto local = parseEnd(columns[1]);
        const auto remote = parseEnd(columns[2]);
        if (!local || !remote) continue;
        // The row wanted is the peer's, so its local end must be our remote one. If we connected
        // from port 50000 to 8080, it is the row with local port 8080 and remote port 50000; the
        // reverse row is our own socket.
        if (local->first != ends.remoteAddress || local->second != ends.remotePort) continue;
        if (remote->first != ends.localAddress || remote->second != ends.localPort) continue;
        uid_t uid = 0;
        const std::string_view digits = columns[7];
        if (std::from_chars(digits.data(), digits.data() + digits.size(), uid).ptr != digits.data() + digits.size())
            continue;
        return uid;
    }
    return std::nullopt;
}

namespace {

std::optional<uid_t> ownerInProcTable(const Ends& ends) {
    const int file = ::open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::string table;
    char chunk[65536];
    // One read may return only part of the table, so pieces are joined until a read gives nothing
    // more.
    for (;;) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        table.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(file);
    return ownerInTable(table, ends);
}

} // namespace

OwnerLookup::OwnerLookup() : link_(openDiagnostics()) {}

OwnerLookup::~OwnerLookup() {
    if (link_ >= 0) ::close(link_);
}

// Each look-up on the link gets a new sequence number, which lets a late answer to an earlier one
// be told apart. An owner of 0 still counts as found, because the test is for presence, not value.
std::optional<uid_t> OwnerLookup::ownerOf(const Ends& ends) {
    if (link_ >= 0)
        if (auto owner = askSocketDiagnostics(link_, ++sequence_, ends)) return owner;
    return ownerInProcTable(ends);
}

// Opens and closes a link for this one call; an OwnerLookup that is kept reuses its own.
std::optional<uid_t> peerOwner(const Ends& ends) { return OwnerLookup().ownerOf(ends); }

} // namespace roza::LoopbackPeer
