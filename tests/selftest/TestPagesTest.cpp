/*
 * Tests the small HTTP server behind the test pages on two levels. The routing is checked through
 * TestPages::answer, which turns a request's text into the full response without a socket. The
 * other tests start a server, wait until it is ready and only then use its port, to show that each
 * connection gets one answer and that an idle one does not block the rest.
 */
#include "selftest/TestPages.h"

#include "support/RawExchange.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace roza::SelfTest {
namespace {

TEST(TestPages, routesByTheExactPath) {
    const std::string notHere = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                "42\r\nConnection: close\r\n\r\n<html><body><p>Not here.</p></body></html>";
    // The query counts as part of the path and case matters, so "/a?x=1" and "/A" are not "/a".
    // Text without a path gets the same 404 page instead of an error.
    for (const char* request :
         {"GET / HTTP/1.1\r\n\r\n", "GET /a?x=1 HTTP/1.1\r\n\r\n", "GET /A HTTP/1.1\r\n\r\n", "", "GET"})
        EXPECT_EQ(TestPages::answer(request), notHere) << request;
    EXPECT_NE(TestPages::answer("GET /a HTTP/1.1\r\nHost: x\r\n\r\n").find("Content-Length: 109\r\n"),
              std::string::npos);
    // Extra spaces around the path do not matter. The length, 111 here against 109 above, tells
    // the two pages apart.
    EXPECT_NE(TestPages::answer("GET  /b  HTTP/1.1\r\n\r\n").find("Content-Length: 111\r\n"), std::string::npos);
    EXPECT_EQ(TestPages::answer("GET /to-private HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 302 Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\nConnection: "
              "close\r\nLocation: http://10.0.0.1/\r\n\r\n");
}

TEST(TestPages, answersEachConnectionOnceAndCloses) {
    TestPages pages;
    ASSERT_TRUE(pages.waitUntilReady());
    ASSERT_NE(pages.port(), 0);
    const std::string answer = test::rawExchange(pages.port(), "GET /b HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(answer.ends_with("Back to A</a></body></html>"));
}

// A connection that sends nothing holds up no other: a request made after it is answered while it is
// still waiting, and it gets the "not here" page once it closes its side.
TEST(TestPages, aSilentConnectionHoldsUpNoOther) {
    TestPages pages;
    ASSERT_TRUE(pages.waitUntilReady());
    // Connected before the other request is made and left without a word, so a server that handled
    // one connection at a time would be stuck on it.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(pages.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string answer = test::rawExchange(pages.port(), "GET /a HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.ends_with("On to B</a></body></html>"));
    // A timeout of 0 only looks and does not wait. A close by the server would make the socket
    // readable as well, so 0 rules out both.
    pollfd unanswered{silent, POLLIN, 0};
    EXPECT_EQ(::poll(&unanswered, 1, 0), 0); // neither answered nor closed while it said nothing
    ::shutdown(silent, SHUT_WR);
    std::string notHere;
    char buffer[512];
    pollfd wait{silent, POLLIN, 0};
    // The answer may come in pieces, so reading goes on until the server closes, when recv gives
    // 0. Each wait is held to 60 s, so a server that never answers fails the test instead of
    // hanging it.
    while (::poll(&wait, 1, 60000) > 0) {
        const ssize_t got = ::recv(silent, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        notHere.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(silent);
    EXPECT_TRUE(notHere.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

} // namespace
} // namespace roza::SelfTest
