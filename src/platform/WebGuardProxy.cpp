#include "platform/WebGuardProxy.h"

#include "platform/ConnectOverride.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace roza {

namespace {

constexpr std::size_t kHeadLimit = 65536;
constexpr int kHeadWaitMs = 30000;
constexpr int kConnectWaitMs = 15000;
// Workers waiting when the proxy starts, and the most that stay waiting after a busy spell.
constexpr int kFirstWorkers = 2;
constexpr int kMostWaiting = 8;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits until `fd` has `events` or the proxy stops; false on a stop, a time-out or an error.
bool waitFor(int fd, short events, int wake, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// "host:port" or "[v6]:port"; the host lower-case without brackets.
bool splitAuthority(std::string_view authority, int defaultPort, std::string& host, int& port) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view portText;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = lowered(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        host = lowered(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    port = defaultPort;
    if (!portText.empty()) {
        port = 0;
        for (const char c : portText) {
            if (c < '0' || c > '9' || port > 65535) return false;
            port = port * 10 + (c - '0');
        }
    }
    return !host.empty() && port > 0 && port <= 65535;
}

bool isHopHeader(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string name = lowered(line.substr(0, colon));
    return name == "connection" || name == "proxy-connection" || name == "keep-alive" || name == "proxy-authorization";
}

// The head's lines after the first one, without the hop-by-hop ones, each ended by CRLF.
std::string endToEndHeaders(std::string_view head) {
    std::string out;
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? head.npos : next - at - 2);
        if (!line.empty() && !isHopHeader(line)) {
            out += line;
            out += "\r\n";
        }
        at = next;
    }
    return out;
}

} // namespace

WebGuardProxy::WebGuardProxy(Decide decide) : decide_(std::move(decide)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    // The engine always speaks first, so a worker is woken only once the request has come: it
    // then reads it at once instead of waiting a second time.
    const int deferSeconds = 5;
    ::setsockopt(listener_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    std::lock_guard guard(workersLock_);
    for (int i = 0; i < kFirstWorkers; ++i) startWorker();
}

WebGuardProxy::~WebGuardProxy() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard guard(workersLock_);
        stopping_ = true; // from here on no worker starts another or takes a connection
        workers.swap(workers_);
        // A worker blocked in a send to a peer that reads nothing wakes when its sockets shut.
        for (const auto& worker : workers) {
            if (worker->client >= 0) ::shutdown(worker->client, SHUT_RDWR);
            if (worker->server >= 0) ::shutdown(worker->server, SHUT_RDWR);
        }
    }
    if (wake_[1] >= 0) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    }
    // Wakes every worker waiting in accept, which then fails.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    for (auto& worker : workers)
        if (worker->thread.joinable()) worker->thread.join();
    if (listener_ >= 0) ::close(listener_);
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

std::optional<std::chrono::steady_clock::time_point> WebGuardProxy::lastRefusal(const std::string& host) const {
    std::lock_guard guard(refusalsLock_);
    const auto found = refusals_.find(host);
    if (found == refusals_.end()) return std::nullopt;
    return found->second;
}

void WebGuardProxy::refused(const std::string& host) {
    std::lock_guard guard(refusalsLock_);
    refusals_[host] = std::chrono::steady_clock::now();
}

int WebGuardProxy::workerCount() const {
    std::lock_guard guard(workersLock_);
    return int(std::count_if(workers_.begin(), workers_.end(),
                             [](const std::unique_ptr<Worker>& worker) { return !worker->done; }));
}

void WebGuardProxy::startWorker() {
    // Workers that have ended are joined here, so they never pile up.
    std::erase_if(workers_, [](const std::unique_ptr<Worker>& worker) {
        if (!worker->done) return false;
        worker->thread.join();
        return true;
    });
    auto worker = std::make_unique<Worker>();
    Worker* raw = worker.get();
    // The new worker counts as waiting before it could take the lock to say otherwise.
    worker->thread = std::thread([this, raw] { work(*raw); });
    ++waiting_;
    workers_.push_back(std::move(worker));
}

void WebGuardProxy::work(Worker& self) {
    while (true) {
        // The kernel hands each connection to one waiting worker.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno;
        std::unique_lock hold(workersLock_);
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            --waiting_;
            self.done = true;
            return;
        }
        if (fd < 0) {
            hold.unlock();
            // Out of descriptors or memory: wait a moment (or for the stop) rather than spin.
            if (error != EINTR && error != ECONNABORTED) waitFor(wake_[0], POLLIN, -1, 50);
            continue;
        }
        --waiting_;
        if (waiting_ == 0) {
            try {
                startWorker(); // someone always waits while this one serves
            } catch (const std::system_error&) {
                // No thread to spare: the next connection waits until a worker is free again.
            }
        }
        self.client = fd;
        hold.unlock();

        noDelay(fd);
        serve(self, fd);

        hold.lock();
        const int client = std::exchange(self.client, -1), server = std::exchange(self.server, -1);
        const bool ends = stopping_ || waiting_ >= kMostWaiting;
        if (ends)
            self.done = true;
        else
            ++waiting_;
        hold.unlock();
        // Closed only once no one else can see them, so no other thread ever acts on a number the
        // system has handed out again.
        for (const int fd : {client, server})
            if (fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            }
        if (ends) return;
    }
}

