/*
 * Takes dialog sessions through their life: make one from buttons and a focused index, present it
 * on a host widget, feed it keys or presses, then close or cancel it. The fixture's buttons log
 * their index in pressed and cancels counts onCancel calls, which tells a press from a dismissal.
 * Presenting enters the session in a table shared across sessions and starts its key monitor, so
 * the tests that present also end or free the session. Timed steps are run by advancing KitTimers.
 */
#include "kit/DialogSession.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Key = DialogSession::Key;

class DialogSessionTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
    }
    std::vector<DialogButton> buttons(std::vector<bool> enabled) {
        std::vector<DialogButton> out;
        for (std::size_t i = 0; i < enabled.size(); ++i) {
            // The action captures the index by value, so pressed shows which button ran and in
            // what order.
            auto button = DialogButton::make("B" + std::to_string(i), DialogButton::Style::secondary,
                                             [this, i] { pressed.push_back(static_cast<int>(i)); });
            button.isEnabled = enabled[i];
            out.push_back(std::move(button));
        }
        return out;
    }
    // The flags are, in order, a menu being open, the dialog's window being the key window, and
    // text being edited.
    static constexpr DialogSession::Situation keyWindow{false, true, false};
    std::vector<int> pressed;
    int cancels = 0;
};

TEST_F(DialogSessionTest, PresentShowsOnTheNextTurnAndListsTheSession) {
    QWidget window;
    auto* host = new QWidget(&window);
    auto session = DialogSession::make(buttons({true, true}), 0);
    std::vector<double> motions;
    // An update without a motion would be logged as -1, so the comparison below also proves that
    // none came.
    session->observe([&](const auto& m) { motions.push_back(m ? m->seconds : -1); });
    session->present(host);
    EXPECT_FALSE(session->shown());
    EXPECT_TRUE(session->monitored());
    EXPECT_EQ(Dialogs::openSessions().size(), 1u);
    // Showing waits on a timer of zero delay; until it fires the session is listed and monitored
    // but not shown.
    KitTimers::advance(0);
    EXPECT_TRUE(session->shown());
    session->close();
    EXPECT_FALSE(session->shown());
    EXPECT_FALSE(session->monitored());
    EXPECT_TRUE(Dialogs::openSessions().empty());
    // Showing takes 0.2 s and closing 0.14 s. The session is already unlisted when close()
    // returns, while the host stays for the closing motion.
    EXPECT_EQ(motions, (std::vector<double>{0.2, 0.14}));
    KitTimers::advance(0.14);
    // No event loop runs here, so the host's deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QWidget*>().empty()); // the host left the window
}

TEST_F(DialogSessionTest, KeysActOnTheFocusedButtonAndMoveTheFocus) {
    auto session = DialogSession::make(buttons({true, false, true, true}), 0);
    session->onCancel = [&] { ++cancels; };
    struct Step {
        Key key;
        bool shift;
        // Button 1 is disabled and gets skipped, and both ends wrap: Tab goes from 0 to 2, Right
        // to 3, Tab round to 0, Left back to 3, Shift+Tab to 2, and Left past 1 to 0.
        int focus;
    } steps[] = {{Key::tab, false, 2},  {Key::right, false, 3}, {Key::tab, false, 0},
                 {Key::left, false, 3}, {Key::tab, true, 2},    {Key::left, false, 0}};
    EXPECT_FALSE(session->ringVisible());
    for (const auto& step : steps) {
        EXPECT_TRUE(session->handleKey({step.key, step.shift}, keyWindow));
        EXPECT_EQ(session->focus(), step.focus);
    }
    EXPECT_TRUE(session->ringVisible());
    EXPECT_FALSE(session->handleKey({Key::other, false}, keyWindow));
    EXPECT_TRUE(session->handleKey({Key::returnKey, false}, keyWindow));
    EXPECT_EQ(pressed, (std::vector<int>{0}));
    EXPECT_TRUE(session->closed());
    EXPECT_EQ(cancels, 0); // a press is not a cancel
    // A closed session lets keys through and no longer cancels.
    EXPECT_FALSE(session->handleKey({Key::escape, false}, keyWindow));
    EXPECT_EQ(cancels, 0);
}

