#include "support/GridFixture.h"

#include "base/Environment.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/plain/GridLayout.h"
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

#include <memory>

using namespace roza;

TEST(GridContainerParts, TheTopBandFadesInOverThirtyTwoPoints) {
    struct Case {
        double y;
        bool hidden;
        double alpha;
    };
    for (const Case& c : std::vector<Case>{
             {0, true, 0}, {0.5, true, 0.5 / 32}, {16, false, 0.5}, {32, false, 1}, {400, false, 1}, {-20, true, 0}}) {
        TopBlurState blur;
        blur.followOffset(c.y);
        EXPECT_EQ(blur.isHidden, c.hidden) << c.y;
        EXPECT_NEAR(blur.alphaValue, c.alpha, 1e-9) << c.y;
    }
    TopBlurState blur;
    EXPECT_EQ(blur.frameFor(800, 600), QRectF(0, 0, 788, 32));
    blur.frame = blur.frameFor(800, 600);
    blur.resting = false;                            // a width drag keeps it 240 wider than needed
    EXPECT_EQ(blur.frameFor(800, 600).width(), 788); // already as wide as needed
    blur.frame = QRectF();
    EXPECT_EQ(blur.frameFor(800, 600).width(), 788 + 240);
    blur.frame = QRectF(0, 0, 1000, 32);
    EXPECT_EQ(blur.frameFor(900, 600).width(), 1000);
    EXPECT_EQ(blur.frameFor(5, 600).width(), 1000);
    blur.resting = true;
    EXPECT_EQ(blur.frameFor(5, 600).width(), 0);
}

TEST(GridContainerParts, ThinScrollerKnob) {
    struct Case {
        QRectF slot, knob;
        QRectF drawn;
    };
    for (const Case& c : std::vector<Case>{
             {{0, 0, 12, 416}, {0, 0, 12, 40}, {4, 8, 4, 40 * 400 / 416.0}},                            // top
             {{0, 0, 12, 416}, {0, 376, 12, 40}, {4, 8 + 400 - 40 * 400 / 416.0, 4, 40 * 400 / 416.0}}, // bottom
             {{0, 0, 12, 416}, {0, 0, 12, 4}, {4, 8, 4, 24}}, // never under 24
             {{0, 0, 12, 16}, {0, 0, 12, 8}, {4, 8, 4, 0}},   // no track
         }) {
        const QRectF drawn = ThinScroller::knobRect(c.slot, c.knob, 12);
        EXPECT_NEAR(drawn.x(), c.drawn.x(), 1e-9);
        EXPECT_NEAR(drawn.y(), c.drawn.y(), 1e-9);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-9);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-9) << c.knob.height();
    }
}

// A scroll brings the scroller up over a moment rather than at once, and under Reduce Motion at
// once; 0.8 s after it, it fades again.
TEST(GridContainerParts, TheScrollerComesUpOverAMoment) {
    qtApp();
    QScrollArea scroll;
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        ThinScroller scroller(&scroll, nullptr);
        ASSERT_EQ(scroller.alpha(), 0);
        scroller.wake();
        if (reduce) {
            EXPECT_EQ(scroller.alpha(), 1);
        } else {
            EXPECT_LT(scroller.alpha(), 1);
            EXPECT_TRUE(spinUntil([&] { return scroller.alpha() == 1; }));
        }
        EXPECT_TRUE(scroller.fadePending());
    }
    IllustrationView::setReduceMotion(false);
}

namespace {

class GridViewTest : public GridFixture {};

} // namespace

TEST_F(GridViewTest, WhatTheGridAreaShows) {
    IllustrationView::setReduceMotion(false); // the skeleton's sheen sweeps
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    EXPECT_EQ(view.showing(), GridView::Showing::nothing); // before the window is first shown and loaded
    view.setLaunchShown(true);
    EXPECT_EQ(view.showing(), GridView::Showing::skeleton);
    EXPECT_TRUE(view.skeleton()->isVisible());
    EXPECT_FALSE(view.host()->isVisible());
    EXPECT_TRUE(view.skeleton()->sweeping());
    EXPECT_TRUE(view.skeleton()->ticking()); // the sheen's frames
    show({});
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
    EXPECT_FALSE(view.host()->isVisible());
    EXPECT_FALSE(view.skeleton()->isVisible());
    EXPECT_FALSE(view.skeleton()->ticking()); // gone from sight, it wakes the main thread no more
    showPictures(5);
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
    EXPECT_TRUE(view.host()->isVisible());
    EXPECT_EQ(view.controller()->count(), 5);
    model->setQuery("p3"); // the view refreshes the grid with the search
    ASSERT_TRUE(spinUntil([&] { return view.controller()->count() == 1; }));
}

