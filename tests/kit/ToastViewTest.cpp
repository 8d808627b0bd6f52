#include "kit/ToastView.h"
#include "base/Environment.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Toasts.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(ToastView, CardWidthHugsItsContentBetweenTheLimits) {
    struct Case {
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
    Dialogs::spotMarker = nullptr;
}

using ToastViewClock = KitClockTest;

TEST_F(ToastViewClock, NewestCardIsLowestAndLongTextsWrap) {
    qtApp();
    static Environment::Override quietRun("ROZA_SELFTEST", "kit");
    QWidget host;
    host.resize(900, 600);
    Toasts toasts;
    ToastView view(toasts, &host);
    toasts.show("Copied", Toasts::Tone::success);
    const std::string word(60, 'w');
    toasts.show(word + " " + word + " " + word, Toasts::Tone::error);
    toasts.showNotice("Ready in Mail", "Press Send there");
    const auto frames = view.cardFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].bottom() + 1, 600 - 24);
    EXPECT_EQ(frames[2].height(), 40);
    EXPECT_LT(frames[0].bottom(), frames[1].top());
    EXPECT_EQ(frames[1].top() - frames[0].bottom() - 1, 8);
    EXPECT_EQ(frames[0].width(), 240);
    EXPECT_EQ(frames[0].height(), 48);
    EXPECT_EQ(frames[1].width(), 420);
    EXPECT_GT(frames[1].height(), 48);
    toasts.dismiss(toasts.stack()[0].id);
    EXPECT_EQ(view.cardFrames().size(), 2u);
}

TEST_F(ToastViewClock, TheColumnIsOneGroupAndEachCardOneNotificationWithItsButtonAsItsAction) {
    qtApp();
    static Environment::Override quietRun("ROZA_SELFTEST", "kit");
    QWidget host;
    host.resize(900, 600);
    Toasts toasts;
    ToastView view(toasts, &host);
    int undone = 0;
    toasts.show("Moved to Trash", Toasts::Tone::quiet, std::string("Undo"), std::nullopt, [&] { ++undone; });
    toasts.showNotice("Ready in Mail", "Press Send there");

    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(&view);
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
    EXPECT_EQ(actions->localizedActionName(QAccessibleActionInterface::pressAction()), "Undo");
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(undone, 1);

    QAccessibleInterface* pill = column->child(1);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->role(), QAccessible::Notification);
    EXPECT_EQ(pill->text(QAccessible::Name), "Ready in Mail, Press Send there");
    EXPECT_TRUE(pill->actionInterface()->actionNames().isEmpty());
}

} // namespace
} // namespace roza
