#include "UI/Screens/WelcomePieces.h"

#include "kit/ScreenKit.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScopedPointer>

#include <gtest/gtest.h>

namespace roza {
namespace {

class WelcomePiecesTest : public KitMotionTest {
protected:
    static void pointAt(QWidget& widget) {
        const QPointF middle = QRectF(widget.rect()).center();
        QEnterEvent enter(middle, middle, middle);
        QApplication::sendEvent(&widget, &enter);
    }
    static void press(QWidget& widget, QEvent::Type type) {
        const QPointF middle = QRectF(widget.rect()).center();
        QMouseEvent event(type, middle, widget.mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    static ScreenButton* liftButton() {
        auto* button = new ScreenButton("Let's get started", ScreenButtonStyle::primaryCapsule());
        button->setLift(true);
        button->resize(button->sizeHint());
        return button;
    }
};

// The welcome's main button lifts to 1.03 and 2 points up on a quick spring under the pointer and shrinks
// to 0.98 over 0.08 s while pressed; under Reduce Motion it no longer lifts, yet a press still shrinks it.
TEST_F(WelcomePiecesTest, TheLiftEasesInAndReduceMotionKeepsOnlyThePress) {
    QScopedPointer<ScreenButton> button(liftButton());
    pointAt(*button);
    EXPECT_EQ(button->liftNow().first, 1);
    FrameClock::advance(0.05);
    const auto partway = button->liftNow();
    EXPECT_GT(partway.first, 1);
    EXPECT_LT(partway.first, 1.03);
    FrameClock::advance(1);
    EXPECT_NEAR(button->liftNow().first, 1.03, 1e-3);
    EXPECT_NEAR(button->liftNow().second, -2, 1e-2);

    IllustrationView::setReduceMotion(true);
    QScopedPointer<ScreenButton> reduced(liftButton());
    pointAt(*reduced);
    FrameClock::advance(1);
    EXPECT_EQ(reduced->liftNow().first, 1);
    EXPECT_EQ(reduced->liftNow().second, 0);
    press(*reduced, QEvent::MouseButtonPress);
    FrameClock::advance(0.04);
    EXPECT_GT(reduced->liftNow().first, 0.98);
    EXPECT_LT(reduced->liftNow().first, 1);
    FrameClock::advance(0.04);
    EXPECT_NEAR(reduced->liftNow().first, 0.98, 1e-9);
    press(*reduced, QEvent::MouseButtonRelease);
}

// An answer eases into its chosen blue over 0.08 s and is selected to a screen reader; under Reduce Motion
// the chip neither grows nor rises under the pointer.
TEST_F(WelcomePiecesTest, AnAnswerEasesIntoItsChosenLookAndIsSelected) {
    AnswerChip chip("Web", [] {});
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Web");
    EXPECT_TRUE(element->state().selectable);
    EXPECT_FALSE(element->state().selected);
    const auto red = [&] { return chip.fill().light().red; };
    const double rest = red();
    chip.setOn(true);
    EXPECT_TRUE(element->state().selected);
    EXPECT_EQ(red(), rest);
    FrameClock::advance(0.04);
    EXPECT_NE(red(), rest);
    FrameClock::advance(0.04);
    EXPECT_EQ(red(), Colours::blue9.light().red);

    pointAt(chip);
    FrameClock::advance(1);
    EXPECT_NEAR(chip.lift().first, 1.04, 1e-3);
    IllustrationView::setReduceMotion(true);
    EXPECT_EQ(chip.lift(), std::make_pair(1.0, 0.0));
}

TEST_F(WelcomePiecesTest, ACardHeadsTitleIsAHeading) {
    CardHead head({}, "Make it yours", "A few questions", true, true);
    bool found = false;
    for (auto* text : head.findChildren<ScreenText*>())
        if (text->text() == "Make it yours")
            found = QAccessible::queryAccessibleInterface(text)->role() == QAccessible::Heading;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace roza
