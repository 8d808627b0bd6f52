/*
 * Raises modal dialogs over a window, answers them through keys, buttons, veil clicks or the loss
 * of their host, and checks the answer, the drawing and the clean-up. A test raises a dialog
 * through Dialogs, calls settle() when it needs the finished widgets, then works on the session
 * from open() or on the card from cardIn(). Answers come back through callbacks, many of which
 * push into a local vector, so a repeated answer shows up as an extra element. Open sessions, key
 * monitors, the sound output and the appearance are shared by the whole process, which is why the
 * fixture resets them and compares monitor counts with a baseline.
 */
#include "kit/dialogs/Dialogs.h"
#include "kit/design/Colours.h"
#include "kit/DialogColumn.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/dialogs/RozaTickBox.h"
#include "kit/KeyMonitors.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuController.h"
#include "kit/Sounds.h"
#include "kit/WindowRoomReader.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <thread>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Key = DialogSession::Key;

// A plain window with something of its own under the dialogs.
class Window : public QWidget {
public:
    // The window is shown at once because confirm() turns to the message box when its window is
    // hidden, and these tests want the dialog.
    Window() {
        resize(1000, 700);
        show();
    }
    // Presses that reached the window itself. It stays at 0 as long as an overlay above takes the
    // clicks.
    int clicks = 0;

protected:
    // The plain white base gives the rendering test a known starting point: bare white has
    // lightness 255, so a reading under 250 shows that the veil lies over it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// Three empty optionals and an icon are enough to make a list that repeatSave() will ask about; an
// empty list is answered without a dialog.
RepeatSavePair pair() { return {std::nullopt, std::nullopt, std::nullopt, IconDrawing::image()}; }

class DialogsTest : public KitClockTest {
protected:
    // The application object has to exist before the first QWidget is built. The monitor count is
    // read last, before a test raises anything, so tests can expect "monitors + 3" without
    // depending on what was registered earlier.
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        Appearances::setApplicationOwn(Appearance::light);
        Sounds::shared().output = [](Sounds::Sound, float) {};
        monitors = KeyMonitors::count();
    }
    // Some tests end with a dialog still up, so leftovers are closed here. settle() has to run
    // before the base TearDown, while the fixture's clock is still in use, so that closing can
    // finish inside this test and not leak into the next one.
    void TearDown() override {
        for (const auto& session : Dialogs::openSessions()) session->close();
        settle();
        Sounds::shared().output = nullptr;
        Appearances::setApplicationOwn(std::nullopt);
        KitClockTest::TearDown();
    }
    // Lets the dialog come in (or go) and its widgets catch up.
    static void settle() {
        // The zero step gives work that is already due its turn first, so whatever it starts still
        // has the full 0.3 s ahead of it.
        KitTimers::advance(0);
        KitTimers::advance(0.3);
        QCoreApplication::processEvents();
        // processEvents() called outside an event loop does not carry out deleteLater() requests,
        // so they are flushed by hand. Without this, closed overlays could still be found among
        // the window's children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives the last session in the list, or null when there is none. The shared pointer lets a
    // test go on asking the session about its state after it has closed.
    static std::shared_ptr<DialogSession> open() {
        auto sessions = Dialogs::openSessions();
        return sessions.empty() ? nullptr : sessions.back();
    }
    // The search covers the whole widget tree under the window, and the last match is taken when
    // several overlays are stacked.
    static KitOverlay* overlayIn(QWidget& window) {
        auto overlays = window.findChildren<KitOverlay*>();
        return overlays.empty() ? nullptr : overlays.back();
    }
    // Null has two causes: no overlay in the window, or an overlay whose card is some other widget
    // type.
    static RozaDialog* cardIn(QWidget& window) {
        auto* overlay = overlayIn(window);
        return overlay ? qobject_cast<RozaDialog*>(overlay->card()) : nullptr;
    }
    std::size_t monitors = 0;
};

// Three dialogs share one window, and each session is handed the key directly, so the result does
// not depend on which dialog is on top. A single element in each vector at the end shows that
// neither the second key nor the late press gave another answer.
TEST_F(DialogsTest, ReturnAndEscapeAnswerEachDialogOnceAndTakeItsKeysAway) {
    // Return acts on button 0 (the cancel button); Escape cancels.
    for (Key key : {Key::returnKey, Key::escape}) {
        // A new window for each key keeps the final check for leftover overlay frames about this
        // round alone.
        Window window;
        std::vector<bool> confirms;
        std::vector<std::optional<bool>> deletes;
        std::vector<RepeatSaveChoice> repeats;
        Dialogs::confirm({"Remove tag?", "It goes from 3 pictures.", std::nullopt, "Remove", "Keep", true}, &window,
                         [&](bool yes) { confirms.push_back(yes); });
        // The answer has three states: nullopt means cancelled, false deletes the board and leaves
        // its pictures, true deletes the pictures too.
        Dialogs::deleteBoard("Moodboard", 4, &window, [&](std::optional<bool> a) { deletes.push_back(a); });
        Dialogs::repeatSave({pair()}, &window, [&](RepeatSaveChoice c) { repeats.push_back(c); });
        settle();
        auto sessions = Dialogs::openSessions();
        ASSERT_EQ(sessions.size(), 3u);
        // Each open dialog holds one key monitor, so three dialogs add three. The matching check
        // after closing expects the baseline again, without waiting for the widgets to go.
        EXPECT_EQ(KeyMonitors::count(), monitors + 3);
        for (auto& session : sessions) {
            EXPECT_TRUE(session->handleKey({key, false}, {false, true, false}));
            EXPECT_FALSE(session->handleKey({key, false}, {false, true, false})); // closed: the key passes
            session->press(1);                                                    // a late press does nothing
        }
        EXPECT_EQ(confirms, std::vector<bool>{false});
        EXPECT_EQ(deletes, std::vector<std::optional<bool>>{std::nullopt});
        EXPECT_EQ(repeats, std::vector<RepeatSaveChoice>{RepeatSaveChoice::keep});
        EXPECT_EQ(KeyMonitors::count(), monitors);
        // Lets go of the test's own shared pointers before it checks that the overlay frames have
        // been taken down.
        sessions.clear();
        settle();
        EXPECT_TRUE(window.findChildren<OverlayFrame*>().empty()); // taken down after closing
    }
}

// The first round leaves the box unticked and expects false; the second ticks it and expects true.
// Both rounds use the same window, so settle() at the end of a round clears the old card before
// cardIn() looks for the new one.
TEST_F(DialogsTest, DeleteBoardAnswersWhetherThePicturesGoToo) {
    std::vector<std::optional<bool>> answers;
    Window window;
    for (bool tick : {false, true}) {
        Dialogs::deleteBoard("Moodboard", 1, &window, [&](std::optional<bool> a) { answers.push_back(a); });
        settle();
        EXPECT_EQ(Dialogs::lastTitle(), "Delete \u201cMoodboard\u201d?");
        auto* card = cardIn(window);
        ASSERT_NE(card, nullptr);
        auto* box = card->findChild<RozaTickBox*>();
        ASSERT_NE(box, nullptr);
        // A count of 1 checks the singular wording.
        EXPECT_EQ(box->label(), "Also delete its 1 picture");
        if (tick) box->toggle();
        auto* body = card->findChild<BoardDeleteBody*>();
        // The note depends on the tick as well as the count, so it is compared after the toggle.
        EXPECT_EQ(body->noteText()->text().toStdString(), BoardDeleteChoice::note(1, tick));
        // The note sits 4 points under the header, not the column's 16.
        const int headerBottom = card->header()->mapTo(card, QPoint(0, card->header()->height())).y();
        // Header and note are each mapped into the card's coordinates, because their own positions
        // are relative to their parents and could not be subtracted from one another.
        EXPECT_EQ(body->noteText()->mapTo(card, QPoint(0, 0)).y() - headerBottom, 4);
        auto buttons = card->buttonRow()->buttons();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[1]->text(), "Delete board");
        EXPECT_EQ(buttons[1]->style(), DialogButton::Style::destructive);
        // The second click arrives before settle(), while the button still exists but its dialog
        // has been answered. If it counted, the vector would end with more than two elements.
        buttons[1]->click();
        buttons[1]->click();
        settle();
    }
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{false, true}));
}

