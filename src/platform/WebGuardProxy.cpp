#include "platform/WebGuardProxy.h"

#include "base/Text.h"
#include "platform/ConnectOverride.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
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
        host = asciiLowercased(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        host = asciiLowercased(authority.substr(0, colon));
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

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Calls `line(name, value, text)` for each header line of `head` (the lines after the first one):
// the name lower-case (empty on a line without a colon), the value trimmed, the line as it stands.
template <typename Line> void eachHeader(std::string_view head, Line&& line) {
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string_view text = head.substr(at + 2, next == std::string_view::npos ? head.npos : next - at - 2);
        if (const std::size_t colon = text.find(':'); colon != std::string_view::npos)
            line(asciiLowercased(trimmedView(text.substr(0, colon))), trimmedView(text.substr(colon + 1)), text);
        else if (!text.empty())
            line(std::string(), std::string_view(), text);
        at = next;
    }
}

// The values of every `name` header of `head`, each comma-separated element on its own, lower-case.
std::vector<std::string> headerTokens(std::string_view head, std::string_view name) {
    std::vector<std::string> tokens;
    eachHeader(head, [&](const std::string& header, std::string_view value, std::string_view) {
        if (header != name) return;
        while (!value.empty()) {
            const std::size_t comma = value.find(',');
            const std::string_view token = trimmedView(value.substr(0, comma));
            if (!token.empty()) tokens.push_back(asciiLowercased(token));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        }
    });
    return tokens;
}

bool contains(const std::vector<std::string>& tokens, std::string_view token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// Whether nothing has come on a kept connection since its last answer: no bytes, no close.
bool idle(int fd) {
    pollfd fds{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&fds, 1, 0) == 0;
}

// The head's lines after the first one, without the hop-by-hop ones (those a Connection header
// names too), each ended by CRLF.
std::string endToEndHeaders(std::string_view head) {
    std::vector<std::string> hop = headerTokens(head, "connection");
    for (const char* name : {"connection", "proxy-connection", "keep-alive", "proxy-authorization"})
        hop.push_back(name);
    std::string out;
    eachHeader(head, [&](const std::string& name, std::string_view, std::string_view line) {
        if (name.empty() || contains(hop, name)) return;
        out += line;
        out += "\r\n";
    });
    return out;
}

// Where a message's body ends, told from its bytes as they pass: no body, a length, chunks (the
// last of them empty, then trailer lines), or the end of the connection.
class BodyEnd {
public:
    enum class Kind { none, length, chunked, close };
    explicit BodyEnd(Kind kind = Kind::none, std::uint64_t length = 0) : kind_(kind), left_(length) {
        if (kind_ == Kind::length && left_ == 0) kind_ = Kind::none;
    }
    Kind kind() const { return kind_; }
    bool done() const { return kind_ == Kind::none || finished_; }
    bool failed() const { return failed_; }

    // How many of the first bytes of `bytes` belong to the body; the rest come after it.
    std::size_t take(std::string_view bytes) {
        if (kind_ == Kind::close) return bytes.size();
        std::size_t used = 0;
        while (used < bytes.size() && !done() && !failed_) {
            if (kind_ == Kind::length || chunk_ == Chunk::data) {
                const std::size_t part = std::size_t(std::min<std::uint64_t>(left_, bytes.size() - used));
                used += part;
                left_ -= part;
                if (left_ == 0) {
                    if (kind_ == Kind::length) finished_ = true;
                    chunk_ = Chunk::dataEnd;
                }
                continue;
            }
            const char c = bytes[used++];
            if (c != '\n') {
                if (line_.size() >= kLineLimit) failed_ = true;
                line_ += c;
                continue;
            }
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            lineEnded();
            line_.clear();
        }
        return used;
    }

private:
    enum class Chunk { size, data, dataEnd, trailer };
    static constexpr std::size_t kLineLimit = 8192;

    void lineEnded() {
        switch (chunk_) {
        case Chunk::size: {
            const std::string_view size = trimmedView(std::string_view(line_).substr(0, line_.find(';')));
            if (size.empty() || size.size() > 15) {
                failed_ = true;
                return;
            }
            left_ = 0;
            for (const char c : size) {
                const int digit = std::isxdigit(static_cast<unsigned char>(c))
                                      ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10)
                                      : -1;
                if (digit < 0) {
                    failed_ = true;
                    return;
                }
                left_ = left_ * 16 + std::uint64_t(digit);
            }
            chunk_ = left_ == 0 ? Chunk::trailer : Chunk::data;
            return;
        }
        case Chunk::dataEnd:
            if (!line_.empty()) failed_ = true;
            chunk_ = Chunk::size;
            return;
        case Chunk::trailer:
            if (line_.empty()) finished_ = true;
            return;
        case Chunk::data:
            return;
        }
    }

    Kind kind_;
    std::uint64_t left_;
    Chunk chunk_ = Chunk::size;
    std::string line_;
    bool finished_ = false;
    bool failed_ = false;
};

