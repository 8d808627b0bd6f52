#include "selftest/TestPages.h"

#include "support/RawExchange.h"

#include <gtest/gtest.h>

namespace roza::SelfTest {
namespace {

TEST(TestPages, routesByTheExactPath) {
    const std::string notHere = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                "42\r\nConnection: close\r\n\r\n<html><body><p>Not here.</p></body></html>";
    for (const char* request :
         {"GET / HTTP/1.1\r\n\r\n", "GET /a?x=1 HTTP/1.1\r\n\r\n", "GET /A HTTP/1.1\r\n\r\n", "", "GET"})
        EXPECT_EQ(TestPages::answer(request), notHere) << request;
    EXPECT_NE(TestPages::answer("GET /a HTTP/1.1\r\nHost: x\r\n\r\n").find("Content-Length: 109\r\n"),
              std::string::npos);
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

} // namespace
} // namespace roza::SelfTest
