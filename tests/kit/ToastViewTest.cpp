/*
 * Covers how toasts are laid out, moved and read out. Toasts holds the stack of messages; the view
 * follows it, places a card for each above the bottom edge with the newest lowest, and glides the
 * cards that stay to their new places. The tests change the stack, step the virtual frame clock
 * and compare the card frames, or ask the accessible tree what a screen reader would get.
 */
#include "kit/ToastView.h"
#include "base/Environment.h"
#include "kit/design/Illustration.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Toasts.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

TEST(ToastView, CardWidthHugsItsContentBetweenTheLimits) {
    struct Case {
        // The card takes its ideal width, limited to 240 to 420 and to the width offered. The
        // lower limit wins: offered 100, it is still 240 wide.
        double offered, ideal, width;
    } cases[] = {{1000, 100, 240}, {1000, 300, 300}, {1000, 900, 420}, {300, 900, 300}, {100, 900, 240}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToastCardLayout::width(c.offered, c.ideal), c.width) << c.ideal;
    EXPECT_DOUBLE_EQ(ToastCardLayout::leading(false), 16);
    EXPECT_DOUBLE_EQ(ToastCardLayout::trailing(false), 16);
}

TEST(ToastView, ANoticePillTellsItsSpotAndACardDoesNot) {
    qtApp();
    std::vector<std::string> marked;
    Dialogs::spotMarker = [&](QWidget*, const std::string& name) { marked.push_back(name); };
    Toasts::Toast notice{"n", "Saved to All", Toasts::Tone::success, std::nullopt, std::nullopt, true};
    Toasts::Toast card{"c", "Moved to Trash", Toasts::Tone::defaultTone, std::nullopt, std::nullopt, false};
    ToastCard pill(notice, {}, nullptr);
    ToastCard plain(card, {}, nullptr);
    EXPECT_EQ(marked, std::vector<std::string>{"notice"});
    // The marker is shared by the whole process and captures a local list, so it has to be taken
    // away before the test returns.
    Dialogs::spotMarker = nullptr;
}

// A stack drawn over a 900 × 600 surface, on the virtual clock, in a quiet run.
class ToastViewClock : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        // Static, so it is made in the first SetUp and stays until the process ends; it must be in
        // place before the view is built.
        static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
        host.resize(900, 600);
        stack = std::make_unique<ToastView>(toasts, &host);
    }
    void TearDown() override {
        // Reduce Motion is a global setting, and a test that turned it on would otherwise stop the
        // glides in the next one.
        IllustrationView::setReduceMotion(false);
        KitClockTest::TearDown();
    }

    // The order of these members matters. The application must exist before the first widget, and
    // the view, declared last, is destroyed first, while its host and the toasts it follows are
    // still there.
    QApplication& app = qtApp();
    QWidget host;
    Toasts toasts;
    std::unique_ptr<ToastView> stack;
    ToastView& view() { return *stack; }
};

TEST_F(ToastViewClock, NewestCardIsLowestAndLongTextsWrap) {
    toasts.show("Copied", Toasts::Tone::success);
    const std::string word(60, 'w');
    toasts.show(word + " " + word + " " + word, Toasts::Tone::error);
    toasts.showNotice("Ready in Mail", "Press Send there");
    FrameClock::advance(0.3); // the cards at rest in their places
    const auto frames = view().cardFrames();
    ASSERT_EQ(frames.size(), 3u);
    // Frames come oldest first, so the last is the lowest. QRect's bottom is top + height - 1,
    // hence the 1 added here and taken away in the gap below.
    EXPECT_EQ(frames[2].bottom() + 1, 600 - 24);
    EXPECT_EQ(frames[2].height(), 40);
    EXPECT_LT(frames[0].bottom(), frames[1].top());
    EXPECT_EQ(frames[1].top() - frames[0].bottom() - 1, 8);
    // The short text gets the least width and height, while the three long words reach the
    // greatest width and wrap.
    EXPECT_EQ(frames[0].width(), 240);
    EXPECT_EQ(frames[0].height(), 48);
    EXPECT_EQ(frames[1].width(), 420);
    EXPECT_GT(frames[1].height(), 48);
    toasts.dismiss(toasts.stack()[0].id);
    // A dismissed card leaves the list at once, without waiting for any fade.
    EXPECT_EQ(view().cardFrames().size(), 2u);
}

