#include "kit/KitSectionView.h"

#include "base/Environment.h"
#include "kit/dialogs/FillButton.h"
#include "kit/KitSheet.h"
#include "kit/KitStills.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/TokenSheet.h"
#include "kit/TooltipAnchor.h"
#include "support/KitClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

namespace roza {
namespace {

// The kit's views carry no meta-object of their own, so they are found by their C++ type.
std::vector<FillButton*> buttonsIn(const QWidget& view) {
    std::vector<FillButton*> found;
    for (auto* child : view.findChildren<FillButton*>()) found.push_back(child);
    return found;
}

using KitSectionViewTest = KitClockTest;

TEST_F(KitSectionViewTest, TheRowsOfLiveControlsStandAboveTheStills) {
    qtApp();
    static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
    KitSectionView section;
    std::vector<QString> titles;
    std::vector<FillButton*> buttons;
    for (auto* button : buttonsIn(section))
        if (!button->parentWidget() || button->parentWidget() == &section) buttons.push_back(button);
    for (auto* button : buttons) titles.push_back(button->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Open menu", "Saved", "Moved to Trash", "Couldn't copy", "Importing…",
                                            "Long words", "Delete board", "Repeat save"}));
    // Three rows, 24 apart between the capsules, then the stills.
    const int outset = int(FillButtonStyle::ringOutset);
    EXPECT_EQ(buttons[1]->y() - buttons[0]->geometry().bottom() - 1, KitSectionView::rowSpacing - 2 * outset);
    EXPECT_EQ(buttons[1]->y(), buttons[5]->y());
    EXPECT_EQ(buttons[2]->x() - buttons[1]->geometry().right() - 1, KitSectionView::itemSpacing - 2 * outset);
    KitStills* stills = nullptr;
    for (auto* child : section.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* found = dynamic_cast<KitStills*>(child)) stills = found;
    ASSERT_NE(stills, nullptr);
    EXPECT_EQ(stills->y() - buttons[6]->geometry().bottom() - 1 + outset, KitSectionView::rowSpacing);
    // Two icon buttons, each with its tooltip.
    std::vector<TooltipAnchor*> anchors;
    for (auto* child : section.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<KitIconButton*>(child))
            for (auto* object : child->children())
                if (auto* anchor = dynamic_cast<TooltipAnchor*>(object)) anchors.push_back(anchor);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0]->text(), QString("Inspector"));
    EXPECT_EQ(anchors[1]->text(), QString("Reload"));
    EXPECT_TRUE(static_cast<KitRightClickTarget*>(section.rightClickTarget())->catchesClicks());
}

TEST_F(KitSectionViewTest, ItsToastButtonsKeepAtMostThreeOnTheKitsOwnStack) {
    qtApp();
    static Environment::StandIn quietRun("ROZA_SELFTEST", "kit");
    KitSectionView section;
    FillButton* saved = nullptr;
    for (auto* button : buttonsIn(section))
        if (button->text() == "Saved") saved = button;
    ASSERT_NE(saved, nullptr);
    const std::size_t shared = Toasts::shared().stack().size();
    for (int i = 0; i < 4; ++i) saved->click();
    EXPECT_EQ(KitSection::toasts().stack().size(), 3u);
    EXPECT_EQ(Toasts::shared().stack().size(), shared); // never the main window's
    KitTimers::advance(2.5);
    EXPECT_TRUE(KitSection::toasts().stack().empty());
}

TEST_F(KitSectionViewTest, TheTokenPageOpensWithTheKit) {
    qtApp();
    TokenSheetBody body;
    EXPECT_EQ(TokenSheetBody::sectionHeads().front().first, "Kit");
    KitSectionView* kit = body.kitSection();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->x(), 32);
    // The rest of the page follows the kit: the page is taller than the kit by the other sections.
    EXPECT_GT(body.heightForWidth(1000), kit->geometry().bottom() + 40 * 8);
}

// "Open menu" hangs the "Fit" sample 6 points under the button's capsule, its left edge on the
// capsule's, not on the wider frame the button keeps for its focus ring.
TEST_F(KitSectionViewTest, OpenMenuHangsTheCardUnderTheButtonsCapsule) {
    qtApp();
    QWidget window;
    window.resize(900, 600);
    auto* section = new KitSectionView(&window);
    section->move(40, 40);
    section->resize(section->sizeHint());
    window.show();
    section->openMenu();
    QApplication::processEvents();
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    FillButton* button = section->menuButtonView();
    const QRectF capsule =
        MenuController::toMenu(&window, button->capsule().translated(button->mapTo(&window, QPoint(0, 0))));
    ASSERT_LT(capsule.width(), button->width()) << "the capsule lies inside the frame";
    const QRectF card = menus.levels().front()->cardFrame;
    EXPECT_DOUBLE_EQ(card.top(), capsule.bottom() + 6);
    EXPECT_DOUBLE_EQ(card.left(), capsule.left());
    menus.closeAll(false);
}

// The Design Tokens window opens once, in the middle of the screen's room for windows.
TEST_F(KitSectionViewTest, TheTokensWindowOpensCentredOnTheScreen) {
    TokenSheetWindow::show();
    TokenSheetWindow* window = TokenSheetWindow::shared();
    ASSERT_NE(window, nullptr);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QPointF middle = QRectF(window->frameGeometry()).center();
    EXPECT_LE(std::abs(middle.x() - QRectF(room).center().x()), 1);
    EXPECT_LE(std::abs(middle.y() - QRectF(room).center().y()), 1);
    TokenSheetWindow::show();
    EXPECT_EQ(TokenSheetWindow::shared(), window);
    window->close();
}

} // namespace
} // namespace roza
