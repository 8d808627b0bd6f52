#pragma once

// Anonymous usage signals and feedback, to the signal service. A signal names the event and carries
// a small JSON object of details; the user shows only as a pseudonymous id, the SHA-256 of a seed
// kept in the preferences and the service's app id. A build that names no signal service
// sends nothing. Main thread.

#include "base/JSONValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class Prefs;

struct Telemetry {
    // Runs on the main thread once the service answered: true for a 2xx answer.
    using Answered = std::function<void(bool delivered)>;
    // Takes the endpoint and the body and sends them; calls `answered` (when given) with the outcome.
    using Poster = std::function<void(const std::string& url, std::string body, Answered answered)>;

    std::shared_ptr<Prefs> prefs;
    Poster send = post;

    // The service's endpoint for this build; empty when the build names no service.
    static const std::string& endpoint();
    // The service's identifier of this application.
    static const std::string& appID();

    // Builds the body of one signal and hands it to `send`.
    void signal(std::string_view name, const JSONObject& payload, Answered answered = {}) const;
    // The same, only when "shareAnalytics" holds the boolean true; true when it was sent.
    bool signalIfAllowed(std::string_view name, const JSONObject& payload) const;
    // "Roza.feedback.sent" with the topic (or "") and the message trimmed and cut to 2000
    // characters. False, and nothing sent, when both are empty; true once handed on, and
    // `answered` then hears whether the service took it.
    bool sendFeedback(const std::optional<std::string>& topic, std::string_view message, Answered answered = {}) const;

    // The body of one signal: a JSON array of one compact object.
    static std::string body(std::string_view name, const JSONObject& payload, std::string_view clientUser);
    // The seed under "analyticsUser", made ("roza-" and the moment, in nanoseconds since 1970, in
    // upper-case hexadecimal) and saved the first time; a seed already stored is kept, whatever its form.
    static std::string clientSeed(Prefs& prefs);
    // The pseudonymous id: the SHA-256 of the seed and the app id, in lower-case hexadecimal.
    static std::string clientUser(std::string_view seed);

    // The default poster: a POST on a worker thread; an empty address answers false at once.
    static void post(const std::string& url, std::string body, Answered answered);

    static constexpr std::size_t kMessageCharacters = 2000;
};

} // namespace roza
