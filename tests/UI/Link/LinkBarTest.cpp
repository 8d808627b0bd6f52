#include "UI/Link/LinkBar.h"

#include "kit/design/Illustration.h"
#include "UI/Link/LinkFullView.h"
#include "UI/Link/LinkViewModel.h"

#include "support/KitClock.h"
#include "support/PointerEvents.h"

#include <QCoreApplication>
#include <QEnterEvent>

namespace roza {
namespace {

constexpr TimingCurve kGlide{0.22, 1, 0.36, 1};

void pointAt(QWidget& widget) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&widget, &enter);
}

using PointerEvents::leave;

LibraryItem link(std::optional<std::string> url, std::string source = "") {
    LibraryItem item;
    item.id = "l1";
    item.kind = "link";
    item.makeRare().url = std::move(url);
    item.source = std::move(source);
    return item;
}

class LinkBarFade : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
    }
    void TearDown() override {
        IllustrationView::setReduceMotion(false);
        KitClockTest::TearDown();
    }
};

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

TEST_F(LinkBarFade, reduceMotionLightsAtOnce) {
    IllustrationView::setReduceMotion(true);
    LinkBar::BarButton button(IconDrawing::close(), false, QStringLiteral("Close"));
    pointAt(button);
    EXPECT_EQ(button.litFraction(), 1);
    leave(button);
    EXPECT_EQ(button.litFraction(), 0);
}

// The address capsule fades the same way while live; the player page's saved link never lights.
TEST_F(LinkBarFade, theAddressCapsuleFadesOnlyWhileLive) {
    LinkFullView page(link("https://example.com/a"));
    AddressBar* live = page.header()->addressBar();
    ASSERT_NE(live, nullptr);
    pointAt(*live);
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
    pointAt(*saved);
    FrameClock::advance(0.1);
    EXPECT_EQ(saved->litFraction(), 0);
}

} // namespace
} // namespace roza
