#include "kit/design/Illustration.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QPainter>

namespace roza {
namespace {

using M = IllustrationMotion;

TEST(IllustrationMotionTest, Phase) {
    M motion;
    motion.duration = 2;
    motion.delay = 0.5;
    EXPECT_DOUBLE_EQ(motion.phase(0.5), 0);
    EXPECT_DOUBLE_EQ(motion.phase(1), 0.25);
    EXPECT_DOUBLE_EQ(motion.phase(0), 0.75);
    EXPECT_DOUBLE_EQ(motion.phase(2.5), 0);
}

TEST(IllustrationMotionTest, EasedFraction) {
    EXPECT_NEAR(M::eased(0), 0, 1e-12);
    EXPECT_GT(M::eased(0), 0);
    EXPECT_NEAR(M::eased(1), 1, 1e-12);
    EXPECT_NEAR(M::eased(0.5), 0.49999991, 1e-7);
    EXPECT_NEAR(M::eased(0.25), 0.12916, 1e-5);
    EXPECT_NEAR(M::eased(0.75), 0.87084, 1e-5);
}

M translateMotion(M::Curve curve) {
    M motion;
    motion.duration = 1;
    motion.curve = curve;
    motion.keys = {{0, {M::Translate{0, 0}}}, {1, {M::Translate{10, 0}}}};
    return motion;
}

TEST(IllustrationMotionTest, PosesBetweenKeys) {
    const M linear = translateMotion(M::Curve::cssLinear);
    EXPECT_NEAR(linear.transform(0.25).map(QPointF(0, 0)).x(), 2.5, 1e-9);
    const M eased = translateMotion(M::Curve::cssEaseInOut);
    EXPECT_NEAR(eased.transform(0.5).map(QPointF(0, 0)).x(), 5, 1e-5);
    EXPECT_NEAR(eased.transform(0.25).map(QPointF(0, 0)).x(), 1.29, 0.01);

    M inner;
    inner.keys = {{0.2, {M::Translate{4, 0}}}, {0.8, {M::Translate{8, 0}}}};
    EXPECT_NEAR(inner.transform(0.1).dx(), 4, 1e-9);
    EXPECT_NEAR(inner.transform(0.9).dx(), 4, 1e-9);

    // Step lists of different lengths mix over the shorter; different kinds keep the earlier step.
    M mixed;
    mixed.keys = {{0, {M::Translate{2, 0}, M::Rotate{90}}}, {1, {M::Rotate{45}}}};
    const auto pose = mixed.pose(0.5);
    ASSERT_EQ(pose.size(), 1u);
    EXPECT_NEAR(std::get<M::Translate>(pose[0]).dx, 2, 1e-12);

    EXPECT_TRUE(M().transform(3).isIdentity());
}

TEST(IllustrationMotionTest, RotationAboutTheOriginAndFrames) {
    M turn;
    turn.origin = QPointF(80, 80);
    turn.keys = {{0, {M::Rotate{90}}}};
    const QPointF p = turn.transform(0).map(QPointF(160, 80));
    EXPECT_NEAR(p.x(), 80, 1e-9);
    EXPECT_NEAR(p.y(), 160, 1e-9);
    // Steps compose like a CSS transform list: the last acts first.
    M both;
    both.keys = {{0, {M::Translate{10, 0}, M::Scale{2, 2}}}};
    const QPointF q = both.transform(0).map(QPointF(1, 1));
    EXPECT_NEAR(q.x(), 12, 1e-9);
    EXPECT_NEAR(q.y(), 2, 1e-9);
    // In a frame scaled by 2, a translate of 5 moves 10 on the grid.
    M framed;
    framed.frame = QTransform::fromScale(2, 2);
    framed.keys = {{0, {M::Translate{5, 0}}}};
    EXPECT_NEAR(framed.transform(0).map(QPointF(0, 0)).x(), 10, 1e-9);
}

// Every view poses a motion by the wall clock, so all of them show the same pose at one moment. The
// view's clock counts from 1 January 2001: ten seconds past it is 10, whatever 1970 says.
TEST(IllustrationMotionTest, TheViewsClockCountsFrom2001) {
    EXPECT_DOUBLE_EQ(IllustrationView::motionClock(978307210000), 10);
}

TEST(IllustrationTest, CatalogueAndLookup) {
    const auto& catalogue = Illustration::catalogue();
    ASSERT_EQ(catalogue.size(), 10u);
    EXPECT_EQ(catalogue.front()->name, "chat");
    EXPECT_EQ(catalogue[1]->name, "chat-setup");
    EXPECT_EQ(catalogue.back()->name, "trash");
    EXPECT_EQ(Illustration::named("search"), &Illustration::search());
    EXPECT_EQ(Illustration::named("Search"), nullptr);
    EXPECT_EQ(Illustration::named(""), nullptr);
}

// Signed area of a closed polygon, y downwards.
double signedArea(const QPolygonF& polygon) {
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

TEST(IllustrationTest, EveryShippedPictureIsStillTokenPaintedAndOnItsGrid) {
    const std::pair<const char*, const char*> codes[]{
        {"chat", "F"},    {"chat-setup", "F"}, {"folder", "F"}, {"home", "F F"},   {"inspect", "F S"},
        {"missing", "F"}, {"recent", "F"},     {"saved", "F"},  {"search", "E F"}, {"trash", "F F"}};
    for (const auto& [name, expected] : codes) {
        const Illustration* picture = Illustration::named(name);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->motions.empty());
        std::string got;
        for (const IllustrationLayer& layer : picture->layers) {
            if (!got.empty()) got += ' ';
            got += layer.paint.kind == IconLayer::Paint::Kind::stroke ? 'S' : layer.paint.evenOdd ? 'E' : 'F';
            ASSERT_TRUE(std::holds_alternative<const ColourToken*>(layer.ink));
            EXPECT_EQ(std::get<const ColourToken*>(layer.ink), &Colours::gray7);
            EXPECT_EQ(layer.opacity, 1);
            EXPECT_FALSE(layer.clip.has_value());
            const QRectF bounds = layer.path.boundingRect();
            EXPECT_GE(bounds.left(), 8.3) << name;
            EXPECT_GE(bounds.top(), 8.3) << name;
            EXPECT_LE(bounds.right(), 151.6) << name;
            EXPECT_LE(bounds.bottom(), 151.6) << name;
            // Cut-outs of a non-zero fill run against the outline, so they stay empty.
            if (layer.paint.kind == IconLayer::Paint::Kind::fill && !layer.paint.evenOdd) {
                const auto polygons = layer.path.toSubpathPolygons();
                for (qsizetype i = 1; i < polygons.size(); ++i)
                    EXPECT_LT(signedArea(polygons[0]) * signedArea(polygons[i]), 0) << name << " subpath " << i;
            }
        }
        EXPECT_EQ(got, expected) << name;
    }
    // Scaled from the glyphs: the folder's first point and the magnifier's.
    EXPECT_EQ(Illustration::folder().layers[0].data[1], 31.111);
    EXPECT_EQ(Illustration::folder().layers[0].data[2], 26.667);
}

TEST(IllustrationTest, StillDrawingScalesTheGrid) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        DrawingAppearance light(Appearance::light);
        Illustration::recent().draw(painter, QRectF(0, 0, 64, 64));
    }
    // The disc of radius 68 about (80, 80) at 0.4 points per unit: its edge near 4.8 from the side.
    EXPECT_EQ(qAlpha(image.pixel(32, 6)), 255);
    EXPECT_EQ(qAlpha(image.pixel(32, 3)), 0);
    EXPECT_EQ(image.pixelColor(32, 6).rgb(), Colours::gray7.light().qcolor().rgb());
}

