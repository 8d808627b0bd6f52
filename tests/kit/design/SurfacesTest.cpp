/*
 * Checks how surfaces, shapes, shadows, blurs and frosted backdrops are drawn, mainly by painting
 * into off-screen QImages and reading pixels back. Several tests use an oracle: the same picture
 * drawn the plain way, or a slow blur worked out pixel by pixel, which the real routine must
 * match. Blur keeps a cache shared by the whole process, so the tests that count its entries or
 * bytes empty it first. Surface tests paint through render() under a fixed DrawingAppearance, and
 * those that create widgets call qtApp() before the first one. The last test opens nested
 * SurfaceRecord scopes and checks which record each painted surface is counted in.
 */
#include "kit/design/Blur.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Shapes.h"
#include "kit/design/SurfaceRecord.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace roza {
namespace {

TEST(RaisedFaceTest, ColoursByState) {
    using DesignSystem::raisedFaceColours;
    struct Case {
        RaisedState state;
        const ColourToken* raisedEdge;
        const ColourToken* flatEdge;
        const ColourToken* face;
    };
    // The flat edge differs from the raised one only at rest, where it is the same token as the
    // face, so a resting flat control shows no outline.
    const Case cases[]{
        {RaisedState::rest, &Colours::glassEdge, &Colours::popover, &Colours::popover},
        {RaisedState::hover, &Colours::glassEdge, &Colours::glassEdge, &Colours::raisedHover},
        {RaisedState::pressed, &Colours::glassStroke, &Colours::glassStroke, &Colours::raisedHover},
        {RaisedState::typing, &Colours::focusEdge, &Colours::focusEdge, &Colours::popover},
        {RaisedState::on, &Colours::glassStroke, &Colours::glassStroke, &Colours::fillSelected},
    };
    for (const Case& c : cases) {
        // The pair is edge first, then face. Tokens are compared by address, so a different token
        // with an equal colour would still fail.
        EXPECT_EQ(raisedFaceColours(true, c.state), std::make_pair(c.raisedEdge, c.face));
        EXPECT_EQ(raisedFaceColours(false, c.state), std::make_pair(c.flatEdge, c.face));
        // The flat edge needs no check of its own: in each row of the table it is either the
        // raised edge or the face, and both are tested here for being opaque in light and dark.
        for (const ColourToken* token : {c.raisedEdge, c.face}) {
            EXPECT_EQ(token->light().alpha, 1);
            EXPECT_EQ(token->dark().alpha, 1);
        }
    }
}

TEST(RaisedFaceTest, TheInnerShapeIsOnePointSmallerOnEverySide) {
    const QRectF frame(10, 10, 80, 28);
    for (const InsettableShape& shape : {InsettableShape::circle(), InsettableShape::capsule(),
                                         InsettableShape::rounded(999), InsettableShape::rounded(8)}) {
        // The second argument of path() is the inset. The rounded(999) shape is far larger than
        // the 28-point-high frame allows, so it also shows that an oversized radius still insets
        // by exactly one point.
        const QRectF outer = shape.path(frame).boundingRect(), inner = shape.path(frame, 1).boundingRect();
        EXPECT_NEAR(inner.left() - outer.left(), 1, 1e-6);
        EXPECT_NEAR(outer.right() - inner.right(), 1, 1e-6);
        EXPECT_NEAR(inner.top() - outer.top(), 1, 1e-6);
        EXPECT_NEAR(outer.bottom() - inner.bottom(), 1, 1e-6);
    }
}

TEST(ShapesTest, ContinuousCornersStayInsideTheirRectangle) {
    const QRectF rect(0, 0, 100, 40);
    // 20 is exactly half the height, and 999 is far beyond it and must neither fail nor widen the
    // bounds. Radius 0 is a plain rectangle, so the corner probe below is skipped for it.
    for (double radius : {0.0, 4.0, 12.0, 16.0, 20.0, 999.0}) {
        const QPainterPath path = Shapes::continuousRect(rect, radius);
        EXPECT_NEAR(path.boundingRect().width(), 100, 1e-6) << radius;
        EXPECT_NEAR(path.boundingRect().height(), 40, 1e-6) << radius;
        EXPECT_TRUE(path.contains(QPointF(50, 20)));
        if (radius > 0) {
            // With a circular corner of radius 4, the smallest one tested here, the centre is (4,
            // 4) and the probe lies 3.7 × 1.414 = 5.23 away, clearly outside the curve.
            EXPECT_FALSE(path.contains(QPointF(0.3, 0.3))) << radius;
        }
    }
    // A capsule's ends are half circles: the point at 45° on the end circle lies on the edge.
    const QPainterPath capsule = Shapes::continuousRect(rect, 999);
    // The left end circle has its centre at (20, 20) and radius 20. The two probes sit on its
    // diagonal at 19.5 and 20.5 from the centre, about (6.21, 6.21) and (5.50, 5.50), so the edge
    // is pinned to within half a point.
    EXPECT_TRUE(capsule.contains(QPointF(20 - 19.5 * 0.7071, 20 - 19.5 * 0.7071)));
    EXPECT_FALSE(capsule.contains(QPointF(20 - 20.5 * 0.7071, 20 - 20.5 * 0.7071)));
    EXPECT_TRUE(Shapes::continuousRect(QRectF(), 4).isEmpty());
}

// Uneven corners: the top ones are those of a continuous rectangle of the top radius, the bottom ones
// those of the bottom radius; even, it is the continuous rectangle itself.
TEST(ShapesTest, UnevenContinuousCornersTakeEachRadiusAtItsEdge) {
    // At 86 points high, the 30-point squares sampled at the top and bottom corners do not meet,
    // so each sample belongs to one radius only.
    const QRectF rect(0, 0, 160, 86);
    EXPECT_EQ(Shapes::unevenContinuousRect(rect, 12, 12), Shapes::continuousRect(rect, 12));
    const QPainterPath uneven = Shapes::unevenContinuousRect(rect, 12, 16);
    const QPainterPath top = Shapes::continuousRect(rect, 12);
    const QPainterPath bottom = Shapes::continuousRect(rect, 16);
    int differ = 0;
    // Samples sit at quarter points, 0.25, 0.75 and so on to 29.75, which keeps them off the
    // straight edges. QRectF::right() and bottom() are the true edges, so subtracting x or y
    // mirrors a sample exactly.
    for (double x = 0.25; x < 30; x += 0.5)
        for (double y = 0.25; y < 30; y += 0.5) {
            for (const QPointF at : {QPointF(x, y), QPointF(rect.right() - x, y)})
                EXPECT_EQ(uneven.contains(at), top.contains(at)) << at.x() << "," << at.y();
            for (const QPointF at : {QPointF(x, rect.bottom() - y), QPointF(rect.right() - x, rect.bottom() - y)}) {
                EXPECT_EQ(uneven.contains(at), bottom.contains(at)) << at.x() << "," << at.y();
                // Counts the samples where radii 12 and 16 disagree. If there were none, the
                // comparisons above would also pass for a shape that ignored the bottom radius.
                if (top.contains(at) != bottom.contains(at)) ++differ;
            }
        }
    EXPECT_GT(differ, 0) << "the two radii make different corners";
    // Where the smooth corners do not fit, they are circular arcs of each radius.
    const QPainterPath low = Shapes::unevenContinuousRect(QRectF(0, 0, 160, 30), 12, 6);
    EXPECT_FALSE(low.contains(QPointF(0.5, 0.5)));
    // This point tells the two radii apart. For radius 6 the bottom left centre is (6, 24) and the
    // point is 4.24 away, inside; for radius 12 the centre would be (12, 18) and the point 12.73
    // away, outside.
    EXPECT_TRUE(low.contains(QPointF(3, 27)));
    EXPECT_FALSE(low.contains(QPointF(0.5, 29.5)));
}

TEST(ShapesTest, TopRoundedRoundsOnlyTheTopCorners) {
    const QPainterPath path = Shapes::topRounded(QRectF(0, 0, 200, 100), 16);
    EXPECT_FALSE(path.contains(QPointF(1, 1)));
    EXPECT_FALSE(path.contains(QPointF(199, 1)));
    // Half a point in from each bottom corner is still inside, which holds only if those corners
    // are square.
    EXPECT_TRUE(path.contains(QPointF(0.5, 99.5)));
    EXPECT_TRUE(path.contains(QPointF(199.5, 99.5)));
    EXPECT_TRUE(path.contains(QPointF(100, 0.5)));
    // Never more than half the height or width.
    const QRectF low = Shapes::topRounded(QRectF(0, 0, 200, 10), 16).boundingRect();
    // A radius of 16 does not fit a height of 10, so it is held to 5. The bounds must stay 10
    // high, and the corner must still be cut: (0.5, 0.5) is 6.36 from the centre (5, 5).
    EXPECT_DOUBLE_EQ(low.height(), 10);
    EXPECT_FALSE(Shapes::topRounded(QRectF(0, 0, 200, 10), 16).contains(QPointF(0.5, 0.5)));
}

TEST(ShapesTest, HairlineRingRadii) {
    // A capsule in a 20-point-high rectangle; with width 1 the inner outline has radius 9.
    EXPECT_EQ(Shapes::hairlineRingRadii(QRectF(0, 0, 60, 20), std::nullopt, 1), std::make_pair(10.0, 9.0));
    // A corner radius below the width gives a square inner outline.
    EXPECT_EQ(Shapes::hairlineRingRadii(QRectF(0, 0, 60, 20), 0.5, 1), std::make_pair(0.5, 0.0));
    // The pair is outer radius, then inner radius, the inner being the outer less the width and
    // never below zero: 6 - 2 = 4 here, while 0.5 - 1 above stops at 0.
    EXPECT_EQ(Shapes::hairlineRingRadii(QRectF(0, 0, 60, 20), 6, 2), std::make_pair(6.0, 4.0));
    const QPainterPath ring = Shapes::hairlineRing(QRectF(0, 0, 60, 20), std::nullopt, 2);
    // With width 2 the top band covers y from 0 to 2, so y = 1 is on the ring. The centre must be
    // a hole, not filled by the outer outline.
    EXPECT_TRUE(ring.contains(QPointF(30, 1)));
    EXPECT_FALSE(ring.contains(QPointF(30, 10)));
}

TEST(FillInBandsTest, FillsTheSamePixelsAsOneFill) {
    // A translucent one-point strip the height of a window, at both scales and off the pixel grid.
    struct Case {
        // At scale 2 the last strip runs from device row 14.5 to 1237.5, so both of its ends fall
        // in the middle of a pixel.
        double scale;
        QRectF strip;
    } cases[] = {{1, QRectF(3, 0, 1, 900)}, {2, QRectF(3, 0, 1, 900)}, {2, QRectF(2.5, 7.25, 1.5, 611.5)}};
    for (const Case& c : cases) {
        QImage banded(QSize(8, 920) * c.scale, QImage::Format_ARGB32_Premultiplied);
        banded.setDevicePixelRatio(c.scale);
        banded.fill(Qt::white);
        QImage whole = banded.copy();
        // The ink is translucent so that seams show: a row covered by two bands would come out
        // darker, and a row missed between bands would stay white.
        const QColor ink = QColor::fromRgbF(0, 0, 0, 0.12f);
        {
            QPainter painter(&banded);
            DesignSystem::fillInBands(painter, c.strip, ink);
        }
        {
            QPainter painter(&whole);
            painter.fillRect(c.strip, ink);
        }
        EXPECT_EQ(banded, whole) << c.scale << " " << c.strip.top();
    }
}

TEST(PaintInBandsTest, DrawsTheSamePixelsAsOneDraw) {
    // What the cards draw in bands: a translucent rounded shape off the pixel grid, and a picture
    // scaled smoothly under a rounded clip over a well colour, at both scales and on a moved painter.
    QImage picture(97, 131, QImage::Format_ARGB32_Premultiplied);
    // Neighbouring pixels differ, so sampling the picture from a slightly shifted place in one
    // band changes the result. It is also stretched by uneven factors, 97 to 180 across and 131 to
    // 280 down, which makes the smooth scaling interpolate.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x * 2, y, (x * y) % 256, 255));
    const auto shape = [](QPainter& painter) {
        QPainterPath path;
        path.addRoundedRect(QRectF(10.3, 6.7, 150.4, 281.2), 14, 14);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.08f));
    };
    const auto well = [&](QPainter& painter) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(4, 4, 160, 280), 9, 9);
        // IntersectClip narrows whatever clip the painter already has. Replacing it would discard
        // a clip set by the caller and let the picture paint outside it.
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.fillRect(QRectF(4, 4, 160, 280), QColor(236, 236, 238));
        painter.drawImage(QRectF(-6, 4, 180, 280), picture);
    };
    struct Case {
        double scale;
        QPointF moved;
        std::function<void(QPainter&)> draw;
    } cases[] = {{1, {}, shape}, {2, {}, shape}, {2, {0.5, 3.25}, shape}, {1, {}, well}, {2, {0, 7.5}, well}};
    for (const Case& c : cases) {
        QImage banded(QSize(180, 300) * c.scale, QImage::Format_ARGB32_Premultiplied);
        banded.setDevicePixelRatio(c.scale);
        banded.fill(Qt::transparent);
        QImage whole = banded.copy();
        for (QImage* image : {&banded, &whole}) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(c.moved);
            // Both painters get the same hints and translation, so banding is the only difference.
            // The rectangle has to hold everything the callback paints: the rounded shape ends at
            // x 160.7 and y 287.9, within 175 by 290.
            if (image == &banded)
                DesignSystem::paintInBands(painter, QRectF(0, 0, 175, 290), c.draw);
            else
                c.draw(painter);
        }
        EXPECT_EQ(banded, whole) << c.scale << " " << c.moved.y();
    }
}

