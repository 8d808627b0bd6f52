/*
 * Starts and stops the loopback listener and holds the HTTP rules it applies: reading a head,
 * deciding whether it may go on, and framing the reply. For each connection the listener runs
 * parseHead, then checkHead, then contentLength and bodyLimit to learn how much body to wait for.
 * The finished request goes to route, and its answer is sent through replyBody and replyHead. The
 * helpers for heads and replies are static and work on their arguments alone, so the listener's
 * reading thread and its pool can call them without a lock. The token and port are the state that
 * ties a running bridge to its checks.
 */
#include "bridge/Bridge.h"

#include "base/Digest.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "bridge/BridgeListener.h"
#include "platform/HttpClient.h"
#include "prefs/Channel.h"

#include <charconv>
#include <limits>

namespace roza {

namespace {

// White space as the length check trims it: spaces, tabs and line breaks.
std::string_view trimWhiteSpace(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "OK";
    }
}

} // namespace

// Copies the error text into the JSON, so the view need not outlive the call.
Bridge::Reply Bridge::failure(int status, std::string_view error) {
    return {status, JSONValue::object(JSONObject::fromMembers(
                        {{"ok", JSONValue::boolean(false)}, {"error", JSONValue::string(std::string(error))}}))};
}

Bridge::Reply Bridge::refusal(int status, std::string_view error) {
    return {status, JSONValue::object(JSONObject::fromMembers({{"error", JSONValue::string(std::string(error))}}))};
}

// The result is a view into target and dies with the request or a change to it. "/capture?x=1"
// gives "/capture"; without a "?", find returns npos and substr keeps the whole target.
std::string_view Bridge::Request::path() const {
    const std::string_view whole = target;
    return whole.substr(0, whole.find('?'));
}

// The 32 random bytes become 64 hex digits, drawn anew for each bridge, so a token from an earlier
// bridge no longer matches.
Bridge::Bridge(std::uint16_t port, std::shared_ptr<const BridgeHost> host, LibraryProvider library)
    : port_(port), host_(std::move(host)), library_(std::move(library)), token_(hexLower(randomBytes(32))) {}

Bridge::~Bridge() { cancel(); }

// A second call while listening returns at once. The ping check can hold the caller for its
// two-second timeout. If the Listener constructor throws, listener_ stays empty and listening()
// still tells false.
void Bridge::start() {
    if (listener_ || (port_ != 0 && answersPing(port_))) return;
    listener_ = std::make_unique<Listener>(*this);
}

bool Bridge::listening() const { return listener_ != nullptr; }

// Destroying the Listener joins its reading thread and waits for the pool, so this can block while
// a route runs. With no listener it does nothing, which lets the destructor follow an earlier
// cancel.
void Bridge::cancel() { listener_.reset(); }

// For a bridge made with port 0, the port shown is the real one only after start, when the
// Listener has written it to port_.
JSONValue Bridge::pingAnswer() const {
    const Channel channel = Channel::current();
    return JSONValue::object(JSONObject::fromMembers({
        {"ok", JSONValue::boolean(true)},
        {"name", JSONValue::string(channel.name)},
        {"channel", JSONValue::string(channel.id == Channel::stable().id ? "stable" : "native")},
        {"port", JSONValue::integer(port_)},
        {"version", JSONValue::string(host_->version())},
        {"hidden", JSONValue::boolean(host_->hidden())},
        {"token", JSONValue::string(token_)},
    }));
}

bool Bridge::answersPing(std::uint16_t port) {
    Http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/ping";
    request.timeoutSeconds = 2;
    request.maxBytes = kMostOtherBody;
    // Another user's listener on the port is no bridge of ours: its answer counts as none.
    request.ownUserServerOnly = true;
    const Http::Result result = Http::perform(request);
    const auto* response = std::get_if<Http::Response>(&result);
    // A transport failure leaves no Response in the result and counts as no answer, just like a
    // status other than 200.
    return response && response->status == 200;
}

// --- the head ------------------------------------------------------------------------------------

std::optional<std::string_view> Bridge::header(std::string_view name, const Request& request) {
    for (const auto& [key, value] : request.headers)
        if (equalsIgnoringAsciiCase(key, name)) return std::string_view(value);
    return std::nullopt;
}

bool Bridge::tokenMatches(std::string_view expected, std::optional<std::string_view> given) {
    // The size test also keeps the loop below inside both strings.
    if (!given || given->size() != expected.size()) return false;
    // Each differing bit is gathered here instead of returning at the first mismatch, which keeps
    // the time independent of the position.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (*given)[i]);
    return difference == 0;
}

