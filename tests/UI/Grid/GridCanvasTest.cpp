/*
 * Checks how the grid canvas lays out its items, builds cards only around the view, and keeps both
 * right through scrolling, resizing, edits and notices. The tests put a reading in the model and
 * let the controller turn it into items, whose indices match the layout's frames; the canvas
 * builds cards from those frames. Expected layouts are made afresh with GridLayout::make from the
 * same shapes, tile count and width, then compared with what the canvas reached step by step. Long
 * lists are laid over several event loop turns, so those tests look at the pending state before
 * they spin.
 */
#include "support/GridFixture.h"
#include "support/ScreenScale.h"
#include "support/VirtualClock.h"

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridNotices.h"

#include <QScrollBar>

#include <map>

using namespace roza;

namespace {

class GridCanvasTest : public GridFixture {
protected:
    GridController controller;
    std::unique_ptr<GridContainer> container;

    // The container has its size and is shown before the controller is attached, so the first
    // layout already has the final width. No event loop turn is run here, which lets a test see a
    // long layout still pending.
    GridCanvas& open(int items, int width = 1036, int height = 748) {
        showPictures(items);
        container = std::make_unique<GridContainer>(&controller);
        container->resize(width, height);
        container->show();
        controller.attach(model.get());
        return *container->canvas();
    }
    std::set<std::string> builtIds(const GridCanvas& canvas) const {
        std::set<std::string> out;
        for (const auto& [id, card] : canvas.built()) out.insert(id);
        return out;
    }
    // Works out the cards that should be built without asking the canvas for them: the visible
    // rectangle grows by the margin above and below, hence twice the margin in height, and the
    // frames near it are mapped to ids by index. This holds only while the controller's items and
    // the layout's frames are in the same order.
    std::set<std::string> expectedNear(const GridCanvas& canvas) const {
        const QRectF V = canvas.visibleRect();
        const double margin = GridHeadroom::margin(GridHeadroom::level());
        std::set<std::string> out;
        for (std::size_t i :
             canvas.layoutInfo().indicesNear({V.x(), V.y() - margin, V.width(), V.height() + 2 * margin}))
            out.insert(controller.items[i].id);
        return out;
    }
    GridCanvas& canvas() const { return *container->canvas(); }
    void TearDown() override {
        container.reset();
        GridFixture::TearDown();
    }
};

} // namespace

TEST_F(GridCanvasTest, OnlyCardsNearTheViewExist) {
    GridCanvas& canvas = open(1000);
    ASSERT_EQ(canvas.layoutInfo().frames.size(), 1000u);
    EXPECT_EQ(canvas.height(), int(std::ceil(canvas.layoutInfo().contentHeight)));
    canvas.scrollTo(3000);
    EXPECT_EQ(builtIds(canvas), expectedNear(canvas));
    EXPECT_LT(canvas.built().size(), 120u);
    const QRectF window = canvas.builtWindow();
    canvas.scrollTo(3100); // less than 150 points: nothing is rebuilt
    EXPECT_EQ(canvas.builtWindow(), window);
    // Now 300 points from 3000, where the cards were last built, so the window has to move.
    canvas.scrollTo(3300);
    EXPECT_NE(canvas.builtWindow(), window);
    EXPECT_EQ(builtIds(canvas), expectedNear(canvas));
    // Every built card is configured with its item at its frame.
    for (const auto& [id, card] : canvas.built()) {
        EXPECT_EQ(card->itemID, id);
        const GridRect& f = canvas.layoutInfo().frames[controller.placeOf(id).value()];
        EXPECT_EQ(card->frame(), QRectF(f.x, f.y, f.width, f.height));
    }
}

