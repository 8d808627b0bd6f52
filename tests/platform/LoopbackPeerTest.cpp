#include "platform/LoopbackPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace roza;

namespace {

// Ends as a server on 127.0.0.1:43110 (A866) sees a client at 127.0.0.1:53300 (D034).
constexpr LoopbackPeer::Ends kEnds{0x7f000001, 43110, 0x7f000001, 53300};

} // namespace

TEST(LoopbackPeer, theOwnerIsReadFromTheLineOfThePeersSocket) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        // The server's own listening socket and its side of the connection: not the peer.
        "   0: 0100007F:A866 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:A866 0100007F:D034 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
        // Another connection to the server from a port that differs.
        "   2: 0100007F:D035 0100007F:A866 01 00000000:00000000 00:00000000 00000000  1001        0 3 1\n"
        "   garbage line\n"
        // The peer: its local end is the client's, its remote end the server's.
        "   3: 0100007F:D034 0100007F:A866 01 00000000:00000000 00:00000000 00000000 65534        0 4 1\n";
    EXPECT_EQ(LoopbackPeer::ownerInTable(table, kEnds), std::optional<uid_t>(65534));
    LoopbackPeer::Ends other = kEnds;
    other.remotePort = 53302;
    EXPECT_FALSE(LoopbackPeer::ownerInTable(table, other));
    EXPECT_FALSE(LoopbackPeer::ownerInTable("", kEnds));
    // A line whose uid is not a number is passed over.
    EXPECT_FALSE(LoopbackPeer::ownerInTable(
        "   3: 0100007F:D034 0100007F:A866 01 00000000:00000000 00:00000000 00000000 root 0 4 1\n", kEnds));
}

TEST(LoopbackPeer, aLiveConnectionBelongsToThisUser) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = ::accept(server, nullptr, nullptr);
    const auto ends = LoopbackPeer::endsOf(accepted);
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->localPort, ntohs(address.sin_port));
    EXPECT_EQ(LoopbackPeer::peerOwner(*ends), std::optional<uid_t>(::getuid()));
    ::close(accepted);
    ::close(client);
    ::close(server);
}

// One lookup serves many connections, each asked about afresh: a connection that is gone is no one's,
// and the next look-up after it still finds its own.
TEST(LoopbackPeer, oneLookupAnswersForEveryConnection) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    socklen_t size = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    LoopbackPeer::OwnerLookup lookup;
    for (int round = 0; round < 3; ++round) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int accepted = ::accept(server, nullptr, nullptr);
        const auto ends = LoopbackPeer::endsOf(accepted);
        ASSERT_TRUE(ends);
        EXPECT_EQ(lookup.ownerOf(*ends), std::optional<uid_t>(::getuid())) << round;
        LoopbackPeer::Ends gone = *ends;
        gone.remotePort = static_cast<std::uint16_t>(gone.remotePort ^ 0x5a5a);
        EXPECT_FALSE(lookup.ownerOf(gone)) << round;
        ::close(accepted);
        ::close(client);
    }
    ::close(server);
}
