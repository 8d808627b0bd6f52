#include "desktop/DragWatch.h"

#include "support/FakeDragSource.h"
#include "support/PrivateXvfb.h"
#include "support/QtApp.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace roza {
namespace {

// Another program on the same display: it moves and presses the pointer through XTest and takes the
// drag's selection as a drag source does.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        static constexpr char name[] = "XdndSelection";
        auto* atom =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        selection_ = atom->atom;
        std::free(atom);
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void press(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }
    void release(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }
    void key(xcb_keysym_t symbol, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycodeOf(symbol)); }
    void takeDragSelection() {
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        settle();
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        settle();
    }
    // A round trip: the server has dealt with everything sent before it.
    void settle() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    std::uint8_t keycodeOf(xcb_keysym_t symbol) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        std::uint8_t code = 0;
        for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
            if (syms[i] == symbol) code = static_cast<std::uint8_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        std::free(map);
        return code;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0;
};

class DragWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PrivateXvfb; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        qtApp();
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
    }
    static PrivateXvfb* server;
};
PrivateXvfb* DragWatchTest::server = nullptr;

using Event = DragWatch::Event;

TEST_F(DragWatchTest, SeesAnotherClientsDragAndTheDragSelectionChange) {
    std::vector<Event> seen;
    DragWatch watch(server->display(), [&](Event event) { seen.push_back(event); });
    ASSERT_TRUE(watch.available());
    OtherClient other(server->display());

    other.moveTo(100, 120);
    other.press(1);
    other.moveTo(140, 120);
    other.takeDragSelection();
    other.moveTo(200, 130);
    const DragWatch::Sample held = watch.sample();
    EXPECT_TRUE(held.valid);
    EXPECT_TRUE(held.leftDown);
    EXPECT_EQ(held.x, 200);
    EXPECT_EQ(held.y, 130);
    other.release(1);

    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 3; }, 60000));
    // One report of the move, however many moves the drag made.
    EXPECT_EQ(seen, (std::vector<Event>{Event::leftDown, Event::leftDragged, Event::leftUp}));
    EXPECT_TRUE(spinUntil([&] { return watch.changeCount() >= 1; }, 60000));
    EXPECT_FALSE(watch.sample().leftDown);
}

TEST_F(DragWatchTest, OtherButtonsAndMovesWithoutAPressReportNothing) {
    std::vector<Event> seen;
    DragWatch watch(server->display(), [&](Event event) { seen.push_back(event); });
    OtherClient other(server->display());
    other.moveTo(10, 10);
    other.moveTo(300, 200);
    other.press(3);
    other.moveTo(320, 200);
    other.release(3);
    // A left press after them is the first thing heard.
    other.press(1);
    other.release(1);
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }, 60000));
    spinFor(100);
    EXPECT_EQ(seen, (std::vector<Event>{Event::leftDown, Event::leftUp}));
}

TEST_F(DragWatchTest, TheSampleTellsShiftAndEscape) {
    DragWatch watch(server->display(), nullptr);
    OtherClient other(server->display());
    other.key(XK_Shift_L, true);
    other.key(XK_Escape, true);
    DragWatch::Sample sample = watch.sample();
    EXPECT_TRUE(sample.shift);
    EXPECT_TRUE(sample.escape);
    other.key(XK_Escape, false);
    other.key(XK_Shift_L, false);
    sample = watch.sample();
    EXPECT_FALSE(sample.shift);
    EXPECT_FALSE(sample.escape);
}

TEST_F(DragWatchTest, ReadsWhatTheDragOffersBeforeItIsDropped) {
    using namespace std::chrono_literals;
    const std::vector<std::string> wanted{"text/uri-list", "text/html", "text/plain"};
    // Nobody drags yet: nothing to read, at once.
    EXPECT_FALSE(DragWatch::readDrag(server->display(), wanted, 150ms));

    FakeDragSource source(
        server->display(),
        {{"text/uri-list", "file:///desk/a.png\r\n"}, {"image/png", "\x89PNG"}, {"text/plain", "a.png"}});
    source.takeSelection();
    DragWatch watch(server->display(), nullptr);
    const auto offered = watch.readDrag(wanted, 150ms);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->types, (std::vector<std::string>{"image/png", "text/plain", "text/uri-list"}));
    // Only what was asked for and offered is fetched: no picture bytes, no HTML.
    EXPECT_EQ(offered->data, (std::map<std::string, std::string>{{"text/plain", "a.png"},
                                                                 {"text/uri-list", "file:///desk/a.png\r\n"}}));
    // An answer is cut at the size allowed.
    EXPECT_EQ(watch.readDrag({"text/plain"}, 150ms, 3)->data.at("text/plain"), "a.p");
}