TEST_F(GridCanvasTest, ReleasedCardsGoToAPoolOfFortyEight) {
    GridCanvas& canvas = open(3000);
    const std::size_t first = canvas.built().size();
    canvas.scrollTo(canvas.height()); // far away: every card is released, then the new ones come from the pool
    EXPECT_LE(canvas.poolSize(), GridCanvas::kPoolMost);
    EXPECT_EQ(builtIds(canvas), expectedNear(canvas));
    const std::size_t made = canvas.cardsMade();
    // Two more jumps from end to end release whole sets of cards again, and the pool must stay
    // within its limit rather than grow with each jump.
    canvas.scrollTo(0);
    canvas.scrollTo(canvas.height());
    EXPECT_LE(canvas.poolSize(), GridCanvas::kPoolMost);
    EXPECT_GT(made, 0u);
    EXPECT_GT(first, 0u);
}

TEST_F(GridCanvasTest, TileCapFollowsTheWidthAndThePanels) {
    struct Case {
        int width;
        bool roomy;
        int cap;
    };
    // Collapsing the sidebar allows one tile more at the same width, 6 instead of 5 at 1200. A
    // width of 600 gives the same two numbers as 1200, so a narrower grid does not go below them.
    for (const Case& c :
         std::vector<Case>{{1200, false, 5}, {1200, true, 6}, {1900, false, 8}, {600, false, 5}, {600, true, 6}}) {
        // A controller and container for each case, so nothing remembered from the last width
        // affects the next. The container is declared second and is therefore destroyed before the
        // controller it points to.
        GridController own;
        GridContainer box(&own);
        model->setSidebarCollapsed(c.roomy);
        showPictures(10);
        box.resize(c.width, 500);
        box.show();
        own.attach(model.get());
        EXPECT_EQ(box.canvas()->laidOutTiles(), std::optional<int>(c.cap)) << c.width;
    }
    model->setSidebarCollapsed(false);
}

TEST_F(GridCanvasTest, ReloadingScrollsToTheTargetOrKeepsTheOffset) {
    GridCanvas& canvas = open(200);
    canvas.scrollTo(400);
    canvas.reload(std::nullopt, false);
    EXPECT_EQ(canvas.scrollOffset(), 400);
    // A target far beyond the end stops at the last offset that still fills the viewport, the
    // canvas height less the viewport height.
    canvas.reload(1e7, false);
    EXPECT_EQ(canvas.scrollOffset(), canvas.height() - container->scroll()->viewport()->height());
}

TEST_F(GridCanvasTest, MeasuredRatiosAreCoalesced) {
    std::vector<LibraryItem> items;
    // A size of 0 by 0 leaves the ratio unknown, so the values measured below are what decides the
    // heights. u0 is the newest and takes frame 0.
    for (int i = 0; i < 10; ++i) items.push_back(picture("u" + std::to_string(i), 0, 0, 100 - i));
    show(items);
    container = std::make_unique<GridContainer>(&controller);
    container->resize(1036, 748);
    container->show();
    controller.attach(model.get());
    GridCanvas& canvas = *container->canvas();
    // Lets layouts still due from opening finish, so that they are not counted as the one pass
    // expected below.
    spinFor(50);
    const int before = canvas.layoutPasses();
    // Ten ratios arrive before the event loop turns and must cost one pass together. The ratio is
    // width over height, so 0.5 makes a card twice as tall as its column is wide: 200 across gives
    // 400 down.
    for (int i = 0; i < 10; ++i) canvas.measured("u" + std::to_string(i), 0.5);
    ASSERT_TRUE(spinUntil([&] { return canvas.layoutPasses() > before; }, 60000));
    spinFor(50);
    EXPECT_EQ(canvas.layoutPasses(), before + 1);
    EXPECT_NEAR(canvas.layoutInfo().frames[0].height, canvas.layoutInfo().columnWidth / 0.5, 1e-9);
    canvas.measured("u0", 0.505); // within 0.01 of what is known
    spinFor(50);
    EXPECT_EQ(canvas.layoutPasses(), before + 1);
}

