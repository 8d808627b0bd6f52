#include "kit/menu/MenuController.h"
#include "kit/DialogSession.h"
#include "kit/menu/MenuPanel.h"
#include "kit/Tooltips.h"
#include "support/FocusHeard.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// Menus opened over an offscreen window, keys and clicks sent as events, timers on the virtual clock.
class MenuControllerTest : public KitClockTest {
protected:
    void SetUp() override {
        qtApp();
        KitClockTest::SetUp();
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 800, 600);
        target = new QWidget(window.get());
        target->setGeometry(0, 0, 800, 600);
        window->show();
        QApplication::processEvents();
        controller().pointer = [this] { return pointerAt; };
    }
    void TearDown() override {
        controller().closeAll(false);
        // A card a test closed with its fade ends it on the held clock, not in the next test.
        finishClosing();
        controller().pointer = [] { return QPointF(); };
        window.reset();
        KitClockTest::TearDown();
    }

    static MenuController& controller() { return MenuController::shared(); }

    MenuItem runs(const QString& title) {
        MenuItem item(title, [this, title] { ran.push_back(title); });
        return item;
    }

    // Copy, Cut, Export ▸ (PNG, JPEG), a divider, a disabled Rename, Move to Trash (Delete).
    std::vector<MenuEntry> cardMenu() {
        MenuItem exporting = runs("Export");
        exporting.children = {MenuEntry(runs("PNG")), MenuEntry(runs("JPEG"))};
        MenuItem rename = runs("Rename");
        rename.isEnabled = false;
        MenuItem trash = runs("Move to Trash");
        trash.shortcut = MenuGeometry::deleteShortcut();
        trash.role = MenuItem::Role::destructive;
        return {MenuEntry(runs("Copy")), MenuEntry(runs("Cut")), MenuEntry(exporting),
                MenuEntry::separator(),  MenuEntry(rename),      MenuEntry(trash)};
    }

    void open(std::vector<MenuEntry> entries, QPointF at = {100, 100}) {
        controller().openAt(std::move(entries), window.get(), at);
        QApplication::processEvents(); // the cards show on the next turn
    }

    // The key as the menu's monitor answers it.
    bool menuTakes(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text, repeat);
        return controller().handleKey(event);
    }

    void mouse(QEvent::Type type, QPointF global, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = target->mapFromGlobal(global);
        Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                          modifiers);
        event.setTimestamp(++stamp);
        pointerAt = global;
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
    }

    // The screen centre of a row of a card.
    QPointF centreOf(int depth, int row) { return controller().levels()[std::size_t(depth)]->rowFrame(row).center(); }
    MenuLevel& card(int depth) { return *controller().levels()[std::size_t(depth)]; }
    void finishClosing() {
        KitTimers::advance(0.11);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QWidget* target = nullptr;
    QPointF pointerAt;
    quint64 stamp = 1000;
    std::vector<QString> ran;
};

TEST_F(MenuControllerTest, OpensAtThePointAndShowsOnTheNextTurn) {
    controller().openAt(cardMenu(), window.get(), {100, 100});
    ASSERT_EQ(controller().levels().size(), 1u);
    EXPECT_TRUE(Dialogs::menuIsOpen());
    EXPECT_FALSE(card(0).shown());
    QApplication::processEvents();
    EXPECT_TRUE(card(0).shown());
    EXPECT_EQ(card(0).cardFrame.topLeft(), QPointF(100, 100));
    EXPECT_EQ(card(0).width(), 216);
    ASSERT_TRUE(card(0).panel);
    EXPECT_TRUE(card(0).panel->isVisible());
    // No entries: what is open closes and nothing opens.
    controller().openAt({}, window.get(), {100, 100});
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(Dialogs::menuIsOpen());
    EXPECT_FALSE(controller().monitored());
}

// A screen reader finds the card's rows on its panel, each with its name, at its frame, the disabled
// one greyed and the lit one focused; pressing a row runs it as a click does. A heading and a note
// read as texts; a divider is not there.
TEST_F(MenuControllerTest, TheCardTellsScreenReadersItsRowsAndRunsTheOnePressed) {
    std::vector<MenuEntry> entries = cardMenu();
    entries.insert(entries.begin(), MenuEntry::heading("Picture"));
    entries.push_back(MenuEntry::note("Saved today"));
    open(std::move(entries));
    menuTakes(Qt::Key_Down); // lights Copy
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(card(0).panel->area());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    struct Row {
        QString name;
        QAccessible::Role role;
        bool enabled;
        int entry;
    };
    const std::vector<Row> rows = {
        {"Picture", QAccessible::Heading, true, 0},       {"Copy", QAccessible::MenuItem, true, 1},
        {"Cut", QAccessible::MenuItem, true, 2},          {"Export", QAccessible::MenuItem, true, 3},
        {"Rename", QAccessible::MenuItem, false, 5},      {"Move to Trash", QAccessible::MenuItem, true, 6},
        {"Saved today", QAccessible::StaticText, true, 7}};
    ASSERT_EQ(menu->childCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        SCOPED_TRACE(rows[std::size_t(i)].name.toStdString());
        QAccessibleInterface* row = menu->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name), rows[std::size_t(i)].name);
        EXPECT_EQ(row->role(), rows[std::size_t(i)].role);
        EXPECT_EQ(row->state().disabled, !rows[std::size_t(i)].enabled);
        EXPECT_EQ(row->state().focused, i == 1);
        EXPECT_FALSE(row->state().selected); // no row here is the current choice
        EXPECT_EQ(row->rect(), card(0).rowFrame(rows[std::size_t(i)].entry).toRect());
    }
    auto* actions = menu->child(2)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(controller().isOpen());
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Cut");
    finishClosing();
}

