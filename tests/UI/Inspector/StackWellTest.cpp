#include "UI/Inspector/StackWell.h"

#include "kit/design/Colours.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <optional>
#include <utility>

namespace roza {
namespace {

// The first and last columns of the pill on its middle row, for a well of no pictures counting
// `count` items.
std::pair<int, int> stackPillColumns(std::size_t count) {
    StackWell well([] {});
    well.show({}, count, LibraryReading("/nowhere", Manifest(), {}), 248, 1);
    QImage picture(248, int(well.height()), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        well.paint(painter, QPointF(0, 0));
    }
    const QRgb ground = picture.pixel(4, 4);
    const int row = int(well.height()) - 8 - 9;
    std::optional<int> first;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, row) != ground) {
            if (!first) first = x;
            last = x;
        }
    return {first.value_or(-1), last};
}

// A count that changes keeps its pill: every digit takes the widest digit's room.
TEST(StackWellTest, ThePillKeepsItsWidthWhateverDigitsTheCountHas) {
    qtApp();
    const auto ones = stackPillColumns(11);
    EXPECT_GT(ones.first, 0);
    EXPECT_GT(ones.second, ones.first);
    EXPECT_EQ(stackPillColumns(88), ones);
    EXPECT_EQ(stackPillColumns(40), ones);
    const auto three = stackPillColumns(111);
    EXPECT_LT(three.first, ones.first) << "a third digit widens the pill";
}

} // namespace
} // namespace roza
