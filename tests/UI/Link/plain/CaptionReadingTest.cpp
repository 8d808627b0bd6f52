/*
 * Checks how a console message becomes a caption answer: the marker tells whether the message is
 * meant for the reader, the JSON after it is decoded, and its state and lines are turned into
 * none, failed or a list of lines. The watch address and the script that prints such a message are
 * checked as well.
 */
#include "UI/Link/plain/CaptionReading.h"

#include <gtest/gtest.h>

#include <string>

namespace roza {
namespace {

// Text that does not decode is reported, and an empty JSONValue then stands in for it, so the
// remaining rows still run.
CaptionAnswer answerOf(const std::string& json) {
    const std::optional<JSONValue> value = JSONValue::decode(json);
    EXPECT_TRUE(value) << json;
    return CaptionReading::answer(value.value_or(JSONValue()));
}

// The state is looked at first: "none" wins even when lines are present, and an unknown state
// counts as failed. With "lines", at least one usable entry is needed. An entry without a text is
// merely skipped, while a text of the wrong type spoils the whole list.
TEST(CaptionReading, resultsGiveAnswers) {
    const CaptionAnswer said = CaptionAnswer::of({{18, "Said out loud."}});
    const struct {
        const char* json;
        CaptionAnswer answer;
    } cases[] = {
        {R"({"state":"none"})", CaptionAnswer::none()},
        {R"({"state":"none","lines":[{"time":"0:18","text":"x."}]})", CaptionAnswer::none()},
        {R"({"state":"failed"})", CaptionAnswer::failed()},
        {R"({"state":"later"})", CaptionAnswer::failed()},
        {R"({"state":3})", CaptionAnswer::failed()},
        {R"({})", CaptionAnswer::failed()},
        {R"([])", CaptionAnswer::failed()},
        {R"({"state":"lines","lines":[]})", CaptionAnswer::failed()},
        {R"({"state":"lines"})", CaptionAnswer::failed()},
        {R"({"state":"lines","lines":[{"time":"0:18"},{"time":"0:19"}]})", CaptionAnswer::failed()},
        {R"({"state":"lines","lines":[{"time":"0:18","text":"Said out loud."}]})", said},
        // Entries whose time does not read, or that lack a text, are skipped.
        {R"({"state":"lines","lines":[{"time":"soon","text":"a"},{"time":"0:18","text":"Said out loud."},{"time":"0:20"}]})",
         said},
        // Any other shape of the list counts as an empty one.
        {R"({"state":"lines","lines":[{"time":"0:18","text":"Said out loud."},{"time":"0:20","text":2}]})",
         CaptionAnswer::failed()},
        {R"({"state":"lines","lines":{"time":"0:18","text":"Said out loud."}})", CaptionAnswer::failed()},
        {R"({"state":"lines","lines":[{"time":"0:18","text":"Said out loud."},"x"]})", CaptionAnswer::failed()},
    };
    for (const auto& c : cases) EXPECT_EQ(answerOf(c.json), c.answer) << c.json;
}

// No value means the message is not the answer and can be passed over; failed means it carries the
// marker but cannot be used.
TEST(CaptionReading, onlyAMessageWithTheMarkerIsTheAnswer) {
    const std::string marker = CaptionReading::freshMarker();
    EXPECT_NE(marker, CaptionReading::freshMarker());
    EXPECT_EQ(CaptionReading::answerFromMessage(R"({"state":"none"})", marker), std::nullopt);
    // The beginning "roza-captions-" is not enough: the whole marker has to match.
    EXPECT_EQ(CaptionReading::answerFromMessage("roza-captions-"
                                                R"({"state":"none"})",
                                                marker),
              std::nullopt);
    EXPECT_EQ(CaptionReading::answerFromMessage(marker + R"({"state":"none"})", ""), std::nullopt);
    EXPECT_EQ(CaptionReading::answerFromMessage(marker + R"({"state":"none"})", marker), CaptionAnswer::none());
    // The closing brace is missing here; the next message is valid JSON, but a string instead of
    // an object.
    EXPECT_EQ(CaptionReading::answerFromMessage(marker + R"({"state":"none")", marker), CaptionAnswer::failed());
    EXPECT_EQ(CaptionReading::answerFromMessage(marker + "\"none\"", marker), CaptionAnswer::failed());

    // Well-formed JSON whose state alone would give none. The padding is as long as the limit by
    // itself, so the whole is over it, and failed shows that the size decides.
    std::string oversized = marker + R"({"state":"none","pad":")";
    oversized.append(CaptionReading::kMessageLimit, 'x');
    oversized += "\"}";
    EXPECT_EQ(CaptionReading::answerFromMessage(oversized, marker), CaptionAnswer::failed());
}

TEST(CaptionReading, watchAddressAndScript) {
    EXPECT_EQ(CaptionReading::watchAddress("dQw4w9WgXcQ"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ&hl=en");
    // The id is percent-encoded, so an "&" inside it cannot start another parameter.
    EXPECT_EQ(CaptionReading::watchAddress("a b&c"), "https://www.youtube.com/watch?v=a%20b%26c&hl=en");
    EXPECT_EQ(CaptionReading::watchAddress(""), std::nullopt);

    const std::string script = CaptionReading::transcriptScript("roza-captions-feed");
    // Both placeholders must be gone: the marker goes into the console.log call and the host into
    // the endsWith check.
    EXPECT_EQ(script.find("@MARKER@"), std::string::npos);
    EXPECT_EQ(script.find("@HOST@"), std::string::npos);
    EXPECT_NE(script.find("console.log(\"roza-captions-feed\" + JSON.stringify(result))"), std::string::npos);
    EXPECT_NE(script.find("endsWith(\"www.youtube.com\")"), std::string::npos);
}

} // namespace
} // namespace roza
