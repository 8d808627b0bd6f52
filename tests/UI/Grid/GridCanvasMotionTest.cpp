/*
 * Checks which grid cards play on their own, and how a scroll, a layout pass, the preference and
 * the window's visibility stop and restart them. The fixture puts a reading in the model, builds a
 * container and attaches the controller; the canvas then picks its cards, and the tests read them
 * back through autoplaying() and the state of the built cards. Staggered starts and the wait for
 * rest run on one VirtualClock, so they move only when a test calls runUntil. Window and
 * preference changes arrive through the real event loop instead, so those tests spin until the
 * effect shows.
 */
#include "support/GridFixture.h"

#include "support/VirtualClock.h"

#include "base/Environment.h"
#include "prefs/FrameHeadroom.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <QScrollBar>

#include <functional>

using namespace roza;

namespace {

class GridCanvasMotionTest : public GridFixture {
protected:
    // Both variables are replaced by no value before the controller and container below are built,
    // so a setting in the developer's shell cannot change what plays. Members are destroyed in
    // reverse order, so these outlast the container.
    Environment::StandIn snapshot{"ROZA_SNAPSHOT", std::nullopt};
    Environment::StandIn probe{"ROZA_AUTOPLAY_PROBE", std::nullopt};
    VirtualClock clock;
    GridController controller;
    std::unique_ptr<GridContainer> container;
    int rests = 0;

    static LibraryItem gif(const std::string& id, std::uint64_t addedAt) {
        LibraryItem item = picture(id, 800, 800, addedAt);
        item.file = id + ".gif";
        item.format = "GIF";
        return item;
    }
    // `count` animated pictures, "g00" first in the grid.
    static std::vector<LibraryItem> gifs(int count) {
        std::vector<LibraryItem> items;
        // Later pictures get smaller times, so newest first gives g00, g01, g02 and so on, which
        // is the order the tests count on.
        for (int i = 0; i < count; ++i) items.push_back(gif(name(i), std::uint64_t(100000 - i)));
        return items;
    }
    static std::string name(int i) { return (i < 10 ? "g0" : "g") + std::to_string(i); }

    // The clock and onRest go in before the resize, the show and the attach, so timers from the
    // first layout already run in virtual time. The wait is needed because cards play only in a
    // window that can be seen; the explicit refresh then picks them at a known moment. The
    // reference returned is valid until TearDown resets the container.
    GridCanvas& open(std::vector<LibraryItem> items, int width = 1036, int height = 748) {
        show(std::move(items));
        container = std::make_unique<GridContainer>(&controller);
        GridCanvas& canvas = *container->canvas();
        canvas.setMotionClock(WidthMotion::Clock{clock.nowFunction(), clock.afterFunction()});
        canvas.onRest = [this] { ++rests; };
        container->resize(width, height);
        container->show();
        controller.attach(model.get());
        spinUntil([&canvas] { return canvas.windowCanBeSeen(); }, 60000);
        canvas.refreshAutoplay();
        return canvas;
    }
    // Every start runs, in virtual time.
    void startAll() { clock.runUntil(clock.now + 1); }

    // The ids in the view whose cards are built, in reading order.
    std::vector<std::string> shownInOrder(const GridCanvas& canvas) const {
        // The limit passed is the number of built cards, so the list is not cut short by a level's
        // cap; tests apply the cap themselves.
        std::vector<AutoplayCandidate> all;
        for (const auto& [id, card] : canvas.built())
            all.push_back({id, {card->frame().x(), card->frame().y(), card->frame().width(), card->frame().height()}});
        const QRectF V = canvas.visibleRect();
        return autoplayCandidates(all, all.size(), {V.x(), V.y(), V.width(), V.height()});
    }
    void TearDown() override {
        // The switch is static and would carry over into the next test. The container is destroyed
        // here, before the base fixture takes down what it set up.
        GridCanvas::probeAutoplayAnywhere = false;
        container.reset();
        GridFixture::TearDown();
    }
};

} // namespace

