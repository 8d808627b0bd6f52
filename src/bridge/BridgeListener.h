#pragma once

// The bridge's loopback listener: one thread that accepts and reads every connection (epoll), and a
// small pool ("roza.bridge") that routes each complete request and writes its reply. A connection
// of another user is closed at once; at most Bridge::kMostConnections are open; the head must come
// within 10 s and the body within its path's time.

#include "base/ThreadPool.h"
#include "bridge/Bridge.h"
#include "platform/LoopbackPeer.h"

#include <atomic>
#include <thread>

namespace roza {

class Bridge::Listener {
public:
    // Binds 127.0.0.1 at the bridge's port (a bridge of port 0 is given the one the system picked)
    // and starts the reading thread; throws BridgeListenError.
    explicit Listener(Bridge& bridge);
    // Stops reading, closes what is open and waits for the routes under way.
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    struct Connection;
    void run();
    // Reads what the socket holds; true when the connection is done with the reading thread.
    bool read(Connection& connection);
    // Hands the connection to the pool, which answers and closes it.
    void answer(Connection& connection, Bridge::Request request, bool route, std::optional<Bridge::Reply> reply);

    const Bridge& bridge_;
    LoopbackPeer::OwnerLookup owners_; // the reading thread's
    int listener_ = -1;
    int poll_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> open_{0};
    ThreadPool pool_;
    std::thread thread_;
};

} // namespace roza