// Callers can rely on an answer even when no dialog can appear. The checks follow with no settle()
// or event processing, so the callbacks must have run inside the calls themselves.
TEST_F(DialogsTest, DialogsWithNowhereToShowAnswerAtOnce) {
    QMainWindow empty; // no central widget: nothing to hold an overlay
    empty.show();
    std::vector<std::optional<bool>> deletes;
    std::vector<RepeatSaveChoice> repeats;
    Dialogs::deleteBoard("Moodboard", 3, &empty, [&](std::optional<bool> a) { deletes.push_back(a); });
    Dialogs::repeatSave({pair()}, &empty, [&](RepeatSaveChoice c) { repeats.push_back(c); });
    Window window;
    // This window could hold a dialog; the empty list alone is the reason for the immediate
    // "keep".
    Dialogs::repeatSave({}, &window, [&](RepeatSaveChoice c) { repeats.push_back(c); }); // nothing to ask
    EXPECT_EQ(deletes, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_EQ(repeats, (std::vector<RepeatSaveChoice>{RepeatSaveChoice::keep, RepeatSaveChoice::keep}));
    EXPECT_TRUE(Dialogs::openSessions().empty());
    EXPECT_EQ(KeyMonitors::count(), monitors);

    // A hidden window still takes these two, never confirm.
    Window hidden;
    // The session opened here is still up when the test ends. The vector its callback writes to is
    // declared before the window, so it is destroyed later and still exists if the window's
    // destruction produces an answer.
    hidden.hide();
    Dialogs::deleteBoard("Moodboard", 3, &hidden, [&](std::optional<bool> a) { deletes.push_back(a); });
    EXPECT_EQ(Dialogs::openSessions().size(), 1u);
}

// The result vectors live outside the inner block because the callbacks write to them while the
// window is being destroyed. The answers and the monitor count are checked straight after the
// block, before time moves, so both have to be dealt with during that destruction.
TEST_F(DialogsTest, AHostThatGoesAwayAnswersCancelOnceAndDropsItsKeys) {
    std::vector<bool> confirms;
    std::vector<std::optional<bool>> deletes;
    std::vector<RepeatSaveChoice> repeats;
    {
        Window window;
        Dialogs::confirm({"Sign out?", std::nullopt, std::nullopt, "Sign out", "Cancel", false}, &window,
                         [&](bool yes) { confirms.push_back(yes); });
        Dialogs::deleteBoard("Moodboard", 2, &window, [&](std::optional<bool> a) { deletes.push_back(a); });
        Dialogs::repeatSave({pair(), pair()}, &window, [&](RepeatSaveChoice c) { repeats.push_back(c); });
        settle();
        EXPECT_EQ(KeyMonitors::count(), monitors + 3);
        EXPECT_TRUE(Dialogs::isShowing(&window));
    } // the window closes under its open dialogs
    EXPECT_EQ(confirms, std::vector<bool>{false});
    EXPECT_EQ(deletes, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_EQ(repeats, std::vector<RepeatSaveChoice>{RepeatSaveChoice::keep});
    EXPECT_EQ(KeyMonitors::count(), monitors);
    // The list of open sessions is checked only after a settle, unlike the answers above.
    settle();
    EXPECT_TRUE(Dialogs::openSessions().empty());
}

// The first half checks how the texts are put together, the second what happens when the alert is
// really shown. Message and detail are joined by a blank line only when both are present; one
// alone stands without a separator, and neither gives an empty text.
TEST_F(DialogsTest, ConfirmWithoutAWindowAsksTheAlert) {
    struct Case {
        std::optional<std::string> message, detail;
        QString informative;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {"It goes from 3 pictures.", std::nullopt, "It goes from 3 pictures."},
        {"It goes from 3 pictures.", "You can add it again.", "It goes from 3 pictures.\n\nYou can add it again."},
        {std::nullopt, "You can add it again.", "You can add it again."}};
    for (const auto& c : cases) {
        const auto alert = Dialogs::alertText({"Remove tag?", c.message, c.detail, "Remove", "Keep", true});
        EXPECT_EQ(alert.message, "Remove tag?");
        EXPECT_EQ(alert.informative, c.informative);
        EXPECT_EQ(alert.first, "Remove");
        EXPECT_EQ(alert.second, "Keep");
        EXPECT_TRUE(alert.destructive);
    }

    // A hidden window cannot show the dialog: the alert asks, and its first button confirms.
    Window hidden;
    hidden.hide();
    for (int chosen : {0, 1}) {
        QString seenText;
        bool destructiveFirst = false;
        // confirm() does not return until the alert is answered, so the click has to be queued
        // beforehand. The timer fires inside the alert's own event loop, reads the box and presses
        // a button. A failed ASSERT in here leaves only this lambda, not the test.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            auto buttons = box->buttons();
            // Goes by role and label: the flag becomes true when the button with the destructive
            // role reads "Remove".
            for (auto* b : buttons)
                if (box->buttonRole(b) == QMessageBox::DestructiveRole) destructiveFirst = b->text() == "Remove";
            for (auto* b : buttons)
                if (b->text() == (chosen == 0 ? "Remove" : "Keep")) b->click();
        });
        std::vector<bool> answers;
        Dialogs::confirm({"Remove tag?", std::nullopt, std::nullopt, "Remove", "Keep", true}, &hidden,
                         [&](bool yes) { answers.push_back(yes); });
        EXPECT_EQ(seenText, "Remove tag?");
        EXPECT_TRUE(destructiveFirst);
        // Choosing 0 clicks "Remove" and expects true; choosing 1 clicks "Keep" and expects false.
        EXPECT_EQ(answers, std::vector<bool>{chosen == 0});
    }
    EXPECT_TRUE(Dialogs::openSessions().empty());
}