// A card that stays glides to its new place when the stack changes: up on the show curve (0.2 s) as a
// new card comes in below it, down on the dismiss curve (0.08 s) as that card goes; under Reduce
// Motion it moves at once.
TEST_F(ToastViewClock, CardsThatStayGlideToTheirNewPlaces) {
    toasts.show("Copied", Toasts::Tone::success, std::nullopt, 60.0);
    FrameClock::advance(0.3);
    const QRect alone = view().cardFrames().at(0);
    const std::string error = toasts.show("Couldn't copy the colour", Toasts::Tone::error);
    auto frames = view().cardFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], alone); // where it stood
    // The new place is the old top less the new card's height and the gap of 8.
    const int raised = alone.top() - frames[1].height() - 8;
    FrameClock::advance(0.04);
    // The margin of 2 points at both ends proves that the card is on its way and neither still at
    // rest nor already there.
    EXPECT_LT(view().cardFrames()[0].top(), alone.top() - 2);
    EXPECT_GT(view().cardFrames()[0].top(), raised + 2);
    FrameClock::advance(0.2);
    frames = view().cardFrames();
    EXPECT_EQ(frames[0].top(), raised);
    EXPECT_EQ(frames[1].top() - frames[0].bottom() - 1, 8);
    toasts.dismiss(error);
    ASSERT_EQ(view().cardFrames().size(), 1u);
    // The glide down starts from the raised place and not from a jump, even though the other
    // card's frame is already gone.
    EXPECT_EQ(view().cardFrames()[0].top(), raised);
    FrameClock::advance(0.03);
    EXPECT_GT(view().cardFrames()[0].top(), raised + 2);
    EXPECT_LT(view().cardFrames()[0].top(), alone.top() - 2);
    // This makes 0.09 s since the dismissal, just past the 0.08 s curve.
    FrameClock::advance(0.06);
    EXPECT_EQ(view().cardFrames()[0], alone);

    IllustrationView::setReduceMotion(true);
    toasts.show("Saved to Roza", Toasts::Tone::success);
    EXPECT_EQ(view().cardFrames()[0].top(), alone.top() - view().cardFrames()[1].height() - 8); // at once
    EXPECT_EQ(view().cardFrames()[1].top() - view().cardFrames()[0].bottom() - 1, 8);
}

// A text that wraps takes the 18-point line of its style for each line, so the card is 12 points of
// margin taller than whole lines of 18.
TEST_F(ToastViewClock, WrappedTextStandsOnItsStylesLine) {
    QString words;
    // Many short words give the text places to break, and enough of them to need more than the
    // greatest card width.
    for (int i = 0; i < 24; ++i) words += QStringLiteral("library ");
    toasts.show(words.trimmed().toStdString(), Toasts::Tone::info);
    FrameClock::advance(0.3);
    const QRect card = view().cardFrames().at(0);
    EXPECT_EQ(card.width(), 420);
    EXPECT_GT(card.height(), 48);
    // Three lines, for example, give 3 * 18 + 12 = 66. A card of the least height, 48, would pass
    // this too, as 48 - 12 = 36, so the check above has to rule it out first.
    EXPECT_EQ((card.height() - 12) % 18, 0) << card.height();
}

TEST_F(ToastViewClock, TheColumnIsOneGroupAndEachCardOneNotificationWithItsButtonAsItsAction) {
    int undone = 0;
    toasts.show("Moved to Trash", Toasts::Tone::quiet, std::string("Undo"), std::nullopt, [&] { ++undone; });
    toasts.showNotice("Ready in Mail", "Press Send there");

    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(&view());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->role(), QAccessible::Grouping);
    ASSERT_EQ(column->childCount(), 2);

    QAccessibleInterface* card = column->child(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::Notification);
    EXPECT_EQ(card->text(QAccessible::Name), "Moved to Trash");
    EXPECT_EQ(card->childCount(), 0); // the badge and the button are drawn, not elements of their own
    QAccessibleActionInterface* actions = card->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The action keeps Qt's standard press name, by which assistive tools find it, and carries the
    // button's title as its localized name.
    EXPECT_EQ(actions->localizedActionName(QAccessibleActionInterface::pressAction()), "Undo");
    // Pressing through the accessible action runs the same closure that was given to the toast.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(undone, 1);

    QAccessibleInterface* pill = column->child(1);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->role(), QAccessible::Notification);
    // Title and detail are joined into one name, so the notice is read out as a single message.
    EXPECT_EQ(pill->text(QAccessible::Name), "Ready in Mail, Press Send there");
    // A card without a button still has an action interface, with an empty list of names.
    EXPECT_TRUE(pill->actionInterface()->actionNames().isEmpty());
}

} // namespace
} // namespace roza