// A screen reader's press on a flyout row opens the flyout as the keys do: its first row lit and the
// keys in it.
TEST_F(MenuControllerTest, AScreenReadersPressOnAFlyoutRowOpensItAsTheKeysDo) {
    open(cardMenu());
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(card(0).panel->area());
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* exporting = menu->child(2);
    ASSERT_NE(exporting, nullptr);
    ASSERT_EQ(exporting->text(QAccessible::Name), "Export");
    ASSERT_NE(exporting->actionInterface(), nullptr);
    exporting->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(controller().levels().size(), 2u);
    EXPECT_EQ(card(0).openChild(), 2);
    EXPECT_EQ(card(1).lit(), 0);
    EXPECT_EQ(controller().keyDepth(), 1);
    // Return now runs the flyout's lit row.
    menuTakes(Qt::Key_Return, "\r");
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "PNG");
    finishClosing();
}

// A row says what it holds: "Ticked" when it is on (over its value), else its value text; the current
// choice is selected; the search field is named by its label and holds the typed words as its value.
TEST_F(MenuControllerTest, ScreenReadersHearEachRowsValueAndTheCurrentChoice) {
    MenuItem ticked = runs("Show names");
    ticked.isOn = true;
    ticked.value = QStringLiteral("12");
    MenuItem sort = runs("Sort");
    sort.value = QStringLiteral("Newest first");
    MenuItem current = runs("Grid");
    current.isCurrent = true;
    open({MenuEntry::search(QStringLiteral("gri"), QStringLiteral("Filter")), MenuEntry(ticked), MenuEntry(sort),
          MenuEntry(current), MenuEntry(runs("Plain"))});
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(card(0).panel->area());
    ASSERT_NE(menu, nullptr);
    struct Row {
        QString name, value;
        bool selected;
    };
    const std::vector<Row> rows = {{"Filter", "gri", false},
                                   {"Show names", "Ticked", false},
                                   {"Sort", "Newest first", false},
                                   {"Grid", "", true},
                                   {"Plain", "", false}};
    ASSERT_EQ(menu->childCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        SCOPED_TRACE(rows[std::size_t(i)].name.toStdString());
        EXPECT_EQ(menu->child(i)->text(QAccessible::Name), rows[std::size_t(i)].name);
        EXPECT_EQ(menu->child(i)->text(QAccessible::Value), rows[std::size_t(i)].value);
        EXPECT_EQ(menu->child(i)->state().selected, rows[std::size_t(i)].selected);
    }
    controller().closeAll(false);
}

TEST_F(MenuControllerTest, ArrowsWrapAndReturnRunsTheLitRowAfterClosing) {
    open(cardMenu());
    EXPECT_TRUE(menuTakes(Qt::Key_Down));
    EXPECT_EQ(card(0).lit(), 0);
    EXPECT_TRUE(menuTakes(Qt::Key_Up));
    EXPECT_EQ(card(0).lit(), 5); // past the disabled row and the divider, wrapping
    EXPECT_TRUE(menuTakes(Qt::Key_Down));
    EXPECT_EQ(card(0).lit(), 0);
    EXPECT_TRUE(menuTakes(Qt::Key_End));
    EXPECT_EQ(card(0).lit(), 5);
    EXPECT_TRUE(menuTakes(Qt::Key_Home));
    menuTakes(Qt::Key_Down);
    EXPECT_EQ(card(0).lit(), 1);
    // Held Return runs once: the repeat does nothing.
    EXPECT_TRUE(menuTakes(Qt::Key_Return, "\r", Qt::NoModifier, true));
    EXPECT_TRUE(controller().isOpen());
    EXPECT_TRUE(menuTakes(Qt::Key_Return, "\r"));
    EXPECT_FALSE(controller().isOpen());
    EXPECT_EQ(controller().closingCount(), 1u);
    EXPECT_TRUE(ran.empty()); // it runs on the next turn
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Cut");
    finishClosing();
    EXPECT_EQ(controller().closingCount(), 0u);
}

