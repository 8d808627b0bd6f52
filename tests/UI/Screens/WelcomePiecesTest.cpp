#include "UI/Screens/WelcomePieces.h"

#include "kit/ScreenKit.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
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

// The hello step's column rolls a line a tick, 10 to 20, then back by ten unseen and on to 11, without
// end; the roll glides over 0.38 s and the middle row's ink passes over 0.2 s, and under Reduce Motion
// the roll jumps while the ink still passes.
TEST_F(WelcomePiecesTest, TheHeroColumnRollsOnThroughItsTenLines) {
    HeroCycle cycle(false);
    EXPECT_EQ(cycle.index(), 10);
    std::vector<int> rows;
    for (int i = 0; i < 12; ++i) {
        cycle.tick();
        rows.push_back(cycle.index());
        FrameClock::advance(1.08);
    }
    EXPECT_EQ(rows, (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 11, 12}));
    EXPECT_EQ(cycle.position(), 12);
    cycle.tick();
    EXPECT_EQ(cycle.position(), 12) << "the roll starts where the column stood";
    EXPECT_EQ(cycle.middleInk(), 0);
    FrameClock::advance(0.1);
    EXPECT_GT(cycle.position(), 12);
    EXPECT_LT(cycle.position(), 13);
    EXPECT_GT(cycle.middleInk(), 0);
    EXPECT_LT(cycle.middleInk(), 1);
    FrameClock::advance(0.3);
    EXPECT_EQ(cycle.position(), 13);
    EXPECT_EQ(cycle.middleInk(), 1);
    IllustrationView::setReduceMotion(true);
    cycle.tick();
    EXPECT_EQ(cycle.position(), 14) << "under Reduce Motion the column stands on its row at once";
    EXPECT_EQ(cycle.middleInk(), 0) << "and the ink still passes";
    FrameClock::advance(0.1);
    EXPECT_GT(cycle.middleInk(), 0);
    EXPECT_LT(cycle.middleInk(), 1);
}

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

// The welcome's lifted button and an answer chip are their faces: the capsule fills the frame the
// layout gives (40 high for the button, 36 for the chip), and the growth under the pointer is drawn
// past the frame, in room the layout does not give.
TEST_F(WelcomePiecesTest, TheLiftedButtonAndAnAnswerAreTheirFacesAndGrowPastThem) {
    QScopedPointer<ScreenButton> button(liftButton());
    AnswerChip chip("Web", [] {});
    EXPECT_EQ(button->height(), 40);
    EXPECT_EQ(chip.height(), 36);
    for (QWidget* face : {static_cast<QWidget*>(button.data()), static_cast<QWidget*>(&chip)}) {
        // Drawn in a parent, 20 points in, as a window draws it with its effect.
        QWidget holder;
        holder.resize(face->size() + QSize(40, 40));
        face->setParent(&holder);
        face->move(20, 20);
        holder.show();
        const auto drawn = [&] {
            QImage image(holder.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            holder.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const int w = face->width(), h = face->height();
        const QImage rest = drawn();
        for (const QPoint at : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            EXPECT_GT(qAlpha(rest.pixel(at + QPoint(20, 20))), 128)
                << "the capsule reaches its frame at " << at.x() << "," << at.y();
        EXPECT_EQ(qAlpha(rest.pixel(20 + w / 2, 18)), 0) << "nothing past the frame at rest";
        pointAt(*face);
        FrameClock::advance(1);
        QCoreApplication::processEvents();
        EXPECT_GT(qAlpha(drawn().pixel(20 + w / 2, 19)), 0) << "the growth is drawn past the frame";
        EXPECT_EQ(face->size(), face->sizeHint()) << "and takes no room";
        face->setParent(nullptr);
    }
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
