/*
 * Checks how a dialog's width and the heights of its stacked parts follow from the space its
 * window offers. The first tests work on bare numbers: a room gives the greatest height a column
 * may take, and that limits the column's middle part. The last test runs the same sums through
 * real widgets, where the room comes from the reader around the column.
 */
#include "kit/WindowFit.h"
#include "kit/DialogColumn.h"
#include "kit/WindowRoomReader.h"
#include "support/KitClock.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(WindowFit, RuleKeepsThirtyTwoPointsEachSideOfANarrowWindow) {
    // The width is the lesser of the rule's own and the window's less 64: 484 just leaves 420,
    // while 400 leaves 336.
    const WindowFit::Rule rule{420};
    EXPECT_DOUBLE_EQ(rule.width(1000), 420);
    EXPECT_DOUBLE_EQ(rule.width(484), 420);
    EXPECT_DOUBLE_EQ(rule.width(400), 336);
    EXPECT_DOUBLE_EQ(rule.width(40), 0); // never negative
    EXPECT_EQ(WindowFit::Rule{360}, WindowFit::Rule{360});
    EXPECT_NE(WindowFit::Rule{360}, WindowFit::Rule{420});
}

TEST(WindowFit, MostIsTheRoomLessTheMarginAndInsetWithAFloor) {
    // The rows agree with max(room - 64, 160) - inset, held at 0 or above: 200 with an inset of 48
    // gives 160 - 48 = 112.
    struct Case {
        double room, inset, most;
    } cases[] = {{800, 48, 688}, {500, 48, 388}, {224, 48, 112}, {200, 48, 112},
                 {0, 48, 112},   {800, 0, 736},  {100, 400, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DialogColumnLayout::mostFor(c.room, c.inset), c.most) << c.room;
}

TEST(WindowFit, OnlyTheMiddleShrinksAndNeverBelowEighty) {
    const DialogColumnLayout tall{16, DialogColumnLayout::mostFor(1000, 48), false};
    EXPECT_EQ(tall.heights({40, 200, 30}), (std::vector<double>{40, 200, 30}));
    EXPECT_DOUBLE_EQ(tall.sizeFor({40, 200, 30}, 400, std::nullopt).height, 40 + 200 + 30 + 32);

    const DialogColumnLayout shortRoom{16, DialogColumnLayout::mostFor(500, 48), false};
    EXPECT_EQ(shortRoom.heights({40, 900, 30}), (std::vector<double>{40, 500 - 112 - 40 - 30 - 32, 30}));

    // The most here is 112, less than the two ends and the gaps take (152), so the middle falls to
    // its floor of 80. The floor doesn't stretch it: a middle of 50 stays 50.
    const DialogColumnLayout tiny{16, DialogColumnLayout::mostFor(150, 48), false};
    EXPECT_EQ(tiny.heights({60, 900, 60}), (std::vector<double>{60, 80, 60}));
    EXPECT_EQ(tiny.heights({60, 50, 60}), (std::vector<double>{60, 50, 60}));

    // Without a middle both parts keep their own height, 16 apart.
    EXPECT_EQ(tiny.heights({300, 60}), (std::vector<double>{300, 60}));
    EXPECT_DOUBLE_EQ(tiny.sizeFor({300, 60}, 200, std::nullopt).height, 376);
    EXPECT_DOUBLE_EQ(tiny.sizeFor({}, std::nullopt, std::nullopt).width, 0);
    EXPECT_DOUBLE_EQ(tiny.sizeFor({}, std::nullopt, std::nullopt).height, 0);
}

TEST(WindowFit, APinnedFootSitsOnTheBottomOfSpareSpace) {
    const DialogColumnLayout pinned{16, 1000, true};
    EXPECT_DOUBLE_EQ(pinned.sizeFor({40, 100, 30}, 300, 600).height, 600);
    EXPECT_DOUBLE_EQ(pinned.sizeFor({40, 100, 30}, 300, 100).height, 202);
    // The foot's top is 600 - 30 = 570; unpinned it would follow the middle at once, at 56 + 100 +
    // 16 = 172.
    EXPECT_EQ(pinned.tops({40, 100, 30}, 0, 600), (std::vector<double>{0, 56, 570}));
    const DialogColumnLayout loose{16, 1000, false};
    EXPECT_EQ(loose.tops({40, 100, 30}, 10, 600), (std::vector<double>{10, 66, 182}));
}

class FixedHeight : public QWidget {
public:
    explicit FixedHeight(int h) : h_(h) {}
    QSize sizeHint() const override { return {100, h_}; }

private:
    int h_;
};

TEST(WindowFit, ColumnReadsTheRoomOfTheReaderAroundIt) {
    qtApp();

    QWidget outside;
    EXPECT_EQ(windowRoom(&outside), (WindowRoom{1280, 800}));

    QWidget window;
    window.resize(900, 500);
    auto* reader = new WindowRoomReader(&window);
    auto* surface = new QWidget;
    reader->setContent(surface);
    auto* column = new DialogColumn(new FixedHeight(40), new FixedHeight(900), new FixedHeight(30), 48, false, surface);
    EXPECT_EQ(windowRoom(column), (WindowRoom{900, 500}));
    EXPECT_EQ(column->heightForWidth(300), 500 - 112);
    window.show(); // hidden widgets put off their resize events
    column->setGeometry(0, 0, 300, column->heightForWidth(300));
    // The middle gets 388 - 70 - 32 = 286. Its scroller reaches 12 past it on each side, so it
    // starts at 44 and is 310 high.
    EXPECT_EQ(column->scroller()->geometry(), QRect(-12, 56 - 12, 324, 500 - 112 - 70 - 32 + 24));

    auto* noMiddle = new DialogColumn(new FixedHeight(40), nullptr, new FixedHeight(30), 48, false, surface);
    EXPECT_EQ(noMiddle->scroller(), nullptr);
    EXPECT_EQ(noMiddle->heightForWidth(300), 86);
}

} // namespace
} // namespace roza
