#include "bridge/BridgeListener.h"

#include "base/Clock.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "platform/LoopbackPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>

namespace roza {

namespace {

constexpr std::size_t kRoutingThreads = 4;

// Heads are read as UTF-8; a byte that is not is read as U+FFFD.
std::string repairedUtf8(std::string_view text) {
    bool plain = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            plain = false;
            break;
        }
    if (plain) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (Scalar scalar : decodeUtf8(text)) appendUtf8(out, scalar);
    return out;
}

// Writes head and body in one go and ends the sending side with them, takes what the peer still had on its way
// (so the close does not reset the reply away) and closes. A reply the socket cannot take at once
// is written on, blocking, for at most 30 s.
void sendAndClose(int socket, const std::string& head, const std::string& body) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
    iovec* next = parts;
    int left = body.empty() ? 1 : 2;
    bool blocking = false;
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(left);
        // Held back as more to come, so the end of the sending side below goes out with the last
        // of the reply in one segment: the client reads the reply and its end in one wake-up.
        const ssize_t wrote = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_MORE);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EAGAIN && !blocking) {
            const int flags = ::fcntl(socket, F_GETFL);
            ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
            timeval wait{30, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            blocking = true;
            continue;
        }
        if (wrote <= 0) break;
        auto done = static_cast<std::size_t>(wrote);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    ::shutdown(socket, SHUT_WR);
    char sink[4096];
    while (::recv(socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(socket);
}

} // namespace

struct Bridge::Listener::Connection {
    int socket = -1;
    std::string buffer;
    std::size_t searched = 0; // bytes of the buffer already looked through for the end of the head
    bool headDone = false;
    Bridge::Request request;
    std::int64_t wanted = 0;
    double deadline = 0;
    bool watched = false; // in the poll set
};

Bridge::Listener::Listener(Bridge& bridge) : bridge_(bridge), pool_(kRoutingThreads) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw BridgeListenError{std::strerror(errno)};
    const int yes = 1;
    // Reuse of the address lets a new launch bind while old connections linger; never the port's
    // sharing (SO_REUSEPORT), which would let a second listener take half the connections.
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bridge.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0) {
        const int cause = errno;
        ::close(listener_);
        throw BridgeListenError{std::strerror(cause), cause == EADDRINUSE};
    }
    if (bridge.port_ == 0) {
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        bridge.port_ = ntohs(address.sin_port);
    }
    poll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    ::epoll_ctl(poll_, EPOLL_CTL_ADD, listener_, &event);
    event.data.fd = wake_;
    ::epoll_ctl(poll_, EPOLL_CTL_ADD, wake_, &event);
    thread_ = std::thread([this] { run(); });
}

Bridge::Listener::~Listener() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto wrote = ::write(wake_, &one, sizeof one);
    thread_.join();
    pool_.waitUntilIdle(std::chrono::minutes(5));
    ::close(listener_);
    ::close(poll_);
    ::close(wake_);
}

void Bridge::Listener::run() {
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    epoll_event events[64];
    while (!stopping_) {
        double nearest = monotonicSeconds() + 1;
        for (const auto& [socket, connection] : connections) nearest = std::min(nearest, connection->deadline);
        const int timeout = std::max(0, static_cast<int>((nearest - monotonicSeconds()) * 1000) + 1);
        const int count = ::epoll_wait(poll_, events, 64, timeout);
        for (int i = 0; i < count && !stopping_; ++i) {
            const int socket = events[i].data.fd;
            if (socket == wake_) continue;
            if (socket == listener_) {
                // Accepted sockets join the table through the loop below.
                for (;;) {
                    sockaddr_in peer{};
                    socklen_t peerSize = sizeof peer;
                    const int client = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerSize,
                                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) {
                        if (errno == EINTR) continue;
                        break;
                    }
                    if (open_.load() >= kMostConnections || peer.sin_family != AF_INET) {
                        ::close(client);
                        continue;
                    }
                    // The listener is bound to 127.0.0.1 at the port: that is every connection's local end.
                    const LoopbackPeer::Ends ends{INADDR_LOOPBACK, bridge_.port(), ntohl(peer.sin_addr.s_addr),
                                                  ntohs(peer.sin_port)};
                    if (owners_.ownerOf(ends) != ::geteuid()) {
                        ::close(client);
                        continue;
                    }
                    auto connection = std::make_unique<Connection>();
                    connection->socket = client;
                    connection->deadline = monotonicSeconds() + Bridge::kHeadSeconds;
                    ++open_;
                    // A request usually comes with the connection: read it at once, and watch the
                    // socket only when more is to come.
                    if (read(*connection)) continue;
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.fd = client;
                    if (::epoll_ctl(poll_, EPOLL_CTL_ADD, client, &event) != 0) {
                        ::close(client);
                        --open_;
                        continue;
                    }
                    connection->watched = true;
                    connections.emplace(client, std::move(connection));
                }
                continue;
            }
            const auto found = connections.find(socket);
            if (found == connections.end()) continue;
            if (read(*found->second)) connections.erase(found);
        }
        // A head or body that does not come in time is cut off unanswered.
        const double now = monotonicSeconds();
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->second->deadline > now) {
                ++it;
                continue;
            }
            ::epoll_ctl(poll_, EPOLL_CTL_DEL, it->first, nullptr);
            ::close(it->first);
            --open_;
            it = connections.erase(it);
        }
    }
    for (auto& [socket, connection] : connections) {
        ::close(socket);
        --open_;
    }
}