// The same two events are sent twice, first with the dialog as confirm() made it and then with
// dismissing allowed, so the flag is the only difference between the rounds.
TEST_F(DialogsTest, VeilClicksStopThereAndDismissOnlyWhenAllowed) {
    std::vector<bool> confirms;
    Window window;
    Dialogs::confirm({"Sign out?", std::nullopt, std::nullopt, "Sign out", "Cancel", false}, &window,
                     [&](bool yes) { confirms.push_back(yes); });
    settle();
    auto* overlay = overlayIn(window);
    ASSERT_NE(overlay, nullptr);
    auto session = open();
    // Well clear of the card: 360 wide and centred in a window of 1000, it covers x from about 320
    // to 680.
    const QPoint corner(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, corner, window.mapToGlobal(corner), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The held buttons are empty here because Qt reports the state after the release, while the
    // press above includes the left button.
    QMouseEvent release(QEvent::MouseButtonRelease, corner, window.mapToGlobal(corner), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &press);
    QCoreApplication::sendEvent(overlay, &release);
    EXPECT_FALSE(session->closed());
    // Qt hands a mouse press that a widget ignores on to its parent, so a count of 0 shows that
    // the overlay accepted it.
    EXPECT_EQ(window.clicks, 0); // nothing reached the window beneath

    // Changing the flag on a session that is already open takes effect with the next click, which
    // then answers like Cancel.
    session->dismissible = true;
    QCoreApplication::sendEvent(overlay, &press);
    QCoreApplication::sendEvent(overlay, &release);
    EXPECT_TRUE(session->closed());
    EXPECT_EQ(confirms, std::vector<bool>{false});
}

// Checks geometry and accessibility first, then real pixels. The pixel checks need the card at
// rest, so full opacity and scale are confirmed before the window is rendered.
TEST_F(DialogsTest, ConfirmCardIsDrawnOverTheVeilWithItsButtonsAtTheEnd) {
    Window window;
    Dialogs::confirm(
        {"Delete 3 pictures?", "They go to the Trash.", "You can get them back from there.", "Delete", "Cancel", true},
        &window, [](bool) {});
    settle();
    auto* card = cardIn(window);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 360);
    EXPECT_NEAR(card->geometry().center().x(), window.rect().center().x(), 1);
    EXPECT_NEAR(card->geometry().center().y(), window.rect().center().y(), 1);
    EXPECT_DOUBLE_EQ(card->effect()->opacity(), 1);
    EXPECT_DOUBLE_EQ(card->effect()->scale(), 1);
    // Assistive technology sees a modal dialog named after its title, with the title as a heading
    // and the next text as plain static text.
    QAccessibleInterface* container = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->role(), QAccessible::Dialog);
    EXPECT_TRUE(container->state().modal);
    EXPECT_EQ(container->text(QAccessible::Name), "Delete 3 pictures?");
    auto texts = card->header()->findChildren<DialogText*>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(texts[0])->role(), QAccessible::Heading);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(texts[1])->role(), QAccessible::StaticText);
    auto buttons = card->buttonRow()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Cancel");
    EXPECT_EQ(buttons[0]->style(), DialogButton::Style::secondary);
    EXPECT_EQ(buttons[1]->style(), DialogButton::Style::destructive);
    // The buttons sit at the trailing end of the padded card, 8 points apart.
    const QRectF cancel = buttons[0]->capsule().translated(buttons[0]->pos());
    // capsule() is relative to its button, so the button's position is added to bring both shapes
    // into the card's coordinates. With a card 360 wide and 24 of padding, the destructive button
    // ends at 336, and Cancel ends 8 before that button begins.
    const QRectF destroy = buttons[1]->capsule().translated(buttons[1]->pos());
    EXPECT_DOUBLE_EQ(destroy.right(), 360 - 24);
    EXPECT_DOUBLE_EQ(destroy.left() - cancel.right(), 8);
    EXPECT_DOUBLE_EQ(destroy.bottom(), card->height() - 24);

    // Rendered at twice the logical size, so a window of 1000 by 700 gives 2000 by 1400 pixels.
    // The at() helper takes logical points and doubles them: (20, 20) reads pixel (40, 40).
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    window.render(&image);
    const auto at = [&](QPointF p) { return image.pixelColor((p * 2).toPoint()); };
    // The veil darkens the window; the card is the popover colour; the confirm button is red.
    QColor veiled = at({20, 20});
    EXPECT_LT(veiled.lightness(), 250);
    // 12 points in from the left edge lies within the 24 points of padding, so no text or button
    // covers the sampled spot.
    const QPointF inCard = card->geometry().topLeft() + QPointF(12, card->height() / 2.0);
    const QColor popover = Colours::popover.color(Appearance::light);
    EXPECT_NEAR(at(inCard).red(), popover.red(), 3);
    EXPECT_NEAR(at(inCard).blue(), popover.blue(), 3);
    const QColor red = Colours::red9.color(Appearance::light);
    // Sampled a little inside the capsule and not at its corner, where the rounding would show the
    // card behind it.
    const QColor button = at(card->geometry().topLeft() + destroy.topLeft() + QPointF(18, 6));
    EXPECT_NEAR(button.red(), red.red(), 4);
    EXPECT_NEAR(button.green(), red.green(), 4);
}

