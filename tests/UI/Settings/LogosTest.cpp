/*
 * Paints six named logos onto a transparent canvas and reads the pixels back to check their
 * colour, then checks that lookup is repeatable and matches names exactly.
 */
#include "support/QtApp.h"

#include "UI/Settings/Logos.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(LogosTest, EachMarkDrawsInTheInkOfItsPlace) {
    qtApp();
    for (const char* name : {"cursor", "terminal", "chatgpt", "claude", "gemini", "openrouter"}) {
        ASSERT_NE(Logos::logoImage(name), nullptr) << name;
        QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        ASSERT_TRUE(Logos::paint(painter, QRectF(0, 0, 48, 48), name, QColor(200, 30, 40)));
        painter.end();
        int inked = 0;
        bool onlyInk = true;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const QColor pixel = QColor::fromRgba(canvas.pixel(x, y));
                // Soft edge pixels are skipped: their colour is stored premultiplied by a partial
                // alpha, so rounding can shift what is read back away from 200, 30, 40.
                if (pixel.alpha() < 255) continue;
                ++inked;
                onlyInk = onlyInk && pixel.red() == 200 && pixel.green() == 30 && pixel.blue() == 40;
            }
        EXPECT_GT(inked, 20) << name;
        EXPECT_TRUE(onlyInk) << name;
    }
}

TEST(LogosTest, AMarkIsMadeOnceAndOnlyUnderItsExactName) {
    qtApp();
    // Pointers are compared, so the second call must hand back the same image, not an equal copy.
    EXPECT_EQ(Logos::logoImage("claude"), Logos::logoImage("claude"));
    EXPECT_EQ(Logos::logoImage("Claude"), nullptr);
    EXPECT_EQ(Logos::logoImage(""), nullptr);
    // Left unfilled, since only the returned flag is checked.
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    EXPECT_FALSE(Logos::paint(painter, QRectF(0, 0, 16, 16), "anthropic", Qt::black));
}

} // namespace
} // namespace roza
