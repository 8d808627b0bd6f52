#pragma once

// One HTTP request over libcurl: one hop (redirects are the caller's to follow, each checked), no
// proxies from the environment, the connection made only to the address the caller checked, and the
// body cut at a byte limit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza::Http {

// Lets another thread stop a transfer: it then ends with an error at its next step, within about a
// second while the server is silent.
class Abort {
public:
    Abort() = default;
    // A handle that also counts as aborted once `outer` is.
    explicit Abort(std::shared_ptr<const Abort> outer) : outer_(std::move(outer)) {}
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_ || (outer_ && outer_->aborted()); }

private:
    std::atomic<bool> aborted_{false};
    std::shared_ptr<const Abort> outer_;
};

struct Request {
    std::string method = "GET"; // "HEAD" asks for no body
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // sent when not empty
    double timeoutSeconds = 30;
    std::int64_t maxBytes = 0; // the body is cut here; a negative limit counts as 0
    // The numeric addresses the host may be reached at (the ones a guard checked). When given, the
    // connection goes to one of them and to nothing else, whatever the name resolves to now.
    std::vector<std::string> pinnedAddresses;
    // Called with each piece of the body as it arrives, up to maxBytes, for streamed replies (the
    // response body then stays empty); return false to stop.
    std::function<bool(std::string_view)> onData;
    // Called once with the final answer's status and headers (names lower-cased), before its first
    // body byte, or when an answer without a body has arrived; return false to stop.
    std::function<bool(int status, const std::map<std::string, std::string>& headers)> onHead;
    std::shared_ptr<Abort> abort; // none: the transfer runs to its end
    // For a server on the loopback address: once connected, and before a byte of the request goes
    // out, the listening end must be a socket of this user's; another user's fails the request as
    // if nothing had answered.
    bool ownUserServerOnly = false;
};

struct Response {
    int status = 0;
    std::map<std::string, std::string> headers; // names lower-cased; a repeated header keeps its last value
    std::string body;
    bool cut = false; // the body went on past maxBytes
};

struct Error {
    // What went wrong, as far as callers that retry need to know.
    enum class Kind {
        timedOut, // the time allowed ran out
        offline,  // the host was not found or could not be reached
        cutOff,   // the answer's head arrived, then the transfer broke
        other,
    };
    Error(std::string text, Kind how = Kind::other) : description(std::move(text)), kind(how) {}
    std::string description;
    Kind kind = Kind::other;
    // The answer's status and headers when its head arrived (cutOff).
    int status = 0;
    std::map<std::string, std::string> headers;
};

using Result = std::variant<Response, Error>;

Result perform(const Request& request);

// Asked before every request while set: an error it returns fails the request without a connection.
// Installed once by a harness that must keep the program off the network; none by default.
using RequestPolicy = std::function<std::optional<Error>(const Request&)>;
void setRequestPolicy(RequestPolicy policy);

// For tests, which must never leave the machine: while installed, every connection to `host` (a
// made-up public name or address) goes to 127.0.0.1 at `port`, and every connection to anything
// other than 127.0.0.1 is refused (a row of platform/ConnectOverride, which the web page's proxy
// reads too).
class LoopbackOverride {
public:
    LoopbackOverride(std::string host, int port);
    ~LoopbackOverride();
    LoopbackOverride(const LoopbackOverride&) = delete;
    LoopbackOverride& operator=(const LoopbackOverride&) = delete;
};

// For tests, which cannot start another user's server: while installed, the listening end of every
// connection of a request with `ownUserServerOnly` reads as owned by `uid`.
class ServerOwnerOverride {
public:
    explicit ServerOwnerOverride(unsigned uid);
    ~ServerOwnerOverride();
    ServerOwnerOverride(const ServerOwnerOverride&) = delete;
    ServerOwnerOverride& operator=(const ServerOwnerOverride&) = delete;
};

} // namespace roza::Http
