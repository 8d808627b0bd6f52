/*
 * Checks what Telemetry sends, under which id, and when it may send at all. The fixture gives it
 * preferences in a temporary file and replaces its send function with one that collects the
 * bodies, so signals and feedback can be compared as text without a network. Only the last test
 * calls the real post, and it is skipped when the build names an endpoint.
 */
#include "updates/Telemetry.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/MainActor.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace roza {
namespace {

namespace fs = std::filesystem;

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = fs::temp_directory_path() / ("roza-telemetry-" + uuidString() + ".json");
        telemetry.prefs = Prefs::open(file);
        // Answers success before returning, so a test can check the outcome right after the call.
        // The callback is optional and has to be tested first.
        telemetry.send = [this](const std::string&, std::string body, Telemetry::Answered answered) {
            bodies.push_back(std::move(body));
            if (answered) answered(true);
        };
    }
    void TearDown() override { fs::remove(file); }

    fs::path file;
    Telemetry telemetry;
    std::vector<std::string> bodies;
};

TEST_F(TelemetryTest, TheBodyIsOneCompactLineInKeyOrder) {
    // The topic is set first but the message is expected first: keys come out sorted, not in the
    // order they were set.
    JSONObject payload;
    payload.set("topic", JSONValue::string("Speed"));
    payload.set("message", JSONValue::string("a \"quote\""));
    EXPECT_EQ(Telemetry::body("Roza.feedback.sent", payload, "abc"),
              "[{\"appID\":\"" + Telemetry::appID() +
                  "\",\"clientUser\":\"abc\",\"payload\":{\"message\":\"a \\\"quote\\\"\",\"topic\":\"Speed\"},"
                  "\"type\":\"Roza.feedback.sent\"}]");
}

// The seed's digits read back as a moment between the clock's readings before and after it was made.
std::optional<double> seedMoment(const std::string& seed) {
    // Accepts "roza-" followed by 1 to 16 digits without a leading zero. Sixteen hex digits are
    // the most that fit in 64 bits, so the conversion below cannot overflow.
    if (!seed.starts_with("roza-") || seed.size() <= 5 || seed.size() > 5 + 16 || seed[5] == '0') return std::nullopt;
    const std::string digits = seed.substr(5);
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
    // The digits count nanoseconds, and the division brings them to the seconds that wallSeconds
    // gives.
    return double(std::stoull(digits, nullptr, 16)) / 1e9;
}

TEST_F(TelemetryTest, TheIdIsAHashOfASeedOfTheMomentKeptInThePreferences) {
    const double before = wallSeconds();
    telemetry.signal("Roza.app.launch", {});
    const double after = wallSeconds();
    telemetry.signal("Roza.app.launch", {});
    ASSERT_EQ(bodies.size(), 2u);
    // Equal bodies show that the second signal reused the stored seed; a new one would have
    // changed the hash.
    EXPECT_EQ(bodies[0], bodies[1]);
    const JSONValue seed = telemetry.prefs->value(PrefKeys::analyticsUser);
    ASSERT_TRUE(seed.stringValue());
    const std::optional<double> moment = seedMoment(*seed.stringValue());
    ASSERT_TRUE(moment) << *seed.stringValue();
    // The small slack covers the rounding when a nanosecond count becomes a double.
    EXPECT_GE(*moment, before - 1e-5);
    EXPECT_LE(*moment, after + 1e-5);
    EXPECT_EQ(bodies[0].find(*seed.stringValue()), std::string::npos) << "the raw seed never leaves";
    // The id sent is the SHA-256 of the seed followed by the app id, in hex.
    EXPECT_NE(bodies[0].find(sha256Hex(*seed.stringValue() + Telemetry::appID())), std::string::npos);
    // An empty or odd seed is replaced by a new one.
    for (JSONValue odd : {JSONValue::string(""), JSONValue::integer(4)}) {
        telemetry.prefs->set(PrefKeys::analyticsUser, odd);
        const std::string fresh = Telemetry::clientSeed(*telemetry.prefs);
        EXPECT_NE(fresh, *seed.stringValue());
        EXPECT_TRUE(seedMoment(fresh)) << fresh;
    }
    // A seed stored earlier in another form is kept: the id it gives stays the person's.
    const std::string earlier = "roza-" + std::string(32, 'A');
    // Its 32 digits are more than seedMoment would take, so clientSeed must not demand the current
    // form from a seed already stored.
    telemetry.prefs->set(PrefKeys::analyticsUser, JSONValue::string(earlier));
    EXPECT_EQ(Telemetry::clientSeed(*telemetry.prefs), earlier);
}

TEST_F(TelemetryTest, UsageWaitsForAYesWhileFeedbackIsItsOwnYes) {
    telemetry.prefs->set(PrefKeys::shareAnalytics, JSONValue::boolean(false));
    EXPECT_FALSE(telemetry.signalIfAllowed("Roza.app.launch", {}));
    // Only a boolean can be a yes; the text "true" counts as a no.
    telemetry.prefs->set(PrefKeys::shareAnalytics, JSONValue::string("true"));
    EXPECT_FALSE(telemetry.signalIfAllowed("Roza.app.launch", {}));
    EXPECT_TRUE(bodies.empty());

    // Trimming has to come before the cut to 2000: cutting first would spend three characters on
    // the leading blanks and leave 1997 letters.
    const std::string long2500 = "  \n" + std::string(2500, 'a') + " \t";
    bool delivered = false;
    // Goes out although usage sharing is still not allowed, and a missing topic is sent as an
    // empty string.
    EXPECT_TRUE(telemetry.sendFeedback(std::nullopt, long2500, [&](bool ok) { delivered = ok; }));
    EXPECT_TRUE(delivered);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("\"message\":\"" + std::string(2000, 'a') + "\""), std::string::npos);
    EXPECT_NE(bodies[0].find("\"topic\":\"\""), std::string::npos);

    // Feedback needs a topic or a message that is more than blanks. These two calls send nothing,
    // while the topic "Bug" alone is enough, which brings the total to two bodies.
    EXPECT_FALSE(telemetry.sendFeedback(std::nullopt, " \n\t "));
    EXPECT_FALSE(telemetry.sendFeedback(std::string(), ""));
    EXPECT_TRUE(telemetry.sendFeedback(std::string("Bug"), "   "));
    EXPECT_NE(bodies.back().find("\"payload\":{\"message\":\"\",\"topic\":\"Bug\"}"), std::string::npos);
    EXPECT_EQ(bodies.size(), 2u);
}

TEST_F(TelemetryTest, ABuildWithoutAServiceAnswersNotDelivered) {
    if (!Telemetry::endpoint().empty()) GTEST_SKIP() << "this build names a signal service";
    MainLoop loop;
    std::optional<bool> delivered;
    Telemetry::post(Telemetry::endpoint(), "[]", [&](bool ok) { delivered = ok; });
    // The answer may arrive through the main loop, so the loop has to run until the callback has
    // set a value; having no service must still end in an answer of false, not in silence.
    ASSERT_TRUE(loop.runUntil([&] { return delivered.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(*delivered);
}

} // namespace
} // namespace roza