int WebGuardProxy::connectTo(const std::vector<std::string>& addresses, int port, int wake) {
    for (const std::string& text : addresses) {
        sockaddr_storage storage{};
        socklen_t length = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof *v4;
        } else if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof *v6;
        } else {
            continue; // only numeric addresses: a name here would be looked up again
        }
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
            error = errno;
            if (error == EINPROGRESS && waitFor(fd, POLLOUT, wake, kConnectWaitMs)) {
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            } else if (error == EINPROGRESS) {
                error = ETIMEDOUT;
            }
        }
        if (error == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            noDelay(fd);
            ++serverConnections_;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void WebGuardProxy::serve(Worker& self, int client) {
    // The request's head. It has usually arrived with the connection, so it is read before waiting.
    std::string head;
    std::size_t headEnd = std::string::npos;
    char buffer[65536];
    while (headEnd == std::string::npos) {
        if (head.size() > kHeadLimit) return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(client, POLLIN, wake_[0], kHeadWaitMs)) return;
            continue;
        }
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
        headEnd = head.find("\r\n\r\n");
    }
    std::string rest = head.substr(headEnd + 4); // bytes after the head: a body, or a tunnel's first bytes
    head.resize(headEnd + 2);

    const std::string_view requestLine = std::string_view(head).substr(0, head.find("\r\n"));
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = requestLine.rfind(' ');
    if (space1 == std::string_view::npos || space2 <= space1) return;
    const std::string_view method = requestLine.substr(0, space1);
    const std::string_view target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    const std::string_view version = requestLine.substr(space2 + 1);

    const bool tunnel = method == "CONNECT";
    std::string host;
    int port = 0;
    std::string pathAndQuery;
    if (tunnel) {
        if (!splitAuthority(target, 0, host, port)) return;
    } else {
        if (!lowered(target.substr(0, 7)).starts_with("http://")) return; // only absolute http addresses
        const std::string_view afterScheme = target.substr(7);
        const std::size_t slash = afterScheme.find_first_of("/?#");
        if (!splitAuthority(afterScheme.substr(0, slash), 80, host, port)) return;
        pathAndQuery = slash == std::string_view::npos ? "/" : std::string(afterScheme.substr(slash));
        if (pathAndQuery.front() != '/') pathAndQuery.insert(0, "/");
        if (const std::size_t hash = pathAndQuery.find('#'); hash != std::string::npos) pathAndQuery.resize(hash);
    }

    // Under test every connection stays on 127.0.0.1, whatever was decided.
    const std::optional<int> testPort = ConnectOverride::loopbackPort(host, port);
    std::optional<std::vector<std::string>> addresses;
    if (testPort) addresses = decide_(host, port);
    if (!addresses || addresses->empty()) {
        refused(host);
        return; // closed unanswered
    }
    if (!ConnectOverride::rows().empty()) {
        addresses = std::vector<std::string>{"127.0.0.1"};
        port = *testPort;
    }
    const int server = connectTo(*addresses, port, wake_[0]);
    if (server < 0) return; // unreachable: closed unanswered too, and the page fails to load
    {
        std::lock_guard guard(workersLock_);
        self.server = server; // closed by the worker after this connection, or shut by a stop
        if (stopping_) return;
    }

    if (tunnel) {
        if (!sendAll(client, "HTTP/1.1 200 Connection Established\r\n\r\n")) return;
    } else {
        std::string forwarded = std::string(method) + " " + pathAndQuery + " " + std::string(version) + "\r\n" +
                                endToEndHeaders(head) + "Connection: close\r\n\r\n";
        rest.insert(0, forwarded);
    }
    if (!rest.empty() && !sendAll(server, rest)) return;

    // Both ways until both ends are done. A plain request's answer is told to close the connection,
    // so the engine never sends a second request on it.
    bool clientOpen = true, serverOpen = true;
    std::string answerHead;
    bool answerHeadDone = tunnel;
    while (serverOpen) {
        pollfd fds[3] = {{client, short(clientOpen ? POLLIN : 0), 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[2].revents & POLLIN)) return;
        if (clientOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                clientOpen = false;
                if (!tunnel) return; // the engine gave up on the request
                ::shutdown(server, SHUT_WR);
            } else if (!sendAll(server, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
            if (got <= 0) {
                serverOpen = false;
                if (!answerHead.empty()) sendAll(client, answerHead);
                break;
            }
            std::string_view bytes(buffer, static_cast<std::size_t>(got));
            if (!answerHeadDone) {
                answerHead.append(bytes);
                const std::size_t end = answerHead.find("\r\n\r\n");
                if (end == std::string::npos) {
                    if (answerHead.size() > kHeadLimit) return;
                    continue;
                }
                const std::string statusLine = answerHead.substr(0, answerHead.find("\r\n"));
                std::string rewritten = statusLine + "\r\n" +
                                        endToEndHeaders(std::string_view(answerHead).substr(0, end + 2)) +
                                        "Connection: close\r\n\r\n" + answerHead.substr(end + 4);
                answerHead.clear();
                answerHeadDone = true;
                if (!sendAll(client, rewritten)) return;
                continue;
            }
            if (!sendAll(client, bytes)) return;
        }
    }
    if (tunnel && clientOpen) ::shutdown(client, SHUT_WR);
}

} // namespace roza