TEST_F(GridCanvasTest, CardStatesAndTheTrashLook) {
    GridCanvas& canvas = open(20);
    controller.pick({"p1", "p2"});
    model->setFocusedItem("p3");
    CardState picked = canvas.cardState("p1");
    EXPECT_TRUE(picked.selected && picked.picked && picked.picking);
    // Focus selects a card without picking it. Its picking flag is still true, because that flag
    // tells that some pick is under way in the grid, here p1 and p2.
    CardState focused = canvas.cardState("p3");
    EXPECT_TRUE(focused.selected);
    EXPECT_FALSE(focused.picked);
    EXPECT_TRUE(focused.picking);
    canvas.setHover("p4", CardState::Part::pick);
    EXPECT_EQ(canvas.cardState("p4").hoverPart, CardState::Part::pick);
    EXPECT_EQ(canvas.cardState("p5").hoverPart, CardState::Part::none);
    EXPECT_FALSE(canvas.look().trash);
    std::vector<LibraryItem> gone;
    for (int i = 0; i < 5; ++i) {
        gone.push_back(picture("t" + std::to_string(i), 100, 100, 10 - i));
        gone.back().deleted = true;
    }
    show(gone);
    model->setRoute(Route::of(Route::Case::trash));
    controller.refresh(false);
    EXPECT_TRUE(canvas.look().trash);
    for (const auto& [id, card] : canvas.built()) EXPECT_TRUE(card->look.trash);
}

TEST_F(GridCanvasTest, ThumbnailNoticesReloadOnlyTheirCards) {
    GridCanvas& canvas = open(10);
    ASSERT_FALSE(canvas.built().empty());
    std::map<std::string, int> before;
    for (const auto& [id, card] : canvas.built()) before[id] = card->counts.pictureRequests;
    // Notices name files, not item ids, and this one matches no card. The counts are read straight
    // after the emit with no event loop turn between, so the request has to be made while the
    // notice is being delivered.
    emit GridNotices::shared().thumbnailsArrived({"nobody.jpg"});
    for (const auto& [id, card] : canvas.built()) EXPECT_EQ(card->counts.pictureRequests, before[id]);
    emit GridNotices::shared().thumbnailsArrived({"p0.jpg"});
    for (const auto& [id, card] : canvas.built())
        EXPECT_EQ(card->counts.pictureRequests, before[id] + (id == "p0" ? 1 : 0)) << id;
}

TEST_F(GridCanvasTest, OnAScreenOfAnotherScaleTheCardsAskForPicturesAtIt) {
    GridCanvas& canvas = open(10);
    // The native window handle is needed to change the scale, and it exists only once the window
    // has been created.
    ASSERT_TRUE(spinUntil([&] { return canvas.window()->windowHandle() && !canvas.built().empty(); }));
    const double before = canvas.devicePixelRatioF();
    // The window goes to a screen of twice the scale, or the screen it stands on takes twice the scale.
    for (const bool sameScreen : {false, true}) {
        // The keys are collected again on each pass, because the scale object lives for one pass
        // only and the cards may have asked anew since the last one.
        std::map<std::string, std::string> asked;
        for (const auto& [id, card] : canvas.built()) {
            ASSERT_TRUE(card->requestKey) << id;
            asked[id] = *card->requestKey;
        }
        test::ScreenScale scale(canvas.window()->windowHandle());
        if (sameScreen)
            scale.setOnTheSameScreen(before * 2);
        else
            scale.set(before * 2);
        ASSERT_EQ(canvas.devicePixelRatioF(), before * 2);
        for (const auto& [id, card] : canvas.built()) {
            ASSERT_TRUE(card->requestKey) << id;
            EXPECT_NE(*card->requestKey, asked[id]) << id << (sameScreen ? " on the same screen" : "");
            // Twice the pixels across: the key holds the width in steps of 64 pixels.
            const int width = int(card->well.frame.width() * before * 2);
            // Rounds up to a multiple of 64 in whole numbers: 500 gives 563 / 64 = 8, so 512, and
            // 512 itself also stays 512. The bar before and the x after keep the search from
            // matching part of another number.
            EXPECT_NE(card->requestKey->find("|" + std::to_string((width + 63) / 64 * 64) + "x"), std::string::npos)
                << *card->requestKey;
        }
    }
}

