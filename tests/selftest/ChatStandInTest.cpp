#include "selftest/ChatStandIn.h"

#include "chat/Chat.h"
#include "chat/ChatPrompts.h"
#include "kit/Sounds.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Chat/ChatScreenModel.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// The system text goes first and the user's question is a fixed "q", so bodies built here differ
// in the system prompt alone. Encoding does the escaping, which lets a prompt hold quotes and
// newlines.
std::string requestBody(const std::string& system) {
    JSONObject head;
    head.set("role", JSONValue::string("system"));
    head.set("content", JSONValue::string(system));
    JSONObject question;
    question.set("role", JSONValue::string("user"));
    question.set("content", JSONValue::string("q"));
    JSONObject body;
    body.set("messages",
             JSONValue::array({JSONValue::object(std::move(head)), JSONValue::object(std::move(question))}));
    return JSONValue::object(std::move(body)).encoded();
}

TEST(ChatStandIn, eventStreamsCloseUnlessTheyHang) {
    const auto closed = ChatStandIn::eventStream({"a", "b"}, 0);
    ASSERT_EQ(closed.chunks.size(), 3u);
    EXPECT_EQ(closed.chunks[0], "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n");
    EXPECT_EQ(closed.chunks[2], "data: [DONE]\n\n");
    EXPECT_EQ(closed.status, 200);
    EXPECT_FALSE(closed.fails);
    // A hang of 30 seconds leaves out the closing [DONE] chunk: two pieces give two chunks here,
    // against three above.
    const auto open = ChatStandIn::eventStream({"a", "b"}, 30);
    EXPECT_EQ(open.chunks.size(), 2u);
    EXPECT_EQ(open.hangSeconds, 30);
}

TEST(ChatStandIn, cannedAnswersFollowTheSystemPrompt) {
    const std::string search = std::string(ChatPrompts::search);
    const std::string facts = std::string(ChatPrompts::facts) + "FACTS:\n";
    // A body that does not parse, or whose messages value is not an array, gets a lone ellipsis.
    // In the row with 9 saves, the count 3 comes from the matching line and not from the whole
    // library, and the folders B, A, B are named once each as "A and B". With a whole-library line
    // but no matching line, that line itself is the answer.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "\u2026"},
        {R"({"messages":"no"})", "\u2026"},
        {requestBody(std::string(ChatPrompts::general)), "Kerning is the space between two particular letters, set "
                                                         "by eye so that a word looks evenly spaced. Tracking is "
                                                         "different: it changes the space across a whole line."},
        {requestBody(search + "LIBRARY \u2014 the 2 saved things that match:\n- A \u2014 image\n- B \u2014 image"),
         "Here are your 2 posters, mostly blue and orange."},
        {requestBody(search + std::string(ChatPrompts::kNothingMatches)),
         "Nothing saved matches that. Try other words."},
        {requestBody(facts + "Whole library: 9 saves (9 pictures), on 2 boards.\nSaves matching \"poster\": 3 (3 "
                             "pictures).\nSome of them, newest first:\n- Gig poster \u2014 image; folder: B; saved "
                             "x\n- Old \u2014 image; folder: A\n- Other \u2014 image; folder: B"),
         "You have 3 posters, all on your A and B board. The newest is Gig poster."},
        {requestBody(facts + "Saves matching \"poster\": 0."), "You have 0 posters. The newest is one of them."},
        {requestBody(facts + "Whole library: 4 saves (4 pictures), on 0 boards."),
         "Whole library: 4 saves (4 pictures), on 0 boards."},
        {requestBody(facts + "No library is open."), "\u2026"},
    };
    for (const auto& [body, answer] : cases) EXPECT_EQ(ChatStandIn::cannedAnswer(body), answer) << body;
}

TEST(ChatStandIn, aPieceWithQuotesBackslashesAndLinesReachesTheAnswerUnchanged) {
    qtApp();
    // The sound output is shared, so a silent one goes in before the kit runs and is cleared at
    // the end.
    Sounds::shared().output = [](Sounds::Sound, float) {};
    const std::string tricky = "say \"hi\"\\ then\nnext line";
    ChatStandIn::Kit kit = ChatStandIn::makeKit(true, [&](const ChatRequest&) {
        return ChatStandIn::eventStream({tricky, "!"});
    });
    kit.model->send("what is kerning?");
    ASSERT_TRUE(spinUntil([&] { return !kit.model->streaming(); }));
    EXPECT_EQ(kit.model->sessions().front().messages.back().content, tricky + "!");
    EXPECT_EQ(kit.transport->log().size(), 1u);
    ChatStandIn::removeKit(kit);
    Sounds::shared().output = nullptr;
}

} // namespace
} // namespace roza