TEST(FrostBackdropTest, MaskSizes) {
    FrostBackdrop pill;
    // With no corner set, the radius is half the height: 30 / 2 = 15. A corner of 8 lowers it to
    // 8, and a cornerRadius, as in the last case, wins over both.
    EXPECT_EQ(pill.maskRadius(30), 15);
    // A mask side is two radii plus one pixel in the middle, 2 × 15 + 1 = 31. The rounded mask
    // follows the same rule with its cap: 2 × 16 + 1 = 33 and 2 × 20 + 1 = 41.
    EXPECT_EQ(FrostBackdrop::pillMaskSide(pill.maskRadius(30)), 31);
    pill.corner = 8;
    EXPECT_EQ(pill.maskRadius(30), 8);
    EXPECT_EQ(FrostBackdrop::pillMaskSide(8), 17);
    EXPECT_EQ(FrostBackdrop::roundedMaskCap(10), 16);
    EXPECT_EQ(FrostBackdrop::roundedMaskSide(10), 33);
    EXPECT_EQ(FrostBackdrop::roundedMaskCap(12), 20);
    EXPECT_EQ(FrostBackdrop::roundedMaskSide(12), 41);
    FrostBackdrop fixed;
    fixed.cornerRadius = 12;
    fixed.corner = 3;
    EXPECT_EQ(fixed.maskRadius(30), 12);
}