TEST_F(GridCanvasTest, WidthDragsHoldTheColumnsUntilTheySettle) {
    // Timed on a clock of the test's own, so a busy machine cannot stretch 10 ms past the 0.12 s.
    VirtualClock clock;
    showPictures(60);
    container = std::make_unique<GridContainer>(&controller);
    GridCanvas& canvas = *container->canvas();
    // Set before the first resize, so the time of every width change is read from the virtual
    // clock.
    canvas.setWidthClock(WidthMotion::Clock{clock.nowFunction(), clock.afterFunction()});
    container->resize(1200, 700);
    container->show();
    controller.attach(model.get());
    // Puts a full second between the opening width and the next one, so the change to 1900 is not
    // taken for part of a drag.
    clock.runUntil(clock.now + 1);
    const auto cap = canvas.laidOutTiles();
    ASSERT_TRUE(cap);
    // Resizes the window and lets the grid see its new width (the clock stands still meanwhile).
    const auto resizeTo = [&](int width) {
        QWidget* viewport = container->scroll()->viewport();
        // The viewport gets its width through the layout, later than the container, so the helper
        // waits for the viewport to change and then gives the canvas a few turns to react. It
        // returns false if the width never changes.
        const int before = viewport->width();
        container->resize(width, 700);
        const bool seen = spinUntil([&] { return viewport->width() != before; }, 60000);
        spinFor(20);
        return seen;
    };
    ASSERT_TRUE(resizeTo(1900));
    clock.runUntil(clock.now + 0.01);
    ASSERT_TRUE(resizeTo(1910)); // within 0.12 s: a drag
    // Only 0.01 s of virtual time separates the two widths, so the second counts as a drag and the
    // columns stay at the 8 laid out for 1900.
    EXPECT_TRUE(canvas.widthMotion().moving());
    EXPECT_EQ(canvas.laidOutTiles(), std::optional<int>(8)); // the first change laid out freely
    clock.runUntil(clock.now + 1);
    ASSERT_TRUE(spinUntil([&] { return !canvas.widthMotion().moving(); }, 60000));
    // Once settled, the canvas has taken the last width and the cards have let go of the sizes
    // they held during the drag.
    EXPECT_EQ(canvas.width(), container->scroll()->viewport()->width());
    for (const auto& [id, card] : canvas.built()) EXPECT_FALSE(card->holdsSize);
}

// An animated refresh (Responsive and Fixed switched) slides the cards on show from their old places
// to their new frames over 0.4 s; a plain one, or one under Reduce Motion, moves them at once.
TEST_F(GridCanvasTest, AnAnimatedRefreshSlidesTheCardsToTheirNewFrames) {
    FrameClock::useVirtual(100);
    // The virtual frame clock and Reduce Motion are global settings. A failed ASSERT returns from
    // the test early, so they are put back in a destructor, which runs on that path too.
    struct RealClockAfter {
        ~RealClockAfter() {
            IllustrationView::setReduceMotion(false);
            FrameClock::useReal();
        }
    } realClockAfter;
    GridCanvas& canvas = open(20);
    const int columns = model->gridArrangement().cols;
    std::map<std::string, QPointF> before;
    for (const auto& [id, card] : canvas.built()) before[id] = card->frame().topLeft();
    // The column count stays as it was, so a card moves only because of the changed fit.
    model->setGridArrangement(LibrarySort::newest, true, columns);
    controller.refresh(true);
    // A card the fit moves: the last one, whose rows above changed height.
    const std::string moved = "p19";
    ASSERT_TRUE(before.count(moved) && canvas.built().count(moved));
    const QPointF was = before.at(moved);
    const QPointF now = canvas.built().at(moved)->frame().topLeft();
    ASSERT_NE(was, now) << "the fit moves the card";
    // The frame is already the new one, and the offset carries the drawing back to the old place.
    // A card going from y 900 to y 700 starts with an offset of 200 down, which shrinks to zero.
    EXPECT_EQ(canvas.slideOffset(moved), was - now) << "drawn where it was";
    FrameClock::advance(0.2);
    const QPointF halfway = canvas.slideOffset(moved);
    // The dot product of an offset with itself is its squared length, enough to show that halfway
    // through the slide it lies strictly between nothing and the full distance.
    EXPECT_GT(QPointF::dotProduct(halfway, halfway), 0);
    EXPECT_LT(QPointF::dotProduct(halfway, halfway), QPointF::dotProduct(was - now, was - now));
    // Brings the total to 0.41 s, just past the 0.4 s of the slide.
    FrameClock::advance(0.21);
    EXPECT_EQ(canvas.slideOffset(moved), QPointF());

    // Also returns to the first fit, so the switch under Reduce Motion below is again a real
    // change that would otherwise slide.
    model->setGridArrangement(LibrarySort::newest, false, columns);
    controller.refresh(false);
    EXPECT_EQ(canvas.slideOffset(moved), QPointF()) << "a plain refresh moves at once";
    IllustrationView::setReduceMotion(true);
    model->setGridArrangement(LibrarySort::newest, true, columns);
    controller.refresh(true);
    EXPECT_EQ(canvas.slideOffset(moved), QPointF()) << "no slide under Reduce Motion";
}

