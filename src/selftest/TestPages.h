#pragma once

// The web page checks' own page server on 127.0.0.1: two linked pages, a redirect to a private
// address and a "not here" page, whose bytes are known exactly. It answers each connection with one
// whole HTTP/1.1 answer once its request comes (or it closes its side) and closes it, every connection
// beside the others on a thread of its own, and keeps no state between requests. Made only while the
// checks run.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace roza::SelfTest {

class TestPages {
public:
    struct Route {
        std::string status;                  // "200 OK"
        std::vector<std::string> extraLines; // header lines after the standard ones
        std::string body;
    };

    // Starts listening; throws std::runtime_error when it cannot.
    TestPages();
    // Stops listening and waits for its thread.
    ~TestPages();
    TestPages(const TestPages&) = delete;
    TestPages& operator=(const TestPages&) = delete;

    // Waits up to about two seconds for the server to listen; whether it does.
    bool waitUntilReady() const;
    // The port it listens on; 0 until it is ready.
    int port() const { return port_; }
    void stop();

    static Route route(std::string_view path);
    // The whole answer to the bytes a connection sent (the path is the second blank-separated piece).
    static std::string answer(std::string_view received);

private:
    void serve();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> port_{0};
    std::atomic<bool> ready_{false};
    std::thread thread_;
};

} // namespace roza::SelfTest