// The length a head's Content-Length headers agree on: none when there is none, -1 when they
// disagree or are not a number.
std::optional<std::int64_t> contentLength(std::string_view head) {
    std::optional<std::int64_t> length;
    bool bad = false;
    eachHeader(head, [&](const std::string& name, std::string_view value, std::string_view) {
        if (name != "content-length") return;
        while (!value.empty()) { // "5, 5" is one length said twice
            const std::size_t comma = value.find(',');
            const std::string_view text = trimmedView(value.substr(0, comma));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            std::int64_t number = 0;
            if (text.empty() || text.size() > 18) bad = true;
            for (const char c : text)
                if (c < '0' || c > '9')
                    bad = true;
                else
                    number = number * 10 + (c - '0');
            if (length && *length != number) bad = true;
            length = number;
        }
    });
    if (bad) return -1;
    return length;
}

// Where a request's body ends; none when its framing is unknown or ambiguous (both a length and
// chunks), as that of a request smuggled in behind it would be.
std::optional<BodyEnd> requestBody(std::string_view head) {
    const std::vector<std::string> codings = headerTokens(head, "transfer-encoding");
    const std::optional<std::int64_t> length = contentLength(head);
    if (!codings.empty()) {
        if (codings.back() != "chunked" || length) return std::nullopt;
        return BodyEnd(BodyEnd::Kind::chunked);
    }
    if (length && *length < 0) return std::nullopt;
    return BodyEnd(BodyEnd::Kind::length, std::uint64_t(length.value_or(0)));
}

// Where an answer's body ends, for a request made with `method`.
std::optional<BodyEnd> answerBody(std::string_view head, int status, std::string_view method) {
    if (method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) return BodyEnd();
    const std::vector<std::string> codings = headerTokens(head, "transfer-encoding");
    if (!codings.empty())
        return codings.back() == "chunked" ? BodyEnd(BodyEnd::Kind::chunked) : BodyEnd(BodyEnd::Kind::close);
    const std::optional<std::int64_t> length = contentLength(head);
    if (!length) return BodyEnd(BodyEnd::Kind::close);
    if (*length < 0) return std::nullopt;
    return BodyEnd(BodyEnd::Kind::length, std::uint64_t(*length));
}