TEST_F(MenuControllerTest, KeysReachTheMenuThroughTheWindowsEvents) {
    open(cardMenu());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    EXPECT_EQ(card(0).lit(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &escape);
    EXPECT_FALSE(controller().isOpen());
    // With no menu open the keys are left alone.
    EXPECT_FALSE(menuTakes(Qt::Key_Down));
}

// Ctrl, Alt, Shift or Super pressed alone (before a Ctrl-click, on the way to switching windows) is
// no key of the menu's: the menu stays open as it was, with its lit row, and the window has the key.
TEST_F(MenuControllerTest, AModifierPressedAloneLeavesTheMenuOpen) {
    open(cardMenu());
    menuTakes(Qt::Key_Down);
    const std::size_t fading = controller().closingCount();
    struct Case {
        int key;
        Qt::KeyboardModifiers held;
    };
    for (const Case c : {Case{Qt::Key_Control, Qt::ControlModifier}, Case{Qt::Key_Alt, Qt::AltModifier},
                         Case{Qt::Key_Shift, Qt::ShiftModifier}, Case{Qt::Key_Meta, Qt::MetaModifier},
                         Case{Qt::Key_Super_L, Qt::MetaModifier}, Case{Qt::Key_AltGr, Qt::GroupSwitchModifier}}) {
        EXPECT_FALSE(menuTakes(c.key, {}, c.held)) << c.key;
        EXPECT_TRUE(controller().isOpen()) << c.key;
        EXPECT_EQ(controller().closingCount(), fading) << c.key; // nothing closing, with or without the fade
        EXPECT_EQ(card(0).lit(), 0) << c.key;
    }
    // Through the window's events too.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(target, &ctrl);
    EXPECT_TRUE(controller().isOpen());
    // The key that follows with Ctrl held is a command key: it closes the menu and goes on.
    EXPECT_FALSE(menuTakes(Qt::Key_C, "c", Qt::ControlModifier));
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(MenuControllerTest, RightAndLeftMoveIntoAndOutOfFlyouts) {
    open(cardMenu());
    menuTakes(Qt::Key_Down);
    menuTakes(Qt::Key_Right); // Copy has no flyout
    EXPECT_EQ(controller().levels().size(), 1u);
    menuTakes(Qt::Key_Down);
    menuTakes(Qt::Key_Down);
    EXPECT_EQ(card(0).lit(), 2);
    EXPECT_TRUE(menuTakes(Qt::Key_Right));
    ASSERT_EQ(controller().levels().size(), 2u);
    EXPECT_EQ(controller().keyDepth(), 1);
    EXPECT_EQ(card(1).lit(), 0);
    EXPECT_EQ(card(0).openChild(), 2);
    // The flyout's first row is level with its opener.
    EXPECT_EQ(card(1).rowFrame(0).top(), card(0).rowFrame(2).top());
    menuTakes(Qt::Key_Down);
    EXPECT_EQ(card(1).lit(), 1);
    EXPECT_TRUE(menuTakes(Qt::Key_Left));
    EXPECT_EQ(controller().levels().size(), 1u);
    EXPECT_EQ(controller().keyDepth(), 0);
    EXPECT_EQ(card(0).lit(), 2);
    EXPECT_FALSE(card(0).openChild().has_value());
    EXPECT_TRUE(menuTakes(Qt::Key_Left)); // nothing in the root card
    EXPECT_TRUE(controller().isOpen());
    // Escape leaves the flyout first, then the menu.
    menuTakes(Qt::Key_Right);
    EXPECT_EQ(controller().levels().size(), 2u);
    menuTakes(Qt::Key_Escape);
    EXPECT_EQ(controller().levels().size(), 1u);
    menuTakes(Qt::Key_Escape);
    EXPECT_FALSE(controller().isOpen());
    // Return on an opener opens its flyout by keys.
    open(cardMenu());
    controller().selectRow(card(0), 2);
    menuTakes(Qt::Key_Return, "\r");
    ASSERT_EQ(controller().levels().size(), 2u);
    menuTakes(Qt::Key_Return, "\r");
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "PNG");
}

TEST_F(MenuControllerTest, TypeAheadOnTheClock) {
    open(cardMenu());
    EXPECT_TRUE(menuTakes(Qt::Key_C, "c"));
    EXPECT_EQ(card(0).lit(), 0);
    FrameClock::advance(0.3);
    menuTakes(Qt::Key_C, "c");
    EXPECT_EQ(card(0).lit(), 1); // the same letter again steps on
    FrameClock::advance(0.8);
    menuTakes(Qt::Key_E, "e");
    EXPECT_EQ(card(0).lit(), 2); // after the pause a new word
    FrameClock::advance(0.8);
    menuTakes(Qt::Key_C, "c");
    FrameClock::advance(0.1);
    menuTakes(Qt::Key_O, "o");
    EXPECT_EQ(card(0).lit(), 0);
    EXPECT_EQ(controller().typed(), "co");
    // Space within the gap is typed; on its own it runs the lit row.
    FrameClock::advance(0.1);
    EXPECT_TRUE(menuTakes(Qt::Key_Space, " "));
    EXPECT_EQ(controller().typed(), "co ");
    EXPECT_TRUE(controller().isOpen());
    FrameClock::advance(0.8);
    menuTakes(Qt::Key_Space, " ");
    EXPECT_FALSE(controller().isOpen());
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Copy");
}

TEST_F(MenuControllerTest, DeleteRunsTheTrashRowFromAnyDepth) {
    open(cardMenu());
    controller().selectRow(card(0), 2);
    menuTakes(Qt::Key_Right);
    ASSERT_EQ(controller().levels().size(), 2u);
    EXPECT_TRUE(menuTakes(Qt::Key_Backspace));
    EXPECT_FALSE(controller().isOpen());
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Move to Trash");
    // Without a Delete row Delete is swallowed and the menu stays; with command keys it closes and passes.
    open({MenuEntry(runs("Copy"))});
    EXPECT_TRUE(menuTakes(Qt::Key_Delete));
    EXPECT_TRUE(controller().isOpen());
    EXPECT_FALSE(menuTakes(Qt::Key_Backspace, {}, Qt::ControlModifier));
    EXPECT_FALSE(controller().isOpen());
    // Tab closes and passes on.
    open(cardMenu());
    EXPECT_FALSE(menuTakes(Qt::Key_Tab));
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(MenuControllerTest, TypingNarrowsAFlyout) {
    auto narrowing = std::make_shared<MenuNarrowing>();
    narrowing->label = "Search boards";
    narrowing->none = "No matching boards";
    narrowing->rows = [this](const QString& typed) {
        std::vector<MenuItem> rows;
        for (QString name : {"Moodboard", "Mobile", "Logos"})
            if (name.startsWith(typed, Qt::CaseInsensitive)) rows.push_back(runs(name));
        return rows;
    };
    MenuItem boards = runs("Add to board");
    boards.narrowing = narrowing;
    boards.children = {MenuEntry::search("", "Search boards"), MenuEntry(runs("Moodboard")), MenuEntry(runs("Mobile")),
                       MenuEntry(runs("Logos"))};
    MenuItem trash = runs("Move to Trash");
    trash.shortcut = MenuGeometry::deleteShortcut();
    open({MenuEntry(boards), MenuEntry(trash)});
    // A key typed into the root card just now (matching no row): what the controller last typed
    // is then this test's, whatever an earlier menu left.
    menuTakes(Qt::Key_X, "x");
    controller().selectRow(card(0), 0);
    menuTakes(Qt::Key_Right);
    ASSERT_EQ(controller().levels().size(), 2u);
    // With nothing typed Delete does nothing, and the parent's row does not run.
    EXPECT_TRUE(menuTakes(Qt::Key_Backspace));
    EXPECT_TRUE(controller().isOpen());
    // A leading space is not typed into the flyout: within the pause after a typed key it is
    // type-ahead, which leaves the menu open ...
    EXPECT_TRUE(menuTakes(Qt::Key_Space, " "));
    ASSERT_EQ(controller().levels().size(), 2u);
    EXPECT_TRUE(card(1).typed().isEmpty());
    // ... and after it, it runs the lit row as Return does.
    KitTimers::advance(1);
    const std::optional<int> lit = card(1).lit();
    ASSERT_TRUE(lit.has_value());
    const QString litTitle = card(1).item(*lit)->title;
    EXPECT_TRUE(menuTakes(Qt::Key_Space, " "));
    EXPECT_FALSE(controller().isOpen());
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.back(), litTitle);
    ran.clear();
    finishClosing();
    open({MenuEntry(boards), MenuEntry(trash)});
    controller().selectRow(card(0), 0);
    menuTakes(Qt::Key_Right);

    menuTakes(Qt::Key_M, "M");
    menuTakes(Qt::Key_O, "o");
    EXPECT_EQ(card(1).typed(), "Mo");
    ASSERT_EQ(card(1).entries().size(), 3u);
    EXPECT_EQ(card(1).lit(), 1);
    menuTakes(Qt::Key_Backspace);
    EXPECT_EQ(card(1).typed(), "M");
    menuTakes(Qt::Key_Z, "z");
    EXPECT_EQ(card(1).entries()[1].kind(), MenuEntry::Case::note);
    EXPECT_FALSE(card(1).lit().has_value());
    menuTakes(Qt::Key_Return, "\r"); // nothing to run; the words stay
    EXPECT_TRUE(controller().isOpen());
    EXPECT_EQ(card(1).typed(), "Mz");
    menuTakes(Qt::Key_Backspace, {}, Qt::AltModifier); // all the words at once
    EXPECT_TRUE(card(1).typed().isEmpty());
    EXPECT_EQ(card(1).entries().size(), 4u);
    menuTakes(Qt::Key_L, "l");
    EXPECT_EQ(card(1).entries()[1].item()->title, "Logos");
    // Escape clears the words, a second Escape closes the flyout.
    menuTakes(Qt::Key_Escape);
    EXPECT_TRUE(card(1).typed().isEmpty());
    menuTakes(Qt::Key_Escape);
    EXPECT_EQ(controller().levels().size(), 1u);
    // Typed again, Return runs the first match.
    menuTakes(Qt::Key_Right);
    menuTakes(Qt::Key_M, "m");
    menuTakes(Qt::Key_O, "o");
    menuTakes(Qt::Key_B, "b");
    menuTakes(Qt::Key_Return, "\r");
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Mobile");
}

TEST_F(MenuControllerTest, HoverOpensAFlyoutAfterADelay) {
    open(cardMenu());
    controller().mouseMoved(centreOf(0, 2));
    EXPECT_EQ(card(0).lit(), 2);
    EXPECT_TRUE(controller().flyoutPending());
    // Moving on before the delay opens nothing.
    controller().mouseMoved(centreOf(0, 1));
    KitTimers::advance(0.2);
    EXPECT_EQ(controller().levels().size(), 1u);
    pointerAt = centreOf(0, 2);
    controller().mouseMoved(pointerAt);
    KitTimers::advance(0.05);
    EXPECT_EQ(controller().levels().size(), 1u);
    KitTimers::advance(0.06);
    ASSERT_EQ(controller().levels().size(), 2u);
    EXPECT_EQ(card(1).rowFrame(0).top(), card(0).rowFrame(2).top());
    // In the flyout the parent keeps its opener lit; leaving every card, openers keep theirs.
    controller().mouseMoved(centreOf(1, 1));
    EXPECT_EQ(controller().keyDepth(), 1);
    EXPECT_EQ(card(1).lit(), 1);
    EXPECT_EQ(card(0).lit(), 2);
    controller().mouseMoved({700, 550});
    EXPECT_EQ(card(0).lit(), 2);
    EXPECT_FALSE(card(1).lit().has_value());
}

TEST_F(MenuControllerTest, AimingAtTheFlyoutKeepsItOpenForAWhile) {
    open(cardMenu());
    pointerAt = centreOf(0, 2);
    controller().mouseMoved(pointerAt);
    KitTimers::advance(0.11);
    ASSERT_EQ(controller().levels().size(), 2u);
    const QRectF opener = card(0).rowFrame(2);
    const QRectF flyout = card(1).cardFrame;
    // Leave the opener toward the flyout, over the row above it.
    const QPointF start(opener.right() - 20, opener.top() + 1);
    controller().mouseMoved(start);
    ASSERT_TRUE(controller().aimStart().has_value());
    const QPointF toward(start.x() + 15, start.y() - 5);
    ASSERT_TRUE(MenuGeometry::aimsAt(toward, start, flyout));
    ASSERT_NE(MenuGeometry::rowAt(card(0).rowSlots(), MenuController::cardPoint(card(0), toward)), 2);
    pointerAt = toward;
    controller().mouseMoved(toward);
    EXPECT_EQ(card(0).lit(), 2);
    EXPECT_EQ(controller().levels().size(), 2u);
    EXPECT_TRUE(controller().aimPending());
    // Resting there ends the grace: the row under the pointer lights and the flyout closes.
    KitTimers::advance(0.26);
    EXPECT_EQ(controller().levels().size(), 1u);
    EXPECT_NE(card(0).lit(), 2);
    // Moving away from the flyout closes it at once.
    pointerAt = centreOf(0, 2);
    controller().mouseMoved(pointerAt);
    KitTimers::advance(0.11);
    ASSERT_EQ(controller().levels().size(), 2u);
    controller().mouseMoved(centreOf(0, 2));
    controller().mouseMoved(centreOf(0, 0) - QPointF(60, 0));
    EXPECT_EQ(controller().levels().size(), 1u);
    EXPECT_EQ(card(0).lit(), 0);
}

TEST_F(MenuControllerTest, PressAndReleaseRunRowsAndClicksOutsideClose) {
    open(cardMenu());
    // A press and release on a greyed-out row runs nothing and keeps the menu.
    mouse(QEvent::MouseButtonPress, centreOf(0, 4));
    EXPECT_TRUE(controller().isOpen());
    mouse(QEvent::MouseButtonRelease, centreOf(0, 4));
    QApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(controller().isOpen());
    // In the gap between Copy and Cut: the row the pill shows runs.
    const QPointF gap(centreOf(0, 0).x(), card(0).rowFrame(0).bottom() + 1);
    EXPECT_TRUE(controller().dismiss(true, gap));
    EXPECT_TRUE(controller().mouseReleased(gap));
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "Copy");
    // A press in the card and a release outside runs nothing and passes the release on.
    open(cardMenu());
    EXPECT_TRUE(controller().dismiss(true, centreOf(0, 1)));
    EXPECT_FALSE(controller().mouseReleased({700, 550}));
    EXPECT_TRUE(controller().isOpen());
    // A click outside closes with the fade and reaches what lies under it.
    EXPECT_FALSE(controller().dismiss(true, {700, 550}));
    EXPECT_FALSE(controller().isOpen());
    EXPECT_TRUE(controller().dismissed().has_value());
    open(cardMenu());
    EXPECT_FALSE(controller().dismiss(false, {700, 550}));
    EXPECT_FALSE(controller().dismissed().has_value());
    // A right click on a row runs it, through the window's events.
    open(cardMenu());
    mouse(QEvent::MouseButtonPress, centreOf(0, 1), Qt::RightButton);
    EXPECT_TRUE(controller().isOpen());
    mouse(QEvent::MouseButtonRelease, centreOf(0, 1), Qt::RightButton);
    QApplication::processEvents();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1], "Cut");
}

