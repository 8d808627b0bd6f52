/*
 * Checks which parts the chat rail shows, first from a table of phase, history and blank flags,
 * then from a live ChatScreenState. The table calls the form of ChatRailParts::of that takes the
 * three values, the second test the one that takes a state, so together they cover the rule and
 * its reading from the state.
 */
#include "UI/Chat/plain/ChatRailParts.h"

#include <gtest/gtest.h>

using namespace roza;

// The flags count only once the phase is ready: the checking and setup rows keep their parts when
// history is on. In ready, history wins over blank, and both of its rows are the same. Otherwise
// blank chooses between the starters and the thread with its divider.
TEST(ChatRailParts, followPhaseHistoryAndBlank) {
    using P = ChatRailParts;
    using L = P::Leading;
    using M = P::Middle;
    struct Case {
        ChatPhase phase;
        bool history;
        bool blank;
        L leading;
        bool newChat;
        M middle;
        P::Insets insets;
        bool bottom, starters, divider;
        double composerTop;
    } cases[] = {
        {ChatPhase::checking, false, false, L::plainTitle, false, M::nothing, {}, false, false, false, 0},
        {ChatPhase::checking, true, true, L::plainTitle, false, M::nothing, {}, false, false, false, 0},
        {ChatPhase::setup, false, false, L::plainTitle, false, M::setupCard, {}, false, false, false, 0},
        {ChatPhase::setup, true, false, L::plainTitle, false, M::setupCard, {}, false, false, false, 0},
        {ChatPhase::ready, true, true, L::history, true, M::historyList, {8, 10, 8, 10}, false, false, false, 0},
        {ChatPhase::ready, true, false, L::history, true, M::historyList, {8, 10, 8, 10}, false, false, false, 0},
        {ChatPhase::ready, false, true, L::titleMenu, true, M::nothing, {}, true, true, false, 0},
        {ChatPhase::ready, false, false, L::titleMenu, true, M::thread, {16, 16, 8, 16}, true, false, true, 8},
    };
    for (const Case& c : cases) {
        const P parts = P::of(c.phase, c.history, c.blank);
        // Names the row's three inputs in a failure, since all rows share the same checks.
        SCOPED_TRACE(testing::Message() << int(c.phase) << c.history << c.blank);
        EXPECT_EQ(parts.leading, c.leading);
        EXPECT_EQ(parts.newChatButton, c.newChat);
        EXPECT_EQ(parts.middle, c.middle);
        EXPECT_EQ(parts.middleInsets, c.insets);
        EXPECT_EQ(parts.bottom, c.bottom);
        EXPECT_EQ(parts.starters, c.starters);
        EXPECT_EQ(parts.divider, c.divider);
        EXPECT_EQ(parts.composerTop, c.composerTop);
    }
}

TEST(ChatRailParts, aQuestionTurnsTheBlankChatIntoTheThread) {
    ChatScreenState state;
    state.preset({}, ChatPhase::ready);
    EXPECT_TRUE(ChatRailParts::of(state).starters);
    // Asserted, since the checks below mean nothing if the question was refused.
    ASSERT_TRUE(state.takeQuestion("Show me the posters I saved", 1, [] { return std::string("c"); }));
    const ChatRailParts parts = ChatRailParts::of(state);
    EXPECT_EQ(parts.middle, ChatRailParts::Middle::thread) << "streaming is not blank";
    EXPECT_FALSE(parts.starters);
    EXPECT_TRUE(parts.divider);
}
