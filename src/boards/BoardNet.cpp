/*
 * Turns one call for a URL into either a response body or a BoardImportError with a user text.
 * getJSON and postJSON both go through fetch, which checks the address, hands a BoardRequest to
 * the transport and decides from the BoardReply whether to return, wait and repeat, or throw. The
 * live transport reports failures as reply kinds and leaves that decision to fetch. A deadline set
 * in over is shared by later calls on the same net, so time spent in one shortens the next.
 */
#include "boards/BoardNet.h"

#include "base/Clock.h"
#include "base/JSONValue.h"
#include "base/WebAddress.h"
#include "boards/StrictJSON.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"

#include <cmath>
#include <thread>

namespace roza {

namespace {

[[noreturn]] void fail(std::string_view text) { throw BoardImportError{std::string(text)}; }

double secondsBetween(BoardNet::Clock::time_point from, BoardNet::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

BoardReply BoardReply::answer(int status, std::string body, std::map<std::string, std::string> headers, bool cutOff) {
    BoardReply reply;
    reply.kind = Kind::answer;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    reply.cutOff = cutOff;
    return reply;
}

// Leaves status at 0 and the body empty, so callers must look at kind before they read status.
BoardReply BoardReply::of(Kind kind) {
    BoardReply reply;
    reply.kind = kind;
    return reply;
}

const std::shared_ptr<LiveBoardTransport>& LiveBoardTransport::shared() {
    static const auto transport = std::make_shared<LiveBoardTransport>();
    return transport;
}

BoardReply LiveBoardTransport::send(const BoardRequest& request) {
    Http::Request http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    if (request.body) http.body = *request.body;
    http.timeoutSeconds = request.timeout;
    http.maxBytes = std::max<std::int64_t>(0, request.most);
    http.pinnedAddresses = request.pinnedAddresses;
    Http::Result result = Http::perform(http);
    if (auto* response = std::get_if<Http::Response>(&result))
        return BoardReply::answer(response->status, std::move(response->body), std::move(response->headers));
    auto& error = std::get<Http::Error>(result);
    switch (error.kind) {
    case Http::Error::Kind::timedOut:
        return BoardReply::of(BoardReply::Kind::timedOut);
    case Http::Error::Kind::offline:
        return BoardReply::of(BoardReply::Kind::offline);
    case Http::Error::Kind::cutOff:
        // Status and headers survive a broken transfer but the partial body is dropped. fetch can
        // therefore still honour a 429 with its retry-after, while a broken 2xx ends as
        // kBoardCutOff.
        return BoardReply::answer(error.status, {}, std::move(error.headers), true);
    case Http::Error::Kind::other:
        break;
    }
    return BoardReply::of(BoardReply::Kind::failed);
}

BoardNet BoardNet::over(std::shared_ptr<BoardTransport> transport, std::optional<double> seconds) {
    BoardNet net;
    net.transport = std::move(transport);
    if (seconds) net.deadline = steadyAfter(*seconds);
    return net;
}

BoardHeaders BoardNet::defaultHeaders() { return {{"User-Agent", std::string(kBoardUserAgent)}}; }

void BoardNet::sleepFor(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Non-answers, 429 and statuses from 500 up are tried again, for POST as well as GET; other
// outcomes return or throw at once.
std::string BoardNet::fetch(std::string_view method, const std::string& url, const std::optional<std::string>& body,
                            std::int64_t most, const BoardHeaders& headers) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
        double allowed = kAttemptSeconds;
        if (deadline) {
            // With a deadline, one attempt may use all the time left, be it 3 seconds or 60, in
            // place of kAttemptSeconds.
            allowed = secondsBetween(now(), *deadline);
            if (allowed <= 0) fail(kBoardTimedOut);
        }
        const std::optional<WebAddress> address = WebAddress::parse(url);
        if (!address) fail(kBoardUnreachableLink);
        const std::optional<std::vector<IPAddress>> checked = NetGuard::current().allowedAddresses(*address);
        if (!checked) fail(kBoardUnreachableLink);

        BoardRequest request;
        request.method = std::string(method);
        request.url = url;
        request.headers = headers;
        request.body = body;
        request.timeout = allowed;
        // The extra byte lets an oversized body be told from one that just fits: with a limit of
        // 100 the transport may deliver 101, and the size check below then refuses it.
        request.most = most + 1;
        for (const IPAddress& ip : *checked) request.pinnedAddresses.push_back(ip.text());
        const BoardReply reply = transport->send(request);

        // Whether time is left for a wait of `seconds` before the next attempt.
        const auto roomFor = [&](double seconds) {
            if (!deadline) return true;
            const double left = secondsBetween(now(), *deadline);
            return left > 0 && left > seconds;
        };

        if (reply.kind != BoardReply::Kind::answer) {
            // The kinds timedOut and failed share one text; only offline has its own.
            const std::string_view text = reply.kind == BoardReply::Kind::offline ? kBoardOffline : kBoardTimedOut;
            if (attempt == 2) fail(text);
            // Waits 0.4 seconds after the first attempt and 0.8 after the second.
            const double wait = 0.4 * std::pow(2.0, attempt);
            if (!(deadline ? roomFor(wait) : wait < kAttemptSeconds)) fail(text);
            sleep(wait);
            continue;
        }
        const int status = reply.status;
        if (status >= 200 && status <= 299) {
            // Must come before the body is returned: the live transport gives a broken transfer an
            // empty body, which would otherwise pass as a successful empty answer.
            if (reply.cutOff) fail(kBoardCutOff);
            if (static_cast<std::int64_t>(reply.body.size()) > most) fail(kBoardTooLarge);
            return reply.body;
        }
        if (status == 429 || status >= 500) {
            if (attempt == 2) fail(kBoardBusy);
            // Backs off 1 second, then 2, unless the site names its own wait; a retry-after that
            // decimalText doesn't accept leaves this value standing.
            double wait = std::pow(2.0, attempt);
            if (auto found = reply.headers.find("retry-after"); found != reply.headers.end())
                if (auto seconds = Strict::decimalText(found->second)) wait = static_cast<double>(*seconds);
            // A long wait ends the fetch instead of blocking the thread: a retry-after of 10 is
            // still waited out, 11 is not.
            if (wait > 10) fail(kBoardBusy);
            // A retry-after of 0 would otherwise repeat the request with no pause.
            if (wait == 0) wait = 1;
            if (!roomFor(wait)) fail(kBoardBusy);
            sleep(wait);
            continue;
        }
        if (status == 401 || status == 403) fail(kBoardPrivate);
        if (status == 404) fail(kBoardNothingThere);
        // What is left below 400 here is chiefly redirects, which are reported and not followed,
        // so no request goes to an address that skipped the guard's check.
        if (status < 400) fail(kBoardElsewhere);
        fail(kBoardRefused);
    }
    fail(kBoardTimedOut); // not reached: the last attempt always ends the loop
}

JSONValue BoardNet::getJSON(const std::string& url) const {
    const std::string body = fetch("GET", url, std::nullopt, kBoardJSONLimit, defaultHeaders());
    std::optional<JSONValue> value = JSONValue::decode(body);
    if (!value) fail(kSiteChanged);
    return std::move(*value);
}

std::string BoardNet::postJSON(const std::string& url, const std::string& body, std::int64_t most) const {
    BoardHeaders headers = defaultHeaders();
    headers.emplace_back("Content-Type", "application/json");
    std::string reply = fetch("POST", url, body, most, headers);
    // Only the "errors" member is examined. A reply that isn't JSON, or isn't an object, is
    // returned unchanged, so the caller has to decode and check it.
    if (std::optional<JSONValue> value = JSONValue::decode(reply))
        if (value->objectValue())
            if (const JSONValue* errors = value->valueForKey("errors"))
                if (const auto* list = errors->arrayValue(); list && !list->empty()) fail(kSiteChanged);
    return reply;
}

} // namespace roza