// Through the window's events: a Ctrl-click outside (the Mac's Command-click) closes the menu and is
// remembered as a plain left click is; a Meta-click (the Mac's Control-click) or a right click
// closes it and leaves no memory.
TEST_F(MenuControllerTest, ACtrlClickOutsideIsRememberedAndAMetaClickIsNot) {
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers held;
        bool remembered;
    };
    for (const Case c : {Case{Qt::LeftButton, Qt::NoModifier, true}, Case{Qt::LeftButton, Qt::ControlModifier, true},
                         Case{Qt::LeftButton, Qt::MetaModifier, false}, Case{Qt::RightButton, Qt::NoModifier, false}}) {
        open(cardMenu());
        mouse(QEvent::MouseButtonPress, {700, 550}, c.button, c.held);
        EXPECT_FALSE(controller().isOpen()) << c.held;
        EXPECT_EQ(controller().dismissed().has_value(), c.remembered) << c.button << " " << c.held;
        mouse(QEvent::MouseButtonRelease, {700, 550}, c.button, c.held);
    }
}

TEST_F(MenuControllerTest, TheClickThatClosesAControlsMenuDoesNotReopenIt) {
    const QRectF button(100, 40, 80, 32);
    controller().openUnder(cardMenu(), button, window.get());
    QApplication::processEvents();
    ASSERT_TRUE(controller().isOpen());
    const QRectF onScreen = MenuController::toMenu(window.get(), button);
    EXPECT_EQ(card(0).cardFrame.topLeft(), onScreen.bottomLeft() + QPointF(0, 6));
    const QPointF onButton = onScreen.center();
    EXPECT_FALSE(controller().dismiss(true, onButton));
    controller().openUnder(cardMenu(), button, window.get());
    EXPECT_FALSE(controller().isOpen());
    FrameClock::advance(0.5);
    controller().openUnder(cardMenu(), button, window.get());
    EXPECT_TRUE(controller().isOpen());
    // Joined to its button when it hangs flush under it.
    controller().openUnder(cardMenu(), button, window.get(), 216, 300, true);
    ASSERT_TRUE(card(0).tab.has_value());
    EXPECT_EQ(*card(0).tab, onScreen);
    // Work that waits for the joined card runs once its backdrop has drawn.
    int waited = 0;
    card(0).whenDrawn([&] { ++waited; });
    EXPECT_EQ(waited, 0);
    ASSERT_TRUE(card(0).panel);
    QApplication::processEvents();
    card(0).panel->grab();
    QApplication::processEvents();
    EXPECT_TRUE(card(0).drawn());
    EXPECT_EQ(waited, 1);
}

