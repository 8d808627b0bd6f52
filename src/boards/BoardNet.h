#pragma once

// Every network request of a board import: one HTTP exchange behind a replaceable transport that
// never throws, and BoardNet on top of it, which holds the import's rules: which addresses may be
// fetched at all (checked once per attempt, and the connection made only to the addresses checked),
// how long an attempt may take, when to try again and how long to wait, how large a body may be, and
// the one user text each failure shows. Every call blocks its thread; none runs on the main thread.

#include "library/BoardImportJob.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class JSONValue;

using BoardHeaders = std::vector<std::pair<std::string, std::string>>;

// What one exchange needs.
struct BoardRequest {
    std::string method = "GET";
    std::string url; // exactly as the caller built it
    BoardHeaders headers;
    std::optional<std::string> body; // nothing for GET
    double timeout = 25;             // seconds the whole exchange may take
    std::int64_t most = 0;           // the largest body wanted, in bytes
    // The numeric addresses the guard checked for the host: the live transport connects to these and
    // to nothing else, so the name is not looked up again between the check and the connection.
    std::vector<std::string> pinnedAddresses;
};

// What came of one exchange.
struct BoardReply {
    enum class Kind {
        answer,   // a response arrived
        timedOut, // the exchange did not end in time
        offline,  // the host was not found or not reachable
        failed,   // anything else
    };
    Kind kind = Kind::failed;
    int status = 0;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;                           // never more than the request's `most`
    bool cutOff = false;                        // the transfer broke after the head

    static BoardReply answer(int status, std::string body, std::map<std::string, std::string> headers = {},
                             bool cutOff = false);
    static BoardReply of(Kind kind);
};

// One blocking HTTP exchange. Safe to call from any number of threads at once; never throws.
class BoardTransport {
public:
    virtual ~BoardTransport() = default;
    virtual BoardReply send(const BoardRequest& request) = 0;
};

// The real transport over the program's HTTP client: one request per exchange, no cookies, no cache,
// no redirect followed, no proxy from the environment.
class LiveBoardTransport final : public BoardTransport {
public:
    static const std::shared_ptr<LiveBoardTransport>& shared();
    BoardReply send(const BoardRequest& request) override;
};

inline constexpr std::string_view kBoardUserAgent = "Roza/1.0 (board import)";
inline constexpr std::int64_t kBoardJSONLimit = 4 * 1024 * 1024;

inline constexpr std::string_view kBoardTimedOut = "The site didn't answer in time. Try again in a moment.";
inline constexpr std::string_view kBoardUnreachableLink = "Can't reach that link";
inline constexpr std::string_view kBoardOffline =
    "Couldn't reach the site. Check your internet connection and try again.";
inline constexpr std::string_view kBoardCutOff = "The download stopped part way. Try again to continue.";
inline constexpr std::string_view kBoardTooLarge = "This file is too large to import";
inline constexpr std::string_view kBoardBusy = "The site is busy. Try again in a moment.";
inline constexpr std::string_view kBoardPrivate =
    "This collection is private, or it needs someone signed in to see it.";
inline constexpr std::string_view kBoardNothingThere = "There's nothing at that address. Check that the link is right.";
inline constexpr std::string_view kBoardElsewhere =
    "The site pointed somewhere else instead of the collection. Check that the link is right.";
inline constexpr std::string_view kBoardRefused = "The site wouldn't let Roza read this. Try again in a moment.";

// The import's fetch rules over a transport. A plain value: it keeps no state between calls, and its
// deadline is fixed when it is made. Failures are thrown as BoardImportError.
struct BoardNet {
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<BoardTransport> transport;
    std::optional<Clock::time_point> deadline;
    // The clock and the sleep of the waits between attempts; checks put their own in.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(double seconds)> sleep = sleepFor;

    // Seconds one attempt may take when there is no deadline.
    static constexpr double kAttemptSeconds = 25;

    // A net over `transport`, with a deadline `seconds` from now when given.
    static BoardNet over(std::shared_ptr<BoardTransport> transport, std::optional<double> seconds = std::nullopt);

    // Up to three attempts of one exchange; the body of a 2xx answer of at most `most` bytes.
    std::string fetch(std::string_view method, const std::string& url, const std::optional<std::string>& body,
                      std::int64_t most, const BoardHeaders& headers) const;
    // A GET with the import's user agent and a 4 MiB limit, read as JSON.
    JSONValue getJSON(const std::string& url) const;
    // A POST of a JSON body; a reply whose "errors" member is a non-empty array is refused.
    std::string postJSON(const std::string& url, const std::string& body, std::int64_t most) const;

    static BoardHeaders defaultHeaders();
    static void sleepFor(double seconds);
};

} // namespace roza
