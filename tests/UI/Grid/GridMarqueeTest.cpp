#include "support/GridFixture.h"

#include "base/Clock.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include <QScrollArea>

using namespace roza;

namespace {

class GridMarqueeTest : public GridFixture {
protected:
    GridController controller;
    std::unique_ptr<GridContainer> container;
    double now = 100;

    GridCanvas& open(int items, int width = 1036, int height = 600) {
        showPictures(items);
        container = std::make_unique<GridContainer>(&controller);
        container->resize(width, height);
        container->show();
        controller.attach(model.get());
        GridCanvas& canvas = *container->canvas();
        canvas.mediaClock = [this] { return now; };
        return canvas;
    }
    void TearDown() override {
        GridCanvas::probeHoldsBand = false;
        container.reset();
        GridFixture::TearDown();
    }
    GridRect frame(std::size_t i) const {
        const GridFrames& frames = container->canvas()->layoutInfo().frames;
        EXPECT_LT(i, frames.size());
        return i < frames.size() ? frames[i] : GridRect{};
    }
    QPointF centre(std::size_t i) const { return QPointF(frame(i).midX(), frame(i).midY()); }
    std::string id(std::size_t i) const { return controller.items.at(i).id; }
    std::set<std::string> ids(std::initializer_list<std::size_t> indices) const {
        std::set<std::string> out;
        for (std::size_t i : indices) out.insert(id(i));
        return out;
    }
    // A press in the gutter above the first row, at the left of card `i`'s column.
    QPointF gutterAbove(std::size_t i) const { return QPointF(frame(i).x + 2, 6); }
};

} // namespace

TEST_F(GridMarqueeTest, AShortDragDrawsNothingAndTheReleaseClearsThePicks) {
    GridCanvas& canvas = open(20);
    controller.pick({id(1), id(2)});
    canvas.beginMarquee(QPointF(6, 6), Qt::NoModifier);
    EXPECT_TRUE(canvas.hasMarquee());
    canvas.dragMarquee(QPointF(9, 9));
    EXPECT_FALSE(canvas.marqueeActive());
    EXPECT_FALSE(canvas.marqueeBand());
    EXPECT_EQ(model->selection(), ids({1, 2}));
    canvas.endMarquee();
    EXPECT_FALSE(canvas.hasMarquee());
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->focusedItem());
    // Nothing to end or cancel once it is gone.
    EXPECT_FALSE(canvas.cancelMarquee());
}

TEST_F(GridMarqueeTest, TheCardUnderThePointerLightsAsSoonAsABandEnds) {
    GridCanvas& canvas = open(20);
    const QPointF over1 = centre(1);
    canvas.pointerLocation = [over1] { return over1; };
    canvas.beginMarquee(gutterAbove(0), Qt::NoModifier);
    canvas.dragMarquee(over1);
    ASSERT_TRUE(canvas.marqueeActive());
    canvas.endMarquee();
    // At once, with no rest of the pointer first.
    EXPECT_EQ(canvas.hovered(), id(1));
    // Released outside what shows: nothing is lit.
    canvas.pointerLocation = [] { return QPointF(-40, -40); };
    canvas.beginMarquee(gutterAbove(0), Qt::NoModifier);
    canvas.dragMarquee(over1);
    canvas.endMarquee();
    EXPECT_FALSE(canvas.hovered());
}

TEST_F(GridMarqueeTest, ModesReplaceAddAndFlip) {
    GridCanvas& canvas = open(20);
    // Cards 0 and 1 lie side by side in the first row.
    ASSERT_LT(frame(0).x, frame(1).x);
    const QPointF over01(frame(1).midX(), frame(0).midY());

    struct Case {
        Qt::KeyboardModifiers mods;
        std::set<std::string> before;
        std::set<std::string> after;
    };
    const Case cases[] = {
        {Qt::NoModifier, ids({5, 6, 7}), ids({0, 1})},
        {Qt::ShiftModifier, ids({5, 6, 7}), ids({0, 1, 5, 6, 7})},
        {Qt::ControlModifier, ids({1, 5}), ids({0, 5})},
        {Qt::MetaModifier, ids({0}), ids({1})},
    };
    for (const Case& c : cases) {
        model->setSelection(c.before);
        canvas.beginMarquee(gutterAbove(0), c.mods);
        canvas.dragMarquee(over01);
        EXPECT_TRUE(canvas.marqueeActive());
        EXPECT_EQ(model->selection(), c.after) << "modifiers " << int(c.mods);
        canvas.endMarquee();
        EXPECT_EQ(model->selection(), c.after) << "a drawn band keeps its picks at the release";
    }
}

