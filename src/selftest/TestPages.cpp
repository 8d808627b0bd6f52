/*
 * Serves a few fixed pages to the web page checks from one background thread. The constructor
 * binds a loopback socket and starts the thread, which runs serve(): a poll loop over the
 * listener, a wake-up pipe and the connections that have sent nothing yet. A connection with
 * something to read goes to answerConnection, which takes its bytes from answer() and the page
 * from route(). stop() ends the loop through the pipe, and the destructor closes the listener and
 * the pipe only after that thread is joined.
 */
#include "selftest/TestPages.h"

#include "base/Text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace roza::SelfTest {

TestPages::TestPages() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the test page server");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The reason is taken before the close calls, since they may change errno. The pipe is
        // closed by hand because a constructor that throws gets no destructor call.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        for (const int fd : wake_) ::close(fd);
        throw std::runtime_error("the test page server cannot listen: " + reason);
    }
    const int port = ntohs(address.sin_port);
    thread_ = std::thread([this, port] {
        port_ = port; // written before readiness, read after it
        ready_ = true;
        serve();
    });
}

TestPages::~TestPages() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    for (const int fd : wake_) ::close(fd);
}

void TestPages::stop() {
    // A joined thread is no longer joinable, so a second call, such as the destructor's after an
    // explicit stop(), does nothing.
    if (!thread_.joinable()) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    thread_.join();
}

bool TestPages::waitUntilReady() const {
    for (int read = 0; read < 100; ++read) {
        if (ready_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TestPages::Route TestPages::route(std::string_view path) {
    if (path == "/a")
        return {"200 OK",
                {},
                "<html><head><title>Page A</title></head><body><h1>Page A</h1><a id='next' href='/b'>On to "
                "B</a></body></html>"};
    if (path == "/b")
        return {"200 OK",
                {},
                "<html><head><title>Page B</title></head><body><h1>Page B</h1><a id='home' href='/a'>Back to "
                "A</a></body></html>"};
    if (path == "/to-private") return {"302 Found", {"Location: http://10.0.0.1/"}, ""};
    return {"404 Not Found", {}, "<html><body><p>Not here.</p></body></html>"};
}

std::string TestPages::answer(std::string_view received) {
    const std::string text = validUtf8(received);
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        if (end > at) pieces.push_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    // "GET /a HTTP/1.1" splits into "GET", "/a" and the rest, and asks for /a. Fewer than two
    // pieces, as from an empty request, mean "/", which gets the 404 page.
    const Route page = route(pieces.size() >= 2 ? pieces[1] : "/");
    std::string out = "HTTP/1.1 " + page.status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(page.body.size()) + "\r\nConnection: close\r\n";
    for (const std::string& line : page.extraLines) out += line + "\r\n";
    return out + "\r\n" + page.body;
}

namespace {

// One read of what the request sent (none when it sent nothing before closing its side), then one
// answer, and the connection is closed: nothing more is read from it.
void answerConnection(int client) {
    std::string received(65536, '\0');
    const ssize_t got = ::recv(client, received.data(), received.size(), MSG_DONTWAIT);
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::string reply = TestPages::answer(received);
    std::string_view rest = reply;
    while (!rest.empty()) {
        const ssize_t sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::close(client);
}

} // namespace

// Every connection waits for its bytes beside the others: one that sends nothing holds up no other.
void TestPages::serve() {
    std::vector<int> waiting;
    while (true) {
        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const int client : waiting) fds.push_back({client, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        std::vector<int> still;
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            // Client k sits at index 2 + k, after the listener and the pipe. Any event counts, so
            // a hang-up or an error also takes the connection off the list.
            if (fds[2 + k].revents)
                answerConnection(waiting[k]);
            else
                still.push_back(waiting[k]);
        }
        waiting = std::move(still);
        // The listener is non-blocking, so accept4 fails once the queue is empty and the loop
        // ends. New connections join the list only after the pass above, which needs its indexes
        // in line with fds.
        if (fds[0].revents & POLLIN)
            for (int client; (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                waiting.push_back(client);
    }
    for (const int client : waiting) ::close(client);
}

} // namespace roza::SelfTest