TEST(BlurTest, BoxesMatchTheGaussianAndKeepTheInk) {
    int sizes[3];
    Blur::boxSizes(5, sizes);
    double variance = 0;
    for (int size : sizes) {
        // An odd box has a centre pixel, so a pass does not shift the picture by half a pixel.
        EXPECT_EQ(size % 2, 1);
        // A box n pixels wide has variance (n² - 1) / 12, and the variances of successive passes
        // add up. The sum should be near sigma squared, 25. Boxes of 9, 9 and 11, for example,
        // would give 6.67 + 6.67 + 10 = 23.3, within the tolerance.
        variance += (double(size) * size - 1) / 12;
    }
    EXPECT_NEAR(variance, 25, 2.5);

    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.fillRect(QRect(28, 28, 8, 8), Qt::black);
    }
    auto total = [](const QImage& picture) {
        double sum = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) sum += qAlpha(picture.pixel(x, y));
        return sum;
    };
    // The square holds 64 × 255 = 16320 of alpha. It lies 28 pixels from each edge, so a blur of 3
    // should lose almost nothing over the border, and the 2% allowed below is for rounding.
    const double before = total(image);
    Blur::gaussian(image, 3);
    EXPECT_NEAR(total(image), before, before * 0.02);
    EXPECT_GT(qAlpha(image.pixel(25, 32)), 0);   // ink spread past the edge
    EXPECT_LT(qAlpha(image.pixel(32, 32)), 255); // and the middle is still the darkest
    EXPECT_GT(qAlpha(image.pixel(32, 32)), qAlpha(image.pixel(26, 32)));
}

