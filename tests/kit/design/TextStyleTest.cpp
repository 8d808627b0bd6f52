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

// Words held to a number of lines keep that many, the last ending in "…" at most as wide as the
// rest, so a block never ends halfway through a line; words that fit stay whole.
TEST(TextStyleTest, ABlockHeldToItsLinesCutsItsLastLineWithAnEllipsis) {
    qtApp();
    const TextStyle& style = TextStyle::body;
    const QString many = QStringLiteral("A note with more words than its small frame can ever hold in two lines");
    struct Case {
        QString text;
        int most;
        bool cut;
    };
    const Case cases[] = {
        {many, 2, true},
        {many, 1, true},
        {QStringLiteral("Short"), 2, false},
        {QStringLiteral("First line\nsecond line\nthird line"), 2, true}, // a break after the last shown line
        {QStringLiteral("First line\nsecond"), 2, false},
    };
    for (const Case& test : cases) {
        const TextStyle::Block whole(style, test.text, 120);
        const TextStyle::Block held(style, test.text, 120, false, test.most);
        EXPECT_LE(held.lines(), test.most) << test.text.toStdString();
        EXPECT_EQ(held.shownText().endsWith(QChar(0x2026)), test.cut) << test.text.toStdString();
        if (!test.cut) {
            EXPECT_EQ(held.lines(), whole.lines());
        } else {
            EXPECT_EQ(held.lines(), test.most);
            EXPECT_LE(held.widest(), 120.5);
        }
    }
    EXPECT_EQ(TextStyle::Block::linesWithin(style, 3 * style.lineHeight), 3);
    EXPECT_EQ(TextStyle::Block::linesWithin(style, 3 * style.lineHeight - 1), 2);
    EXPECT_EQ(TextStyle::Block::linesWithin(style, 2), 1);
}

} // namespace roza