// A layer's clip covers with non-zero winding: where two of its squares overlap the layer still shows.
// A gradient under a clip shows only where its path paints and the clip covers.
TEST(IllustrationTest, ALayersClipCoversWithNonZeroWinding) {
    // Two squares of the same turn, overlapping from 60 to 100 across.
    const std::vector<double> clip = {0, 20, 20, 1, 100, 20, 1, 100, 140, 1, 20, 140, 3,
                                      0, 60, 20, 1, 140, 20, 1, 140, 140, 1, 60, 140, 3};
    Illustration clipped;
    clipped.name = "clipped";
    IllustrationLayer::Gradient gradient{{{0, &Colours::red9}, {1, &Colours::blue9}}, QPointF(0, 0), QPointF(160, 0)};
    clipped.layers.emplace_back(IconLayer::Paint::fill(false), gradient, 1, std::vector<int>{}, clip,
                                std::vector<double>{0, 0, 0, 1, 120, 0, 1, 120, 160, 1, 0, 160, 3});
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        DrawingAppearance light(Appearance::light);
        clipped.draw(painter, QRectF(0, 0, 160, 160));
    }
    EXPECT_EQ(qAlpha(image.pixel(80, 80)), 255); // where the clip's squares overlap
    EXPECT_EQ(qAlpha(image.pixel(40, 80)), 255); // in the first square alone
    EXPECT_EQ(qAlpha(image.pixel(10, 80)), 0);   // outside the clip
    EXPECT_EQ(qAlpha(image.pixel(130, 80)), 0);  // in the clip, past the layer's own path
    // The gradient runs along its line: redder at the left, bluer at the right.
    EXPECT_GT(image.pixelColor(30, 80).red(), image.pixelColor(110, 80).red());
    EXPECT_LT(image.pixelColor(30, 80).blue(), image.pixelColor(110, 80).blue());
}

// Placed in an empty state or the opening note, an illustration is a decoration: a screen reader
// passes over it, and a click reaches what lies beneath.
TEST(IllustrationTest, TheViewIsOutOfWhatAScreenReaderReads) {
    qtApp();
    QWidget window;
    auto* view = new IllustrationView(Illustration::recent(), 64, &window);
    window.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace roza