// Three box passes worked out the plain way: every channel, rows then columns, nothing beyond the
// edges, each average rounded half up.
QImage boxBlurredPlainly(const QImage& source, double sigma) {
    QImage image = source.copy();
    int sizes[3];
    Blur::boxSizes(sigma, sizes);
    const int w = image.width(), h = image.height();
    std::vector<int> line;
    for (int size : sizes) {
        // The box reaches r pixels to each side of its centre. A box one pixel wide averages a
        // pixel with nothing else, so that pass is skipped.
        const int r = (size - 1) / 2;
        if (r == 0) continue;
        for (int along = 0; along < 2; ++along) {
            const int lines = along == 0 ? h : w, length = along == 0 ? w : h;
            for (int l = 0; l < lines; ++l)
                for (int channel = 0; channel < 4; ++channel) {
                    // Gives the byte at position i of the current line, walking along row l in the
                    // first round and down column l in the second. It works on raw bytes, so the
                    // order of the channels in memory does not matter.
                    auto byte = [&](int i) -> uchar& {
                        const int x = along == 0 ? i : l, y = along == 0 ? l : i;
                        return image.scanLine(y)[4 * x + channel];
                    };
                    line.assign(std::size_t(length), 0);
                    // The line is copied before it is written, because each average needs the old
                    // values of pixels already replaced to its left or above.
                    for (int i = 0; i < length; ++i) line[std::size_t(i)] = byte(i);
                    for (int i = 0; i < length; ++i) {
                        int sum = 0;
                        for (int k = std::max(0, i - r); k <= std::min(length - 1, i + r); ++k)
                            sum += line[std::size_t(k)];
                        // Divides by the full box size even at the border, where the window holds
                        // fewer pixels, so what lies outside counts as transparent. At the end of
                        // an opaque row with size 3 this gives (510 + 1) / 3 = 170. Adding size /
                        // 2 rounds to nearest.
                        byte(i) = uchar((sum + size / 2) / size);
                    }
                }
        }
    }
    return image;
}