TEST_F(DialogSessionTest, KeysPassWhenTheDialogIsNotTheOneListening) {
    auto session = DialogSession::make(buttons({true}), 0);
    EXPECT_FALSE(session->handleKey({Key::returnKey, false}, {true, true, false})); // a menu is open
    EXPECT_FALSE(session->handleKey({Key::escape, false}, {false, false, false}));  // not the key window
    const DialogSession::Situation editing{false, true, true};
    // While text is edited these keys belong to the field, but Enter below still presses the
    // focused button.
    for (Key passes : {Key::space, Key::tab, Key::left, Key::right})
        EXPECT_FALSE(session->handleKey({passes, false}, editing));
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(session->handleKey({Key::enter, false}, editing));
    EXPECT_EQ(pressed, (std::vector<int>{0}));
}

TEST_F(DialogSessionTest, EscapeCancelsOnceAndDisabledButtonsAreDead) {
    auto none = DialogSession::make(buttons({false, false}), 0);
    // With no enabled button to move to, Tab and Return are still consumed, so they don't reach
    // what lies behind the dialog; the ring stays hidden and nothing is pressed.
    EXPECT_TRUE(none->handleKey({Key::tab, false}, keyWindow));
    EXPECT_FALSE(none->ringVisible());
    EXPECT_TRUE(none->handleKey({Key::returnKey, false}, keyWindow));
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(none->closed());

    none->onCancel = [&] { ++cancels; };
    EXPECT_TRUE(none->handleKey({Key::escape, false}, keyWindow));
    // Escape has already cancelled, so neither this call nor close() may run onCancel again.
    none->cancel();
    none->close();
    EXPECT_EQ(cancels, 1);
}

TEST_F(DialogSessionTest, AButtonThatDoesNotCloseLeavesTheDialogOpen) {
    auto list = buttons({true, true});
    // Set before the list is moved into the session.
    list[1].closes = false;
    auto session = DialogSession::make(std::move(list), 0);
    session->press(1);
    // Indexes outside the two buttons, above or below, are ignored.
    session->press(7);
    session->press(-1);
    EXPECT_EQ(pressed, (std::vector<int>{1}));
    EXPECT_FALSE(session->closed());
}

TEST_F(DialogSessionTest, OnceAnswersTheFirstAndIgnoresTheRest) {
    std::vector<std::string> answers;
    auto once = std::make_shared<Once<std::string>>([&](std::string a) { answers.push_back(a); });
    once->fire("delete");
    once->fire("cancel");
    EXPECT_EQ(answers, (std::vector<std::string>{"delete"}));
    EXPECT_TRUE(once->answered());
}

TEST_F(DialogSessionTest, CancelAllCancelsOnlyTheDialogsOfThatWindow) {
    QWidget first, second;
    auto* a = new QWidget(&first);
    auto* b = new QWidget(&second);
    auto one = DialogSession::make(buttons({true}), 0);
    auto two = DialogSession::make(buttons({true}), 0);
    int oneCancels = 0, twoCancels = 0;
    one->onCancel = [&] { ++oneCancels; };
    two->onCancel = [&] { ++twoCancels; };
    one->present(a);
    two->present(b);
    Dialogs::cancelAll(&first);
    EXPECT_EQ(oneCancels, 1);
    EXPECT_EQ(twoCancels, 0);
    // The cancelled session has left the table and only the second window's remains.
    EXPECT_EQ(Dialogs::openSessions().size(), 1u);
    two->close();
}

TEST_F(DialogSessionTest, AHostThatGoesAwayCancelsAndAFreedSessionLeavesTheTable) {
    // The host has no parent, so the test itself can delete it while the session is still held.
    auto* host = new QWidget;
    auto session = DialogSession::make(buttons({true}), 0);
    session->onCancel = [&] { ++cancels; };
    session->present(host);
    delete host;
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(session->closed());

    QWidget window;
    auto lost = DialogSession::make(buttons({true}), 0);
    lost->present(new QWidget(&window));
    // Counted after present(), so it includes this session's own monitor, which must go when the
    // session is freed without being closed.
    const auto monitors = KeyMonitors::count();
    lost.reset();
    EXPECT_TRUE(Dialogs::openSessions().empty());
    EXPECT_EQ(KeyMonitors::count(), monitors - 1);
}

TEST_F(DialogSessionTest, StillDialogsShowFromTheStartAndListenToNothing) {
    auto session = DialogSession::still(buttons({true}), 0);
    // No timer turn is needed here, unlike after present().
    EXPECT_TRUE(session->shown());
    EXPECT_FALSE(session->monitored());
    EXPECT_TRUE(Dialogs::openSessions().empty());
}

} // namespace
} // namespace roza
