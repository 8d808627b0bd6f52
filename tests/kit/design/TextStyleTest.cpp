#include "kit/design/TextStyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace roza {
namespace {

// The columns holding ink of one line drawn with equal-width digits, right of `from`.
std::vector<int> inkColumnsFrom(const QString& text, int from) {
    QImage picture(200, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        TextStyle::caption.drawWithEqualDigits(painter, QPointF(0, 0), text, Qt::black);
    }
    std::vector<int> columns;
    for (int x = from; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST(TextStyleTest, EqualWidthDigitsTakeTheWidestDigitsRoomEach) {
    qtApp();
    const TextStyle& style = TextStyle::caption;
    const QFontMetricsF metrics(style.font());
    double widest = 0;
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
        widest = std::max(widest, metrics.horizontalAdvance(QString(digit)));
    const double words = metrics.horizontalAdvance(QStringLiteral(" items"));
    for (const char* count : {"11 items", "88 items", "40 items", "17 items"})
        EXPECT_NEAR(style.widthWithEqualDigits(QString(count)), 2 * widest + words, 1e-9) << count;
    EXPECT_NEAR(style.widthWithEqualDigits(QStringLiteral("items")), metrics.horizontalAdvance("items"), 1e-9);
    EXPECT_EQ(style.widthWithEqualDigits({}), 0);

    // What follows the digits stands in the same place whichever digits they are.
    const int after = int(std::ceil(2 * widest)) + 1;
    const std::vector<int> ones = inkColumnsFrom(QStringLiteral("11 items"), after);
    ASSERT_FALSE(ones.empty());
    EXPECT_EQ(inkColumnsFrom(QStringLiteral("88 items"), after), ones);
}

} // namespace
} // namespace roza