TEST(BlurTest, EveryPixelIsTheBoxesAverage) {
    // Small pictures, and ones large enough to be shared out among threads in pieces; boxes from a
    // pixel wide to wider than the picture and than the fast division reaches.
    struct Case {
        int w, h;
        double sigma;
    };
    for (const Case& shape : {Case{1, 1, 1}, Case{7, 3, 0.9}, Case{33, 17, 2}, Case{40, 30, 30}, Case{300, 9, 90},
                              Case{517, 301, 0.9}, Case{517, 301, 3.5}, Case{129, 1100, 6}}) {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " sigma " << shape.sigma);
        QImage image(shape.w, shape.h, QImage::Format_ARGB32_Premultiplied);
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on
        // every run, so a failure can be repeated.
        std::uint32_t seed = 12345;
        for (int y = 0; y < shape.h; ++y)
            for (int x = 0; x < shape.w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte becomes the alpha and the lower three the colours, each scaled by a
                // / 255. No colour can then exceed its alpha, as the premultiplied format
                // requires.
                const int a = int(seed >> 24);
                image.setPixel(x, y,
                               qRgba(int(seed >> 16 & 0xff) * a / 255, int(seed >> 8 & 0xff) * a / 255,
                                     int(seed & 0xff) * a / 255, a));
            }
        // Must come before the call below, which blurs the image in place.
        const QImage expected = boxBlurredPlainly(image, shape.sigma);
        Blur::gaussian(image, shape.sigma);
        int wrong = 0;
        // Compares only the width × 4 bytes that hold pixels and counts whole rows, so a broken
        // blur reports one number rather than a failure for each pixel.
        for (int y = 0; y < shape.h; ++y)
            wrong += std::memcmp(image.constScanLine(y), expected.constScanLine(y), std::size_t(shape.w) * 4) != 0;
        EXPECT_EQ(wrong, 0) << "rows differ";
    }
}

TEST(BlurTest, ShapesAreKeptAndReused) {
    Blur::clearCache();
    QPainterPath path;
    path.addRect(0, 0, 20, 10);
    const auto& first = Blur::shape(path, Qt::black, 2, 2);
    const auto& again = Blur::shape(path, Qt::black, 2, 2);
    // Equal addresses show that the second call returned the kept entry rather than an equal new
    // one. The red shape below adds an entry, so the colour is part of what identifies a shape.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(Blur::cacheCount(), 1);
    Blur::shape(path, Qt::red, 2, 2);
    EXPECT_EQ(Blur::cacheCount(), 2);
    // The first reference is read again after another shape was added, so a kept entry must not
    // move in memory while the cache grows.
    EXPECT_EQ(first.image.devicePixelRatio(), 2);
    // The path starts at x = 0 and the blur spreads beyond it, so the picture has to begin left of
    // the path.
    EXPECT_LT(first.origin.x(), 0);
}

