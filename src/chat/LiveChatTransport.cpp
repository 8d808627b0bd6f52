/*
 * Carries one request and its answer between two threads that share a mutex-guarded Exchange. send
 * starts a detached thread, waits for the head or an early end, and returns the answer with a
 * LiveBody. The transfer's callbacks go to a Pump, which cuts the bytes into chunks and queues
 * them; LiveBody takes them out. One condition variable serves both directions, so each waiter
 * rechecks its own predicate. finish comes last and sets ended, which releases a reader still
 * waiting.
 */
#include "chat/LiveChatTransport.h"

#include "base/Clock.h"
#include "platform/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <strings.h>
#include <thread>

namespace roza {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "The request timed out.";

// What the transfer's thread and the reader share.
struct Exchange {
    std::mutex lock;
    std::condition_variable changed;
    bool headArrived = false;
    int status = 0;
    std::optional<std::string> location;
    std::optional<std::string> sendFailure; // no head came
    std::deque<std::string> chunks;
    bool ended = false;
    std::optional<std::string> bodyFailure;
    bool readerGone = false;
    std::shared_ptr<Http::Abort> abort = std::make_shared<Http::Abort>();
    Clock::time_point deadline;
};

class LiveBody : public ChatBody {
public:
    explicit LiveBody(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

    ~LiveBody() override {
        std::lock_guard guard(exchange_->lock);
        exchange_->readerGone = true;
        exchange_->abort->abort();
        // Wakes a transfer waiting in handOver for room, which then sees readerGone and stops
        // instead of waiting until the deadline.
        exchange_->changed.notify_all();
    }

    ChatChunk next() override {
        std::unique_lock guard(exchange_->lock);
        exchange_->changed.wait(guard, [&] { return !exchange_->chunks.empty() || exchange_->ended; });
        // Queued chunks go out before a failure, so the reader gets all that was queued ahead of
        // it. The failure is handed out once; later calls return the ending.
        if (!exchange_->chunks.empty()) {
            ChatChunk chunk = ChatChunk::data(std::move(exchange_->chunks.front()));
            exchange_->chunks.pop_front();
            exchange_->changed.notify_all();
            return chunk;
        }
        if (exchange_->bodyFailure) {
            ChatChunk chunk = ChatChunk::failed(std::move(*exchange_->bodyFailure));
            exchange_->bodyFailure.reset();
            return chunk;
        }
        return ChatChunk::ending();
    }

private:
    std::shared_ptr<Exchange> exchange_;
};

// The transfer's side: cuts what arrives into chunks and queues them for the reader.
class Pump {
public:
    explicit Pump(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

    bool head(int status, const std::map<std::string, std::string>& headers) {
        std::lock_guard guard(exchange_->lock);
        exchange_->headArrived = true;
        exchange_->status = status;
        if (auto found = headers.find("location"); found != headers.end()) exchange_->location = found->second;
        exchange_->changed.notify_all();
        return !exchange_->readerGone;
    }

    bool data(std::string_view piece) {
        while (!piece.empty()) {
            // handOver empties pending_ on success, so room is above zero on each pass. With "x"
            // pending and a piece of "ab", a line feed and "cd", the feed is at index 2: 3 bytes
            // are taken, "xab" with its feed is queued, and "cd" stays pending for the next piece
            // or for finish.
            const std::size_t room = ChatBody::kChunkBytes - pending_.size();
            const std::size_t scan = std::min(room, piece.size());
            const void* feed = std::memchr(piece.data(), '\n', scan);
            const std::size_t taken = feed ? static_cast<const char*>(feed) - piece.data() + 1 : scan;
            pending_.append(piece.data(), taken);
            piece.remove_prefix(taken);
            if (feed || pending_.size() == ChatBody::kChunkBytes)
                if (!handOver()) return false;
        }
        return true;
    }

    // After the transfer: the last bytes and the end, or the failure.
    void finish(const Http::Result& result) {
        std::lock_guard guard(exchange_->lock);
        // Before the head an error is for send to return; after it, for the body's next.
        if (const auto* error = std::get_if<Http::Error>(&result)) {
            if (!exchange_->headArrived)
                exchange_->sendFailure = error->description;
            else if (!exchange_->ended)
                exchange_->bodyFailure = timedOut_ ? std::string(kTimedOut) : error->description;
        } else if (!exchange_->ended) {
            // A time-out noted by handOver makes the body fail even if the transfer reports
            // success. Otherwise the unfinished last line is queued without waiting for room, so
            // the queue can hold one chunk more than kMostQueuedChunks.
            if (timedOut_)
                exchange_->bodyFailure = std::string(kTimedOut);
            else if (!pending_.empty())
                exchange_->chunks.push_back(std::move(pending_));
        }
        exchange_->ended = true;
        exchange_->changed.notify_all();
    }

private:
    // Queues the pending chunk, waiting for room; false when the transfer must stop.
    bool handOver() {
        std::unique_lock guard(exchange_->lock);
        const bool roomMade = exchange_->changed.wait_until(guard, exchange_->deadline, [&] {
            return exchange_->readerGone || exchange_->chunks.size() < LiveChatTransport::kMostQueuedChunks;
        });
        if (exchange_->readerGone) return false;
        // The wait returns true at once when there is room, even past the deadline, so the clock
        // is checked as well.
        if (!roomMade || Clock::now() > exchange_->deadline) {
            timedOut_ = true; // the bytes not handed over are dropped
            return false;
        }
        exchange_->chunks.push_back(std::move(pending_));
        // A moved-from string has no specified content; clearing it makes the next chunk start
        // empty.
        pending_.clear();
        exchange_->changed.notify_all();
        return true;
    }

    std::shared_ptr<Exchange> exchange_;
    std::string pending_;
    bool timedOut_ = false;
};

} // namespace

std::variant<ChatAnswer, ChatSendFailure> LiveChatTransport::send(const ChatRequest& request, double timeoutSeconds) {
    auto exchange = std::make_shared<Exchange>();
    // The caller's stop handle stops this transfer; dropping the body stops only this one.
    if (request.abort) exchange->abort = std::make_shared<Http::Abort>(request.abort);
    // Zero, a negative number or NaN becomes one millisecond.
    const double seconds = std::max(0.001, timeoutSeconds);
    exchange->deadline = steadyAfter(seconds);

    Http::Request http;
    http.method = "POST";
    http.url = request.url;
    // A later header of the same name replaces an earlier one.
    for (const auto& header : request.headers) {
        // Names are compared without regard to case, and the later header goes to the end: A:1,
        // B:2, a:3 is sent as B:2, a:3.
        auto same = std::find_if(http.headers.begin(), http.headers.end(), [&](const auto& sent) {
            return strcasecmp(sent.first.c_str(), header.name.c_str()) == 0;
        });
        if (same != http.headers.end()) http.headers.erase(same);
        http.headers.emplace_back(header.name, header.value);
    }
    http.body = request.body;
    http.timeoutSeconds = seconds;
    http.maxBytes = std::numeric_limits<std::int64_t>::max();
    http.pinnedAddresses = request.pinnedAddresses;
    http.abort = exchange->abort;

    // The thread can outlive send, so it holds its own reference to the exchange. The callbacks
    // and finish share one Pump because pending_ and timedOut_ must carry over from data to
    // finish.
    std::thread([exchange, http = std::move(http)]() mutable {
        auto pump = std::make_shared<Pump>(exchange);
        http.onHead = [pump](int status, const std::map<std::string, std::string>& headers) {
            return pump->head(status, headers);
        };
        http.onData = [pump](std::string_view piece) { return pump->data(piece); };
        pump->finish(Http::perform(http));
    }).detach();

    std::unique_lock guard(exchange->lock);
    // This wait has no time limit of its own: it ends when the thread calls head or finish.
    exchange->changed.wait(guard, [&] { return exchange->headArrived || exchange->ended; });
    if (!exchange->headArrived)
        return ChatSendFailure{exchange->sendFailure.value_or(std::string("The server sent no answer."))};
    ChatAnswer answer{exchange->status, exchange->location, nullptr};
    // Status and location were copied under the lock. It is released before the exchange, which
    // owns the mutex, moves into the body.
    guard.unlock();
    answer.body = std::make_unique<LiveBody>(std::move(exchange));
    return answer;
}

} // namespace roza
