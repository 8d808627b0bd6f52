#include "UI/Link/LinkBar.h"

#include "kit/design/Illustration.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Link/LinkViewModel.h"

#include "support/KitClock.h"
#include "support/PointerEvents.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>

namespace roza {
namespace {

constexpr TimingCurve kGlide{0.22, 1, 0.36, 1};

void pointAt(QWidget& widget, QPointF at) {
    QEnterEvent enter(at, at, at);
    QCoreApplication::sendEvent(&widget, &enter);
}

// The pointer comes in over the widget's middle.
void pointAt(QWidget& widget) { pointAt(widget, QRectF(widget.rect()).center()); }

void moveTo(QWidget& widget, QPointF at) {
    QMouseEvent moved(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &moved);
}

using PointerEvents::leave;

LibraryItem link(std::optional<std::string> url, std::string source = "") {
    LibraryItem item;
    item.id = "l1";
    item.kind = "link";
    item.url = std::move(url);
    item.source = std::move(source);
    return item;
}

using LinkBarFade = KitMotionTest;

// The lit fill eases in over 0.08 s on the glide curve, and out again from wherever it had got to.
TEST_F(LinkBarFade, aButtonsFillFadesInAndOut) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "filled");
        LinkBar::BarButton button(IconDrawing::close(), false, QStringLiteral("Close"), 32, clear);
        EXPECT_EQ(button.litFraction(), 0);
        pointAt(button);
        EXPECT_EQ(button.litFraction(), 0);
        FrameClock::advance(0.04);
        EXPECT_NEAR(button.litFraction(), kGlide.at(0.5), 1e-9);
        EXPECT_GT(button.litFraction(), 0.5); // the glide is quick at first
        FrameClock::advance(0.04);
        EXPECT_EQ(button.litFraction(), 1);
        FrameClock::advance(1);
        EXPECT_EQ(button.litFraction(), 1);

        leave(button);
        FrameClock::advance(0.02);
        const double partway = button.litFraction();
        EXPECT_NEAR(partway, 1 - kGlide.at(0.25), 1e-9);
        // Pointed at again mid-fade: it turns back from where it is, not from rest.
        pointAt(button);
        EXPECT_NEAR(button.litFraction(), partway, 1e-9);
        FrameClock::advance(0.04);
        EXPECT_NEAR(button.litFraction(), partway + (1 - partway) * kGlide.at(0.5), 1e-9);
        FrameClock::advance(0.04);
        EXPECT_EQ(button.litFraction(), 1);
    }
}

TEST_F(LinkBarFade, aDisabledButtonNeverLightsAndDisablingPutsTheFillOut) {
    LinkBar::BarButton button(IconDrawing::close(), false, QStringLiteral("Back"));
    button.setEnabled(false);
    pointAt(button);
    FrameClock::advance(0.1);
    EXPECT_EQ(button.litFraction(), 0);

    button.setEnabled(true);
    pointAt(button);
    FrameClock::advance(0.1);
    ASSERT_EQ(button.litFraction(), 1);
    button.setEnabled(false); // under the pointer, the history runs out
    FrameClock::advance(0.04);
    EXPECT_NEAR(button.litFraction(), 1 - kGlide.at(0.5), 1e-9);
    FrameClock::advance(0.04);
    EXPECT_EQ(button.litFraction(), 0);
}

// A round button lights only over its circle and the wide one only over its capsule: the pointer in
// a corner outside the shape, where a click misses, leaves the fill at rest.
TEST_F(LinkBarFade, aButtonLightsOnlyOverItsShape) {
    LinkBar::BarButton round(IconDrawing::close(), false, QStringLiteral("Close"));
    LinkBar::OpenButton wide;
    struct Case {
        LinkBar::BarFillButton* button;
        QPointF at;
        bool over;
    };
    const double wideWidth = wide.QWidget::width(); // OpenButton::width() is the width it asks for
    const Case cases[] = {
        {&round, {3, 3}, false},            // the square's corner, outside the circle
        {&round, {16, 16}, true},           // the middle
        {&round, {16, 1}, true},            // the circle's top, inside
        {&round, {29, 29}, false},          // the far corner
        {&wide, {2, 2}, false},             // outside the capsule's round left end
        {&wide, {wideWidth - 2, 2}, false}, // and its right end
        {&wide, {wideWidth / 2, 2}, true},
        {&wide, {16, 16}, true},
    };
    for (const Case& at : cases) {
        SCOPED_TRACE(testing::Message() << at.at.x() << "," << at.at.y());
        pointAt(*at.button, at.at);
        FrameClock::advance(0.1);
        EXPECT_EQ(at.button->pointer(), at.over);
        EXPECT_EQ(at.button->litFraction(), at.over ? 1 : 0);
        leave(*at.button);
        FrameClock::advance(0.1);
    }
    // The pointer that moves on from a corner onto the circle lights it, and off it again puts it out.
    pointAt(round, {3, 3});
    moveTo(round, {16, 16});
    FrameClock::advance(0.1);
    EXPECT_EQ(round.litFraction(), 1);
    moveTo(round, {2, 30});
    FrameClock::advance(0.1);
    EXPECT_EQ(round.litFraction(), 0);
}

