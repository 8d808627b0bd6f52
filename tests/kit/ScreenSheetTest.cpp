/*
 * Takes modal sheets through their whole life over a main window: presented, shown on the next
 * timer turn, given keys and outside clicks by direct calls, then closed while a counter records
 * the close callback. Time is virtual, so a test moves KitTimers forward itself before it looks at
 * anything that waits for a timer. Open sheets are found by id through static calls on ScreenSheet
 * and outlive the test body, so the fixture closes what is left after each test.
 */
#include "support/QtApp.h"

#include "kit/design/Spring.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KitTimers.h"
#include "kit/OverlayStack.h"
#include "kit/ScreenSheet.h"
#include "kit/Sounds.h"

#include <QMainWindow>

#include <gtest/gtest.h>

using namespace roza;

namespace {

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        Sounds::shared().output = [](Sounds::Sound, float) {};
        // A central widget is a precondition: without one, present() returns null and every test
        // here would stop short.
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
    }
    void TearDown() override {
        // The loop walks a copy, so a sheet that leaves the open set as it closes can't disturb
        // the iteration.
        for (const auto& [id, sheet] : std::map(ScreenSheet::openSheets())) sheet->close(true);
        KitTimers::advance(1);
        // No event loop runs here, so deferred deletes have to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitTimers::clear();
        FrameClock::useReal();
    }
    std::shared_ptr<ScreenSheet> present(const std::string& id, bool dismissible, int* closes) {
        auto* card = new QWidget;
        card->resize(200, 100);
        return ScreenSheet::present(
            id, &window, dismissible, [closes] { ++*closes; }, card);
    }
    QMainWindow window;
    using Situation = ScreenSheet::Situation;
};

} // namespace

// Presenting under an id already in use closes the old sheet without calling its callback, and the
// id then finds the new one.
TEST_F(SheetTest, PresentShowsOnTheNextTurnAndAReusedIdReplacesQuietly) {
    int first = 0, second = 0;
    auto one = present("feedback", false, &first);
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->shown());
    EXPECT_TRUE(one->monitored());
    // Advancing by zero runs the timer that is already due without letting any time pass.
    KitTimers::advance(0);
    EXPECT_TRUE(one->shown());
    EXPECT_EQ(OverlayStack::levelOf(one->host()), OverlayStack::Level::modal);
    auto two = present("feedback", false, &second);
    EXPECT_TRUE(one->closed());
    EXPECT_EQ(first, 0); // quietly
    EXPECT_EQ(ScreenSheet::open("feedback"), two);
    EXPECT_TRUE(ScreenSheet::anyOpen(&window));
    // The first fades out beneath the second and then leaves the window.
    QPointer<QWidget> oldFrame = one->host();
    KitTimers::advance(0.14);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldFrame);
    two->close(false);
    two->close(false);
    EXPECT_EQ(second, 1); // once
    EXPECT_FALSE(ScreenSheet::anyOpen(&window));
}

// The dismissible flag governs clicks outside alone; holdsOpen can refuse both ways of closing.
TEST_F(SheetTest, EscapeClosesAnySheetTheVeilOnlyADismissibleOne) {
    int closes = 0;
    auto fixed = present("tour", false, &closes);
    fixed->clickOutside();
    EXPECT_FALSE(fixed->closed());
    EXPECT_TRUE(fixed->handleKey(ScreenSheet::kEscape, Situation{}));
    EXPECT_TRUE(fixed->closed());
    EXPECT_EQ(closes, 1);

    auto loose = present("tour", true, &closes);
    bool hold = true;
    // The hook is asked at each attempt and reads the flag by reference, so clearing the flag
    // later is enough to let the next click close the sheet.
    loose->holdsOpen = [&] { return hold; };
    EXPECT_TRUE(loose->handleKey(ScreenSheet::kEscape, Situation{})); // used, and still open
    loose->clickOutside();
    EXPECT_FALSE(loose->closed());
    hold = false;
    loose->clickOutside();
    EXPECT_TRUE(loose->closed());
    EXPECT_EQ(closes, 2);
    // A closed sheet uses no key.
    EXPECT_FALSE(loose->handleKey(ScreenSheet::kEscape, Situation{}));
}

