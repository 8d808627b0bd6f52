/*
 * Checks a fixed picture of two sample dialogs, the sample data for it, and demos that raise
 * working dialogs and report the answer in a toast. The still is built from its table entry and
 * measured with no session open, whereas the demos are driven by pressing a session's button by
 * index and reading the toast stack. The fixture mutes sounds, closes leftover sessions and moves
 * the fake clock on, so that a dialog from one test does not reach the next.
 */
#include "kit/dialogs/KitDialogStill.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/dialogs/RozaTickBox.h"
#include "kit/KitOverlay.h"
#include "kit/KitStills.h"
#include "kit/Sounds.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace roza {
namespace {

class KitDialogsTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        Sounds::shared().output = [](Sounds::Sound, float) {};
    }
    // Time is advanced after the sessions close and before the base class gives up the clock, so
    // closing can run to its end here.
    void TearDown() override {
        for (const auto& session : Dialogs::openSessions()) session->close();
        KitTimers::advance(1);
        Sounds::shared().output = nullptr;
        KitClockTest::TearDown();
    }
};

TEST_F(KitDialogsTest, StillCentresBothDialogsOverTheWash) {
    const auto& table = KitStillTable::entries();
    // Found by name and not by position, so other stills can be added or reordered without
    // breaking the test.
    const auto entry = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.name == "kit-dialog"; });
    ASSERT_NE(entry, table.end());
    // The entry hands over a bare pointer, which the test owns from here on.
    std::unique_ptr<QWidget> still(entry->make());
    auto* dialogStill = dynamic_cast<KitDialogStill*>(still.get());
    ASSERT_NE(dialogStill, nullptr);
    KitDialogWash* wash = dialogStill->wash();
    EXPECT_EQ(wash->size(), QSize(900, 470));
    auto* board = qobject_cast<RozaDialog*>(wash->deleteBoardCard());
    auto* repeat = qobject_cast<RozaDialog*>(wash->repeatSaveCard());
    ASSERT_NE(board, nullptr);
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(board->title(), "Delete \u201cMoodboard\u201d?");
    EXPECT_EQ(board->width(), 360);
    EXPECT_EQ(repeat->width(), 420);
    // QRect::right() is x + width - 1, so one more is subtracted to get the true gap.
    EXPECT_EQ(repeat->x() - board->geometry().right() - 1, 16);
    // The cards and their gap take 360 + 16 + 420 = 796 of the 900, leaving 52 on each side. The
    // board card starts at 52 and the other ends at 848, which add up to 900.
    EXPECT_NEAR(board->x() + (repeat->geometry().right() + 1), 900, 1); // centred across
    // Half of the wash's height of 470.
    EXPECT_NEAR(board->geometry().center().y(), 235, 1);
    EXPECT_NEAR(repeat->geometry().center().y(), 235, 1);
    // Nothing ticked, the new side picked, the focus on Cancel, and no ring.
    auto* body = board->findChild<BoardDeleteBody*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->choice()->itemCount(), 24);
    EXPECT_FALSE(body->tickBox()->isOn());
    EXPECT_EQ(body->tickBox()->label(), "Also delete its 24 pictures");
    EXPECT_EQ(repeat->findChild<RepeatSaveBody*>()->pick()->choice(), RepeatSaveChoice::replace);
    for (auto* card : {board, repeat}) {
        auto buttons = card->buttonRow()->buttons();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0]->text(), "Cancel");
        EXPECT_FALSE(buttons[0]->ring());
        EXPECT_DOUBLE_EQ(card->effect()->opacity(), 1);
    }
    EXPECT_TRUE(Dialogs::openSessions().empty()); // never presented
}

// The age is worked out against a clock reading taken after the pairs were made, so it is at least
// three full days. Asking for 0 pairs gives an empty list.
TEST_F(KitDialogsTest, SamplePairsAreSavedThreeDaysAgoAndOnlyTheFirstIsNew) {
    EXPECT_TRUE(KitDialogs::samplePairs(0).empty());
    const auto pairs = KitDialogs::samplePairs(3);
    ASSERT_EQ(pairs.size(), 3u);
    for (const auto& pair : pairs) {
        ASSERT_TRUE(pair.savedAt.has_value());
        EXPECT_EQ(RepeatSaveBody::whenLine(pair.savedAt, std::chrono::system_clock::now()), "3 days ago");
        EXPECT_EQ(pair.kindIcon.name, "image");
    }
    EXPECT_FALSE(pairs[1].new_.has_value());
}

// Each demo is answered and its toast checked before the next begins. Pressing 1 gives a text that
// depends on the tick, while pressing 0 gives no toast even with the box ticked.
TEST_F(KitDialogsTest, DemosToastWhatTheAnswerDid) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    Toasts stack;
    struct Case {
        bool tick;
        int press;
        std::vector<std::string> texts;
    } cases[] = {{false, 1, {"Board deleted"}}, {true, 1, {"Board deleted, pictures in Trash"}}, {true, 0, {}}};
    for (const auto& c : cases) {
        KitDialogs::deleteBoardDemo(&window, stack);
        auto session = Dialogs::openSessions().back();
        // The box is ticked before the press because the press closes the dialog with whatever is
        // set at that moment.
        if (c.tick) window.findChildren<RozaTickBox*>().back()->toggle();
        session->press(c.press);
        std::vector<std::string> texts;
        for (const auto& toast : stack.stack()) texts.push_back(toast.text);
        EXPECT_EQ(texts, c.texts);
        if (!texts.empty()) {
            EXPECT_EQ(stack.stack().back().tone, Toasts::Tone::quiet);
            EXPECT_EQ(stack.stack().back().actionTitle, std::optional<std::string>("Undo"));
        }
        while (!stack.stack().empty()) stack.removeOldest();
        // Gives the closed dialog time to go, so that the next round's search for the last tick
        // box finds the new one.
        KitTimers::advance(1);
    }
    KitDialogs::repeatSaveDemo(&window, stack);
    Dialogs::openSessions().back()->press(0); // cancel: keep, nothing to say
    EXPECT_TRUE(stack.stack().empty());
    KitDialogs::repeatSaveDemo(&window, stack);
    // Nothing is picked by hand, so this also shows that the dialog starts with the new side
    // chosen: the toast reads "Replaced".
    Dialogs::openSessions().back()->press(1); // done with the new side picked
    ASSERT_EQ(stack.stack().size(), 1u);
    EXPECT_EQ(stack.stack().back().text, "Replaced");
    EXPECT_EQ(stack.stack().back().tone, Toasts::Tone::success);
    // Goes just past the 2 s, so the toast has expired without the check landing on the exact
    // limit.
    KitTimers::advance(2.1);
    EXPECT_TRUE(stack.stack().empty()); // shown 2 s
}

} // namespace
} // namespace roza
