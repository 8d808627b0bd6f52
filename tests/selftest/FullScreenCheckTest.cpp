/*
 * Pins down the pure helpers of the full-screen check: the text for a rectangle, the spot for the
 * pointer and the steps whose picture takes in the whole window.
 */
#include "selftest/probes/FullScreenCheck.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(FullScreenCheckTest, RectangleTexts) {
    const QRectF screen(0, 0, 1512, 982);
    EXPECT_EQ(FullScreenCheck::rectText(screen, screen), "x0 y0 w1512 h982 top0");
    // Numbers are truncated toward zero; "top" is measured from the screen's own top.
    EXPECT_EQ(FullScreenCheck::rectText(QRectF(80.9, 50.6, 1281.7, 824.2), screen), "x80 y50 w1281 h824 top50");
    EXPECT_EQ(FullScreenCheck::rectText(QRectF(-10.5, -24.5, 100, 30), screen), "x-10 y-24 w100 h30 top-24");
    // On a screen that starts at y 100, a rectangle at y 120 gives top 20, while x and y stay
    // global.
    EXPECT_EQ(FullScreenCheck::rectText(QRectF(1440, 120, 40, 20), QRectF(1440, 100, 1024, 768)),
              "x1440 y120 w40 h20 top20");
}

TEST(FullScreenCheckTest, PointerSpotsAndWholePictures) {
    // QRect's centre uses inclusive edges: (0 + 1439) / 2 = 719, not 720. With true, the y is the
    // screen's top instead of the middle.
    EXPECT_EQ(FullScreenCheck::pointerSpot(QRect(0, 0, 1440, 900), true), QPoint(719, 0));
    EXPECT_EQ(FullScreenCheck::pointerSpot(QRect(0, 0, 1440, 900), false), QPoint(719, 449));
    EXPECT_EQ(FullScreenCheck::pointerSpot(QRect(1440, 100, 1024, 768), true), QPoint(1951, 100));
    for (const char* step : {"1-window", "2-full"}) EXPECT_TRUE(FullScreenCheck::picturesWholeWindow(step)) << step;
    // An empty step name counts as not whole.
    for (const char* step : {"3-full-menubar", "5-window-again", ""})
        EXPECT_FALSE(FullScreenCheck::picturesWholeWindow(step)) << step;
}

} // namespace
} // namespace roza