bool Bridge::hostAllowed(std::optional<std::string_view> host, std::uint16_t port) {
    if (!host) return true;
    const std::string suffix = ":" + std::to_string(port);
    for (const std::string_view name : {"127.0.0.1", "localhost", "[::1]"})
        if (equalsIgnoringAsciiCase(*host, std::string(name) + suffix)) return true;
    return false;
}

std::optional<std::int64_t> Bridge::contentLength(std::optional<std::string_view> value) {
    if (!value) return 0;
    std::string_view digits = trimWhiteSpace(*value);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // from_chars would itself accept a minus sign, so without this test "+-5" would get past the
    // sign handling above as a number.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // A number past 64 bits, such as 9223372036854775808, ends here as an error rather than
    // wrapping.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // "-0" reads as 0, while "-5" is no length.
    if (negative && length != 0) return std::nullopt;
    return length;
}

std::optional<Bridge::Reply> Bridge::checkHead(const Request& request, std::string_view token, std::uint16_t port) {
    if (!hostAllowed(header("Host", request), port)) return refusal(403, "bad host");
    // Listener::read dereferences the parsed length without testing it again, and relies on this
    // refusal.
    if (!contentLength(header("Content-Length", request))) return refusal(400, "bad length");
    // A body is read by its length alone: a chunked one (or any other transfer coding) is refused.
    if (header("Transfer-Encoding", request)) return refusal(400, "bad length");
    const std::string_view path = request.path();
    // The Host and length checks above hold for these two as well; only the origin and token
    // checks are passed over.
    if ((request.method == "GET" && path == "/ping") || path == "/mcp") return std::nullopt;
    // A request without an Origin header goes on to the token check.
    if (const auto origin = header("Origin", request); origin && !origin->starts_with("chrome-extension://"))
        return refusal(403, "bad origin");
    if (!tokenMatches(token, header("X-Roza-Token", request))) return refusal(401, "bad token");
    return std::nullopt;
}

Bridge::Request Bridge::parseHead(std::string_view head) {
    Request request;
    std::size_t at = 0;
    bool first = true;
    // For "GET /ping HTTP/1.1\r\nHost: x" the first line ends at 18 and the next starts at 20.
    // After the last line, at lies two past the size, which ends the loop; an empty head still
    // makes one pass and leaves method and target empty.
    while (at <= head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        if (first) {
            first = false;
            std::vector<std::string_view> pieces;
            std::size_t pos = 0;
            // Stops after method and target, so the HTTP version is not looked at. Runs of spaces
            // count as one separator.
            while (pos < line.size() && pieces.size() < 2) {
                while (pos < line.size() && line[pos] == ' ') ++pos;
                if (pos >= line.size()) break;
                std::size_t stop = line.find(' ', pos);
                if (stop == std::string_view::npos) stop = line.size();
                pieces.push_back(line.substr(pos, stop - pos));
                pos = stop;
            }
            if (!pieces.empty()) request.method = std::string(pieces[0]);
            if (pieces.size() > 1) request.target = std::string(pieces[1]);
            continue;
        }
        // Splitting at the first colon keeps later ones in the value, such as the port in "Host:
        // localhost:8123". A line without a colon is dropped.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     trimmedWhere(line.substr(colon + 1), isSpaceOrTab));
    }
    return request;
}

std::int64_t Bridge::bodyLimit(std::string_view path) {
    if (path == "/capture") return kMostCaptureBody;
    if (path == "/boards/import") return kMostBoardOfferBody;
    return kMostOtherBody;
}

// --- the reply -----------------------------------------------------------------------------------

std::string Bridge::replyHead(const Reply& reply, std::size_t bodySize) {
    std::string head;
    head.reserve(160);
    head += "HTTP/1.1 ";
    head += std::to_string(reply.status);
    head += ' ';
    head += phrase(reply.status);
    head += "\r\n";
    if (reply.body || reply.encodedBody) head += "Content-Type: application/json\r\nCache-Control: no-store\r\n";
    head += "Content-Length: ";
    head += std::to_string(bodySize);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

// An encoded body wins over a JSON one. The pointer is never null, even for a reply without a
// body, so callers dereference it directly.
std::shared_ptr<const std::string> Bridge::replyBody(const Reply& reply) {
    if (reply.encodedBody) return reply.encodedBody;
    return std::make_shared<const std::string>(reply.body ? reply.body->encoded() : std::string());
}

std::string Bridge::replyBytes(const Reply& reply) {
    const auto body = replyBody(reply);
    return replyHead(reply, body->size()) + *body;
}

} // namespace roza
