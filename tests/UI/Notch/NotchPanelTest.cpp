#include "UI/Notch/NotchPanel.h"

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "support/QtApp.h"
#include "UI/Notch/plain/NotchCenter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Kind = NotchMessage::Kind;

// A notch panel over a centre of its own, on the frame clock held still; the centre opens no window
// and measures nothing, so each notice is as wide as the least pill.
class NotchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        IllustrationView::setReduceMotion(false);
        center = std::make_unique<NotchCenter>();
        center->showsWindow = false;
        panel = std::make_unique<NotchPanel>(*center, nullptr);
    }
    void TearDown() override {
        panel.reset();
        center.reset();
        IllustrationView::setReduceMotion(motionWas);
        FrameClock::useReal();
    }
    // Lets every spring come to rest.
    void settle() {
        FrameClock::advance(3);
        ASSERT_TRUE(spinUntil([&] { return panel->settled(); }));
    }
    QImage drawn() {
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel->render(&image);
        return image;
    }

    bool motionWas = IllustrationView::reduceMotion();
    std::unique_ptr<NotchCenter> center;
    std::unique_ptr<NotchPanel> panel;
};

TEST_F(NotchPanelTest, ABoxReplacingAGlassPillComesInWhileThePillLeavesByItsOwnTransition) {
    center->stage(NotchMessage::of(Kind::notice, "Copied"), NotchShape::glass, false);
    settle();
    // Inside the glass pill (220 wide, from 6 to 58 down), outside the box (184 wide, flared only at
    // its top edge).
    const QPoint pillOnly(panel->width() / 2 - 104, 40);
    ASSERT_GT(qAlpha(drawn().pixel(pillOnly)), 0);

    center->stage(NotchMessage::of(Kind::catchDrop, "Drop here", "Saves at once"), NotchShape::box, false);
    EXPECT_EQ(panel->departingShape(), NotchShape::glass);
    // The moment the box is published the pill still stands whole and the box has not bloomed yet.
    EXPECT_GT(qAlpha(drawn().pixel(pillOnly)), 0);
    settle();
    EXPECT_EQ(panel->departingShape(), std::nullopt);
    EXPECT_EQ(qAlpha(drawn().pixel(pillOnly)), 0);

    // And back: the box leaves while the tab comes in.
    center->stage(NotchMessage::of(Kind::notice, "Copied"), NotchShape::notch, false);
    EXPECT_EQ(panel->departingShape(), NotchShape::box);
    settle();
    EXPECT_EQ(panel->departingShape(), std::nullopt);
}

TEST_F(NotchPanelTest, BetweenTheTabAndTheGlassTheTopOffsetMovesOnTheSpring) {
    const NotchMessage copied = NotchMessage::of(Kind::notice, "Copied");
    center->stage(copied, NotchShape::glass, false);
    settle();
    EXPECT_EQ(panel->pillTop().y(), 6);

    center->stage(copied, NotchShape::notch, false);
    EXPECT_EQ(panel->departingShape(), std::nullopt); // the same pill stays
    EXPECT_EQ(panel->pillTop().y(), 6);
    FrameClock::advance(0.08);
    EXPECT_GT(panel->pillTop().y(), 0);
    EXPECT_LT(panel->pillTop().y(), 6);
    settle();
    EXPECT_EQ(panel->pillTop().y(), 0);

    // Under Reduce Motion the change is made at once.
    IllustrationView::setReduceMotion(true);
    center->stage(copied, NotchShape::glass, false);
    EXPECT_EQ(panel->pillTop().y(), 6);
}

} // namespace
} // namespace roza
