/*
 * Posts named events with a small JSON payload under a hashed user id. The common path is
 * signal(): it gets or makes the seed, hashes it with the app id, builds the body and passes it to
 * the replaceable `send`. The two callers in front of it, signalIfAllowed() and sendFeedback(),
 * first decide whether anything is to be sent. By default post() does the network work on a pool
 * thread and brings the outcome back through the main actor.
 */
#include "updates/Telemetry.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/JSONWriter.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "platform/HttpClient.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace roza {

#ifndef ROZA_TELEMETRY_HOST
#define ROZA_TELEMETRY_HOST ""
#endif
#ifndef ROZA_TELEMETRY_APP_ID
#define ROZA_TELEMETRY_APP_ID ""
#endif

const std::string& Telemetry::endpoint() {
    static const std::string url = [] {
        std::string host = ROZA_TELEMETRY_HOST;
        while (!host.empty() && host.back() == '/') host.pop_back();
        // Both the host and the app id must be given; with either missing the address is empty,
        // which post() answers with false without a request.
        return host.empty() || appID().empty() ? std::string() : host + "/v2/namespace/roza.pembrosk/";
    }();
    return url;
}

const std::string& Telemetry::appID() {
    static const std::string id = ROZA_TELEMETRY_APP_ID;
    return id;
}

std::string Telemetry::body(std::string_view name, const JSONObject& payload, std::string_view clientUser) {
    // The payload's members in the writer's key order, sorted by their bytes.
    std::vector<const JSONMember*> members;
    // Pointers into `payload`, so no member is copied for the sort; they hold only while it stays
    // unchanged.
    for (const JSONMember& member : payload) members.push_back(&member);
    std::sort(members.begin(), members.end(), [](const JSONMember* a, const JSONMember* b) { return a->key < b->key; });
    JSONWriter writer(false);
    writer.writeArray([&](ArrayWriter& array) {
        array.element().writeObject([&](ObjectWriter& object) {
            object.key("appID").writeString(appID());
            object.key("clientUser").writeString(clientUser);
            object.key("payload").writeObject([&](ObjectWriter& details) {
                for (const JSONMember* member : members) details.key(member->key).writeValue(member->value);
            });
            object.key("type").writeString(name);
        });
    });
    return writer.takeBytes();
}

std::string Telemetry::clientSeed(Prefs& prefs) {
    const JSONValue stored = prefs.value(PrefKeys::analyticsUser);
    if (const auto* text = stored.stringValue(); text && !text->empty()) return *text;
    // The moment it was made, in nanoseconds since 1970: only its hash with the app id leaves the machine.
    char digits[17];
    // Sixteen hexadecimal digits hold the largest 64-bit value, and the seventeenth place is for
    // the closing zero.
    std::snprintf(digits, sizeof digits, "%llX",
                  static_cast<unsigned long long>(static_cast<std::uint64_t>(wallSeconds() * 1'000'000'000.0)));
    std::string seed = "roza-" + std::string(digits);
    prefs.set(PrefKeys::analyticsUser, JSONValue::string(seed));
    return seed;
}

std::string Telemetry::clientUser(std::string_view seed) { return sha256Hex(std::string(seed) + appID()); }

void Telemetry::signal(std::string_view name, const JSONObject& payload, Answered answered) const {
    // Without preferences the seed is empty, so such signals all carry one and the same id.
    const std::string user = prefs ? clientUser(clientSeed(*prefs)) : clientUser("");
    if (send) send(endpoint(), body(name, payload, user), std::move(answered));
}

bool Telemetry::signalIfAllowed(std::string_view name, const JSONObject& payload) const {
    if (!prefs) return false;
    const JSONValue share = prefs->value(PrefKeys::shareAnalytics);
    // A missing or non-boolean setting counts as no, and returning here leaves no new seed behind
    // in the preferences.
    if (!share.boolValue() || !*share.boolValue()) return false;
    signal(name, payload);
    return true;
}

bool Telemetry::sendFeedback(const std::optional<std::string>& topic, std::string_view message,
                             Answered answered) const {
    // Trimmed before the cut, so blanks at the front do not use up the 2000 characters.
    const std::string text = clippedCharacters(trimmed(message), kMessageCharacters);
    const std::string subject = topic.value_or("");
    // A topic alone is enough: blanks with the topic "Bug" go out with an empty message. On false
    // `answered` is not called.
    if (text.empty() && subject.empty()) return false;
    JSONObject payload;
    payload.set("message", JSONValue::string(text));
    payload.set("topic", JSONValue::string(subject));
    signal("Roza.feedback.sent", payload, std::move(answered));
    return true;
}

void Telemetry::post(const std::string& url, std::string body, Answered answered) {
    if (url.empty()) {
        // Goes through the main actor too, so the caller hears the outcome by the same route as
        // after a real request.
        if (answered) MainActor::post([answered] { answered(false); });
        return;
    }
    ThreadPool::utility().async([url, body = std::move(body), answered = std::move(answered)] {
        Http::Request request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        request.body = body;
        request.timeoutSeconds = 60;
        request.maxBytes = 64 << 10;
        const Http::Result result = Http::perform(request);
        const auto* response = std::get_if<Http::Response>(&result);
        // A transfer that failed holds no Response and counts as undelivered, like a status
        // outside the range: 204 is delivered, 404 is not.
        const bool delivered = response && response->status >= 200 && response->status <= 299;
        if (answered) MainActor::post([answered, delivered] { answered(delivered); });
    });
}

} // namespace roza