// Under Reduce Motion the fills still fade, a button's and the address capsule's: a change of colour
// moves nothing.
TEST_F(LinkBarFade, reduceMotionKeepsTheFade) {
    IllustrationView::setReduceMotion(true);
    LinkBar::BarButton button(IconDrawing::close(), false, QStringLiteral("Close"));
    pointAt(button);
    EXPECT_EQ(button.litFraction(), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(button.litFraction(), kGlide.at(0.5), 1e-9);
    FrameClock::advance(0.04);
    EXPECT_EQ(button.litFraction(), 1);
    leave(button);
    FrameClock::advance(0.08);
    EXPECT_EQ(button.litFraction(), 0);
    LinkFullView page(link("https://example.com/a"));
    AddressBar* bar = page.header()->addressBar();
    ASSERT_NE(bar, nullptr);
    bar->resize(208, 40);
    pointAt(*bar, QPointF(104, 20));
    FrameClock::advance(0.04);
    EXPECT_NEAR(bar->litFraction(), kGlide.at(0.5), 1e-9);
    IllustrationView::setReduceMotion(false);
}

// The address capsule fades the same way while live; the player page's saved link never lights.
TEST_F(LinkBarFade, theAddressCapsuleFadesOnlyWhileLive) {
    LinkFullView page(link("https://example.com/a"));
    AddressBar* live = page.header()->addressBar();
    ASSERT_NE(live, nullptr);
    live->resize(208, 40);
    const QPointF middle(104, 20);
    pointAt(*live, middle);
    EXPECT_EQ(live->litFraction(), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(live->litFraction(), kGlide.at(0.5), 1e-9);
    FrameClock::advance(0.04);
    EXPECT_EQ(live->litFraction(), 1);
    leave(*live);
    FrameClock::advance(0.08);
    EXPECT_EQ(live->litFraction(), 0);

    LinkFullView video(link(std::nullopt, "https://youtu.be/abc"));
    AddressBar* saved = video.header()->addressBar();
    ASSERT_NE(saved, nullptr);
    saved->resize(208, 40);
    pointAt(*saved, middle);
    FrameClock::advance(0.1);
    EXPECT_EQ(saved->litFraction(), 0);
}

// Only the capsule lights: the pointer in the focus ring's room round it, or beyond its round ends,
// leaves the fill at rest until it comes onto the capsule.
TEST_F(LinkBarFade, theAddressBarLightsOnlyOverItsCapsule) {
    LinkFullView page(link("https://example.com/a"));
    AddressBar* bar = page.header()->addressBar();
    ASSERT_NE(bar, nullptr);
    bar->resize(208, 40);
    struct Case {
        QPointF at;
        bool lit;
    };
    const Case cases[] = {
        {{2, 20}, false},   // the ring's room at the left end
        {{104, 2}, false},  // the ring's room above
        {{6, 6}, false},    // inside the room's edge, outside the capsule's round end
        {{104, 20}, true},  // the middle
        {{12, 20}, true},   // the round end's inside
        {{201, 34}, false}, // beyond the right end's curve
    };
    for (const Case& at : cases) {
        SCOPED_TRACE(testing::Message() << at.at.x() << "," << at.at.y());
        pointAt(*bar, at.at);
        FrameClock::advance(0.1);
        EXPECT_EQ(bar->litFraction(), at.lit ? 1 : 0);
        leave(*bar);
        FrameClock::advance(0.1);
    }
    pointAt(*bar, {2, 20});
    moveTo(*bar, {104, 20});
    FrameClock::advance(0.1);
    EXPECT_EQ(bar->litFraction(), 1);
    moveTo(*bar, {104, 2});
    FrameClock::advance(0.1);
    EXPECT_EQ(bar->litFraction(), 0);
}

} // namespace
} // namespace roza