TEST_F(GridMarqueeTest, TheLatestTouchedCardInGridOrderIsFocused) {
    GridCanvas& canvas = open(30);
    canvas.beginMarquee(gutterAbove(0), Qt::NoModifier);
    canvas.dragMarquee(centre(0));
    EXPECT_EQ(model->selection(), ids({0}));
    EXPECT_EQ(model->focusedItem(), id(0));
    // Growing the band down the first column takes in later cards; the last in grid order leads.
    const QRectF band(gutterAbove(0), QPointF(frame(0).x + 40, 560));
    canvas.dragMarquee(band.bottomRight());
    const std::vector<std::size_t> hits =
        canvas.layoutInfo().indicesHit({band.x(), band.y(), band.width(), band.height()});
    ASSERT_GT(hits.size(), 1u);
    EXPECT_EQ(model->focusedItem(), id(hits.back()));
    EXPECT_EQ(model->selection().size(), hits.size());
    // Shrinking it back gives the first card the focus again.
    canvas.dragMarquee(centre(0));
    EXPECT_EQ(model->selection(), ids({0}));
    EXPECT_EQ(model->focusedItem(), id(0));
    // A band over nothing picks nothing and leaves no focus.
    canvas.dragMarquee(QPointF(frame(0).x + 8, 12));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->focusedItem());
}

TEST_F(GridMarqueeTest, EscapePutsBackThePicksHeldBefore) {
    GridCanvas& canvas = open(20);
    model->setSelection(ids({3, 4}));
    model->setFocusedItem(id(4));
    canvas.beginMarquee(gutterAbove(0), Qt::NoModifier);
    canvas.dragMarquee(gutterAbove(0) + QPointF(3, 3)); // not yet drawn
    EXPECT_FALSE(canvas.cancelMarquee());
    EXPECT_TRUE(canvas.hasMarquee());
    canvas.dragMarquee(centre(1));
    ASSERT_NE(model->selection(), ids({3, 4}));
    EXPECT_TRUE(canvas.cancelMarquee());
    EXPECT_FALSE(canvas.hasMarquee());
    EXPECT_FALSE(canvas.marqueeBand());
    EXPECT_EQ(model->selection(), ids({3, 4}));
    EXPECT_EQ(model->focusedItem(), id(4));
    // The release after Escape finds no band and clears nothing.
    canvas.endMarquee();
    EXPECT_EQ(model->selection(), ids({3, 4}));
}

TEST_F(GridMarqueeTest, TheBandIsHeldInsideTheVisibleArea) {
    GridCanvas& canvas = open(200);
    canvas.beginMarquee(QPointF(6, 6), Qt::NoModifier);
    canvas.dragMarquee(QPointF(5000, 5000));
    ASSERT_TRUE(canvas.marqueeBand());
    const QRectF visible = canvas.visibleRect();
    EXPECT_DOUBLE_EQ(canvas.marqueeBand()->right(), visible.right());
    EXPECT_DOUBLE_EQ(canvas.marqueeBand()->bottom(), visible.bottom());
    canvas.endMarquee();
}

