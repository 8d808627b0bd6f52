#include "UI/Sidebar/CloudLoop.h"

#include "kit/design/Appearance.h"
#include "kit/design/Illustration.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace roza {
namespace {

constexpr int scale = 8;

QImage blank() {
    QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(double phase, bool reduce) {
    QImage image = blank();
    QPainter painter(&image);
    CloudUpload::paint(painter, QRectF(0, 0, 16, 16), Qt::black, phase, reduce);
    return image;
}

QImage running(double phase, bool reduce) {
    QImage image = blank();
    CloudLoopView view(Colours::black, phase, reduce);
    view.setGeometry(0, 0, 16, 16);
    view.render(&image);
    return image;
}

// The alpha at a point of the glyph's 18-unit square.
int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(int(x * 16 / 18 * scale), int(y * 16 / 18 * scale)));
}

// The share of pixels whose alpha differs by more than 48.
double apart(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 48;
    return double(count) / (a.width() * a.height());
}

TEST(CloudLoopTest, TheGlyphSplitsIntoTheOutlineAndTheArrowInsideIt) {
    const auto& parts = CloudUpload::parts();
    ASSERT_FALSE(parts.outline.isEmpty());
    ASSERT_FALSE(parts.arrow.isEmpty());
    EXPECT_TRUE(parts.outline.boundingRect().contains(parts.arrow.boundingRect()));
}

TEST(CloudLoopTest, TheArrowIsCutOutHalfwayAndTheCloudSolidAtTheEnds) {
    qtApp();
    DrawingAppearance light(Appearance::light);
    // The arrow's stem at its place, (9, 12): cut out at 0.5; at the ends the cloud is solid there.
    EXPECT_EQ(alphaAt(drawn(0.5, false), 9, 12), 0);
    EXPECT_EQ(alphaAt(drawn(0, false), 9, 12), 255);
    EXPECT_EQ(alphaAt(drawn(1, false), 9, 12), 255);
    EXPECT_EQ(alphaAt(drawn(0.5, false), 4, 12), 255); // the cloud beside the arrow
    // Under Reduce Motion the arrow stays cut out and the whole cloud pulses: 40 % halfway.
    EXPECT_EQ(alphaAt(drawn(0.2, true), 9, 12), 0);
    EXPECT_NEAR(alphaAt(drawn(0.5, true), 4, 12), 0.4 * 255, 2);
    EXPECT_EQ(alphaAt(drawn(0, true), 4, 12), 255);
}

TEST(CloudLoopTest, TheRunningViewGivesTheDrawnFrameAtEveryPhase) {
    qtApp();
    DrawingAppearance light(Appearance::light);
    for (bool reduce : {false, true})
        for (double phase : {0.0, 0.2, 0.5, 0.85}) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << (reduce ? ", reduced" : ""));
            EXPECT_LT(apart(drawn(phase, reduce), running(phase, reduce)), 0.01);
        }
    // Phases apart give pictures apart: the comparison sees the arrow.
    EXPECT_GT(apart(drawn(0.5, false), running(0, false)), 0.01);
}

// A new ink turns the cloud to it over 0.08 s on the glide curve, from whatever colour it shows, in
// the one view; a change of colour is no movement, so under Reduce Motion it turns the same way.
class CloudLoopInkTest : public KitMotionTest {
protected:
    static double redOf(const CloudLoopView& view) { return view.shownInk().light().red; }
};

TEST_F(CloudLoopInkTest, ANewInkTurnsTheCloudOverEightyMillisecondsFromWhereItIs) {
    const TimingCurve glide{0.22, 1, 0.36, 1};
    CloudLoopView view(Colours::black, 0.5, false);
    EXPECT_EQ(redOf(view), 0);
    view.setInk(Colours::white);
    EXPECT_EQ(redOf(view), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(redOf(view), glide.at(0.5), 1e-9);
    const double partway = redOf(view);
    view.setInk(Colours::black); // back again mid-turn: from where it is
    EXPECT_NEAR(redOf(view), partway, 1e-9);
    FrameClock::advance(0.08);
    EXPECT_EQ(redOf(view), 0);
    view.setInk(Colours::black);
    EXPECT_EQ(redOf(view), 0);

    IllustrationView::setReduceMotion(true);
    view.setInk(Colours::white);
    EXPECT_EQ(redOf(view), 0);
    FrameClock::advance(0.04);
    EXPECT_NEAR(redOf(view), glide.at(0.5), 1e-9);
    FrameClock::advance(0.04);
    EXPECT_EQ(redOf(view), 1);
}

TEST(CloudLoopTest, TheWallClockPhaseStaysInTheLoop) {
    const double phase = CloudUpload::wallClockPhase();
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, 1);
}

} // namespace
} // namespace roza