TEST_F(GridCanvasTest, AnEditsLayoutIsTheOneMadeAfresh) {
    // Pictures moved to the Trash and back at the start, in the middle and at the end of a list of
    // several noted stretches, and one added: the layout taken up again after each is the one made
    // afresh for the cards shown, in both fits.
    constexpr int kCount = 9000;
    open(kCount);
    for (const bool uniform : {false, true}) {
        model->setGridArrangement(LibrarySort::newest, uniform, 5);
        std::vector<LibraryItem> items;
        // Five different shapes in turn, so a card put in the wrong place or column shows up as a
        // different frame.
        const double ratios[][2] = {{400, 800}, {600, 800}, {800, 800}, {1200, 800}, {1600, 800}};
        for (int i = 0; i < kCount; ++i)
            items.push_back(picture("p" + std::to_string(i), std::uint32_t(ratios[i % 5][0]),
                                    std::uint32_t(ratios[i % 5][1]), std::uint64_t(100000 - i)));
        show(items);
        controller.refresh(false);
        ASSERT_EQ(controller.items.size(), std::size_t(kCount));
        // The edits add up, each working on the list the last one left. Out of 9000 the cards
        // shown are 8999, 8998, 8997, then 8998, 8999, still 8999 after the reshape, and 9000
        // after the insert, since the last picture stays in the Trash. The insert comes last
        // because it shifts the places after it, which the other edits address by index.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"first to the Trash", [&] { items[0].deleted = true; }},
            {"one in the middle to the Trash", [&] { items[kCount / 2].deleted = true; }},
            {"last to the Trash", [&] { items[kCount - 1].deleted = true; }},
            {"the middle one back", [&] { items[kCount / 2].deleted = false; }},
            {"the first back", [&] { items[0].deleted = false; }},
            {"one reshaped", [&] { items[4100].width = 3000; }},
            {"one added in the middle",
             [&] { items.insert(items.begin() + kCount / 3, picture("new", 700, 900, 100000 - kCount / 3)); }}};
        for (const auto& [name, edit] : edits) {
            edit();
            Manifest manifest;
            manifest.items = items;
            model->setReading(LibraryReading(home / "lib", manifest, {}));
            const std::size_t shown = std::size_t(
                std::count_if(items.begin(), items.end(), [](const LibraryItem& it) { return !it.deleted; }));
            controller.refresh(false);
            ASSERT_EQ(controller.items.size(), shown) << name;
            // A list this short is laid at once.
            ASSERT_FALSE(canvas().layoutInfo().pending()) << name;
            std::vector<CardShape> shapes;
            for (const LibraryItem& item : controller.items) shapes.push_back(CardShape::forItem(item));
            // The fresh layout takes its tiles and width from the canvas, so the only difference
            // left is how it was reached. Frames are compared exactly, and the two running edge
            // lists as well, because a later edit could go wrong from stale ones even where the
            // frames are right.
            const GridLayout& laid = canvas().layoutInfo();
            const GridLayout fresh =
                GridLayout::make(shapes, {}, canvas().laidOutTiles().value_or(5), uniform, {}, canvas().laidOutWidth());
            EXPECT_EQ(laid.frames, fresh.frames) << name << (uniform ? ", uniform" : "");
            EXPECT_EQ(laid.bottomsSoFar, fresh.bottomsSoFar) << name;
            EXPECT_EQ(laid.topsFromHere, fresh.topsFromHere) << name;
            EXPECT_EQ(laid.contentHeight, fresh.contentHeight) << name;
            EXPECT_EQ(canvas().height(), int(std::ceil(laid.contentHeight))) << name;
            EXPECT_EQ(builtIds(canvas()), expectedNear(canvas())) << name;
        }
    }
}

