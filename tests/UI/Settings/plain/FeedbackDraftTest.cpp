#include "UI/Settings/plain/FeedbackDraft.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(FeedbackDraftTest, ChipsToggleInTheOrderPicked) {
    FeedbackDraft draft;
    EXPECT_FALSE(draft.topics());
    draft.toggle("AI");
    draft.toggle("Speed");
    draft.toggle("AI");
    EXPECT_EQ(draft.topics(), std::optional<std::string>("Speed"));
    draft.toggle("Menu bar");
    EXPECT_EQ(draft.topics(), std::optional<std::string>("Speed, Menu bar"));
    EXPECT_EQ(FeedbackDraft::chips().size(), 9u);
}

TEST(FeedbackDraftTest, TheLimitCountsCharactersAsTheUserSeesThem) {
    FeedbackDraft draft;
    EXPECT_EQ(draft.counter(), "0/1100");
    EXPECT_FALSE(draft.setText(std::string(1100, 'a')));
    EXPECT_EQ(draft.counter(), "1100/1100");
    EXPECT_TRUE(draft.setText(std::string(1101, 'a')));
    EXPECT_EQ(draft.text(), std::string(1100, 'a'));
    EXPECT_TRUE(draft.setText(std::string(1500, 'b')));
    EXPECT_EQ(draft.counter(), "1100/1100");
    // A waving hand with a skin tone is one character of eight bytes.
    std::string hands;
    for (int i = 0; i < 1101; ++i) hands += "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD";
    EXPECT_TRUE(draft.setText(hands));
    EXPECT_EQ(draft.text().size(), 1100u * 8u);
    EXPECT_EQ(draft.counter(), "1100/1100");
}

} // namespace
} // namespace roza
