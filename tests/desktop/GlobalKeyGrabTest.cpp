/*
 * Checks that key combinations are grabbed on an X server, refused while another client holds
 * them, and matched to key events. The fixture's tests share one private Xvfb, and each opens two
 * connections that play rival programs: what one grabs, the other must find taken. No key is
 * really pressed; the tests build key events by hand and pass them to handleEvent. The keyboard
 * mapping belongs to the shared server, so the test that moves a key moves it back. The two plain
 * tests at the end need no server.
 */
#include "desktop/GlobalKeyGrab.h"

#include "support/PrivateXvfb.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace roza {
namespace {

class GlobalKeyGrabTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PrivateXvfb; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        ours = xcb_connect(server->display().c_str(), nullptr);
        theirs = xcb_connect(server->display().c_str(), nullptr);
        // xcb_connect gives an object even when it fails, so only this call tells whether the
        // connection is usable.
        ASSERT_FALSE(xcb_connection_has_error(ours));
        ASSERT_FALSE(xcb_connection_has_error(theirs));
    }
    // The grabs are locals of the test body and are gone before the connections they use are
    // closed. Closing also ends what a client still had grabbed, so nothing carries over to the
    // next test on the shared server.
    void TearDown() override {
        xcb_disconnect(ours);
        xcb_disconnect(theirs);
    }
    // The result is dereferenced unchecked, so pass only text known to parse.
    static Accelerator keys(const char* text) { return *Accelerator::parse(text); }

    static PrivateXvfb* server;
    xcb_connection_t* ours = nullptr;
    xcb_connection_t* theirs = nullptr;
};
PrivateXvfb* GlobalKeyGrabTest::server = nullptr;

TEST_F(GlobalKeyGrabTest, AKeyAnotherClientGrabsIsRefusedUntilItLetsGo) {
    GlobalKeyGrab mine(ours);
    GlobalKeyGrab other(theirs);
    ASSERT_TRUE(mine.available());
    auto held = other.grab(keys("Control+Alt+Command+K"), [] {});
    ASSERT_EQ(held.outcome, GlobalKeyGrab::Outcome::grabbed);

    EXPECT_TRUE(mine.takenElsewhere(keys("Control+Alt+Command+K")));
    EXPECT_EQ(mine.grab(keys("Control+Alt+Command+K"), [] {}).outcome, GlobalKeyGrab::Outcome::taken);
    // A refused grab leaves no entry behind to be released later.
    EXPECT_EQ(mine.count(), 0u);
    // Other modifiers on the same key are another combination.
    EXPECT_FALSE(mine.takenElsewhere(keys("Shift+Command+K")));

    // The trial below goes through a second connection, so it finds the key free only once this
    // release has reached the server.
    other.release(held.id);
    EXPECT_FALSE(mine.takenElsewhere(keys("Control+Alt+Command+K")));
    auto now = mine.grab(keys("Control+Alt+Command+K"), [] {});
    EXPECT_EQ(now.outcome, GlobalKeyGrab::Outcome::grabbed);
    // The trial of a combination we hold ourselves finds it free, and it is still ours after.
    EXPECT_FALSE(mine.takenElsewhere(keys("Control+Alt+Command+K")));
    EXPECT_TRUE(other.takenElsewhere(keys("Control+Alt+Command+K")));
}

TEST_F(GlobalKeyGrabTest, TheTrialLeavesNothingGrabbed) {
    GlobalKeyGrab mine(ours);
    GlobalKeyGrab other(theirs);
    EXPECT_FALSE(mine.takenElsewhere(keys("Shift+Command+3")));
    // Had the trial left its own grab on the server, this would come back as taken.
    EXPECT_EQ(other.grab(keys("Shift+Command+3"), [] {}).outcome, GlobalKeyGrab::Outcome::grabbed);
}

TEST_F(GlobalKeyGrabTest, TwoCallersShareOneServerGrabUntilTheLastReleases) {
    GlobalKeyGrab mine(ours);
    GlobalKeyGrab other(theirs);
    auto first = mine.grab(keys("Control+Alt+Command+A"), [] {});
    auto second = mine.grab(keys("Control+Alt+Command+A"), [] {});
    ASSERT_EQ(second.outcome, GlobalKeyGrab::Outcome::grabbed);
    mine.release(first.id);
    // Asked through the other client, because a trial by the holder itself finds the combination
    // free and would prove nothing.
    EXPECT_TRUE(other.takenElsewhere(keys("Control+Alt+Command+A")));
    mine.release(second.id);
    EXPECT_FALSE(other.takenElsewhere(keys("Control+Alt+Command+A")));
}

