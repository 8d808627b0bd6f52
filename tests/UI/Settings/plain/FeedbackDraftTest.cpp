#include "UI/Settings/plain/FeedbackDraft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace roza;

namespace {

using Titles = std::vector<std::string>;

TEST(FeedbackDraftTest, ChipsToggleAndTopicsFollowTheOrderTheyWerePicked) {
    FeedbackDraft draft;
    int changes = 0;
    draft.changed = [&] { ++changes; };
    EXPECT_EQ(draft.topics(), std::nullopt);
    draft.toggle("AI");
    draft.toggle("Speed");
    draft.toggle("AI");
    EXPECT_EQ(draft.picked(), Titles{"Speed"});
    EXPECT_EQ(draft.topics(), "Speed");
    draft.toggle("Tray");
    draft.toggle("AI");
    EXPECT_EQ(draft.topics(), "Speed, Tray, AI");
    EXPECT_EQ(changes, 5);
}

TEST(FeedbackDraftTest, TheWordsStopAt1100CharactersCountedAsPeopleSeeThem) {
    FeedbackDraft draft;
    EXPECT_EQ(draft.counter(), "0/1100");
    draft.setText(std::string(1500, 'a'));
    EXPECT_EQ(draft.text(), std::string(1100, 'a'));
    EXPECT_EQ(draft.counter(), "1100/1100");

    // Exactly at the limit nothing is cut; one more character is.
    const std::string thumb = "\U0001F44D\U0001F3FD"; // a thumb with a skin tone: one character
    std::string text;
    for (int i = 0; i < 1100; ++i) text += thumb;
    draft.setText(text);
    EXPECT_EQ(draft.text(), text);
    EXPECT_EQ(draft.counter(), "1100/1100");
    draft.setText(text + "b");
    EXPECT_EQ(draft.text(), text);

    draft.setText("  Faster boards  ");
    EXPECT_EQ(draft.text(), "  Faster boards  "); // as typed: the sender trims
    EXPECT_EQ(draft.counter(), "17/1100");
}

} // namespace

// What a send that did not go through carried comes back as the draft it was: its chips picked in
// the order they were sent, its words as written; titles that are no chip's are left out.
TEST(FeedbackDraftTest, ASentDraftIsResumedAsItWas) {
    FeedbackDraft draft;
    draft.toggle("Tray");
    draft.toggle("Look and feel");
    draft.setText("  The tray icon is hard to see  ");
    const FeedbackDraft back = FeedbackDraft::resumed(draft.topics(), draft.text());
    EXPECT_EQ(back.picked(), draft.picked());
    EXPECT_EQ(back.text(), draft.text());
    EXPECT_EQ(back.topics(), draft.topics());

    EXPECT_TRUE(FeedbackDraft::resumed(std::nullopt, "").picked().empty());
    EXPECT_EQ(FeedbackDraft::resumed(std::string("Speed, Nonsense, Speed, AI"), "x").picked(),
              (std::vector<std::string>{"Speed", "AI"}));
}