TEST_F(GridCanvasTest, AKeyOrARevealBeforeALongLayoutIsLaidFindsCardsNotLaidYet) {
    // An edit near the start of a list too long to lay at once leaves the rest of the layout to the
    // next turns; a card asked for before then is laid at once, and an arrow key from a card not
    // laid yet moves to the card beside it rather than to the first.
    constexpr int kCount = 130000;
    open(kCount);
    std::vector<LibraryItem> items;
    const double ratios[][2] = {{400, 800}, {600, 800}, {800, 800}, {1200, 800}, {1600, 800}};
    // The times start at 1000000, well above the item count, because they are unsigned: with a
    // start of 100000 the items past that number would wrap round to huge values and sort first.
    for (int i = 0; i < kCount; ++i)
        items.push_back(picture("p" + std::to_string(i), std::uint32_t(ratios[i % 5][0]),
                                std::uint32_t(ratios[i % 5][1]), std::uint64_t(1000000 - i)));
    // Applies the edit and returns the complete layout expected for it. It does not turn the event
    // loop, so the canvas may still be pending when it returns.
    const auto shownAfter = [&](bool firstDeleted) {
        items[0].deleted = firstDeleted;
        show(items);
        controller.refresh(false);
        std::vector<CardShape> shapes;
        for (const LibraryItem& item : controller.items) shapes.push_back(CardShape::forItem(item));
        return GridLayout::make(shapes, {}, canvas().laidOutTiles().value_or(5), false, {}, canvas().laidOutWidth());
    };

    // The whole list has to be laid before the edit, so that the pending state checked next comes
    // from the edit alone.
    shownAfter(false);
    ASSERT_TRUE(spinUntil([&] { return !canvas().layoutInfo().pending(); }, 60000));
    GridLayout fresh = shownAfter(true);
    ASSERT_TRUE(canvas().layoutInfo().pending());
    // The tenth card from the end, with the assertion below making sure that the canvas has no
    // frame for it yet. The key press therefore has to lay the rest before it can find the
    // neighbour.
    const std::size_t far = controller.items.size() - 10;
    ASSERT_GE(far, canvas().layoutInfo().frames.size());
    controller.focus(controller.items[far].id, false);
    canvas().arrowMove(GridMove::right, false);
    const std::optional<std::size_t> beside = fresh.neighbour(far, GridMove::right);
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(model->focusedItem(), controller.items[*beside].id);
    EXPECT_FALSE(canvas().layoutInfo().pending());
    EXPECT_EQ(canvas().layoutInfo().frames, fresh.frames);
    EXPECT_EQ(canvas().height(), int(std::ceil(fresh.contentHeight)));

    // Asked for one card, the layout lays through it and leaves the rest to its turns.
    canvas().scrollTo(0);
    fresh = shownAfter(false);
    ASSERT_TRUE(canvas().layoutInfo().pending());
    // Index 97500 of 130000, past what the refresh has laid so far and still well short of the
    // end, so a remainder is left to be pending.
    const std::size_t asked = std::size_t(kCount) * 3 / 4;
    ASSERT_GE(asked, canvas().layoutInfo().frames.size());
    canvas().layOutThrough(asked);
    // Refers to the canvas's own layout, which grows as the event loop turns, so the partial
    // frames are compared with the start of the fresh ones before the next spin.
    const GridFrames& laid = canvas().layoutInfo().frames;
    ASSERT_GT(laid.size(), asked);
    EXPECT_TRUE(std::equal(laid.begin(), laid.end(), fresh.frames.begin()));
    EXPECT_TRUE(canvas().layoutInfo().pending());
    ASSERT_TRUE(spinUntil([&] { return !canvas().layoutInfo().pending(); }, 60000));
    EXPECT_EQ(canvas().layoutInfo().frames, fresh.frames);
    EXPECT_EQ(canvas().height(), int(std::ceil(fresh.contentHeight)));
}