// A joined card that the window's edge holds back hangs less than a point past its button's end: it
// is put exactly under the button's end, so the neck meets the button.
TEST_F(MenuControllerTest, AJoinedCardHeldByTheWindowsEdgeIsPutFlushWithItsButton) {
    const QRectF room = MenuController::anchorFrame(window.get());
    const QPointF offset = MenuController::toMenu(window.get(), QRectF(0, 0, 1, 1)).topLeft();
    // The button ends 0.6 points before the edge of the room a card may use.
    const double end = room.right() - MenuGeometry::roomMargin - 0.6;
    const QRectF button(end - 80 - offset.x(), 40, 80, 32);
    controller().openUnder(cardMenu(), button, window.get(), 216, 300, true);
    ASSERT_TRUE(controller().isOpen());
    const QRectF onScreen = MenuController::toMenu(window.get(), button);
    ASSERT_TRUE(card(0).tab.has_value());
    EXPECT_DOUBLE_EQ(card(0).cardFrame.right(), onScreen.right());
    EXPECT_DOUBLE_EQ(card(0).cardFrame.top(), onScreen.bottom() + 6);
    EXPECT_GE(card(0).origin.x(), 0.0);
    EXPECT_LE(card(0).origin.x(), 1.0);
}

TEST_F(MenuControllerTest, APlacedCardOpensWhereItsCallerPutsIt) {
    const QRectF bounds = MenuController::anchorFrame(window.get(), QRectF(100, 0, 400, 600));
    std::optional<QSizeF> asked;
    const auto place = [&](QSizeF size) {
        asked = size;
        // Upward, growing out of its bottom edge.
        return MenuGeometry::Placed{QRectF(QPointF(bounds.left() + 20, bounds.top() + 30), size), QPointF(0.25, 1)};
    };
    controller().openPlaced(cardMenu(), window.get(), bounds, 192, 300, place);
    ASSERT_TRUE(controller().isOpen());
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->width(), card(0).width());
    EXPECT_EQ(asked->height(), card(0).layout().height);
    EXPECT_EQ(card(0).cardFrame.topLeft(), bounds.topLeft() + QPointF(20, 30));
    EXPECT_EQ(card(0).origin, QPointF(0.25, 1));
    EXPECT_EQ(controller().bounds(), bounds);
    EXPECT_EQ(controller().keyDepth(), 0);
    EXPECT_TRUE(controller().monitored());
    EXPECT_FALSE(card(0).tab.has_value());
    // A second card replaces the first at once, which runs its close handler; empty entries close
    // what is open and open nothing.
    int closed = 0;
    card(0).onClose = [&] { ++closed; };
    controller().openPlaced(cardMenu(), window.get(), bounds, 192, 300, place);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(controller().levels().size(), 1u);
    controller().openPlaced({}, window.get(), bounds, 192, 300, place);
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(MenuControllerTest, RightClickCatcherOpensAtThePointer) {
    auto* view = new QWidget(target);
    view->setGeometry(200, 200, 100, 100);
    view->show();
    int asked = 0;
    RightClickCatcher::attach(view, [&] {
        ++asked;
        return cardMenu();
    });
    const QPointF at = view->mapToGlobal(QPointF(10, 20));
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), at, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &left);
    EXPECT_FALSE(controller().isOpen());
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), at, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &right);
    ASSERT_TRUE(controller().isOpen());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(card(0).cardFrame.topLeft(), at);
    // Attaching again replaces the entries; an empty list opens nothing.
    RightClickCatcher::attach(view, [] { return std::vector<MenuEntry>{}; });
    controller().closeAll(false);
    QMouseEvent again(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), at, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    again.setTimestamp(5);
    QApplication::sendEvent(view, &again);
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(MenuControllerTest, OnCloseRunsAfterTheFadeAndWindowMovesCloseAtOnce) {
    open(cardMenu());
    int closed = 0;
    card(0).onClose = [&] { ++closed; };
    controller().closeAll(true);
    EXPECT_EQ(closed, 0);
    finishClosing();
    EXPECT_EQ(closed, 1);
    open(cardMenu());
    window->move(10, 10);
    QApplication::processEvents();
    EXPECT_FALSE(controller().isOpen());
    // A window that goes away takes its menus with it.
    auto other = std::make_unique<QWidget>();
    other->setGeometry(0, 0, 400, 300);
    other->show();
    controller().openAt(cardMenu(), other.get(), {50, 50});
    ASSERT_TRUE(controller().isOpen());
    other.reset();
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(controller().monitored());
}

} // namespace
} // namespace roza

