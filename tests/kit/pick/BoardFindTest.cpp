/*
 * Takes the board search through its life: open it with boards and two callbacks, type, move or
 * hover the lit row, then choose or close. The tests share one BoardFind, so the fixture closes it
 * before and after each of them, and the callbacks write to a log that shows their order: the
 * close comes before the choice. Tests of clicks put a window in MainWindowSlot, because the field
 * and card frames are in its coordinates while presses arrive in global ones. The later tests send
 * key events to a real BoardFindField.
 */
#include "kit/pick/BoardFind.h"
#include "base/Environment.h"
#include "kit/design/TextStyle.h"
#include "kit/KeyMonitors.h"
#include "kit/MainWindowSlot.h"
#include "support/KitClock.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

class BoardFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        log.clear();
        find().close();
        // The close may itself write to the log, so it is emptied again.
        log.clear();
    }
    void TearDown() override {
        // The callbacks hold this fixture, while the shared find outlives it, so the find is
        // closed while the log still exists.
        find().close();
        // The windows are locals of the tests, so their address must not stay in the slot for the
        // next one.
        MainWindowSlot::set(nullptr);
    }
    static BoardFind& find() { return BoardFind::shared(); }
    // The prefix in who tells two openings apart in the log. Choosing "No board" passes nullopt,
    // logged as "-", so an opening with "second " would log "second choose -".
    void open(std::optional<std::string> current = "Posters", std::string who = "") {
        find().open(
            boards, std::move(current),
            [this, who](std::optional<std::string> board) { log.push_back(who + "choose " + board.value_or("-")); },
            [this, who] { log.push_back(who + "close"); });
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : find().list().rows) out.push_back(row.name);
        return out;
    }
    const std::vector<std::string> boards = {"Interfaces", "Moodboard", "Posters", "Print", "Type specimens"};
    std::vector<std::string> log;
};

TEST_F(BoardFindTest, OpeningListsNoBoardThenEveryBoard) {
    open();
    EXPECT_TRUE(find().isOpen());
    EXPECT_TRUE(find().monitored());
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"No board", "Interfaces", "Moodboard", "Posters", "Print", "Type specimens"}));
    // The tick marks the current board and is separate from the lit row: opening lights nothing.
    EXPECT_FALSE(find().list().lit);
    EXPECT_FALSE(find().list().rows[0].isOn);
    // "No board" takes row 0 and shifts the boards by one, so "Posters", at index 2 in boards, is
    // row 3.
    EXPECT_TRUE(find().list().rows[3].isOn);
    open(std::nullopt, "second ");
    EXPECT_EQ(log, (std::vector<std::string>{"close"})); // the first opener heard it close
    EXPECT_TRUE(find().list().rows[0].isOn);
    find().close();
    EXPECT_FALSE(find().monitored());
    EXPECT_EQ(log.back(), "second close");
}

TEST_F(BoardFindTest, TypingNarrowsAndTheArrowsMoveTheLitRow) {
    open();
    struct Step {
        const char* text; // null: an arrow step
        long step;
        std::vector<std::string> rows;
        std::string lit;
    };
    const std::vector<std::string> untyped = {"No board", "Interfaces", "Moodboard",
                                              "Posters",  "Print",      "Type specimens"};
    // The steps run on one open find, each starting from what the last one left. With nothing lit,
    // down goes to the first row and up to the last. Typing "p" lights the first match and drops
    // "No board"; from there up wraps to "Type specimens", which matches inside its words, and
    // down wraps back to "Posters". Clearing the text brings all rows back with none lit.
    const Step steps[] = {
        {nullptr, 1, untyped, "No board"},
        {nullptr, 1, untyped, "Interfaces"},
        {"p", 0, {"Posters", "Print", "Type specimens"}, "Posters"},
        {nullptr, -1, {"Posters", "Print", "Type specimens"}, "Type specimens"},
        {nullptr, 1, {"Posters", "Print", "Type specimens"}, "Posters"},
        {"pos", 0, {"Posters"}, "Posters"},
        {"xyz", 0, {}, "none"},
        {nullptr, 1, {}, "none"},
        {"", 0, untyped, "none"},
        {nullptr, -1, untyped, "Type specimens"},
        {nullptr, 1, untyped, "No board"},
    };
    for (const auto& step : steps) {
        if (step.text)
            find().setText(step.text);
        else
            find().move(step.step);
        EXPECT_EQ(rows(), step.rows) << (step.text ? step.text : "arrow");
        EXPECT_EQ(find().litName(), step.lit) << (step.text ? step.text : "arrow");
    }
    find().setText("xyz");
    EXPECT_EQ(find().list().note, "No matching boards");
    find().commit(); // fits nothing: stays open with its text
    EXPECT_TRUE(find().isOpen());
    EXPECT_EQ(find().text(), "xyz");
    EXPECT_TRUE(log.empty());
}