// No ring shows at first, although Return would already act on button 0. Tab moves the focus to
// button 1 and brings the ring with it; Left takes it back to button 0. Events are processed after
// each key because the buttons pick up the change from the session later.
TEST_F(DialogsTest, FocusRingFollowsTheSessionOnly) {
    Window window;
    Dialogs::repeatSave({pair()}, &window, [](RepeatSaveChoice) {});
    settle();
    auto buttons = cardIn(window)->buttonRow()->buttons();
    EXPECT_FALSE(buttons[0]->ring());
    EXPECT_FALSE(buttons[1]->ring());
    open()->handleKey({Key::tab, false}, {false, true, false});
    QCoreApplication::processEvents();
    EXPECT_FALSE(buttons[0]->ring());
    EXPECT_TRUE(buttons[1]->ring());
    open()->handleKey({Key::left, false}, {false, true, false});
    QCoreApplication::processEvents();
    EXPECT_TRUE(buttons[0]->ring());
    EXPECT_FALSE(buttons[1]->ring());
}

// The expected widths follow min(360, room - 64), held at 0: a room of 300 gives 236, and a room
// of 40 would give -24 but gives 0. The column gets the height less 112 in the two tall rooms (800
// gives 688, 600 gives 488), while rooms of 200 and 100 both give 112.
TEST_F(DialogsTest, RoomNarrowerThanTheCardClampsAtZero) {
    struct Case {
        int roomWidth, roomHeight;
        int cardWidth;
        double columnMost;
    } cases[] = {{1280, 800, 360, 688}, {300, 600, 236, 488}, {500, 200, 360, 112}, {40, 100, 0, 112}};
    for (const auto& c : cases) {
        QWidget window;
        window.resize(c.roomWidth, c.roomHeight);
        auto* reader = new WindowRoomReader(&window);
        // A still session lets the card be built directly, without Dialogs putting anything up or
        // a window being shown.
        auto session = DialogSession::still({DialogButton::make("OK", DialogButton::Style::primary, [] {})}, 0);
        auto* card = new RozaDialog("Title", std::nullopt, WindowFit::Rule{360}, false, session, nullptr);
        reader->setContent(card);
        EXPECT_EQ(card->cardWidth(), c.cardWidth) << c.roomWidth;
        EXPECT_DOUBLE_EQ(card->column()->layoutNow().most, c.columnMost) << c.roomHeight;
        // Also asked at width 0. A negative result would be misread by Qt layouts, where -1 means
        // that height does not depend on width.
        EXPECT_GE(card->heightForWidth(card->cardWidth()), 0);
    }
    EXPECT_DOUBLE_EQ(RepeatSaveBody::boxHeight(1, {150, 800}), 0); // no picture room, never negative
}