TEST(BlurTest, KeptShapesStayWithinTheirByteBudget) {
    Blur::clearCache();
    // Shapes of about 5 MB each: more of them than the budget holds.
    const std::size_t count = Blur::cacheBudget / (1000 * 1000 * 4) + 4;
    for (std::size_t i = 0; i < count; ++i) {
        QPainterPath path;
        path.addRect(0, 0, 1000, 1000 + double(i));
        const auto& made = Blur::shape(path, Qt::black, 30, 1);
        EXPECT_FALSE(made.image.isNull());
        EXPECT_LE(Blur::cacheBytes(), Blur::cacheBudget);
    }
    // Guards against a cache that stays within its budget by dropping everything whenever it fills
    // up.
    EXPECT_GT(Blur::cacheBytes(), Blur::cacheBudget / 2);
    EXPECT_LT(std::size_t(Blur::cacheCount()), count);
    // The newest is kept; the oldest went first.
    QPainterPath newest;
    newest.addRect(0, 0, 1000, 1000 + double(count - 1));
    const int before = Blur::cacheCount();
    Blur::shape(newest, Qt::black, 30, 1);
    EXPECT_EQ(Blur::cacheCount(), before);
    // One picture larger than the whole budget is still drawn and kept alone.
    QPainterPath huge;
    // 4200 × 4200 × 4 is 70,560,000 bytes before the blur margin. The next check needs this to
    // exceed the budget, so a larger budget needs a larger path here.
    huge.addRect(0, 0, 4200, 4200);
    const auto& big = Blur::shape(huge, Qt::black, 30, 1);
    EXPECT_GT(std::size_t(big.image.sizeInBytes()), Blur::cacheBudget);
    EXPECT_EQ(Blur::cacheCount(), 1);
    EXPECT_EQ(Blur::cacheBytes(), std::size_t(big.image.sizeInBytes()));
    Blur::clearCache();
    EXPECT_EQ(Blur::cacheBytes(), 0u);
}

// A 200 × 200 picture, one pixel per point, with `draw` painted into it over a clear ground.
template <typename Draw> QImage render(Draw draw) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

TEST(SurfaceTest, ModalShadowShowsARingAndSoftShadowsBelow) {
    DrawingAppearance light(Appearance::light);
    const QRectF card(50, 40, 100, 80);
    const QImage image =
        render([&](QPainter& p) { DesignSystem::surface(p, card, Colours::popover, &ShadowStyle::modal(), 16); });
    EXPECT_EQ(image.pixelColor(100, 80), QColor(Qt::white));                          // the fill
    EXPECT_GT(image.pixelColor(100, 135).alpha(), 0);                                 // shadow below
    // The sample below is 15 points from the card and the one above only 10, yet the lower one
    // must be stronger, which shows that the shadow is offset downwards.
    EXPECT_GT(image.pixelColor(100, 135).alpha(), image.pixelColor(100, 30).alpha()); // more below than above
    // Without a shadow, nothing outside the shape.
    const QImage plain = render([&](QPainter& p) { DesignSystem::surface(p, card, Colours::popover, nullptr, 16); });
    EXPECT_EQ(plain.pixelColor(100, 135).alpha(), 0);
    EXPECT_EQ(plain.pixelColor(100, 80), QColor(Qt::white));
}

TEST(SurfaceTest, InsetPressedIsStrongestAlongTheTop) {
    DrawingAppearance light(Appearance::light);
    const QRectF card(50, 40, 100, 80);
    const QImage image =
        render([&](QPainter& p) { DesignSystem::surface(p, card, Colours::white, &ShadowStyle::insetPressed(), 12); });
    // The card covers rows 40 to 119, so both samples lie one row in from their edge and differ
    // only through the shadow's offset.
    const int top = image.pixelColor(100, 41).lightness(), bottom = image.pixelColor(100, 118).lightness();
    EXPECT_LT(top, bottom);
    EXPECT_EQ(image.pixelColor(100, 80).lightness(), 255);
}

TEST(GlassTest, ShadowsNeverShowInsideTheCard) {
    DrawingAppearance dark(Appearance::dark);
    const QRectF card(50, 40, 100, 80);
    const auto split = splitShadowLayers(&ShadowStyle::menu());
    const QImage image = render([&](QPainter& p) { DesignSystem::shadowCutout(p, card, split.drops, 16); });
    EXPECT_EQ(image.pixelColor(100, 110).alpha(), 0); // inside, where the offset shadows fall
    EXPECT_GT(image.pixelColor(100, 128).alpha(), 0); // below the card
    // The whole glass with a translucent tint: interior is the popover fill under the tint, no shadow.
    const QImage glass = render(
        [&](QPainter& p) { DesignSystem::glassSurface(p, card, ShadowStyle::menu(), false, Colours::menuCard, 16); });
    QImage reference = render([&](QPainter& p) {
        p.fillRect(card, Colours::popover.color());
        p.fillRect(card, Colours::menuCard.color());
    });
    // The tint is translucent, so a shadow left under the card would darken this pixel. Equality
    // with the two plain fills shows it was cut out.
    EXPECT_EQ(glass.pixelColor(100, 100), reference.pixelColor(100, 100));
}