bool Bridge::Listener::read(Connection& connection) {
    static thread_local std::string scratch(Bridge::kMostReadBytes, '\0');
    bool ended = false;
    for (;;) {
        std::size_t room = Bridge::kMostReadBytes;
        if (connection.headDone) {
            const std::int64_t missing = connection.wanted - static_cast<std::int64_t>(connection.buffer.size());
            room = static_cast<std::size_t>(std::clamp<std::int64_t>(missing, 1, Bridge::kMostReadBytes));
        }
        const ssize_t got = ::recv(connection.socket, scratch.data(), room, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) ended = true;
        if (got <= 0) break;
        connection.buffer.append(scratch.data(), static_cast<std::size_t>(got));

        if (!connection.headDone) {
            const std::size_t from = connection.searched > 3 ? connection.searched - 3 : 0;
            const std::size_t mark = connection.buffer.find("\r\n\r\n", from);
            // The limit holds wherever the blank line lies, in this read or past it. A head that long
            // is no request of the extension's: the connection is closed unanswered.
            if (mark == std::string::npos ? connection.buffer.size() > Bridge::kMostHeadBytes
                                          : mark > Bridge::kMostHeadBytes) {
                ::close(connection.socket);
                --open_;
                return true;
            }
            if (mark == std::string::npos) {
                connection.searched = connection.buffer.size();
                continue;
            }
            connection.headDone = true;
            connection.request = Bridge::parseHead(repairedUtf8(std::string_view(connection.buffer).substr(0, mark)));
            if (auto refused = Bridge::checkHead(connection.request, bridge_.token(), bridge_.port())) {
                answer(connection, {}, false, std::move(refused));
                return true;
            }
            const auto length = Bridge::contentLength(Bridge::header("Content-Length", connection.request));
            const std::string_view path = connection.request.path();
            // Cut to its path's limit, a longer body's JSON would only break: it is refused from its head,
            // before any of it is read.
            if (*length > Bridge::bodyLimit(path)) {
                answer(connection, {}, false, failure(413, "too large"));
                return true;
            }
            connection.wanted = *length;
            connection.deadline =
                monotonicSeconds() + (path == "/capture" ? Bridge::kCaptureBodySeconds : Bridge::kOtherBodySeconds);
            connection.buffer.erase(0, mark + 4);
            // Room for the parser's padding too, so the body is never copied.
            connection.buffer.reserve(static_cast<std::size_t>(connection.wanted) + JSONParser::padding());
        }
        if (static_cast<std::int64_t>(connection.buffer.size()) >= connection.wanted) {
            connection.buffer.resize(static_cast<std::size_t>(connection.wanted));
            connection.request.body = std::move(connection.buffer);
            answer(connection, std::move(connection.request), true, std::nullopt);
            return true;
        }
    }
    if (!ended && errno == EAGAIN) return false;
    // The peer stopped sending, or the socket failed, before the request was whole: half a request is
    // never acted on.
    if (connection.headDone) {
        answer(connection, {}, false, refusal(400, "bad length"));
    } else {
        ::close(connection.socket);
        --open_;
    }
    return true;
}

void Bridge::Listener::answer(Connection& connection, Bridge::Request request, bool route,
                              std::optional<Bridge::Reply> reply) {
    // The pool owns the socket from here on; the reading thread forgets it before it can be closed.
    const int socket = connection.socket;
    if (connection.watched) ::epoll_ctl(poll_, EPOLL_CTL_DEL, socket, nullptr);
    pool_.async([this, socket, request = std::move(request), route, reply = std::move(reply)]() mutable {
        const Bridge::Reply answer = route ? bridge_.route(std::move(request)) : std::move(*reply);
        request = {};
        const auto body = Bridge::replyBody(answer);
        sendAndClose(socket, Bridge::replyHead(answer, body->size()), *body);
        --open_;
    });
}

} // namespace roza
