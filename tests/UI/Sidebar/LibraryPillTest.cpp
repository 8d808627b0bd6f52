#include "UI/Sidebar/LibraryPill.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "UI/Sidebar/SidebarState.h"

#include "support/KitClock.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace roza {
namespace {

class LibraryPillTest : public KitMotionTest {
protected:
    static void pointAt(QWidget& widget) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(&widget, &enter);
    }
    static void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
    // The colours of the surface's rim (its top row) and face, in the middle of the pill, where no
    // glyph is drawn.
    static QImage surface(bool pressed, double open, double hovering) {
        QImage image(int(LibraryPill::kWidth), int(LibraryPill::kHeight), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LibraryPill::paintSurface(painter, QRectF(image.rect()), pressed, open, hovering);
        painter.end();
        return image;
    }
    static QColor faceOf(bool pressed, double open, double hovering) {
        return surface(pressed, open, hovering).pixelColor(int(LibraryPill::kWidth / 2), 4);
    }
    static QColor rimOf(bool pressed, double open, double hovering) {
        return surface(pressed, open, hovering).pixelColor(int(LibraryPill::kWidth / 2), 0);
    }
    static QColor between(const ColourToken& from, const ColourToken& to, double t) {
        return mixed(from, to, t).color();
    }
    static void expectNear(const QColor& seen, const QColor& wanted) {
        EXPECT_NEAR(seen.red(), wanted.red(), 1) << "red";
        EXPECT_NEAR(seen.green(), wanted.green(), 1) << "green";
        EXPECT_NEAR(seen.blue(), wanted.blue(), 1) << "blue";
    }
    SidebarState state;
};

// The hover look fades in over 0.08 s on the glide curve and out again; under Reduce Motion too, as it
// moves nothing.
TEST_F(LibraryPillTest, TheHoverLookFadesInAndOut) {
    LibraryPill pill(state, nullptr);
    const double half = Fade::curve().at(0.5);
    pointAt(pill);
    EXPECT_TRUE(pill.hovering());
    EXPECT_EQ(pill.hoverShown(), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(pill.hoverShown(), half, 1e-9);
    expectNear(faceOf(false, 0, pill.hoverShown()), between(Colours::popover, Colours::raisedHover, half));
    FrameClock::advance(0.05);
    EXPECT_EQ(pill.hoverShown(), 1);
    expectNear(faceOf(false, 0, 1), Colours::raisedHover.color());
    leave(pill);
    FrameClock::advance(0.04);
    EXPECT_NEAR(pill.hoverShown(), 1 - half, 1e-9);
    FrameClock::advance(0.05);
    EXPECT_EQ(pill.hoverShown(), 0);

    IllustrationView::setReduceMotion(true);
    pointAt(pill);
    EXPECT_EQ(pill.hoverShown(), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(pill.hoverShown(), half, 1e-9);
}

// Opening the menu fades the open look in (the surface back to rest under the pointer); closing fades it out.
TEST_F(LibraryPillTest, TheOpenLookFadesWithTheMenu) {
    LibraryPill pill(state, nullptr);
    pointAt(pill);
    FrameClock::advance(0.1);
    state.setLibraryMenuOpen(true);
    EXPECT_EQ(pill.openShown(), 0);
    FrameClock::advance(0.04);
    const double half = Fade::curve().at(0.5);
    EXPECT_NEAR(pill.openShown(), half, 1e-9);
    expectNear(faceOf(false, pill.openShown(), 1), between(Colours::popover, Colours::raisedHover, 1 - half));
    FrameClock::advance(0.05);
    EXPECT_EQ(pill.openShown(), 1);
    expectNear(faceOf(false, 1, 1), Colours::popover.color()); // hovering while open: the rest surface
    state.setLibraryMenuOpen(false);
    FrameClock::advance(0.09);
    EXPECT_EQ(pill.openShown(), 0);

    // A pill made while the menu is open starts open, without a fade.
    state.setLibraryMenuOpen(true);
    LibraryPill later(state, nullptr);
    EXPECT_EQ(later.openShown(), 1);
}

// A press shows at once, and never over an open menu, even one still fading in.
TEST_F(LibraryPillTest, APressShowsAtOnceOnlyWhileClosed) {
    const auto [pressedEdge, pressedFace] = DesignSystem::raisedFaceColours(true, RaisedState::pressed);
    expectNear(rimOf(true, 0, 0), pressedEdge->color());
    expectNear(rimOf(true, 1, 1), Colours::glassEdge.color());
    expectNear(rimOf(true, 0.5, 1), Colours::glassEdge.color());
    expectNear(faceOf(true, 0, 0), pressedFace->color());
    expectNear(faceOf(true, 0, 1), pressedFace->color());
    expectNear(faceOf(true, 1, 1), Colours::popover.color());
    expectNear(faceOf(true, 0.5, 1), between(Colours::popover, Colours::raisedHover, 0.5));

    LibraryPill pill(state, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&pill, &press);
    EXPECT_TRUE(pill.pressed());
    expectNear(pill.grab().toImage().pixelColor(int(LibraryPill::kWidth / 2), 4), pressedFace->color());
}

// A press in a corner outside the capsule does not hold the pill (nor, let go, open its menu).
TEST_F(LibraryPillTest, APressOutsideTheCapsuleMissesIt) {
    LibraryPill pill(state, nullptr);
    QMouseEvent corner(QEvent::MouseButtonPress, QPointF(0.5, 0.5), QPointF(0.5, 0.5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&pill, &corner);
    EXPECT_FALSE(pill.pressed());
    EXPECT_FALSE(pill.hits(QPointF(pill.width() - 0.5, pill.height() - 0.5)));
    EXPECT_TRUE(pill.hits(QPointF(pill.width() / 2.0, pill.height() / 2.0)));
}

} // namespace
} // namespace roza