TEST(GlassTest, InsetLayersDrawNothingAndRingsIgnoreTheirOffset) {
    DrawingAppearance light(Appearance::light);
    const QRectF card(50, 40, 100, 80);
    auto glass = [&](const ShadowStyle& shadow) {
        return render(
            [&](QPainter& p) { DesignSystem::glassSurface(p, card, shadow, false, Colours::paletteCard, 16); });
    };
    const QImage bare = glass(ShadowStyle{});
    // The inset layer is opaque black, so it would plainly show if it were drawn.
    EXPECT_EQ(glass(ShadowStyle{{{0, 4, 6, 3, true, {{0, 0, 0, 1}, {0, 0, 0, 1}}}}}), bare);
    const ShadowLayer ring{0, 0, 0, 2, false, {{1, 0, 0, 1}, {1, 0, 0, 1}}};
    ShadowLayer moved = ring;
    moved.x = 5;
    moved.y = -3;
    const QImage ringed = glass(ShadowStyle{{ring}});
    EXPECT_EQ(glass(ShadowStyle{{moved}}), ringed);
    // Without this check, the equality above would also hold if neither ring were drawn.
    EXPECT_NE(ringed, bare);
    EXPECT_EQ(ringed.pixelColor(100, 39).red(), 255); // the ring lies just outside the card
    EXPECT_EQ(ringed.pixelColor(100, 35).alpha(), 0);
}

TEST(SurfaceTest, DrawInContextPaintsOnlyTheDrops) {
    DrawingAppearance light(Appearance::light);
    QPainterPath path;
    path.addRect(50, 40, 100, 80);
    const QImage image = render([&](QPainter& p) { ShadowStyle::modal().drawInContext(p, path, Qt::white); });
    EXPECT_GT(image.pixelColor(100, 140).alpha(), 0);
    // No ring: right at the edge above the shape, where only the 0.5-point ring would reach, the
    // soft shadow is faint.
    EXPECT_LT(image.pixelColor(100, 39).alpha(), 40);
    // Takes the modal style's first layer alone, so the test depends on the ring staying first in
    // that list. With no drop to paint, not even the white shape may appear.
    const QImage rings =
        render([&](QPainter& p) { ShadowStyle{{ShadowStyle::modal().layers[0]}}.drawInContext(p, path, Qt::white); });
    EXPECT_EQ(rings.pixelColor(100, 80).alpha(), 0);
}

TEST(FrostBackdropTest, BlursTheContentUnderTheSurface) {
    qtApp();
    // A window content half black, half white: the backdrop over the seam shows a grey blend.
    class Halves : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
            p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::white);
        }
    } content;
    content.resize(200, 100);
    FrostBackdrop frost;
    frost.cornerRadius = 8;
    DrawingAppearance light(Appearance::light);
    // The target and source rectangles are the same, so the seam at x = 100 in the content falls
    // at x = 100 in the picture, the middle of the backdrop.
    const QImage image =
        render([&](QPainter& p) { frost.paint(p, QRectF(50, 20, 100, 60), &content, QRectF(50, 20, 100, 60)); });
    const int seam = qGray(image.pixel(100, 50));
    EXPECT_GT(seam, 60);
    EXPECT_LT(seam, 230);
    // The blur must leave the black side darker than the white one, which also rules out a
    // mirrored sample.
    EXPECT_LT(qGray(image.pixel(55, 50)), qGray(image.pixel(145, 50)));
    EXPECT_EQ(qAlpha(image.pixel(50, 20)), 0); // cut to the rounded corner
    // Without a source it is the material alone.
    const QImage material = render([&](QPainter& p) { frost.paint(p, QRectF(50, 20, 100, 60), nullptr, {}); });
    EXPECT_EQ(material.pixel(60, 50), material.pixel(140, 50));
}

TEST(DarkFrostTest, StillPicturesUseTheFlatFill) {
    DrawingAppearance light(Appearance::light);
    const QImage still = render([&](QPainter& p) { DarkFrost::paint(p, QRectF(20, 20, 120, 40), 8, false, true); });
    const QImage reference = render([&](QPainter& p) {
        p.setOpacity(0.6);
        p.fillRect(QRectF(20, 20, 120, 40), Colours::frostInk.color());
        p.setOpacity(1);
        p.fillRect(QRectF(20, 20, 120, 40), Colours::darkFrostTint.color());
    });
    // Compared at the centre only, because the reference has square corners and the frost has
    // rounded ones.
    EXPECT_EQ(still.pixel(80, 40), reference.pixel(80, 40));
    EXPECT_GT(qAlpha(still.pixel(80, 40)), 0);
}