TEST_F(GlobalKeyGrabTest, APressOfAGrabbedCombinationRunsItsCallbackWhateverTheLocks) {
    GlobalKeyGrab mine(ours);
    int area = 0;
    int screen = 0;
    ASSERT_EQ(mine.grab(keys("Control+Alt+Command+A"), [&] { ++area; }).outcome, GlobalKeyGrab::Outcome::grabbed);
    ASSERT_EQ(mine.grab(keys("Control+Alt+Command+S"), [&] { ++screen; }).outcome, GlobalKeyGrab::Outcome::grabbed);
    // Events carry keycodes, which depend on the server's keyboard, so the code is looked up and
    // not written down.
    auto keycode = mine.keycodeOf(XK_a);
    ASSERT_TRUE(keycode);
    const xcb_setup_t* setup = xcb_get_setup(ours);
    xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Command stands for the Control bit (4), Alt for Mod1 (8) and Control for Mod4 (64), so the
    // three together make 76.
    std::uint16_t mask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4 | XCB_MOD_MASK_1;

    struct Case {
        std::uint16_t state;
        xcb_window_t window;
        // What handleEvent should return: true when the press matched a grab and ran its callback.
        bool taken;
    };
    // Caps Lock adds 2 and Num Lock, by custom on Mod2, adds 16, so states 78 and 92 must match
    // just as 76 does. Shift adds 1, and 77 must not.
    const Case cases[] = {
        {mask, root, true},
        {static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK), root, true},
        {static_cast<std::uint16_t>(mask | XCB_MOD_MASK_2), root, true},
        {static_cast<std::uint16_t>(mask | XCB_MOD_MASK_SHIFT), root, false}, // another combination
        {XCB_MOD_MASK_CONTROL, root, false},
        {mask, root + 1, false}, // a press on some other window
    };
    auto event = [&](std::uint8_t type, std::uint16_t state, xcb_window_t window) {
        xcb_key_press_event_t key{}; // a release has the same layout
        key.response_type = type;
        key.detail = *keycode;
        key.event = window;
        key.state = state;
        return key;
    };
    int expected = 0;
    for (const auto& c : cases) {
        auto press = event(XCB_KEY_PRESS, c.state, c.window);
        EXPECT_EQ(mine.handleEvent(&press), c.taken) << c.state;
        // Rises by one for each match: 1, 2, 3, then stays at 3. Comparing right after each event
        // also shows that the callback ran inside handleEvent.
        expected += c.taken;
        EXPECT_EQ(area, expected);
    }
    EXPECT_EQ(screen, 0);
    auto release = event(XCB_KEY_RELEASE, mask, root);
    EXPECT_FALSE(mine.handleEvent(&release));

    mine.releaseAll();
    auto press = event(XCB_KEY_PRESS, mask, root);
    EXPECT_FALSE(mine.handleEvent(&press));
    EXPECT_EQ(area, expected);
}