TEST_F(SheetTest, ReturnAndTab) {
    int closes = 0, returns = 0;
    auto sheet = present("board-import-url", true, &closes);
    EXPECT_FALSE(sheet->handleKey(ScreenSheet::kReturn, Situation{})); // no Return action: passes on
    sheet->onReturn = [&] { ++returns; };
    EXPECT_TRUE(sheet->handleKey(ScreenSheet::kReturn, Situation{}));
    EXPECT_TRUE(sheet->handleKey(ScreenSheet::kKeypadEnter, Situation{}));
    Situation editing;
    editing.editingText = true;
    EXPECT_FALSE(sheet->handleKey(ScreenSheet::kReturn, editing)); // the field gets it
    // Two of the four Return and Enter presses count: the one before the action was set and the
    // one while editing text ran nothing.
    EXPECT_EQ(returns, 2);
    EXPECT_FALSE(sheet->handleKey(ScreenSheet::kTab, Situation{}));
    sheet->keepsTab = true;
    EXPECT_TRUE(sheet->handleKey(ScreenSheet::kTab, Situation{}));
    EXPECT_FALSE(sheet->handleKey(12, Situation{})); // any other key
    EXPECT_EQ(closes, 0);
}

TEST_F(SheetTest, KeysStandAsideForMenusOtherWindowsAndWhatLiesAbove) {
    int closes = 0;
    auto sheet = present("tour", true, &closes);
    // With an action set, a refused Return below can only come from the situation, not from a
    // missing action.
    sheet->onReturn = [] {};
    // The flags go by position: each row flips one more from the value that lets keys through, so
    // reordering the fields would change what the rows test.
    for (Situation situation : {Situation{true}, Situation{false, false}, Situation{false, true, false},
                                Situation{false, true, true, false}}) {
        EXPECT_FALSE(sheet->handleKey(ScreenSheet::kEscape, situation));
        EXPECT_FALSE(sheet->handleKey(ScreenSheet::kReturn, situation));
    }
    EXPECT_FALSE(sheet->closed());
    EXPECT_EQ(closes, 0);
}

TEST_F(SheetTest, AnyOpenCountsSheetsEverywhereAndDialogsOfTheWindow) {
    QMainWindow other;
    other.setCentralWidget(new QWidget);
    EXPECT_FALSE(ScreenSheet::anyOpen(&window));
    int closes = 0;
    auto sheet = present("tour", true, &closes);
    EXPECT_TRUE(ScreenSheet::anyOpen(&other)); // a sheet in another window
    sheet->close(true);
    EXPECT_FALSE(ScreenSheet::anyOpen(&window));
    Dialogs::show(
        window.centralWidget(), "Question", {DialogButton::make("OK", DialogButton::Style::primary, [] {})}, 0, false,
        [] {},
        [](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog("Question", std::nullopt, WindowFit::Rule{360}, false, session, nullptr);
        });
    EXPECT_TRUE(ScreenSheet::anyOpen(&window));
    EXPECT_FALSE(ScreenSheet::anyOpen(&other));
    // TearDown closes only sheets, so the dialog has to be ended here.
    Dialogs::cancelAll(&window);
}

TEST_F(SheetTest, NoWindowPresentsNothing) {
    int closes = 0;
    auto* card = new QWidget;
    QPointer<QWidget> held(card);
    QMainWindow empty; // no central widget: nowhere to put the sheet
    empty.setCentralWidget(nullptr);
    EXPECT_FALSE(ScreenSheet::present(
        "tour", &empty, true, [&] { ++closes; }, card));
    // The card is destroyed even when nothing is presented, and at once, as no deferred deletes
    // are sent before this check; a caller must not use it afterwards.
    EXPECT_FALSE(held);
    EXPECT_TRUE(ScreenSheet::openSheets().empty());
}