TEST_F(BoardFindTest, ReturnAndClicksChooseAfterTheClose) {
    struct Case {
        const char* text;
        long moves;
        std::optional<std::size_t> clicked;
        std::vector<std::string> log;
    };
    // Each log is all that the action may write. One move from nothing lit reaches "No board".
    // "int" also occurs in "Print", yet "Interfaces", first in the list, is the one lit. Return on
    // empty text with nothing lit closes, unlike text that fits nothing. "p" leaves three rows, so
    // row 1 is "Print" and row 7 lies past the end.
    const Case cases[] = {
        {"", 1, {}, {"close", "choose -"}},             // Return on "No board"
        {"int", 0, {}, {"close", "choose Interfaces"}}, // Return on the lit board
        {"", 0, {}, {"close"}},                         // empty text, nothing lit
        {"p", 0, 1, {"close", "choose Print"}},         // a click on a row
        {"p", 0, 7, {}},                                // a stale row: nothing
    };
    for (const auto& c : cases) {
        log.clear();
        open();
        find().setText(c.text);
        for (long i = 0; i < c.moves; ++i) find().move(1);
        if (c.clicked)
            find().pick(*c.clicked);
        else
            find().commit();
        EXPECT_EQ(log, c.log) << c.text;
        find().close();
    }
}

TEST_F(BoardFindTest, HoverLightsARowOnce) {
    open();
    int changes = 0;
    // Connected after open(), so signals from the opening are not counted.
    auto connection = QObject::connect(&find(), &BoardFind::changed, [&] { ++changes; });
    // Row 2 is "Moodboard", after "No board" and "Interfaces". Lighting it again, or a row past
    // the end, changes nothing and sends no signal.
    find().light(2);
    find().light(2);
    find().light(99);
    EXPECT_EQ(find().litName(), "Moodboard");
    EXPECT_EQ(changes, 1);
    // The lambda refers to a local counter, and TearDown still closes the shared find after that
    // counter is gone.
    QObject::disconnect(connection);
}

TEST_F(BoardFindTest, ClicksOutsideTheCardAndFieldClose) {
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    MainWindowSlot::set(&window);
    open();
    find().fieldFrame = QRectF(20, 40, 200, 24);
    find().cardFrame = QRectF(20, 70, 216, 200);
    QPointF origin = window.mapToGlobal(QPointF(0, 0));
    find().mousePressed(origin + QPointF(30, 50));     // the field
    // The card covers x from 20 up to 236 and y from 70 up to 270, so 235.5 and 269 are still
    // inside.
    find().mousePressed(origin + QPointF(235.5, 269)); // the card, just inside its far corner
    EXPECT_TRUE(find().isOpen());
    EXPECT_FALSE(find().containsMouse(find().cardFrame, origin + QPointF(236, 100))); // the far edge is out
    // An empty frame holds no point, not even its own corner, so a card that is not placed takes
    // no clicks.
    EXPECT_FALSE(find().containsMouse({}, origin));
    // A press of the application reaches the board find through the kit's mouse-down chain.
    const auto press = [&](QPointF local) {
        const QMouseEvent event(QEvent::MouseButtonPress, local, origin + local, Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier);
        KeyMonitors::offerMouseDown(event);
    };
    press(QPointF(100, 150)); // on the card
    EXPECT_TRUE(find().isOpen());
    press(QPointF(400, 400));
    EXPECT_FALSE(find().isOpen());
    EXPECT_FALSE(find().monitored());
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
    // The card's frame goes with the card, so a later press cannot count as being on it.
    EXPECT_EQ(find().cardFrame, QRectF());
    EXPECT_EQ(find().fieldFrame, QRectF(20, 40, 200, 24)); // kept
}

TEST_F(BoardFindTest, TheFieldLosingTheKeysClosesUnlessTheClickWasOnTheCard) {
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    MainWindowSlot::set(&window);
    open();
    find().cardFrame = QRectF(20, 70, 216, 200);
    int refocused = 0;
    find().refocus = [&] { ++refocused; };
    QPointF origin = window.mapToGlobal(QPointF(0, 0));
    find().fieldEndedEditing(origin + QPointF(40, 100)); // a click on the card
    EXPECT_TRUE(find().isOpen());
    EXPECT_EQ(refocused, 0);
    // The refocus waits for the event loop, so the count stays 0 until posted events are delivered
    // here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(refocused, 1);                              // on the next turn
    find().fieldEndedEditing(origin + QPointF(400, 400)); // a click elsewhere
    EXPECT_FALSE(find().isOpen());
    open();
    find().fieldEndedEditing(std::nullopt); // the keys went elsewhere without a click
    EXPECT_FALSE(find().isOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"close", "close"}));
}