TEST_F(GridCanvasTest, ALongListsFirstLayoutLaysTheCardsShownAtOnceAndTheRestOverTheNextTurns) {
    // A list too long to lay in one turn, as a library's first reading is: the cards shown stand at
    // once, the rest is laid over the next turns into the layout made in one go; a place the grid
    // comes back to deep in the list is laid through first.
    constexpr int kCount = 130000;
    GridCanvas& laying = open(kCount);
    ASSERT_EQ(controller.items.size(), std::size_t(kCount));
    // Holds only because the event loop has not turned since the attach. The cards around the view
    // must be right even at this point, before the rest is laid.
    ASSERT_TRUE(laying.layoutInfo().pending());
    EXPECT_LT(laying.layoutInfo().frames.size(), std::size_t(kCount));
    EXPECT_FALSE(laying.built().empty());
    EXPECT_EQ(builtIds(laying), expectedNear(laying));
    std::vector<CardShape> shapes;
    for (const LibraryItem& item : controller.items) shapes.push_back(CardShape::forItem(item));
    const GridLayout fresh =
        GridLayout::make(shapes, {}, laying.laidOutTiles().value_or(5), false, {}, laying.laidOutWidth());
    ASSERT_TRUE(spinUntil([&] { return !laying.layoutInfo().pending(); }, 60000));
    EXPECT_EQ(laying.layoutInfo().frames, fresh.frames);
    EXPECT_EQ(laying.layoutInfo().topsFromHere, fresh.topsFromHere);
    EXPECT_EQ(laying.height(), int(std::ceil(fresh.contentHeight)));

    // Four fifths of the way down, so returning from the other route needs most of the list laid
    // before the old offset can be reached. The checks follow without a spin: the layout must be
    // complete within the refresh itself. The tolerance of 1 allows for a rounded offset.
    const double deep = fresh.contentHeight * 0.8;
    laying.scrollTo(deep);
    model->setRoute(Route::of(Route::Case::trash));
    controller.refresh(false);
    model->setRoute(Route::of(Route::Case::all));
    controller.refresh(false);
    EXPECT_FALSE(laying.layoutInfo().pending());
    EXPECT_NEAR(laying.scrollOffset(), deep, 1);
    EXPECT_EQ(builtIds(laying), expectedNear(laying));
}

TEST(FindGridCanvas, TheFirstCanvasDepthFirstHiddenOrNotAndAViewThatIsOneItself) {
    EXPECT_EQ(findGridCanvas(nullptr), nullptr);
    QWidget window;
    auto* first = new QWidget(&window);
    // This canvas will sit four levels below the window, under the first child, and the other only
    // two levels down, under the second. A search level by level would meet the shallow one first,
    // so finding the deep one shows that the first branch is followed to its end.
    auto* deep = new QWidget(new QWidget(first));
    auto* later = new QWidget(&window);
    EXPECT_EQ(findGridCanvas(&window), nullptr) << "a tree before the grid exists";

    GridController controller;
    auto* direct = new GridCanvas(&controller);
    direct->setParent(later);
    auto* nested = new GridCanvas(&controller);
    nested->setParent(deep); // deep in the first child, and hidden: still reached first
    window.show();
    direct->show();
    nested->hide();
    ASSERT_FALSE(nested->isVisible());
    EXPECT_EQ(findGridCanvas(&window), nested);
    EXPECT_EQ(findGridCanvas(later), direct);
    EXPECT_EQ(findGridCanvas(direct), direct) << "a canvas passed in is itself the answer";
}
