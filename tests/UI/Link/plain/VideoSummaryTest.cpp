/*
 * Follows a video summary from request to result: passages become a two-message conversation with
 * a limit on its length, streamed pieces grow into the text shown, and the final JSON ends in
 * done, failed or idle. Each step is a function of its arguments, apart from SummaryPieces, which
 * gathers the pieces of one answer.
 */
#include "UI/Link/plain/VideoSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roza {
namespace {

// The user's message is the second; the first is the system prompt. A missing or differently
// shaped message breaks the test here.
std::string userText(const VideoSummary::Request& request) {
    const JSONValue::Array& messages = *request.conversation.arrayValue();
    return *messages.at(1).valueForKey("content")->stringValue();
}

std::string captionsSent(const VideoSummary::Request& request) {
    const std::string user = userText(request);
    // 10 is the length of "Captions:\n", so what follows the heading is returned.
    return user.substr(user.find("Captions:\n") + 10);
}

// Passages are joined with one space and sent without their times. With no passages both headings
// still stand, with nothing after the second.
TEST(VideoSummary, theRequestCarriesItsOwnPromptAndTheCaptions) {
    const VideoSummary::Request request = VideoSummary::request("A video", {{0, "One."}, {4, "Two."}});
    const JSONValue::Array& messages = *request.conversation.arrayValue();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(*messages[0].valueForKey("role")->stringValue(), "system");
    EXPECT_EQ(*messages[0].valueForKey("content")->stringValue(), VideoSummary::kPrompt);
    EXPECT_EQ(*messages[1].valueForKey("role")->stringValue(), "user");
    EXPECT_EQ(userText(request), "Video: A video\n\nCaptions:\nOne. Two.");
    EXPECT_EQ(request.upTo, std::nullopt);
    EXPECT_EQ(userText(VideoSummary::request("", {})), "Video: \n\nCaptions:\n");
}

// A passage goes in whole or not at all, and upTo is the start of the first one left out. 59990 +
// 20 is over 60000, so the second stays out and upTo is 3600. The joining spaces do not count:
// 59999 + 1 fits, though 60001 characters are sent.
TEST(VideoSummary, captionsAreCutAt60000Characters) {
    const struct {
        std::vector<CaptionLine> passages;
        std::size_t sent;
        std::optional<double> upTo;
    } cases[] = {
        {{{0, std::string(59990, 'a')}, {3600, std::string(20, 'b')}}, 59990, 3600},
        {{{0, std::string(59999, 'a')}, {7, "b"}}, 60001, std::nullopt},
        {{{5, std::string(60001, 'a')}, {7, "b"}}, 0, 5},
        // Characters, not bytes: 30,000 two-byte letters and 30,000 more fit.
        {{{0, std::string(30000, 'a')},
          {1,
           [] {
               std::string s;
               for (int i = 0; i < 30000; ++i) s += "é";
               return s;
           }()}},
         30000 + 1 + 60000,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const VideoSummary::Request request = VideoSummary::request("x", c.passages);
        // size() counts bytes, so the two-byte letters make the last row 90001 long although it
        // holds 60000 letters.
        EXPECT_EQ(captionsSent(request).size(), c.sent);
        EXPECT_EQ(request.upTo, c.upTo);
    }
}

TEST(VideoSummary, theLongVideoStopsAtItsSixtiethLine) {
    std::vector<CaptionLine> video;
    for (int i = 0; i < 100; ++i) video.push_back({double(i), std::string(1000, 'a')});
    // Sixty lines of 1000 fill the limit exactly, so the line at 60 is the first left out. If the
    // joining spaces counted, it would be the line at 59.
    EXPECT_EQ(VideoSummary::request("x", video).upTo, 60);
    EXPECT_EQ(VideoSummary::request("x", {video.begin(), video.begin() + 3}).upTo, std::nullopt);
}

// No value means that what is shown stays. The shorter "It" does not replace "It says", but "Is",
// as long as "It", does replace it. Only a waiting or writing summary takes a piece, so a late one
// cannot reopen a finished summary.
TEST(VideoSummary, streamedCopiesNeverShortenTheText) {
    EXPECT_EQ(VideoSummary::shownPiece(TalkSummary::waiting(), "It"), TalkSummary::writing("It"));
    EXPECT_EQ(VideoSummary::shownPiece(TalkSummary::writing("It says"), "It"), std::nullopt);
    EXPECT_EQ(VideoSummary::shownPiece(TalkSummary::writing("It"), "It says"), TalkSummary::writing("It says"));
    EXPECT_EQ(VideoSummary::shownPiece(TalkSummary::writing("It"), "Is"), TalkSummary::writing("Is"));
    for (const TalkSummary& other : {TalkSummary::idle(), TalkSummary::done("x"), TalkSummary::failed("x")})
        EXPECT_EQ(VideoSummary::shownPiece(other, "It says"), std::nullopt);

    // add() returns the whole text so far, not just the new piece, which is the form shownPiece
    // compares.
    VideoSummary::SummaryPieces pieces;
    EXPECT_EQ(pieces.add("It says "), "It says ");
    EXPECT_EQ(pieces.add("one thing."), "It says one thing.");
}

// Only a boolean true counts as success; the string "true" fails. A success needs text left after
// trimming, and a failure shows its detail only if that is a string with something in it.
// Cancelling gives idle and drops the partial "It says".
TEST(VideoSummary, resultsEndTheSummary) {
    const struct {
        const char* json;
        TalkSummary summary;
    } cases[] = {
        {R"({"ok":true,"text":"  It says one thing.\n"})", TalkSummary::done("It says one thing.")},
        {R"({"ok":true,"text":"   "})", TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
        {R"({"ok":true})", TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
        {R"({"ok":false,"reason":"error","detail":"Rate limit"})", TalkSummary::failed("Rate limit")},
        {R"({"ok":false,"reason":"error","detail":""})", TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
        {R"({"ok":false,"reason":"error","detail":4})", TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
        {R"({"ok":false,"reason":"not-configured"})", TalkSummary::failed(std::string(VideoSummary::kNeedsAI))},
        {R"({"ok":false,"reason":"cancelled","text":"It says"})", TalkSummary::idle()},
        {R"({"ok":"true","text":"x"})", TalkSummary::failed(std::string(VideoSummary::kNothingSaid))},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoSummary::finished(*JSONValue::decode(c.json)), c.summary) << c.json;
}

} // namespace
} // namespace roza