// Switching to another program or window is no end of the typing: the find stays open with its
// text, and the field has the keys again when its window comes back.
TEST_F(BoardFindTest, TheWindowGoingToTheBackKeepsItOpen) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    MainWindowSlot::set(&window);
    open();
    auto* field = new BoardFindField(&window);
    window.show();
    window.activateWindow();
    // activateWindow() is a request to the window system; this tells Qt directly, so that the
    // focus can follow.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QApplication::sendEvent(field, &press);
    QWidget other;
    other.setGeometry(600, 100, 200, 200);
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(spinUntil([&] { return !field->hasFocus(); }));
    // One more turn lets anything put off by the loss of focus run before the find is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(find().isOpen());
    EXPECT_EQ(find().text(), "p");
    EXPECT_TRUE(log.empty());
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(spinUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(find().isOpen());
    // Losing the keys inside the window still closes it.
    field->clearFocus();
    // No events are processed in between, so this close has to happen within clearFocus() itself.
    EXPECT_FALSE(find().isOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
}

TEST_F(BoardFindTest, TheFieldTypesMovesCommitsAndCloses) {
    QWidget window;
    window.resize(400, 300);
    MainWindowSlot::set(&window);
    // sendEvent() delivers straight to the field and at once, so the window need not be shown or
    // active.
    auto key = [](QWidget* field, int code, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    };
    struct Case {
        int closingKey;
        std::vector<std::string> log;
    };
    const Case cases[] = {{Qt::Key_Return, {"close", "choose Print"}},
                          {Qt::Key_Escape, {"close"}},
                          {Qt::Key_Tab, {"close"}},
                          {Qt::Key_Backtab, {"close"}}};
    for (const auto& c : cases) {
        log.clear();
        open();
        auto* field = new BoardFindField(&window);
        EXPECT_EQ(field->placeholderText(), "Search boards");
        // The placeholder shows in the regular face at 12, the typed words in medium.
        EXPECT_EQ(field->font().weight(), QFont::Normal);
        EXPECT_EQ(field->font().pointSizeF(), TextStyle::calloutEmphasis.font().pointSizeF());
        key(field, Qt::Key_P, "p");
        EXPECT_EQ(field->font().weight(), QFont::Medium);
        key(field, Qt::Key_Backspace);
        EXPECT_EQ(field->font().weight(), QFont::Normal);
        key(field, Qt::Key_P, "p");
        key(field, Qt::Key_R, "r");
        EXPECT_EQ(find().text(), "pr");
        EXPECT_EQ(field->font().weight(), QFont::Medium);
        EXPECT_EQ(find().litName(), "Print");
        // "pr" fits "Print" alone, so down and up both come back to the same row.
        key(field, Qt::Key_Down);
        key(field, Qt::Key_Up);
        EXPECT_EQ(find().litName(), "Print");
        key(field, c.closingKey);
        EXPECT_FALSE(find().isOpen());
        EXPECT_EQ(log, c.log) << c.closingKey;
        // Left in place, the old field would stay in the window beside the next round's, both tied
        // to the one shared find.
        delete field;
    }
}

TEST_F(BoardFindTest, TheSnapshotScriptOnTheModel) {
    Environment::StandIn type("ROZA_SNAPSHOT_BOARD_TYPE", "p");
    Environment::StandIn moves("ROZA_SNAPSHOT_BOARD_MOVE", "2");
    Environment::StandIn enter("ROZA_SNAPSHOT_BOARD_RETURN", std::nullopt);
    open();
    // Typing "p" lights row 0 and two moves bring it to row 2, "Type specimens".
    EXPECT_EQ(find().snapshotScript(), "[picks] board \"p\": Posters, Print, Type specimens; lit 2");
    // This value replaces "2" while it is in scope. "two" is no number and counts as no moves, so
    // the first match stays lit.
    Environment::StandIn junk("ROZA_SNAPSHOT_BOARD_MOVE", "two");
    open();
    EXPECT_EQ(find().snapshotScript(), "[picks] board \"p\": Posters, Print, Type specimens; lit 0");
}

} // namespace
} // namespace roza
