#include "UI/Settings/ElidedText.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// Figures that change in place keep their width: every digit takes the widest digit's cell.
TEST(ElidedTextTest, EqualDigitLinesKeepTheirWidthWrapAndCut) {
    qtApp();
    ElidedText ones(QStringLiteral("111 of 111 items"), TextStyle::caption, Colours::gray10, Qt::ElideRight);
    ElidedText eights(QStringLiteral("888 of 888 items"), TextStyle::caption, Colours::gray10, Qt::ElideRight);
    ones.setEqualDigitLines(2);
    eights.setEqualDigitLines(2);
    EXPECT_EQ(ones.sizeHint().width(), eights.sizeHint().width());
    EXPECT_TRUE(ones.hasHeightForWidth());

    // Too long for one line: it wraps at a space onto two, then the rest is cut with "…".
    const QString words = QStringLiteral("1,204 of 9,456 items sent · iCloud isn't taking files right now");
    ElidedText line(words, TextStyle::caption, Colours::gray10, Qt::ElideRight);
    line.setEqualDigitLines(2);
    const int one = line.heightForWidth(100000);
    line.resize(160, 40);
    EXPECT_EQ(line.heightForWidth(160), 2 * one);
    const QStringList shown = line.shownText().split(QChar('\n'));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(words.startsWith(shown[0]));
    EXPECT_TRUE(shown[1].endsWith(QChar(0x2026)));

    // One line cut in the middle keeps both ends.
    ElidedText middle(QStringLiteral("Copying 2,140 of 10,404 pictures · about 3 minutes left"), TextStyle::caption,
                      Colours::gray10, Qt::ElideMiddle);
    middle.setEqualDigitLines(1);
    middle.resize(120, 20);
    const QString cut = middle.shownText();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Cop"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("left"))) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    EXPECT_EQ(middle.heightForWidth(120), one);
}

} // namespace
} // namespace roza
