/*
 * Sends one chat request and sorts what comes back into an answer to read or one of three kinds of
 * failure. The base address picks the path: a loopback host goes straight to fixed local
 * addresses, and any other must pass the guard before each send. Redirects are followed only on
 * the second path, and only within the scheme, host and port of the first address. The calls
 * block, and an abort object shared with the caller is checked before each send and also travels
 * with the request.
 */
#include "chat/ChatPoster.h"

#include "base/Text.h"

namespace roza {

namespace {

constexpr std::string_view kCannotReach = "Can't reach that link";
// Goes out as an unreachable failure; Chat::stream puts its own cancelled result in its place when
// the ask was cancelled.
constexpr std::string_view kCancelled = "The request was cancelled.";
constexpr std::string_view kOtherAddress =
    "The server tried to send this to a different address, so Roza stopped. Check the server URL.";

// A local server is reached only on this machine's own loopback addresses, whatever the name.
const std::vector<std::string> kLoopbackAddresses = {"127.0.0.1", "::1"};

// The refusal of a whole answer: its status with the body as read (empty when reading failed).
ChatPostFailure refusingStatus(ChatAnswer& answer) {
    // Reads the body to its end on this thread, so the failure owns its text and no longer needs
    // the answer.
    auto collected = answer.collectBody();
    std::string* bytes = std::get_if<std::string>(&collected);
    return ChatPostFailure::statusWith(answer.status, bytes ? std::move(*bytes) : std::string());
}

bool isWebScheme(const WebAddress& address) { return address.scheme == "http" || address.scheme == "https"; }

} // namespace

std::variant<ChatAnswer, ChatPostFailure> ChatPoster::post(std::string_view base, std::string_view url,
                                                           const std::vector<ChatRequest::Header>& headers,
                                                           const std::string& body, double timeoutSeconds,
                                                           std::shared_ptr<Http::Abort> abort) const {
    // Without an abort object the request cannot be stopped from outside.
    const auto stopped = [&] { return abort && abort->aborted(); };
    const auto baseAddress = WebAddress::parse(trimmed(base));
    if (baseAddress && baseAddress->host && isLoopbackHost(*baseAddress->host)) {
        // A local server: the guard would refuse it, so the url itself must name this machine and the
        // connection goes to its loopback addresses only.
        const auto address = WebAddress::parse(trimmed(url));
        // base only chose this path; url is what gets sent. It is checked by itself, so a local
        // base paired with a url on another host is refused before anything leaves.
        if (!address || !isWebScheme(*address) || !address->host || !isLoopbackHost(*address->host))
            return ChatPostFailure::refusedWith(std::string(kCannotReach));
        if (stopped()) return ChatPostFailure::unreachableWith(std::string(kCancelled));
        auto sent =
            transport->send(ChatRequest{address->text(), headers, body, kLoopbackAddresses, abort}, timeoutSeconds);
        if (auto* failure = std::get_if<ChatSendFailure>(&sent))
            return ChatPostFailure::unreachableWith(std::move(failure->description));
        auto& answer = std::get<ChatAnswer>(sent);
        // Redirects from a local server are not followed: a status from 300 to 399 goes back to
        // the caller as an answer.
        if (answer.status < 400) return std::move(answer);
        return refusingStatus(answer);
    }

    const auto first = WebAddress::parse(trimmed(url));
    if (!first) return ChatPostFailure::refusedWith(std::string(kCannotReach));
    // A name that cannot be looked up, or points inside, is refused alike: nothing is sent.
    auto allowed = guardian.allowedAddresses(*first);
    if (!allowed) return ChatPostFailure::refusedWith(std::string(kCannotReach));
    WebAddress current = *first;
    // Has no end condition of its own; each turn sends once and either returns or moves on to a
    // redirect's target.
    for (int followed = 0;; ++followed) {
        ChatRequest request{current.text(), headers, body, {}, abort};
        // The addresses the guard has just allowed go with the request, so that the connection can
        // be held to them rather than to a second look-up that might answer differently.
        for (const IPAddress& one : *allowed) request.pinnedAddresses.push_back(one.text());
        if (stopped()) return ChatPostFailure::unreachableWith(std::string(kCancelled));
        auto sent = transport->send(request, timeoutSeconds);
        if (auto* failure = std::get_if<ChatSendFailure>(&sent))
            return ChatPostFailure::unreachableWith(std::move(failure->description));
        auto& answer = std::get<ChatAnswer>(sent);
        if (answer.status < 300) return std::move(answer);
        // A status in the 300s without a "Location" leaves nowhere to go and counts as a refusal
        // by the server.
        if (answer.status >= 400 || !answer.location) return refusingStatus(answer);
        // The next turn sends the same headers, key included, so the target is compared with the
        // first address. This comes before the count, so a redirect elsewhere gets its own message
        // even at the limit.
        auto target = redirectTarget(*first, current, *answer.location);
        if (auto* refusal = std::get_if<ChatPostFailure>(&target)) return std::move(*refusal);
        // With a limit of 5, followed runs from 0 to 5: five redirects are followed, six requests
        // are sent at most, and a sixth redirect is refused.
        if (followed >= kMostRedirects) return ChatPostFailure::refusedWith(std::string(kCannotReach));
        auto& next = std::get<WebAddress>(target);
        // The host is unchanged, but its name may now resolve to other addresses, so the guard is
        // asked again for each hop.
        allowed = guardian.allowedAddresses(next);
        if (!allowed) return ChatPostFailure::refusedWith(std::string(kCannotReach));
        current = std::move(next);
    }
}

std::variant<WebAddress, ChatPostFailure> ChatPoster::redirectTarget(const WebAddress& first, const WebAddress& current,
                                                                     std::string_view location) {
    // A relative location is resolved against the address that sent it, not the first one.
    auto target = current.resolved(location);
    if (!target) return ChatPostFailure::refusedWith(std::string(kCannotReach));
    // Path and query may change freely. A move from http to https on the same host is refused,
    // because the scheme differs.
    if (target->scheme == first.scheme && target->host == first.host &&
        target->effectivePort() == first.effectivePort())
        return std::move(*target);
    return ChatPostFailure::refusedWith(std::string(kOtherAddress));
}

// The server's own message wins whatever the status. The fixed texts serve when the body is not
// JSON or has no string at error.message; a 500 then gives "The server rejected the request (HTTP
// 500)".
std::string ChatPoster::failureText(int status, std::string_view body) {
    if (auto value = JSONValue::decode(body)) {
        const JSONValue* error = value->valueForKey("error");
        const JSONValue* message = error ? error->valueForKey("message") : nullptr;
        if (message && message->stringValue()) return *message->stringValue();
    }
    switch (status) {
    case 401:
    case 403:
        // The keys live in the settings window's AI pane, so the text names it as its tab does.
        return "The server refused the key. Check it in Settings › AI.";
    case 404:
        return "Nothing answers at that address. Check the server URL.";
    case 429:
        return "The server is rate limiting. Try again in a moment.";
    default:
        return "The server rejected the request (HTTP " + std::to_string(status) + ")";
    }
}

} // namespace roza