// A null window counts as not showing, and a dialog on one window says nothing about another.
// After close() the answer changes at once, with no settle in between.
TEST_F(DialogsTest, IsShowingMatchesTheVeryWindow) {
    Window a;
    Window b;
    EXPECT_FALSE(Dialogs::isShowing(nullptr));
    Dialogs::deleteBoard("Moodboard", 0, &a, [](std::optional<bool>) {});
    EXPECT_TRUE(Dialogs::isShowing(&a));
    EXPECT_FALSE(Dialogs::isShowing(&b));
    open()->close();
    EXPECT_FALSE(Dialogs::isShowing(&a));
}

TEST_F(DialogsTest, CancelAllClosesTheWindowsOwnDialogsOnly) {
    std::vector<std::string> answers; // outlives the windows, whose dialogs answer as they go
    Window a;
    Window b;
    // The test on x asks whether there is an answer at all, not what it holds: an answer of false
    // would also be recorded as "delete", so "cancel one" can only come from nullopt.
    Dialogs::deleteBoard("One", 0, &a, [&](std::optional<bool> x) { answers.push_back(x ? "delete" : "cancel one"); });
    Dialogs::deleteBoard("Two", 0, &a, [&](std::optional<bool> x) { answers.push_back(x ? "delete" : "cancel two"); });
    Dialogs::deleteBoard("Three", 0, &b, [&](std::optional<bool>) { answers.push_back("three"); });
    // Both dialogs on this window are answered before the call returns, in the order they were
    // opened, and the one on the other window stays up.
    Dialogs::cancelAll(&a);
    EXPECT_EQ(answers, (std::vector<std::string>{"cancel one", "cancel two"}));
    EXPECT_TRUE(Dialogs::isShowing(&b));
    Dialogs::cancelAll(&a); // nothing left there
    EXPECT_EQ(answers.size(), 2u);
}

