/*
 * Holds CachedText to the exact pixels of QPainter::drawText. Each check paints the same text on
 * equal grounds, once with a plain painter and once through the cache, and compares the finished
 * images. One CachedText object is kept over several draws while the place, text, font, colour or
 * layout direction changes, since a layout wrongly kept would show only on such a later draw.
 */
#include "kit/design/CachedText.h"
#include "kit/design/TextStyle.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <utility>

namespace roza {
namespace {

// One picture drawn by `paint` on a grey ground, at a scale.
QImage picture(double scale, const std::function<void(QPainter&)>& paint) {
    // The image has scale times as many pixels each way, and the device pixel ratio lets callers
    // keep drawing in points: at scale 2 it is 400 by 120 pixels, still 200 by 60 points.
    QImage image(QSize(200, 60) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so it is filled before anything is compared. The ground
    // isn't opaque, so a difference in blended alpha shows as well.
    image.fill(QColor(236, 236, 236, 230));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// One text to draw and how: the rectangle is in points, and the flags join alignment with text
// flags such as wrapping, as drawText takes them.
struct Case {
    const char* what;
    QString text;
    const TextStyle* style;
    QRectF rect;
    int flags;
};

TEST(CachedTextTest, DrawsTheSamePixelsAsDrawText) {
    qtApp();
    const Case cases[]{
        {"leading, centred vertically",
         "Import paused",
         &TextStyle::body,
         {16.25, 8, 150, 18},
         Qt::AlignLeft | Qt::AlignVCenter},
        {"trailing", "18 saved, 4 skipped", &TextStyle::callout, {0, 0, 190, 28}, Qt::AlignRight | Qt::AlignVCenter},
        {"centred",
         "Retry failed items",
         &TextStyle::bodyEmphasis,
         {3.5, 10.5, 180, 28},
         Qt::AlignHCenter | Qt::AlignVCenter},
        {"top and bottom", "Kitchen light", &TextStyle::headline, {10, 4, 120, 50}, Qt::AlignBottom},
        {"wider than its box, cut",
         "The site didn't answer in time. Try again.",
         &TextStyle::body,
         {8, 8, 90, 18},
         Qt::AlignLeft | Qt::AlignVCenter},
        {"taller than its box, cut", "Cancel", &TextStyle::title1, {8, 8, 150, 12}, Qt::AlignLeft | Qt::AlignVCenter},
        {"fallback glyphs and marks", "Café — 東京 ✓", &TextStyle::body, {4, 20, 190, 20}, Qt::AlignLeft},
        {"right-to-left words, trailing", "שלום עולם", &TextStyle::body, {4, 20, 190, 20}, Qt::AlignRight},
        {"trailing space (left to drawText)", "Skipped: ", &TextStyle::body, {4, 20, 190, 20}, Qt::AlignRight},
        {"two lines (left to drawText)", "One\nTwo", &TextStyle::body, {4, 4, 190, 50}, Qt::AlignLeft},
        {"wrapping (left to drawText)",
         "several words wrap here",
         &TextStyle::body,
         {4, 4, 60, 50},
         Qt::AlignLeft | Qt::TextWordWrap},
    };
    // Each text is drawn at both scales with the direction open, then at scale 2 with it set left
    // to right, which matters most to the right-to-left text.
    for (const Case& c : cases)
        for (const auto& [scale, direction] :
             {std::pair(1.0, Qt::LayoutDirectionAuto), std::pair(2.0, Qt::LayoutDirectionAuto),
              std::pair(2.0, Qt::LeftToRight)}) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale) +
                         (direction == Qt::LeftToRight ? ", left to right" : ""));
            const auto begin = [&](QPainter& painter) {
                painter.setLayoutDirection(direction);
                painter.setFont(c.style->font());
                painter.setPen(QColor(20, 20, 20));
            };
            const QImage expected = picture(scale, [&](QPainter& painter) {
                begin(painter);
                painter.drawText(c.rect, c.flags, c.text);
                // Half a point is half a pixel at scale 1 but a whole pixel at scale 2, so the
                // move tries a different pixel offset at each scale.
                painter.drawText(c.rect.translated(0.5, 3), c.flags, c.text);
            });
            // A new cache for each scale and direction, so nothing laid out in one round can serve
            // the next.
            CachedText cached;
            // The second draw reuses the layout at another place.
            const QImage drawn = picture(scale, [&](QPainter& painter) {
                begin(painter);
                cached.draw(painter, c.rect, c.flags, c.text);
                cached.draw(painter, c.rect.translated(0.5, 3), c.flags, c.text);
            });
            // Compares with no tolerance: a glyph may not shift even by part of a pixel.
            EXPECT_EQ(drawn, expected);
            // Kept across paintings, it follows a new text and a new font.
            const QImage changed = picture(scale, [&](QPainter& painter) {
                painter.setLayoutDirection(direction);
                painter.setFont(TextStyle::caption.font());
                painter.setPen(QColor(200, 20, 20));
                painter.drawText(c.rect, c.flags, c.text + "s");
            });
            // The cache still holds a layout for the old text and font, so reusing it would show.
            // The added letter also changes the nature of one case: "Skipped: s" no longer ends in
            // a space.
            const QImage redrawn = picture(scale, [&](QPainter& painter) {
                painter.setLayoutDirection(direction);
                painter.setFont(TextStyle::caption.font());
                painter.setPen(QColor(200, 20, 20));
                cached.draw(painter, c.rect, c.flags, c.text + "s");
            });
            EXPECT_EQ(redrawn, changed);
        }
}

// A layout made while the painter leaves the direction open (a widget drawn into an image) is kept for
// a painter that sets it, and draws what drawText draws there; a text read right to left is laid out
// again for a painter set left to right.
TEST(CachedTextTest, ALayoutMadeWithTheDirectionOpenServesAPainterThatSetsIt) {
    qtApp();
    const QRectF rect(4, 20, 190, 20);
    for (const QString& text :
         {QStringLiteral("Import paused"), QStringLiteral("Café — 東京 ✓"), QStringLiteral("שלום עולם")})
        for (const int flags : {int(Qt::AlignLeft | Qt::AlignVCenter), int(Qt::AlignRight)})
            for (const auto& [first, then] : {std::pair(Qt::LayoutDirectionAuto, Qt::LeftToRight),
                                              std::pair(Qt::LeftToRight, Qt::LayoutDirectionAuto)}) {
                SCOPED_TRACE(text.toStdString() + " flags " + std::to_string(flags));
                const auto begin = [&](QPainter& painter, Qt::LayoutDirection direction) {
                    painter.setLayoutDirection(direction);
                    painter.setFont(TextStyle::body.font());
                    painter.setPen(QColor(20, 20, 20));
                };
                CachedText cached;
                // This picture is thrown away; drawing it only leaves a layout in the cache, made
                // under the first direction.
                picture(1, [&](QPainter& painter) {
                    begin(painter, first);
                    cached.draw(painter, rect, flags, text);
                });
                const QImage expected = picture(1, [&](QPainter& painter) {
                    begin(painter, then);
                    painter.drawText(rect, flags, text);
                });
                const QImage drawn = picture(1, [&](QPainter& painter) {
                    begin(painter, then);
                    cached.draw(painter, rect, flags, text);
                });
                // Holds in both orders: whether the first layout is kept or made again, the result
                // may not differ from a fresh drawText.
                EXPECT_EQ(drawn, expected);
            }
}

} // namespace
} // namespace roza
