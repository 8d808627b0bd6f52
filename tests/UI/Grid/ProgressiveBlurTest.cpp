/*
 * Tests the blurred band along the top of the grid: which of its five levels show, how they fade
 * in, their radii and masks, the blur itself, and how rarely it captures what lies beneath. Most
 * tests install a band on a plain container with a capture callback that returns one flat colour
 * and counts its calls, so a pixel's colour tells which picture was blurred and the count tells
 * whether a new one was taken. Changing that colour is not enough by itself: backdropChanged() or
 * a new frame has to tell the band. The last test drives the band through a real grid's scroll
 * bar.
 */
#include "support/GridFixture.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/LayerKit.h"
#include "UI/Grid/ProgressiveBlur.h"

#include <QScrollBar>

using namespace roza;

namespace {

class ProgressiveBlurTest : public ::testing::Test {
protected:
    // Declared first because members are built in order, and a QWidget needs the application to
    // exist. For the same reason the container precedes the band, which is then destroyed while
    // its container still lives.
    QApplication& app = qtApp();
    QWidget container;
    ProgressiveBlur blur;
    int captures = 0;
    QColor beneath = Qt::red;

    void SetUp() override {
        container.resize(400, 300);
        // The picture is made in device pixels: the whole 388 × 32 band at scale 2 would be 776 ×
        // 64.
        blur.install(&container, [this](const QRect& rect, double scale) {
            ++captures;
            QImage image((QSizeF(rect.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(beneath);
            return image;
        });
        blur.setFrame(QRectF(0, 0, 388, 32));
        container.show();
    }
    // Both settings are static and would otherwise carry over into later tests.
    void TearDown() override {
        ProgressiveBlur::setReduceTransparency(false);
        IllustrationView::setReduceMotion(false);
    }
    std::vector<int> shownLevels() const {
        std::vector<int> out;
        for (const auto* level : blur.blurs())
            if (!level->isHidden()) out.push_back(level->level());
        return out;
    }
    std::vector<int> fadingLevels() const {
        std::vector<int> out;
        for (const auto* level : blur.blurs())
            if (level->fading()) out.push_back(level->level());
        return out;
    }
};

} // namespace

// Walks through the switches one at a time. Lightly keeps only levels 2 and 4, resting set to
// false hides all five, and Reduce Transparency hides the levels but leaves the tint. Hidden takes
// the tint away too.
TEST_F(ProgressiveBlurTest, TheVisibilityRule) {
    EXPECT_TRUE(shownLevels().empty()); // hidden at first
    blur.setHidden(false);
    EXPECT_EQ(shownLevels(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(blur.fade()->isHidden());
    blur.setLightly(true);
    EXPECT_EQ(shownLevels(), (std::vector<int>{2, 4}));
    blur.setResting(false);
    EXPECT_TRUE(shownLevels().empty());
    blur.setResting(true);
    blur.setLightly(false);
    // The setting is static and belongs to no one band, so each change here is followed by
    // accessibilityChanged() on this band.
    ProgressiveBlur::setReduceTransparency(true);
    blur.accessibilityChanged();
    EXPECT_TRUE(shownLevels().empty());
    EXPECT_FALSE(blur.fade()->isHidden()) << "under Reduce Transparency the tint alone carries the band";
    ProgressiveBlur::setReduceTransparency(false);
    blur.accessibilityChanged();
    blur.setHidden(true);
    EXPECT_TRUE(shownLevels().empty());
    EXPECT_TRUE(blur.fade()->isHidden());
    // Hidden wins whatever the other two say.
    for (bool resting : {false, true})
        for (bool lightly : {false, true})
            for (int level = 0; level < 5; ++level)
                EXPECT_FALSE(ProgressiveBlur::levelShown(level, true, false, resting, lightly));
}

TEST_F(ProgressiveBlurTest, TheTintFollowsReduceTransparency) {
    blur.apply(Appearance::light);
    const QColor card = resolvedCGColor(Colours::card, Appearance::light);
    // QColor::rgb() leaves the alpha out, so the hue is compared here and the tint's 0.15
    // separately below.
    EXPECT_EQ(blur.fade()->topColour().rgb(), card.rgb());
    EXPECT_NEAR(blur.fade()->topColour().alphaF(), 0.15, 0.01);
    EXPECT_EQ(blur.fade()->clearColour().alpha(), 0);
    EXPECT_DOUBLE_EQ(blur.fade()->end(), 0.4);
    // With no blur to help, the tint becomes the card colour itself and reaches the band's full
    // height instead of 0.4 of it.
    ProgressiveBlur::setReduceTransparency(true);
    blur.apply(Appearance::dark);
    EXPECT_EQ(blur.fade()->topColour(), resolvedCGColor(Colours::card, Appearance::dark));
    EXPECT_DOUBLE_EQ(blur.fade()->end(), 1.0);
}

// The first check doubles whatever kBaseRadii holds; the second is written out in numbers, so a
// change to the table cannot move both sides of the comparison together.
TEST_F(ProgressiveBlurTest, RadiiFollowTheScale) {
    for (const auto* level : blur.blurs())
        EXPECT_DOUBLE_EQ(level->radius(), 2 * ProgressiveBlur::kBaseRadii[std::size_t(level->level())]);
    blur.setStrength(Appearance::light, 1);
    const double expected[] = {0.6, 1.04, 1.34, 1.59, 1.8};
    for (const auto* level : blur.blurs()) EXPECT_DOUBLE_EQ(level->radius(), expected[level->level()]);
}

// A level fades in only when it returns after being hidden while the band was up. Lightly hides 0,
// 1 and 3, so just those three fade when it ends, while 2 and 4 never left. The band's very first
// showing runs no fade.
TEST_F(ProgressiveBlurTest, FadeInOnlyWhenTheBandComesBack) {
    blur.setHidden(false);
    EXPECT_TRUE(fadingLevels().empty());
    blur.setLightly(true);
    blur.setLightly(false);
    EXPECT_EQ(fadingLevels(), (std::vector<int>{0, 1, 3}));
    spinUntil([&] { return fadingLevels().empty(); }, 60000);
    blur.setLightly(false); // the same value: nothing runs again
    blur.setResting(true);
    blur.setHidden(false);
    EXPECT_TRUE(fadingLevels().empty());
    // Resting off hides all five levels, so all five come back with a fade.
    blur.setResting(false);
    blur.setResting(true);
    EXPECT_EQ(fadingLevels(), (std::vector<int>{0, 1, 2, 3, 4}));
    spinUntil([&] { return fadingLevels().empty(); }, 60000);
    for (const auto* level : blur.blurs()) EXPECT_DOUBLE_EQ(level->fadeOpacity(), 1);
    // Reduce Motion shows them at once.
    IllustrationView::setReduceMotion(true);
    blur.setLightly(true);
    blur.setLightly(false);
    EXPECT_TRUE(fadingLevels().empty());
}

// Nine stops describe each mask: a clear start, seven stops for the ramp, and a full end. The ramp
// of level 2 runs from 2/5 = 0.4 to 3/5 = 0.6, and the middle stop, number 4, has smoothstep's
// value 0.5. For level 0 the first two stops share position 0, and for level 4 the last two share
// position 1, so positions may repeat but must not fall.
TEST_F(ProgressiveBlurTest, MasksRiseAlongTheirPartOfTheBand) {
    for (int level = 0; level < 5; ++level) {
        const auto stops = ProgressiveBlur::maskStops(level);
        ASSERT_EQ(stops.size(), 9u);
        EXPECT_EQ(stops.front(), (std::pair<double, double>{0, 0}));
        EXPECT_EQ(stops.back(), (std::pair<double, double>{1, 1}));
        EXPECT_DOUBLE_EQ(stops[1].first, level / 5.0);
        EXPECT_DOUBLE_EQ(stops[1].second, 0);
        EXPECT_DOUBLE_EQ(stops[7].first, (level + 1) / 5.0);
        EXPECT_DOUBLE_EQ(stops[7].second, 1);
        EXPECT_DOUBLE_EQ(stops[4].second, 0.5); // smoothstep's middle
        for (std::size_t k = 1; k < stops.size(); ++k) EXPECT_GE(stops[k].first, stops[k - 1].first);
    }
}

// QWidget::childAt() passes over widgets that are transparent to the mouse. The point (20, 10)
// lies inside the band, so getting the lowered widget back shows that nothing of the band stands
// in the way. The local widget hides the fixture's colour of the same name.
TEST_F(ProgressiveBlurTest, TheBandTakesNoClicks) {
    blur.setHidden(false);
    auto* beneath = new QWidget(&container);
    beneath->setGeometry(0, 0, 400, 300);
    beneath->lower();
    beneath->show();
    EXPECT_EQ(container.childAt(QPoint(20, 10)), beneath);
}

TEST_F(ProgressiveBlurTest, BlurSoftensAnEdgeAndKeepsFlatColour) {
    QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    // The edge lies between columns 19 and 20. Columns 2 and 37 are each 18 away from the other
    // colour, well past 3 × 2.4 = 7.2, so the blur must leave them exactly as they were.
    ProgressiveBlur::blurImage(image, 2.4);
    EXPECT_EQ(qRed(image.pixel(2, 5)), 0);    // flat black stays black
    EXPECT_EQ(qRed(image.pixel(37, 5)), 255); // flat white stays white
    const int edge = qRed(image.pixel(20, 5));
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 215);
    EXPECT_LT(qRed(image.pixel(18, 5)), edge);
    EXPECT_GT(qRed(image.pixel(22, 5)), edge);

    // Every channel keeps its own value: a coloured, half-transparent picture stays the same where flat.
    QImage colours(30, 30, QImage::Format_ARGB32_Premultiplied);
    // In premultiplied form no colour channel may exceed the alpha, here 128.
    const QRgb warm = qRgba(100, 30, 60, 128); // premultiplied
    const QRgb cool = qRgba(0, 90, 200, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) colours.setPixel(x, y, y < 15 ? warm : cool);
    ProgressiveBlur::blurImage(colours, 1.8);
    EXPECT_EQ(colours.pixel(10, 2), warm);
    EXPECT_EQ(colours.pixel(10, 27), cool);
    // Row 15 is the first cool row, so each channel must land between the two colours: alpha above
    // 128, red under 100, blue over 60. Rows 2 and 27 are 13 rows from the other colour, out of
    // the blur's reach.
    const QRgb between = colours.pixel(10, 15);
    EXPECT_GT(qAlpha(between), 128);
    EXPECT_LT(qAlpha(between), 255);
    EXPECT_LT(qRed(between), 100);
    EXPECT_GT(qBlue(between), 60);
}

// Each level blurred from the level before it gives the rows its mask shows as a blur of its own,
// made afresh and then asked again, and a new picture beneath starts again.
TEST_F(ProgressiveBlurTest, LevelsBlurredFromTheLevelBeforeMatchTheirOwnBlur) {
    // The picture varies along both axes and differently in each channel, so a shifted row, a
    // shifted column or swapped channels would show up in the comparison.
    QImage beneath(388, 32, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < beneath.height(); ++y)
        for (int x = 0; x < beneath.width(); ++x)
            beneath.setPixel(x, y, qRgba((x * 7) % 256, (y * 13 + x) % 256, (x / 9 % 2) * 255, 255));
    for (int round = 0; round < 2; ++round) {
        for (int level = 0; level < 5; ++level) {
            const double sigma = ProgressiveBlur::kBaseRadii[std::size_t(level)];
            // A level's mask leaves only the band's upper rows showing: 32 × (1 - 2/5) = 19.2, so
            // 20 rows for level 2, and 7 for level 4. The added 3 sigma + 2 rows keep the cut
            // lower edge from reaching into them; min() stops at the band's 32 rows.
            const int rows = std::min(32, int(std::ceil(32 * (1 - level / 5.0) + 3 * sigma + 2)));
            QImage own = beneath.copy(0, 0, beneath.width(), rows);
            ProgressiveBlur::blurImage(own, sigma);
            const QImage cascaded = blur.blurredBeneath(beneath, sigma, rows);
            ASSERT_EQ(cascaded.size(), own.size()) << level;
            // Rows below this count are not compared, since there the cut edge may give the two
            // ways different results.
            const int shown = int(std::ceil(32 * (1 - level / 5.0)));
            for (int y = 0; y < shown; ++y)
                for (int x = 0; x < beneath.width(); ++x)
                    ASSERT_EQ(cascaded.pixel(x, y), own.pixel(x, y)) << "level " << level << " at " << x << "," << y;
        }
    }
    QImage other = beneath.copy();
    other.fill(Qt::blue);
    // The last level is asked for first here, with no earlier level made for this picture, and
    // must still not return anything kept from the old one.
    const QImage flat = blur.blurredBeneath(other, ProgressiveBlur::kBaseRadii[4], 20);
    EXPECT_EQ(flat.pixel(100, 5), qRgb(0, 0, 255));
}

TEST_F(ProgressiveBlurTest, OnePictureServesEveryLevelOfAPaintPass) {
    blur.setHidden(false);
    ASSERT_TRUE(spinUntil([&] { return captures > 0; }, 60000));
    // Lets paints left over from showing the band finish, so that the count taken next is steady.
    spinFor(50);
    const int before = captures;
    blur.backdropChanged();
    ASSERT_TRUE(spinUntil([&] { return captures > before; }, 60000));
    // Five levels paint, and any capture beyond the first would have time to turn up here.
    spinFor(100);
    EXPECT_EQ(captures, before + 1);
}

TEST_F(ProgressiveBlurTest, APaintOverTheSamePictureShowsTheSameBandAndANewPictureShowsItself) {
    blur.setHidden(false);
    ASSERT_TRUE(spinUntil([&] { return captures > 0; }, 60000));
    const QImage first = container.grab(QRect(0, 0, 388, 32)).toImage();
    EXPECT_EQ(container.grab(QRect(0, 0, 388, 32)).toImage(), first);
    beneath = Qt::blue;
    blur.backdropChanged();
    // grab() paints at once, without the event loop. The limits are loose because the tint lies
    // over the blurred blue.
    const QRgb top = container.grab(QRect(0, 0, 388, 32)).toImage().pixel(190, 2);
    EXPECT_GT(qBlue(top), 150);
    EXPECT_LT(qRed(top), 100);
}

// An edge dragged resizes the band frame after frame: one new size blurs afresh at once, but a run
// of them spreads each level's last picture over its new bounds, capturing and blurring nothing,
// until the size holds; then the levels blur what lies beneath them now.
TEST_F(ProgressiveBlurTest, ARunOfNewSizesSpreadsTheLastPicturesUntilTheSizeHolds) {
    // A run is told by the time between sizes, so the clock is moved by hand; on the real one a
    // slow machine could break the run.
    FrameClock::useVirtual(100);
    KitTimers::clear();
    blur.setHidden(false);
    ASSERT_TRUE(spinUntil([&] { return captures > 0; }, 60000));
    const auto topPixel = [&](int width) {
        return container.grab(QRect(0, 0, width, 32)).toImage().pixel(width / 2, 2);
    };
    EXPECT_GT(qRed(topPixel(388)), 150);

    // A second's pause keeps the next size from being counted as part of a run.
    KitTimers::advance(1);
    beneath = Qt::blue;
    blur.setFrame(QRectF(0, 0, 380, 32)); // a lone change: blurred afresh
    EXPECT_FALSE(blur.standingIn());
    EXPECT_GT(qBlue(topPixel(380)), 150);

    beneath = Qt::green;
    int capturedBefore = captures;
    for (int k = 1; k <= 4; ++k) {
        // The first step comes just within the limit for a run, the others at 60 frames a second.
        // The widths go 376, 372, 368, 364, the last being the one sampled after the run.
        KitTimers::advance(k == 1 ? ProgressiveBlur::kRunSeconds * 0.9 : 1.0 / 60); // the first after a slow frame
        blur.setFrame(QRectF(0, 0, 380 - 4 * k, 32));
        EXPECT_TRUE(blur.standingIn()) << k;
        // Even word of a new backdrop must not cause a capture during the run: green lies beneath,
        // yet the band goes on showing blue.
        blur.backdropChanged();
        const QRgb shown = topPixel(380 - 4 * k);
        EXPECT_GT(qBlue(shown), 150) << k; // the picture blurred before the run, over the new width
        EXPECT_LT(qGreen(shown), 100) << k;
    }
    EXPECT_EQ(captures, capturedBefore);

    // Half the settling time is not enough; the full step after it brings the total to one and a
    // half, past the end of the run.
    KitTimers::advance(ProgressiveBlur::kSettleSeconds / 2);
    EXPECT_TRUE(blur.standingIn());
    KitTimers::advance(ProgressiveBlur::kSettleSeconds);
    EXPECT_FALSE(blur.standingIn());
    EXPECT_GT(qGreen(topPixel(364)), 150);
    EXPECT_GT(captures, capturedBefore);
    // The timers and the clock are shared by the whole process, so both are put back for the tests
    // that follow.
    KitTimers::clear();
    FrameClock::useReal();
}

namespace {

class GridBlurTest : public GridFixture {};

} // namespace

TEST_F(GridBlurTest, TheGridShowsTheBandOnceScrolled) {
    GridController controller;
    GridContainer container(&controller);
    container.resize(1036, 600);
    showPictures(200);
    container.show();
    controller.attach(model.get());
    ProgressiveBlur& blur = *container.blurBand();
    EXPECT_TRUE(blur.isHidden());
    // The band leaves 12 points free at the right, as the fixture's 388 in a container of 400
    // does.
    EXPECT_EQ(blur.frame(), QRectF(0, 0, 1036 - 12, 32));
    // 16 is half the band's height of 32, and the alpha is half too; far down the page it stays at
    // 1.
    container.scroll()->verticalScrollBar()->setValue(16);
    EXPECT_FALSE(blur.isHidden());
    EXPECT_DOUBLE_EQ(blur.alphaValue(), 0.5);
    container.scroll()->verticalScrollBar()->setValue(400);
    EXPECT_DOUBLE_EQ(blur.alphaValue(), 1);
    EXPECT_FALSE(blur.fade()->isHidden());
    spinFor(50);
    container.scroll()->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(blur.isHidden());
    EXPECT_TRUE(blur.fade()->isHidden());
}