namespace roza {
namespace {

TEST_F(MenuControllerTest, OpenedFromTheKeyboardLightsTheRowThatIsOn) {
    MenuItem off = runs("Grid");
    MenuItem on = runs("List");
    on.isOn = true;
    open({MenuEntry::heading("View"), MenuEntry(off), MenuEntry(on)});
    controller().lightFirstRow();
    EXPECT_TRUE(controller().openedByKeys());
    EXPECT_EQ(card(0).lit(), 2);
    open({MenuEntry(runs("Grid")), MenuEntry(runs("List"))});
    EXPECT_FALSE(controller().openedByKeys());
    controller().lightFirstRow();
    EXPECT_EQ(card(0).lit(), 0);
}

// A screen reader hears the keys move: the row lit as a control opens its menu from the keyboard,
// then each row the arrows, a flyout and type-ahead light, as a desktop's own menus tell it.
TEST_F(MenuControllerTest, AScreenReaderHearsEachRowTheKeysLight) {
    test::FocusHeard heard;
    open(cardMenu());
    EXPECT_EQ(heard.all(), "") << "a menu opened by the pointer lights nothing";
    controller().lightFirstRow();
    ASSERT_EQ(heard.last(), "Copy");
    EXPECT_EQ(heard.told().back().role, QAccessible::MenuItem);
    menuTakes(Qt::Key_Down);
    EXPECT_EQ(heard.last(), "Cut");
    menuTakes(Qt::Key_Down);
    menuTakes(Qt::Key_Right); // into Export's flyout, its first row lit
    QApplication::processEvents();
    EXPECT_EQ(heard.last(), "PNG");
    menuTakes(Qt::Key_Up); // wraps to JPEG
    EXPECT_EQ(heard.last(), "JPEG");
    EXPECT_EQ(heard.all(), "Copy / Cut / Export / PNG / JPEG");
    controller().closeAll(false);
}

TEST_F(MenuControllerTest, ARowsTooltipIsAskedForWhileThePointerRestsOnIt) {
    MenuItem paste = runs("Paste");
    paste.isEnabled = false;
    paste.tooltip = "Nothing to paste";
    open({MenuEntry(runs("Copy")), MenuEntry(paste)});
    controller().mouseMoved(centreOf(0, 1));
    ASSERT_TRUE(Tooltips::shared().owner().has_value());
    EXPECT_EQ(*Tooltips::shared().owner(), "menu-row");
    EXPECT_TRUE(Tooltips::shared().pending());
    controller().mouseMoved(centreOf(0, 0));
    EXPECT_FALSE(Tooltips::shared().owner().has_value());
    controller().mouseMoved(centreOf(0, 1));
    controller().closeAll(false);
    EXPECT_FALSE(Tooltips::shared().owner().has_value());
}

// The pointer leaving the window sends no more moves: the leave itself puts the rows where the
// pointer now is, so the lit row goes dark, its tooltip goes, and a flyout's opener keeps its pill.
TEST_F(MenuControllerTest, ThePointerLeavingTheWindowDarkensTheLitRow) {
    MenuItem paste = runs("Paste");
    paste.tooltip = "Paste what was copied";
    std::vector<MenuEntry> entries = cardMenu();
    entries.insert(entries.begin(), MenuEntry(paste));
    open(std::move(entries));
    ASSERT_NE(window->windowHandle(), nullptr);
    const auto leaveTo = [&](QPointF outside) {
        pointerAt = outside;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window->windowHandle(), &leave);
    };
    controller().mouseMoved(centreOf(0, 0));
    ASSERT_EQ(card(0).lit(), 0);
    ASSERT_EQ(Tooltips::shared().owner(), std::optional<std::string>("menu-row"));
    leaveTo({900, 700});
    EXPECT_EQ(card(0).lit(), std::nullopt);
    EXPECT_FALSE(Tooltips::shared().owner().has_value());