// Qt's drags, this program's own among them, refuse to name their types but give each one asked for.
TEST_F(DragWatchTest, ASourceThatNamesNoTypesIsAskedForEachWantedOne) {
    using namespace std::chrono_literals;
    FakeDragSource source(server->display(), {{"text/uri-list", "file:///desk/a.png\r\n"}, {"image/png", "\x89PNG"}});
    source.nameNoTypes();
    source.takeSelection();
    const auto offered = DragWatch::readDrag(server->display(), {"text/uri-list", "text/html", "text/plain"}, 150ms);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->types, std::vector<std::string>{"text/uri-list"});
    EXPECT_EQ(offered->data, (std::map<std::string, std::string>{{"text/uri-list", "file:///desk/a.png\r\n"}}));
    EXPECT_EQ(source.asked(), 4); // its types, then each wanted one
    // Giving none of them, it offers nothing.
    EXPECT_FALSE(DragWatch::readDrag(server->display(), {"text/html"}, 150ms));
}

// Waits, without running the main loop, until the watch's own thread has followed `count` places.
bool watchFollowed(const DragWatch& watch, long count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (watch.followed() < count)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The main thread samples the pointer seldom (and not at all while it is busy); the watch's own
// thread follows every move, so a drag's track has each place it went through, whoever samples.
TEST_F(DragWatchTest, TheTrackHasEveryPlaceAPressWentThroughWithoutTheMainLoop) {
    DragWatch watch(server->display(), nullptr);
    OtherClient other(server->display());
    other.moveTo(50, 60);
    other.moveTo(80, 60); // a move without the button is no part of a track
    other.press(1);
    ASSERT_TRUE(watchFollowed(watch, 1));
    const std::vector<int> xs{300, 100, 300, 100, 300, 100, 300};
    for (std::size_t at = 0; at < xs.size(); ++at) {
        other.moveTo(xs[at], 60);
        ASSERT_TRUE(watchFollowed(watch, long(at) + 2)) << "move " << at;
    }
    const std::vector<DragWatch::TrackPoint> track = watch.takeTrack();
    std::vector<int> seen;
    for (const DragWatch::TrackPoint& point : track) {
        seen.push_back(int(point.x));
        EXPECT_EQ(point.y, 60);
    }
    EXPECT_EQ(seen, (std::vector<int>{80, 300, 100, 300, 100, 300, 100, 300}));
    for (std::size_t at = 1; at < track.size(); ++at) EXPECT_GE(track[at].at, track[at - 1].at);
    EXPECT_TRUE(watch.takeTrack().empty()); // taken once
    other.release(1);
    other.moveTo(200, 60);
    other.press(1); // a new press begins a new track
    ASSERT_TRUE(watchFollowed(watch, long(xs.size()) + 2));
    ASSERT_EQ(watch.takeTrack().size(), 1u);
    other.release(1);
}

// A source that gives its drag only to a request of the time of its latest position message (Qt's,
// once its drag passed over a window that takes drops) is asked again at the times of the moves.
TEST_F(DragWatchTest, ASourceThatKeepsToItsOwnTimesIsAskedAtTheTimesOfTheMoves) {
    using namespace std::chrono_literals;
    DragWatch watch(server->display(), nullptr);
    OtherClient other(server->display());
    FakeDragSource source(server->display(), {{"text/uri-list", "file:///desk/a.png\r\n"}});
    source.nameNoTypes();
    source.keepToItsOwnTimes();
    other.moveTo(100, 100);
    other.press(1);
    ASSERT_TRUE(watchFollowed(watch, 1));
    source.takeSelection();
    other.moveTo(140, 100);
    ASSERT_TRUE(watchFollowed(watch, 2));
    other.moveTo(180, 110);
    ASSERT_TRUE(watchFollowed(watch, 3));
    // Asked at the current time only, it gives nothing.
    EXPECT_FALSE(DragWatch::readDrag(server->display(), {"text/uri-list"}, 150ms));
    const auto offered = watch.readDrag({"text/uri-list", "text/plain"}, 60s);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->data, (std::map<std::string, std::string>{{"text/uri-list", "file:///desk/a.png\r\n"}}));
    other.release(1);
}

// Judged by what the source was asked, however long the machine took: its types once, and nothing
// after they did not come in time. A mark asked for afterwards from another program tells when
// every earlier request has reached the source.
TEST_F(DragWatchTest, ASourceThatDoesNotAnswerInTimeOffersNothing) {
    using namespace std::chrono_literals;
    FakeDragSource source(server->display(), {{"text/uri-list", "file:///desk/a.png"}}, true);
    source.takeSelection();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(DragWatch::readDrag(server->display(), {"text/uri-list"}, 150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms) << "it waited its time for the answer";
    source.askFromElsewhere(server->display(), "ROZA_TEST_MARK");
    ASSERT_TRUE(spinUntil([&] { return source.asked() >= 2 && source.askedFor().back() == "ROZA_TEST_MARK"; }, 60000))
        << source.asked() << " asks";
    EXPECT_EQ(source.askedFor(), (std::vector<std::string>{"TARGETS", "ROZA_TEST_MARK"}));
}

TEST_F(DragWatchTest, NoDisplayNoWatch) {
    DragWatch watch(":9999", [](Event) {});
    EXPECT_FALSE(watch.available());
    EXPECT_FALSE(watch.sample().valid);
    EXPECT_EQ(watch.changeCount(), 0);
}

} // namespace
} // namespace roza