// Puts `sym` on `keycode` alone in the keyboard's mapping (NoSymbol for 0).
void mapKey(xcb_connection_t* connection, std::uint8_t keycode, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                           static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    auto* reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(reply);
    // One slot for each column of the key. Only the first is filled, and the zeros clear the rest.
    std::vector<xcb_keysym_t> syms(reply->keysyms_per_keycode, 0);
    syms[0] = sym;
    xcb_change_keyboard_mapping(connection, 1, keycode, reply->keysyms_per_keycode, syms.data());
    std::free(reply);
    // A round trip: the server has changed the mapping before this returns, so another connection
    // that asks next sees it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

TEST_F(GlobalKeyGrabTest, AGrabFollowsItsKeysymWhenTheKeyboardIsRemapped) {
    GlobalKeyGrab mine(ours);
    GlobalKeyGrab other(theirs);
    int pressed = 0;
    const auto keysK = keys("Control+Alt+Command+K");
    ASSERT_EQ(mine.grab(keysK, [&] { ++pressed; }).outcome, GlobalKeyGrab::Outcome::grabbed);
    const std::uint8_t before = *mine.keycodeOf(XK_k);
    // A key with no symbol below the K key's, to move K to.
    std::uint8_t spare = 0;
    {
        const xcb_setup_t* setup = xcb_get_setup(ours);
        auto cookie = xcb_get_keyboard_mapping(ours, setup->min_keycode,
                                               static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1));
        auto* reply = xcb_get_keyboard_mapping_reply(ours, cookie, nullptr);
        ASSERT_TRUE(reply);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        // The mapping is one flat table with `per` symbols for each keycode, starting at
        // min_keycode. With a minimum of 8 and 7 columns, keycode 10 starts at (10 - 8) * 7 = 14.
        // A key counts as empty only if all its columns are 0.
        for (int code = setup->min_keycode; code < before && !spare; ++code) {
            bool empty = true;
            for (int column = 0; column < per; ++column)
                empty = empty && syms[(code - setup->min_keycode) * per + column] == 0;
            if (empty) spare = static_cast<std::uint8_t>(code);
        }
        std::free(reply);
    }
    // X keycodes start at 8, so 0 can stand for "none found".
    ASSERT_NE(spare, 0);
    // K is taken off its old key first, so it is never on two keys and the lookup below has one
    // answer.
    mapKey(theirs, before, 0);
    mapKey(theirs, spare, XK_k);
    ASSERT_EQ(mine.keycodeOf(XK_k), spare);
    // The server tells every client; our grabs follow when we read it.
    bool remapped = false;
    // Waits up to about a second, 200 tries of 5 ms, for the notice to arrive.
    for (int tries = 0; tries < 200 && !remapped; ++tries) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(ours)) {
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
                // False although the grabs move here: true is kept for a press that was matched.
                EXPECT_FALSE(mine.handleEvent(event));
                remapped = true;
            }
            // xcb hands over each event as allocated memory that the caller frees.
            std::free(event);
        }
        if (!remapped) usleep(5000);
    }
    ASSERT_TRUE(remapped);
    // The other client's trial looks K up at its new keycode, so this shows that the server's grab
    // moved too.
    EXPECT_TRUE(other.takenElsewhere(keysK));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(ours)).data->root;
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.event = root;
    press.state = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
    press.detail = spare;
    EXPECT_TRUE(mine.handleEvent(&press));
    // The old keycode carries the same modifiers but must no longer match, which leaves the count
    // at 1.
    press.detail = before;
    EXPECT_FALSE(mine.handleEvent(&press));
    EXPECT_EQ(pressed, 1);
    mine.releaseAll();
    EXPECT_FALSE(other.takenElsewhere(keysK));
    // Undone in the same order, since later tests on this server look K up again.
    mapKey(theirs, spare, 0);
    mapKey(theirs, before, XK_k);
}

TEST(GlobalKeyGrabPlain, WithoutX11NothingIsGrabbedAndNothingIsTaken) {
    GlobalKeyGrab none(nullptr);
    EXPECT_FALSE(none.available());
    auto keys = *Accelerator::parse("Control+Alt+Command+A");
    // A missing server has its own outcome, so a caller can tell it from a combination somebody
    // else holds.
    EXPECT_EQ(none.grab(keys, [] {}).outcome, GlobalKeyGrab::Outcome::unavailable);
    EXPECT_FALSE(none.takenElsewhere(keys));
}

TEST(GlobalKeyGrabPlain, KeysymsAndMasksOfCombinations) {
    struct Case {
        const char* text;
        std::uint32_t keysym;
        std::uint16_t mask;
    };
    // Shift goes into the mask and leaves the keysym alone: Shift+Command+3 is XK_3 with 1 | 4 =
    // 5, not the symbol printed above the 3. Letters likewise give the lower-case keysym.
    const Case cases[] = {
        {"Control+Alt+Command+A", XK_a, XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL},
        {"Shift+Command+3", XK_3, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL},
        {"Shift+Command+Space", XK_space, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL},
        {"Alt+F5", XK_F5, XCB_MOD_MASK_1},
        {"Command+Enter", XK_Return, XCB_MOD_MASK_CONTROL},
        {"Command+Escape", XK_Escape, XCB_MOD_MASK_CONTROL},
        {"Alt+/", XK_slash, XCB_MOD_MASK_1},
    };
    for (const auto& c : cases) {
        auto keys = Accelerator::parse(c.text);
        ASSERT_TRUE(keys) << c.text;
        EXPECT_EQ(GlobalKeyGrab::keysym(*keys), c.keysym) << c.text;
        EXPECT_EQ(GlobalKeyGrab::modifierMask(keys->modifiers), c.mask) << c.text;
    }
}

} // namespace
} // namespace roza