// Outside its cards the grid shows the card colour of the look in force, whatever Qt's own palette
// holds: the canvas over the container draws nothing of its own there.
TEST_F(GridViewTest, OutsideItsCardsTheGridIsTheCardColourOfTheLook) {
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    view.setLaunchShown(true);
    showPictures(2);
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
    GridCanvas* canvas = view.controller()->canvas.data();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(spinUntil([&] { return canvas->laidOutTiles().has_value(); }));
    const std::optional<Appearance> own = Appearances::applicationOwn();
    for (Appearance look : {Appearance::dark, Appearance::light}) {
        Appearances::setApplicationOwn(look);
        const QImage drawn = view.grab().toImage();
        EXPECT_EQ(QColor(drawn.pixel(850, 560)), QColor(Colours::card.color(look).rgb()))
            << (look == Appearance::dark ? "dark" : "light");
    }
    Appearances::setApplicationOwn(own);
}

TEST_F(GridViewTest, FoldingTheSidebarLaysTheGridOutAtItsNewWidthOnly) {
    GridView view(model.get());
    view.resize(1000, 700);
    view.show();
    view.setLaunchShown(true);
    showPictures(60);
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
    GridCanvas* canvas = view.controller()->canvas.data();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(spinUntil([&] { return canvas->laidOutTiles().has_value(); }));
    spinFor(200);
    // The fold lays nothing out at the width the grid is leaving: its first frame waited for that.
    const int passes = canvas->layoutPasses();
    model->setSidebarCollapsed(true);
    EXPECT_EQ(canvas->layoutPasses(), passes);
    // The fold's width lays the grid out for the room it opened.
    view.resize(1200, 700);
    ASSERT_TRUE(spinUntil([&] { return canvas->layoutPasses() > passes; }));
    spinFor(200);
    EXPECT_EQ(canvas->laidOutTiles(), GridLayout::responsiveTileCount(canvas->laidOutWidth(), true));
}

// The check's auto-scroll takes a pass of so many seconds; a time that is no length (0 or less) is
// no time at all, and a pass then takes the usual 30 s rather than ending at every tick.
TEST_F(GridViewTest, AnAutoScrollOfNoLengthTakesTheUsualPass) {
    for (const char* seconds : {"0", "-5"}) {
        SCOPED_TRACE(seconds);
        Environment::StandIn on{"ROZA_AUTOSCROLL", std::string("1")};
        Environment::StandIn length{"ROZA_AUTOSCROLL_SECONDS", std::string(seconds)};
        GridView view(model.get());
        view.resize(900, 600);
        view.show();
        view.setLaunchShown(true);
        showPictures(200);
        ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
        GridCanvas* canvas = view.controller()->canvas.data();
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(spinUntil([&] { return canvas->scrollOffset() > 0; }));
        const double room = canvas->height() - view.host()->height();
        ASSERT_GT(room, 0);
        EXPECT_LT(canvas->scrollOffset(), room / 2);
    }
}

TEST(SkeletonGrid, ColumnsFollowTheWidthAndThePanels) {
    EXPECT_EQ(SkeletonGrid::columnsFor(1240, false), 5);
    EXPECT_EQ(SkeletonGrid::columnsFor(1240, true), 6);
    EXPECT_EQ(SkeletonGrid::columnsFor(500, true), 3); // the width still caps the columns
    EXPECT_EQ(SkeletonGrid::columnsFor(2600, false), 11);
}

// The grid takes the keyboard when it first shows, unless a view of the window already holds it: a
// field being typed in, or the picture of an item opened before the library was read, which the grid
// first shows under.
class GridContainerFirstShow : public GridFixture {};

TEST_F(GridContainerFirstShow, TheGridTakesTheKeyboardOnlyWhereNoViewHoldsIt) {
    enum class Holder { nothing, window, field, picture };
    struct Case {
        const char* what;
        Holder holder;
        bool gridTakes;
    };
    const Case cases[] = {
        {"nothing has the keyboard", Holder::nothing, true},
        {"the window itself has it", Holder::window, true},
        {"a field is typed in", Holder::field, false},
        {"an open item's picture has it", Holder::picture, false},
    };
    showPictures(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFocusPolicy(Qt::StrongFocus);
        window.resize(1000, 700);
        auto* field = new QLineEdit(&window);
        auto* picture = new QWidget(&window);
        picture->setFocusPolicy(Qt::StrongFocus);
        GridController controller;
        auto* container = new GridContainer(&controller, &window);
        container->resize(1000, 700);
        container->hide();
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
        if (c.holder == Holder::window) window.setFocus();
        if (c.holder == Holder::field) field->setFocus();
        if (c.holder == Holder::picture) picture->setFocus();
        if (c.holder == Holder::nothing && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
        controller.attach(model.get());
        container->show();
        EXPECT_EQ(QApplication::focusWidget() == container->canvas(), c.gridTakes)
            << "the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}