    // With Export's flyout open, the opener keeps its pill as the pointer goes.
    mouse(QEvent::MouseMove, centreOf(0, 3));
    KitTimers::advance(MenuController::flyoutDelay + 0.01);
    ASSERT_EQ(controller().levels().size(), 2u);
    mouse(QEvent::MouseMove, centreOf(1, 0));
    ASSERT_EQ(card(1).lit(), 0);
    leaveTo({900, 700});
    EXPECT_EQ(card(1).lit(), std::nullopt);
    EXPECT_EQ(card(0).lit(), 3);
    EXPECT_EQ(controller().levels().size(), 2u);
}

TEST_F(MenuControllerTest, ATallCardScrollsItsRowsIntoView) {
    std::vector<MenuEntry> many;
    for (int i = 0; i < 30; ++i) many.emplace_back(runs(QString("Row %1").arg(i)));
    open(std::move(many), {100, 20});
    MenuLevel& tall = card(0);
    ASSERT_TRUE(tall.scrolls());
    EXPECT_LT(tall.cardFrame.bottom(), 600);
    menuTakes(Qt::Key_End);
    EXPECT_EQ(tall.lit(), 29);
    // Just into view: the last row's bottom on the card's bottom.
    EXPECT_DOUBLE_EQ(tall.scrollOffset, tall.layout().frames[29].bottom() - tall.cardFrame.height());
    EXPECT_DOUBLE_EQ(tall.rowFrame(29).bottom(), tall.cardFrame.bottom());
    menuTakes(Qt::Key_Home);
    EXPECT_DOUBLE_EQ(tall.scrollOffset, tall.layout().frames[0].top());
    // The wheel scrolls within the content.
    ASSERT_TRUE(tall.panel);
    tall.panel->scrollBy(100000);
    EXPECT_DOUBLE_EQ(tall.scrollOffset, tall.layout().height - tall.cardFrame.height());
    tall.panel->scrollBy(-100000);
    EXPECT_DOUBLE_EQ(tall.scrollOffset, 0);
    // A card that fits does not scroll.
    open(cardMenu());
    EXPECT_FALSE(card(0).scrolls());
}

TEST_F(MenuControllerTest, AClickOutsideThroughTheWindowClosesAndReachesTheWidget) {
    struct Counter : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    auto* under = new Counter(target);
    under->setGeometry(600, 400, 100, 100);
    under->show();
    open(cardMenu());
    const QPointF inside = under->mapToGlobal(QPointF(50, 50));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), inside, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(77);
    QApplication::sendEvent(under, &press);
    EXPECT_FALSE(controller().isOpen());
    EXPECT_EQ(under->presses, 1);
    // A press on a card is swallowed before the widget it was sent to hears of it.
    open(cardMenu(), under->mapToGlobal(QPointF(10, 10)) - QPointF(20, 20));
    const QPointF onRow = centreOf(0, 0);
    QMouseEvent onCard(QEvent::MouseButtonPress, under->mapFromGlobal(onRow), under->mapFromGlobal(onRow), onRow,
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    onCard.setTimestamp(78);
    QApplication::sendEvent(under, &onCard);
    EXPECT_TRUE(controller().isOpen());
    EXPECT_EQ(under->presses, 1);
}

} // namespace
} // namespace roza

namespace roza {

TEST(MenuControllerLine, EveryActivationIsWrittenWithItsRowAndTitle) {
    const MenuItem copy(QStringLiteral("Copy"));
    EXPECT_EQ(MenuController::activationLine(3, &copy), "activate row 3 Copy");
    EXPECT_EQ(MenuController::activationLine(2, nullptr), "activate row 2 none"); // a separator there
    EXPECT_EQ(MenuController::activationLine(std::nullopt, nullptr), "activate row -1 none");
}

} // namespace roza
