#include "kit/dialogs/AttachedOutline.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(AttachedOutline, RadiiFollowTheNeckTheBodyAndTheInset) {
    struct Case {
        const char* name;
        AttachedOutline outline;
        double inset;
        double leftFillet, rightFillet, topLeft, topRight, bottomCorners, bottom;
    } cases[] = {
        {"flush left", {216, 120, 0, 80, 32, 12}, 0, 0, 8, 0, 12, 12, 120},
        {"left 5", {216, 120, 5, 85, 32, 12}, 0, 5, 8, 0, 12, 12, 120},
        {"left 20, radius 12", {216, 120, 20, 100, 32, 12}, 0, 8, 8, 12, 12, 12, 120},
        {"left 20, radius 6", {216, 120, 20, 100, 32, 6}, 0, 8, 8, 6, 6, 6, 120},
        {"flush right", {216, 120, 136, 216, 32, 12}, 0, 8, 0, 12, 0, 12, 120},
        {"four points tall", {216, 4, 20, 100, 32, 12}, 0, 4, 4, 2, 2, 2, 4},
        {"no height", {216, 0, 20, 100, 32, 12}, 0, 0, 0, 0, 0, 0, 0},
        {"inset 1", {216, 120, 20, 100, 32, 12}, 1, 9, 9, 11, 11, 11, 119},
        {"inset 1, small fillet", {216, 120, 5, 212, 32, 12}, 1, 5, 4, 0, 0, 11, 119},
    };
    for (const auto& c : cases) {
        const auto r = c.outline.radii(c.inset);
        EXPECT_DOUBLE_EQ(r.leftFillet, c.leftFillet) << c.name;
        EXPECT_DOUBLE_EQ(r.rightFillet, c.rightFillet) << c.name;
        EXPECT_DOUBLE_EQ(r.topLeft, c.topLeft) << c.name;
        EXPECT_DOUBLE_EQ(r.topRight, c.topRight) << c.name;
        EXPECT_DOUBLE_EQ(r.bottomCorners, c.bottomCorners) << c.name;
        EXPECT_DOUBLE_EQ(r.bottom, c.bottom) << c.name;
    }
}

TEST(AttachedOutline, PathIsTheNeckOverTheBodyWithFilletsInItsCorners) {
    const AttachedOutline outline{216, 120, 20, 100, 32, 12};
    const QPainterPath outer = outline.path(0);
    EXPECT_EQ(outer.boundingRect(), QRectF(0, -32, 216, 152));
    EXPECT_TRUE(outer.contains(QPointF(60, -16)));  // the neck
    EXPECT_FALSE(outer.contains(QPointF(10, -16))); // beside the neck
    // The fillet fills the corner between the neck and the card's top edge...
    EXPECT_TRUE(outer.contains(QPointF(19, -0.5)));
    EXPECT_FALSE(outer.contains(QPointF(12.5, -7.5)));
    // ...and the rounded corners cut the body's.
    EXPECT_FALSE(outer.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(outer.contains(QPointF(215.5, 119.5)));
    EXPECT_TRUE(outer.contains(QPointF(108, 60)));

    // Inset, the sides and bottom come in by 1 while the neck's top stays.
    const QPainterPath inner = outline.path(1);
    EXPECT_EQ(inner.boundingRect(), QRectF(1, -32, 214, 151));
    EXPECT_FALSE(inner.contains(QPointF(20.5, -16)));
    EXPECT_TRUE(inner.contains(QPointF(21.5, -16)));

    // A flat body leaves only the neck over a line.
    const AttachedOutline flat{216, 0, 20, 100, 32, 12};
    EXPECT_EQ(flat.path(0).boundingRect(), QRectF(0, -32, 216, 32));
    EXPECT_EQ(AttachedInnerShape{outline}.path(QRectF(10, 40, 216, 120)), inner.translated(10, 40));
}

TEST(AttachedOutline, JoinsACardHangingFlushUnderItsButton) {
    const QRectF button(600, 40, 80, 32);
    struct Case {
        QRectF card;
        bool joins;
    } cases[] = {
        {{600, 78, 216, 200}, true}, {{599.4, 78, 216, 200}, true},  {{598.9, 78, 216, 200}, false},
        {{464, 78, 216, 200}, true}, {{600, 71, 216, 200}, false},   {{600, 71.5, 216, 200}, true},
        {{600, 78, 60, 200}, false}, {{600.6, 78, 216, 200}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachedOutline::joins(button, c.card), c.joins) << c.card.x() << "," << c.card.y();
}

TEST(AttachedOutline, BackdropIsToldAfterEachDrawingPass) {
    qtApp();
    int told = 0;
    AttachedCardBackdrop backdrop({216, 120, 20, 100, 32, 12}, 24, [&] { ++told; });
    backdrop.placeAt({40, 50});
    EXPECT_EQ(backdrop.geometry(), QRect(16, 26, 264, 168));
    QImage image(backdrop.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    backdrop.render(&image);
    EXPECT_EQ(told, 0); // never during the pass itself
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    backdrop.render(&image);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 2);
    // The face is drawn inside the edge; the corner beside the neck is left to the shadow.
    EXPECT_EQ(image.pixelColor(2 * (24 + 108), 2 * (24 + 60)).alpha(), 255);
    EXPECT_EQ(image.pixelColor(2 * (24 + 60), 2 * (24 - 16)).alpha(), 255);
    EXPECT_LT(image.pixelColor(2 * (24 - 20), 2 * (24 - 20)).alpha(), 40); // above the card: no shadow
}

// The backdrop is the card's drawing: the rows on it are what a screen reader reads, not the backdrop.
TEST(AttachedOutline, BackdropIsOutOfWhatAScreenReaderReads) {
    qtApp();
    AttachedCardBackdrop backdrop({216, 120, 20, 100, 32, 12}, 24);
    backdrop.show(); // a shown view's own element says invisible only when it is kept out
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&backdrop);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
}

} // namespace
} // namespace roza