// The call returns to its thread without waiting for an answer; if it waited, join() would block
// the main thread that has to show the dialog. Joining first also means the caller has finished
// before the main thread goes on to read the shared locals.
TEST_F(DialogsTest, ACallFromAnotherThreadIsShownAndAnsweredOnTheMainThread) {
    std::vector<std::optional<bool>> answers;
    bool answeredOnMain = false;
    Window window;
    std::thread caller([&] {
        Dialogs::deleteBoard("Moodboard", 2, &window, [&](std::optional<bool> answer) {
            answeredOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            answers.push_back(answer);
        });
    });
    caller.join();
    EXPECT_TRUE(Dialogs::openSessions().empty()); // not yet: it waits for the main thread
    QCoreApplication::processEvents();
    ASSERT_EQ(Dialogs::openSessions().size(), 1u);
    EXPECT_EQ(open()->host()->window(), &window);
    // Button 1 with the box unticked deletes the board alone, hence false.
    open()->press(1);
    EXPECT_EQ(answers, std::vector<std::optional<bool>>{false});
    EXPECT_TRUE(answeredOnMain);
}

// No time passes between the call and the checks, so the menu has to be gone immediately, not
// merely on its way out.
TEST_F(DialogsTest, PuttingADialogUpClosesTheOpenMenuAtOnce) {
    Window window;
    MenuController::shared().openAt({MenuEntry(MenuItem("Rename", [] {}))}, &window,
                                    window.mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(Dialogs::menuIsOpen());
    Dialogs::deleteBoard("Moodboard", 0, &window, [](std::optional<bool>) {});
    EXPECT_FALSE(Dialogs::menuIsOpen());
    EXPECT_EQ(MenuController::shared().closingCount(), 0u); // no fade left running
}

TEST_F(DialogsTest, HostWindowPrefersTheKeyWindowAndSkipsWhatCannotBeMain) {
    // Top-level widgets left from elsewhere would also be candidates, so they are hidden to make
    // null the expected result.
    for (auto* widget : QApplication::topLevelWidgets()) widget->hide();
    EXPECT_EQ(Dialogs::hostWindow(), nullptr);
    // Two windows that must be passed over: a visible tool window, and one that was shown and then
    // hidden again. Only the plain window after them qualifies.
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    QWidget hidden;
    hidden.resize(100, 100);
    hidden.show();
    hidden.hide();
    QWidget plain;
    plain.show();
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    // The window system may still make a window active by itself, so the fallback is checked only
    // when Qt reports no active window.
    if (QApplication::activeWindow() == nullptr) {
        EXPECT_EQ(Dialogs::hostWindow(), &plain);
    }
    QWidget other;
    other.show();
    other.activateWindow();
    // Set directly as well, because activateWindow() is only a request that the window system may
    // delay or refuse.
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialogs::hostWindow(), &other);
}

} // namespace
} // namespace roza