// Reads from `fd` onto `bytes` until they hold a whole head; where its blank line starts, or none
// when the engine closes, waits too long, sends too much or the proxy stops.
std::optional<std::size_t> readHead(int fd, std::string& bytes, int wake) {
    char buffer[16384];
    while (true) {
        while (bytes.starts_with("\r\n")) bytes.erase(0, 2); // blank lines before a request are allowed
        if (const std::size_t end = bytes.find("\r\n\r\n"); end != std::string::npos) return end;
        if (bytes.size() > kHeadLimit) return std::nullopt;
        // The head has usually arrived already, so it is read before waiting.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, wake, kHeadWaitMs)) return std::nullopt;
            continue;
        }
        if (got <= 0) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// A tunnel's bytes both ways until both ends are done; `early` holds what the engine sent behind
// the CONNECT.
void relayTunnel(int client, int server, int wake, const std::string& early) {
    if (!sendAll(client, "HTTP/1.1 200 Connection Established\r\n\r\n")) return;
    if (!early.empty() && !sendAll(server, early)) return;
    char buffer[65536];
    bool clientOpen = true;
    while (true) {
        pollfd fds[3] = {{client, short(clientOpen ? POLLIN : 0), 0}, {server, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[2].revents & POLLIN)) return;
        if (clientOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                clientOpen = false;
                ::shutdown(server, SHUT_WR);
            } else if (!sendAll(server, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            if (!sendAll(client, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
        }
    }
    if (clientOpen) ::shutdown(client, SHUT_WR);
}

// The status of an answer's status line ("HTTP/1.1 200 OK"), or 0.
int statusOf(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (!statusLine.starts_with("HTTP/") || space == std::string_view::npos || statusLine.size() < space + 4) return 0;
    int status = 0;
    for (const char c : statusLine.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// What is left open after one plain request: the engine's connection, for its next request, and
// the server's, for the next request to the same server.
struct LeftOpen {
    bool client = false;
    bool server = false;
};

// One plain request, its head `head` already read (its body ends at `body`) and `pending` holding
// what came behind it, sent to `server` in origin form with its body, and the answer passed back.
// `pending` then holds the next request's first bytes, if any.
LeftOpen relayExchange(int client, int server, int wake, std::string_view head, BodyEnd body, std::string_view method,
                       const std::string& pathAndQuery, std::string_view version, std::string& pending) {
    // The engine's connection stays open unless it asked otherwise, and the server's too while the
    // engine's does: the answer's end is told by its framing (or by the server closing).
    bool keep = version == "HTTP/1.1" && !contains(headerTokens(head, "connection"), "close") &&
                !contains(headerTokens(head, "proxy-connection"), "close");
    // The server's connection is kept only while nothing but the answer came on it and the server
    // did not ask to close it.
    bool serverKept = keep;
    std::string out = std::string(method) + " " + pathAndQuery + " " + std::string(version) + "\r\n" +
                      endToEndHeaders(head) + (keep ? "" : "Connection: close\r\n") + "\r\n";
    const std::size_t used = body.take(pending);
    out.append(pending, 0, used);
    pending.erase(0, used);
    if (body.failed() || !sendAll(server, out)) return {};

    char buffer[65536];
    std::string answer;               // the answer's head while it comes
    std::optional<BodyEnd> answerEnd; // known once the final answer's head is in
    while (true) {
        // Once the body is sent, what the engine sends is the next request, left unread; only its
        // closing is watched for.
        pollfd fds[3] = {{client, short(body.done() ? POLLRDHUP : POLLIN), 0}, {server, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[2].revents & POLLIN)) return {};
        if (body.done() && (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) return {}; // the engine gave up
        if (!body.done() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return {}; // the engine gave up on the request
            const std::string_view bytes(buffer, static_cast<std::size_t>(got));
            const std::size_t part = body.take(bytes);
            if (body.failed() || !sendAll(server, bytes.substr(0, part))) return {};
            pending.append(bytes.substr(part)); // the next request, sent ahead
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        // A body that runs to the end of the connection ends here, and the engine learns its end
        // the same way; any other answer cut short is cut short for the engine too.
        if (got <= 0) return {};
        std::string_view bytes(buffer, static_cast<std::size_t>(got));
        if (answerEnd) {
            const std::size_t part = answerEnd->take(bytes);
            serverKept = serverKept && part == bytes.size();
            if (answerEnd->failed() || !sendAll(client, bytes.substr(0, part))) return {};
        } else {
            answer.append(bytes);
            while (!answerEnd) {
                const std::size_t end = answer.find("\r\n\r\n");
                if (end == std::string::npos) {
                    if (answer.size() > kHeadLimit) return {};
                    break;
                }
                const std::string_view answerHead = std::string_view(answer).substr(0, end + 2);
                std::string statusLine(answerHead.substr(0, answerHead.find("\r\n")));
                const int status = statusOf(statusLine);
                // No upgrade was asked for (the Upgrade header is not passed on), so a switch is a fault.
                if (status < 100 || status == 101) return {};
                if (status < 200) { // an interim answer, passed on as it is
                    if (!sendAll(client, statusLine + "\r\n" + endToEndHeaders(answerHead) + "\r\n")) return {};
                    answer.erase(0, end + 4);
                    continue;
                }
                answerEnd = answerBody(answerHead, status, method);
                if (!answerEnd) return {};
                keep = keep && answerEnd->kind() != BodyEnd::Kind::close;
                serverKept = keep && statusLine.starts_with("HTTP/1.1 ") &&
                             !contains(headerTokens(answerHead, "connection"), "close");
                if (keep) statusLine = "HTTP/1.1" + statusLine.substr(statusLine.find(' '));
                std::string rewritten =
                    statusLine + "\r\n" + endToEndHeaders(answerHead) + (keep ? "" : "Connection: close\r\n") + "\r\n";
                const std::string_view after = std::string_view(answer).substr(end + 4);
                const std::size_t part = answerEnd->take(after);
                serverKept = serverKept && part == after.size();
                rewritten += after.substr(0, part);
                if (answerEnd->failed() || !sendAll(client, rewritten)) return {};
            }
        }
        // Bytes behind the answer's end are dropped with the server's connection.
        if (answerEnd && answerEnd->done()) {
            const bool sent = body.done();
            return {keep && sent, serverKept && sent};
        }
    }
}

} // namespace

WebGuardProxy::WebGuardProxy(Decide decide, Start start) : decide_(std::move(decide)) {
    listen();
    if (start == Start::serving) serve();
}

void WebGuardProxy::serve() {
    std::lock_guard guard(workersLock_);
    if (serving_ || stopping_ || listener_ < 0) return;
    serving_ = true;
    for (int i = 0; i < kFirstWorkers; ++i) startWorker();
}

bool WebGuardProxy::listen() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // The engine always speaks first, so a worker is woken only once the request has come: it
    // then reads it at once instead of waiting a second time.
    const int deferSeconds = 5;
    ::setsockopt(listener_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    return true;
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

int WebGuardProxy::connectTo(const std::vector<std::string>& addresses, int port, int wake, std::string& connected) {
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
            // A fresh socket's only status flag is the one it was made with: clearing them all makes
            // it blocking again without asking for them first.
            ::fcntl(fd, F_SETFL, 0);
            noDelay(fd);
            ++serverConnections_;
            connected = text;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void WebGuardProxy::serve(Worker& self, int client) {
    // What the engine sent that is not handled yet: the next request's first bytes, at times.
    std::string pending;
    // The server connection the last request left open, if any; the worker closes it when this ends.
    ServerConnection kept;
    while (true) {
        const std::optional<std::size_t> headEnd = readHead(client, pending, wake_[0]);
        if (!headEnd) return;
        const std::string head = pending.substr(0, *headEnd + 2);
        pending.erase(0, *headEnd + 4);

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
            if (!asciiLowercased(target.substr(0, 7)).starts_with("http://")) return; // only absolute http addresses
            const std::string_view afterScheme = target.substr(7);
            const std::size_t slash = afterScheme.find_first_of("/?#");
            if (!splitAuthority(afterScheme.substr(0, slash), 80, host, port)) return;
            pathAndQuery = slash == std::string_view::npos ? "/" : std::string(afterScheme.substr(slash));
            if (pathAndQuery.front() != '/') pathAndQuery.insert(0, "/");
            if (const std::size_t hash = pathAndQuery.find('#'); hash != std::string::npos) pathAndQuery.resize(hash);
        }
        // A request whose body's end is unclear is closed before it is decided or sent.
        const std::optional<BodyEnd> body = tunnel ? BodyEnd() : requestBody(head);
        if (!body) return;

        // Every request is decided, the second on a kept connection as the first.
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
        // A server connection kept from the last request serves this one only when it goes to the
        // same host and port, to an address this request's decision gave, and the server has not
        // closed it (or said anything unasked) meanwhile.
        if (kept.fd >= 0 &&
            (tunnel || kept.host != host || kept.port != port || !contains(*addresses, kept.address) || !idle(kept.fd)))
            dropServer(self, kept);
        if (kept.fd < 0) {
            const int server = connectTo(*addresses, port, wake_[0], kept.address);
            if (server < 0) return; // unreachable: closed unanswered too, and the page fails to load
            std::lock_guard guard(workersLock_);
            self.server = server; // shut by a stop while it serves, closed by the worker when it ends
            if (stopping_) return;
            kept.fd = server;
            kept.host = host;
            kept.port = port;
        }

        if (tunnel) {
            relayTunnel(client, kept.fd, wake_[0], pending);
            return;
        }
        const LeftOpen after =
            relayExchange(client, kept.fd, wake_[0], head, *body, method, pathAndQuery, version, pending);
        if (!after.server) dropServer(self, kept);
        if (!after.client) return;
    }
}

void WebGuardProxy::dropServer(Worker& self, ServerConnection& server) {
    {
        std::lock_guard guard(workersLock_);
        self.server = -1;
    }
    // Closed only once no one else can see it, as the worker's sockets are; a stop's shutdown
    // cannot reach it any more, so closing it is all that is left.
    ::close(server.fd);
    server = ServerConnection();
}

} // namespace roza