TEST_F(GridCanvasMotionTest, theCardsThatShowPlayInReadingOrderUpToTheLevelsCap) {
    GridCanvas& canvas = open(gifs(60));
    const int level = GridHeadroom::level();
    const auto shown = shownInOrder(canvas);
    ASSERT_GT(shown.size(), 4u);
    // The view, the cap and the batch each limit the count. With 12 cards showing, a cap of 8 and
    // a batch of 3, the first 3 play right after open() and the first 8 once the clock has run.
    const std::size_t plays = std::min(shown.size(), std::size_t(AutoplayBudget::cap(level)));
    const std::size_t batch = std::min(plays, std::size_t(AutoplayBudget::batch(level)));
    EXPECT_EQ(canvas.autoplaying(), std::set<std::string>(shown.begin(), shown.begin() + std::ptrdiff_t(batch)));
    startAll();
    const std::set<std::string> playing(shown.begin(), shown.begin() + std::ptrdiff_t(plays));
    EXPECT_EQ(canvas.autoplaying(), playing);
    for (const auto& [id, card] : canvas.built()) {
        EXPECT_EQ(card->state.autoplay, playing.count(id) > 0) << id;
        EXPECT_EQ(card->state.hold, CardState::Hold::none) << id;
    }
}

TEST_F(GridCanvasMotionTest, onlyAnimatedPicturesAndReadyVideosQualify) {
    std::vector<LibraryItem> items;
    // Each item in grid order, made from a picture by `shape`.
    auto add = [&items](const std::string& id, const std::function<void(LibraryItem&)>& shape) {
        // The time falls by one per item, 100, 99, 98, so the order of the add() calls is the
        // order in the grid.
        LibraryItem item = picture(id, 800, 800, std::uint64_t(100 - items.size()));
        shape(item);
        items.push_back(item);
    };
    auto video = [](LibraryItem& item) {
        item.kind = "video";
        item.format = "MP4";
    };
    add("still", [](LibraryItem& item) { item.format = "PNG"; });
    add("lower", [](LibraryItem& item) { item.format = "gif"; });
    add("webp", [](LibraryItem& item) {
        item.format = "WEBP";
        item.animated = true;
    });
    add("video", video);
    add("converting", [&video](LibraryItem& item) {
        video(item);
        item.converting = true;
    });
    add("failed", [&video](LibraryItem& item) {
        video(item);
        item.makeRare().convertError = "could not convert";
    });
    // The animated flag alone is not enough: it qualifies the WEBP picture above but not an item
    // whose kind is link.
    add("link", [](LibraryItem& item) {
        item.kind = "link";
        item.animated = true;
    });
    GridCanvas& canvas = open(items);
    startAll(); // the cap of the lowest level is enough for these
    EXPECT_EQ(canvas.autoplaying(), (std::set<std::string>{"lower", "webp", "video"}));
}

TEST_F(GridCanvasMotionTest, aScrollHoldsTheCardsRunsTheFrameWatchAndRestsOnce) {
    GridCanvas& canvas = open(gifs(200));
    startAll();
    ASSERT_FALSE(canvas.autoplaying().empty());
    const std::set<std::string> before = canvas.autoplaying();
    // Opening the grid may already have counted a rest, so the count starts again here.
    rests = 0;

    canvas.scrollTo(canvas.visibleRect().height() * 3); // far enough that every playing card leaves
    EXPECT_TRUE(canvas.moving());
    EXPECT_TRUE(FrameWatch::shared().runOpen());
    EXPECT_TRUE(canvas.autoplaying().empty());
    for (const auto& [id, card] : canvas.built()) EXPECT_EQ(card->state.hold, CardState::Hold::frame) << id;
    for (const std::string& id : before) {
        // A card that left the view may have been released altogether, so its absence is as good
        // as a stopped one.
        auto found = canvas.built().find(id);
        if (found != canvas.built().end()) {
            EXPECT_FALSE(found->second->state.autoplay) << id;
        }
    }

    // Counted from the first scroll, the second comes at 0.1 s and the check at 0.25 s. The grid
    // is still moving then because only 0.15 s have passed since the second scroll; at 0.201 s
    // after it the grid has come to rest. A timer that did not start again would have ended before
    // the first check.
    clock.runUntil(clock.now + 0.1);
    canvas.scrollTo(canvas.scrollOffset() + 40); // the timer starts again
    clock.runUntil(clock.now + 0.15);
    EXPECT_TRUE(canvas.moving());
    EXPECT_TRUE(canvas.autoplaying().empty());
    EXPECT_EQ(rests, 0);
    clock.runUntil(clock.now + 0.051);
    EXPECT_FALSE(canvas.moving());
    EXPECT_FALSE(FrameWatch::shared().runOpen());
    EXPECT_EQ(rests, 1);
    startAll();
    EXPECT_FALSE(canvas.autoplaying().empty());
    for (const std::string& id : canvas.autoplaying()) EXPECT_EQ(before.count(id), 0u) << id;
    for (const auto& [id, card] : canvas.built()) EXPECT_EQ(card->state.hold, CardState::Hold::none) << id;
    EXPECT_EQ(rests, 1);
}