// A surface inside the window it blurs: what it sampled while painting, and nothing lies above it.
TEST(FrostBackdropTest, ASurfaceBlursOnlyWhatLiesUnderIt) {
    qtApp();
    class Fill : public QWidget {
    public:
        Fill(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

    private:
        QColor colour_;
    };
    class Glass : public QWidget {
    public:
        using QWidget::QWidget;
        QImage sampled;

    protected:
        void paintEvent(QPaintEvent*) override {
            // geometry() is relative to the parent, which here is the window itself, so it is
            // already in the window's coordinates.
            sampled = FrostBackdrop::blurredContent(window(), QRectF(geometry()), 1);
        }
    };
    // The window is declared before its children so that they are destroyed first and detach
    // themselves. Otherwise it would delete widgets that live on the stack. Siblings created later
    // are stacked higher, so the order below also decides what lies over the glass.
    QWidget window;
    window.resize(200, 100);
    Fill below(Qt::black, &window);
    below.setGeometry(0, 0, 200, 100);
    Glass glass(&window);
    glass.setGeometry(50, 20, 100, 60);
    Fill above(Qt::white, &window); // over the glass: not part of what it blurs
    above.setGeometry(40, 10, 120, 80);
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    window.render(&picture);
    ASSERT_FALSE(glass.sampled.isNull());
    EXPECT_EQ(glass.sampled.size(), QSize(100, 60));
    // The white widget reaches 10 points past the glass on each side, so if it leaked into the
    // sample, even the corners would turn lighter than 10.
    for (const QPoint at : {QPoint(0, 0), QPoint(50, 30), QPoint(99, 59)})
        EXPECT_LT(qGray(glass.sampled.pixel(at)), 10) << at.x() << "," << at.y();
}

TEST(SurfaceRecordTest, CountsWhatSurfacesPaintWhileOpen) {
    qtApp();
    DrawingAppearance light(Appearance::light);
    const QRectF card(20, 20, 120, 60);
    // Outside a record nothing is counted, and nothing breaks.
    render([&](QPainter& p) { DesignSystem::cardSurface(p, card, 12); });

    SurfaceRecord outer;
    SurfaceRecord::Scope outerScope(outer);
    render([&](QPainter& p) {
        DesignSystem::cardSurface(p, card, 12);
        DesignSystem::raisedFace(p, card, InsettableShape::capsule(), true, RaisedState::rest);
        DesignSystem::surface(p, card, Colours::popover, &ShadowStyle::modal(), 16);
    });
    EXPECT_EQ(outer.plain, 3);
    EXPECT_TRUE(outer.backdrops.empty());
    {
        // The innermost record takes what is painted while it is open.
        SurfaceRecord inner;
        // Declared after its record so that the scope closes before the record is destroyed.
        SurfaceRecord::Scope innerScope(inner);
        QWidget content;
        content.resize(200, 100);
        FrostBackdrop frost;
        frost.cornerRadius = 16;
        render([&](QPainter& p) {
            frost.paint(p, card, &content, card);
            frost.paint(p, card, nullptr, {});
            DarkFrost::paint(p, card, 10, false, true);
        });
        ASSERT_EQ(inner.backdrops.size(), 2u);
        EXPECT_EQ(inner.backdrops[0].size, card.size());
        EXPECT_EQ(inner.backdrops[0].cornerRadius, 16);
        EXPECT_TRUE(inner.backdrops[0].sampled);
        EXPECT_FALSE(inner.backdrops[1].sampled);
        EXPECT_EQ(inner.plain, 1); // the still dark frost draws no backdrop
        EXPECT_EQ(inner.inked, 0);
    }
    EXPECT_EQ(outer.plain, 3);
    // A pill-mode frost is cut to min(height / 2, corner).
    render([](QPainter& p) { DarkFrost::paint(p, QRectF(0, 0, 100, 48), 16, false, false); });
    ASSERT_EQ(outer.backdrops.size(), 1u);
    // Half the height is 24, so the corner of 16 is the smaller and wins. The inner scope has
    // closed by now, so this backdrop goes to the outer record again.
    EXPECT_EQ(outer.backdrops[0].cornerRadius, 16);
}

} // namespace
} // namespace roza