TEST_F(GridMarqueeTest, AutoScrollRunsOnTheFrameClockAndStopsAtTheEnd) {
    GridCanvas& canvas = open(200);
    GridCanvas::probeHoldsBand = true;
    const double clip = container->scroll()->viewport()->height();
    ASSERT_GT(canvas.height(), clip * 3);
    canvas.beginMarquee(QPointF(6, 6), Qt::NoModifier);
    // 48 past the bottom edge: a steady speed downwards.
    canvas.dragMarquee(QPointF(400, clip + 48));
    const std::size_t pickedAtFirst = model->selection().size();
    ASSERT_GT(pickedAtFirst, 0u);
    const double wanted = canvas.edgeSpeed();
    EXPECT_NEAR(wanted, GridCanvas::edgeScrollSpeed(clip + 48, 0, clip), 1e-9);
    EXPECT_GT(wanted, 200);
    EXPECT_TRUE(canvas.edgeClockRunning());

    // The first frame starts from rest and eases in.
    now += 1.0 / 60;
    canvas.edgeTick();
    EXPECT_NEAR(canvas.currentEdgeSpeed(), wanted * (1.0 / 60) / 0.12, 1e-6);
    double last = canvas.scrollOffset();
    double moved = 0;
    for (int i = 0; i < 60; ++i) {
        now += 1.0 / 60;
        canvas.edgeTick();
        moved += canvas.scrollOffset() - last;
        last = canvas.scrollOffset();
    }
    // About a second at nearly the full speed; rounding to whole points is carried, not lost.
    EXPECT_GT(moved, wanted * 0.8);
    EXPECT_LT(moved, wanted * 1.05);
    // The band follows the content: it still starts at its press and reaches the visible bottom.
    ASSERT_TRUE(canvas.marqueeBand());
    EXPECT_DOUBLE_EQ(canvas.marqueeBand()->top(), 6);
    EXPECT_DOUBLE_EQ(canvas.marqueeBand()->bottom(), canvas.visibleRect().bottom());
    EXPECT_GT(model->selection().size(), pickedAtFirst) << "the cards scrolled into the band are picked";

    // A stalled frame moves no more than 0.05 s worth.
    const double before = canvas.scrollOffset();
    now += 3;
    canvas.edgeTick();
    EXPECT_LE(canvas.scrollOffset() - before, canvas.currentEdgeSpeed() * 0.05 + 1);

    // At the end of the content the speed is 0 and the clock stops itself.
    canvas.scrollTo(canvas.height() - clip);
    EXPECT_EQ(canvas.edgeSpeed(), 0);
    now += 1.0 / 60;
    canvas.edgeTick();
    EXPECT_FALSE(canvas.edgeClockRunning());

    // Into the top zone: upwards, starting again from rest.
    const double top = canvas.scrollOffset();
    canvas.dragMarquee(QPointF(400, top + 4));
    EXPECT_LT(canvas.edgeSpeed(), 0);
    EXPECT_TRUE(canvas.edgeClockRunning());
    now += 1.0 / 60;
    canvas.edgeTick();
    EXPECT_LT(canvas.currentEdgeSpeed(), 0);
    EXPECT_GT(canvas.currentEdgeSpeed(), canvas.edgeSpeed() * 0.2);
    EXPECT_LT(canvas.scrollOffset(), top + 0.5);

    // The middle of the view rests: the next frame stops the clock.
    canvas.dragMarquee(QPointF(400, canvas.scrollOffset() + clip / 2));
    now += 1.0 / 60;
    canvas.edgeTick();
    EXPECT_FALSE(canvas.edgeClockRunning());
    canvas.endMarquee();
    EXPECT_FALSE(canvas.edgeClockRunning());
}

TEST_F(GridMarqueeTest, ABandNearTheEdgeWaitsForTwelvePointsOfVerticalTravel) {
    GridCanvas& canvas = open(200);
    GridCanvas::probeHoldsBand = true;
    const double clip = container->scroll()->viewport()->height();
    canvas.beginMarquee(QPointF(6, clip - 4), Qt::NoModifier);
    canvas.dragMarquee(QPointF(300, clip - 4 + 11)); // drawn, deep in the zone, but not armed
    EXPECT_TRUE(canvas.marqueeActive());
    EXPECT_EQ(canvas.edgeSpeed(), 0);
    EXPECT_FALSE(canvas.edgeClockRunning());
    canvas.dragMarquee(QPointF(300, clip - 4 + 12));
    EXPECT_GT(canvas.edgeSpeed(), 0);
    EXPECT_TRUE(canvas.edgeClockRunning());
    // Back up again it stays armed.
    canvas.dragMarquee(QPointF(300, clip - 4));
    EXPECT_GT(canvas.edgeSpeed(), 0);
    canvas.endMarquee();
}

TEST_F(GridMarqueeTest, AMissedReleaseEndsTheBandAtTheNextFrameKeepingThePicks) {
    GridCanvas& canvas = open(200);
    const double clip = container->scroll()->viewport()->height();
    canvas.beginMarquee(QPointF(6, 6), Qt::NoModifier);
    canvas.dragMarquee(QPointF(400, clip + 100));
    ASSERT_TRUE(canvas.edgeClockRunning());
    const std::set<std::string> picks = model->selection();
    ASSERT_FALSE(picks.empty());
    // No button is down in this test: the release went where no window saw it.
    now += 1.0 / 60;
    canvas.edgeTick();
    EXPECT_FALSE(canvas.edgeClockRunning());
    EXPECT_FALSE(canvas.hasMarquee());
    EXPECT_FALSE(canvas.marqueeBand());
    EXPECT_EQ(model->selection(), picks);
    EXPECT_EQ(canvas.scrollOffset(), 0);
}

TEST_F(GridMarqueeTest, TheRealClockDrivesTheScroll) {
    GridCanvas& canvas = open(200);
    GridCanvas::probeHoldsBand = true;
    canvas.mediaClock = [] { return monotonicSeconds(); };
    const double clip = container->scroll()->viewport()->height();
    canvas.beginMarquee(QPointF(6, 6), Qt::NoModifier);
    canvas.dragMarquee(QPointF(400, clip + 300));
    EXPECT_TRUE(spinUntil([&] { return canvas.scrollOffset() > 100; }, 60000));
    canvas.endMarquee();
    EXPECT_FALSE(canvas.edgeClockRunning());
}