TEST_F(GridCanvasMotionTest, aReadingThatLandsMidScrollStartsNothingUntilTheGridRests) {
    GridCanvas& canvas = open(gifs(200));
    startAll();
    ASSERT_FALSE(canvas.autoplaying().empty());
    canvas.scrollTo(canvas.visibleRect().height() * 3);
    clock.runUntil(clock.now + 0.04);
    ASSERT_TRUE(canvas.moving());

    show(gifs(200)); // the library read again (new thumbnails, an enrichment pass)
    controller.refresh(false);
    EXPECT_TRUE(canvas.moving());
    EXPECT_TRUE(canvas.autoplaying().empty());
    for (const auto& [id, card] : canvas.built()) {
        EXPECT_FALSE(card->isPlaying()) << id;
        EXPECT_EQ(card->state.hold, CardState::Hold::frame) << id;
    }
    // Counted from the refresh rather than the scroll, so the wait is long enough even if the
    // refresh started the timer again.
    clock.runUntil(clock.now + 0.2);
    EXPECT_FALSE(canvas.moving());
    startAll();
    EXPECT_FALSE(canvas.autoplaying().empty());
}

TEST_F(GridCanvasMotionTest, aLayoutPassCountsAsAScrollStep) {
    GridCanvas& canvas = open(gifs(20));
    startAll();
    rests = 0;
    canvas.layoutCards(false);
    EXPECT_TRUE(canvas.moving());
    clock.runUntil(clock.now + 0.2);
    EXPECT_FALSE(canvas.moving());
    EXPECT_EQ(rests, 1);
}

TEST_F(GridCanvasMotionTest, theSettingStopsAndRestartsTheCardsWithoutAScroll) {
    GridCanvas& canvas = open(gifs(20));
    startAll();
    const std::set<std::string> playing = canvas.autoplaying();
    ASSERT_FALSE(playing.empty());
    // The preference is stored before the notice goes out, so whoever reacts to the notice reads
    // the new value.
    model->prefs()->set(PrefKeys::autoplayMedia, JSONValue::boolean(false));
    postAutoplayChanged();
    ASSERT_TRUE(spinUntil([&canvas] { return canvas.autoplaying().empty(); }, 60000));
    model->prefs()->set(PrefKeys::autoplayMedia, JSONValue::boolean(true));
    postAutoplayChanged();
    ASSERT_TRUE(spinUntil([&canvas] { return !canvas.autoplaying().empty(); }, 60000));
    startAll();
    EXPECT_EQ(canvas.autoplaying(), playing);
}

TEST_F(GridCanvasMotionTest, aHiddenWindowPlaysNothingUnlessTheProbeSwitchIsSet) {
    GridCanvas& canvas = open(gifs(20));
    startAll();
    ASSERT_FALSE(canvas.autoplaying().empty());
    container->hide();
    ASSERT_TRUE(spinUntil([&canvas] { return canvas.autoplaying().empty(); }, 60000));
    EXPECT_FALSE(canvas.windowCanBeSeen());
    // Assigning the switch does not make the canvas choose again, so the refresh has to follow it.
    GridCanvas::probeAutoplayAnywhere = true;
    canvas.refreshAutoplay();
    startAll();
    EXPECT_FALSE(canvas.autoplaying().empty());
    // Turned off before the window returns, so the last check depends on the window being seen and
    // not on the switch.
    GridCanvas::probeAutoplayAnywhere = false;
    container->show();
    ASSERT_TRUE(spinUntil([&canvas] { return canvas.windowCanBeSeen(); }, 60000));
    canvas.refreshAutoplay();
    startAll();
    EXPECT_FALSE(canvas.autoplaying().empty());
}
