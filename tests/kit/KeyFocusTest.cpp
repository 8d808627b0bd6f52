/*
 * Checks how KeyFocus walks the keyboard over the FocusStops attached to a window's widgets: tests
 * lay out a few stops, hand in synthetic keys or clicks, then compare the current stop, the ring
 * and the callbacks that ran. KeyFocus is one shared object, so the fixture resets it before and
 * after its tests and names its window the main window in between. Most events go straight to
 * KeyFocus and no widget receives them; the monitor test takes the longer way through KeyMonitors
 * and Qt's own delivery. The last two tests need no window and cover the ring's geometry and the
 * raw values of areas.
 */
#include "kit/KeyFocus.h"
#include "kit/FocusStop.h"
#include "kit/MainWindowSlot.h"
#include "kit/ScreenSheet.h"
#include "support/KitClock.h"

#include "kit/KeyMonitors.h"
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

using Area = KeyFocus::Area;

// The window stays unshown unless a test shows it. Ordering works all the same, since frames are
// set by hand; tests show it only where real visibility, focus or scrolling matters.
class KeyFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before the first QWidget is made.
        qtApp();
        KeyFocus::shared().reset();
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        MainWindowSlot::set(window.get());
    }
    void TearDown() override {
        // The window takes its views with it, so they are gone before the shared table is emptied
        // and the slot cleared.
        window.reset();
        KeyFocus::shared().reset();
        MainWindowSlot::set(nullptr);
    }

    // A row without the last value is a press stop. The frame is in the coordinates of the view's
    // parent, which is the window unless add is given another.
    struct StopRow {
        const char* id;
        Area area;
        QRect frame;
        bool take = false;
    };
    // Makes a bare widget at the row's frame and attaches a stop to it. The parent owns the
    // widget, so deleting the returned view is also how a test makes its stop go away.
    QWidget* add(const StopRow& row, QWidget* parent = nullptr) {
        auto* view = new QWidget(parent ? parent : window.get());
        view->setGeometry(row.frame);
        // The callbacks run long after the row is gone, so they capture their own copy of the id.
        std::string id = row.id;
        auto kind = row.take ? KeyFocus::Kind::take([this, id] { taken.push_back(id); })
                             : KeyFocus::Kind::press([this, id] { pressed.push_back(id); });
        // A second row with the same id replaces the entry in this map, so stops[id] is then the
        // later stop, although KeyFocus keeps the earlier one in its order.
        stops[id] = FocusStop::attach(view, {row.id, row.area, kind, FocusRingShape::rounded(6), true, false});
        return view;
    }
    static std::vector<std::string> ids(const std::vector<KeyFocus::Stop>& list) {
        std::vector<std::string> out;
        for (const auto& stop : list) out.push_back(stop.id);
        return out;
    }
    // The ids Tab would reach now, in walking order. It is asked afresh on each call, so hiding or
    // disabling a stop shows in the next result.
    std::vector<std::string> order() const { return ids(KeyFocus::shared().orderedStops()); }
    // Returns whether KeyFocus swallowed the key. The event is not sent to any widget, so a result
    // of false only says that the key would have gone on to the control.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, QString(), repeat);
        return KeyFocus::shared().handleKey(event, window.get());
    }
    // A dash stands for no current stop, so a comparison fails with a readable text instead of
    // reading an empty optional.
    std::string current() const { return KeyFocus::shared().current().value_or("-"); }

    std::unique_ptr<QWidget> window;
    // Borrowed pointers for changing a stop later; an entry must not be used once its view is
    // deleted.
    std::map<std::string, FocusStop*> stops;
    // One entry for each press callback run, in order, so repeated presses can be counted.
    std::vector<std::string> pressed;
    // One entry each time a take stop is given the keyboard, whether by Tab or by focus().
    std::vector<std::string> taken;
};

// Area outranks position: sidebar.backup at y 760 comes before the toolbar at y 10. Within an
// area, rows are not chained: inspector.collapse (25 to 53) overlaps toolbar.expand (24 to 52) by
// 27 points, yet it stays out of that row because it overlaps toolbar.add (10 to 38) by only 13.
TEST_F(KeyFocusTest, TabOrderOverAStopTable) {
    // Registered in a scrambled order; the expected order is by area, then row, then left edge.
    const StopRow table[] = {
        {"panel.copy", Area::panelFoot, {900, 700, 60, 24}},
        {"toolbar.sort", Area::toolbar, {300, 10, 30, 28}},
        {"toolbar.add", Area::toolbar, {260, 10, 30, 28}},
        {"grid", Area::grid, {240, 60, 600, 600}, true},
        {"sidebar.collapse", Area::sidebarHead, {10, 10, 28, 28}},
        {"sidebar.all", Area::sidebar, {10, 60, 200, 28}},
        {"sidebar.trash", Area::sidebar, {10, 92, 200, 28}},
        // Overlap with toolbar.add of exactly half the smaller height (14 of 28): the same row, so
        // it goes by its left edge, before toolbar.add.
        {"toolbar.expand", Area::toolbar, {220, 24, 30, 28}},
        // Overlap with toolbar.add and toolbar.sort of 13 of 28, just below half: its own row, below
        // them by its middle.
        {"inspector.collapse", Area::toolbar, {500, 25, 30, 28}},
        {"panel.name", Area::panel, {880, 60, 300, 30}, true},
        {"sidebar.backup", Area::sidebarFoot, {10, 760, 28, 28}},
        // Skipped: 1 point wide, 1 point high.
        {"toolbar.thin", Area::toolbar, {400, 10, 1, 28}},
        {"toolbar.flat", Area::toolbar, {420, 10, 28, 1}},
        // The same id twice: the first registered survives.
        {"toolbar.sort", Area::toolbar, {100, 10, 30, 28}},
    };
    for (const auto& row : table) add(row);
    // The second toolbar.sort has its left edge at 100. Had it won over the first, it would stand
    // before toolbar.expand at 220 rather than after toolbar.add at 260.
    EXPECT_EQ(order(), (std::vector<std::string>{"sidebar.collapse", "sidebar.all", "sidebar.trash", "sidebar.backup",
                                                 "toolbar.expand", "toolbar.add", "toolbar.sort", "inspector.collapse",
                                                 "grid", "panel.name", "panel.copy"}));
}

// Six stops on one frame leave nothing to sort by, so the sort must be stable or carry the
// registration order as its last key.
TEST_F(KeyFocusTest, StopsWithEqualPlacesKeepTheirRegistrationOrder) {
    const char* names[] = {"toolbar.view.fixed", "toolbar.view.canvas", "toolbar.view.responsive",
                           "toolbar.filter",     "toolbar.add",         "toolbar.search"};
    for (const char* id : names) add({id, Area::toolbar, {100, 10, 30, 28}});
    EXPECT_EQ(order(), std::vector<std::string>(std::begin(names), std::end(names)));
    // A stop that updates keeps its place in the table.
    stops["toolbar.view.fixed"]->setEnabled(false);
    stops["toolbar.view.fixed"]->setEnabled(true);
    // Had enabling it again registered it anew, toolbar.view.fixed would now be last.
    EXPECT_EQ(order(), std::vector<std::string>(std::begin(names), std::end(names)));
}

TEST_F(KeyFocusTest, HiddenDisabledOtherWindowAndPanelStopsAreSkipped) {
    add({"a", Area::toolbar, {10, 10, 30, 28}});
    QWidget* hidden = add({"b", Area::toolbar, {50, 10, 30, 28}});
    add({"c", Area::toolbar, {90, 10, 30, 28}});
    add({"d", Area::panel, {90, 100, 30, 28}});
    QWidget other;
    auto* elsewhere = new QWidget(&other);
    elsewhere->setGeometry(10, 10, 30, 28);
    // Its frame equals that of stop a, so only its window can keep it out of the order.
    FocusStop::attach(elsewhere, {"e", Area::toolbar, KeyFocus::Kind::press({}), {}, true, false});
    hidden->hide();
    stops["c"]->setEnabled(false);
    stops["d"]->setPanelShown(false);
    // The window has not been shown, yet a counts: a view is left out for being hidden itself, not
    // for lying in a window that is not on screen.
    EXPECT_EQ(order(), (std::vector<std::string>{"a"}));
    stops["d"]->setPanelShown(true);
    hidden->show();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "d"}));
    // A stop whose view goes leaves the table.
    delete hidden;
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "d"}));
    // Five were registered and b was deleted. The disabled c and the other window's e are still in
    // the table; they are skipped when the order is made, not removed.
    EXPECT_EQ(KeyFocus::shared().stops().size(), 4u);
}

TEST_F(KeyFocusTest, TabAndShiftTabWalkAndWrapWithTheRingOnPressStops) {
    add({"sidebar.collapse", Area::sidebarHead, {10, 10, 28, 28}});
    add({"toolbar.add", Area::toolbar, {260, 10, 30, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    add({"panel.copy", Area::panelFoot, {900, 700, 60, 24}});

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* current;
        bool visible;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "sidebar.collapse", true},
        {Qt::Key_Tab, Qt::NoModifier, "toolbar.add", true},
        {Qt::Key_Tab, Qt::NoModifier, "grid", false}, // take: no ring, the grid gets the keys
        {Qt::Key_Tab, Qt::NoModifier, "panel.copy", true},
        {Qt::Key_Tab, Qt::NoModifier, "sidebar.collapse", true},  // wraps
        {Qt::Key_Backtab, Qt::ShiftModifier, "panel.copy", true}, // and back
        {Qt::Key_Backtab, Qt::ShiftModifier, "grid", false},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(key(step.key, step.modifiers));
        EXPECT_EQ(current(), step.current);
        EXPECT_EQ(KeyFocus::shared().visible(), step.visible) << step.current;
    }
    // Once on the way forward and once on the way back: each landing on a take stop runs its
    // callback anew.
    EXPECT_EQ(taken, (std::vector<std::string>{"grid", "grid"}));
    // The last step went back from panel.copy to the grid, so its ring must have gone with it; the
    // next Tab brings it back.
    EXPECT_FALSE(stops["panel.copy"]->ringShown());
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_TRUE(stops["panel.copy"]->ringShown());
    EXPECT_TRUE(KeyFocus::shared().showsRing("panel.copy"));
    // Neither the ring shown nor the anchor behind the stop is anything to a reader.
    window->show();
    // A widget is visible only inside a shown window, which is why the window is shown just before
    // this.
    ASSERT_TRUE(stops["panel.copy"]->ring()->isVisible());
    for (QWidget* hidden :
         {static_cast<QWidget*>(stops["panel.copy"]->ring()), static_cast<QWidget*>(stops["panel.copy"]->anchor())}) {
        ASSERT_TRUE(hidden);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(hidden);
        ASSERT_TRUE(element);
        EXPECT_TRUE(element->state().invisible);
        EXPECT_FALSE(element->state().focusable);
    }
}

// A press stop keeps Qt's keyboard on the window, so a screen reader would hear only the window while
// Tab rings stop after stop: the ringed stop's own element says it has the keyboard (and a reader is
// told so), while the keys stay with the window; once the ring goes (a take stop, Escape) only the
// window says it again.
TEST_F(KeyFocusTest, TheStopTheRingLandsOnSaysItHasTheKeyboard) {
    QWidget* collapse = add({"sidebar.collapse", Area::sidebarHead, {10, 10, 28, 28}});
    QWidget* addButton = add({"toolbar.add", Area::toolbar, {260, 10, 30, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    QWidget* copy = add({"panel.copy", Area::panelFoot, {900, 700, 60, 24}});
    window->show();
    // Without an active window setFocus would only note the window's focus child, and
    // QApplication::focusWidget() would stay null.
    QApplication::setActiveWindow(window.get());
    window->setFocus();
    // Asks for the state anew each time, since it changes as the ring moves. Qt owns the interface
    // returned, so nothing is freed here.
    const auto focused = [](QWidget* view) { return QAccessible::queryAccessibleInterface(view)->state().focused; };
    KeyFocus& focus = KeyFocus::shared();

    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(focus.ringed(), collapse);
    EXPECT_TRUE(focused(collapse));
    EXPECT_EQ(QApplication::focusWidget(), window.get()) << "the keys stay with the window";
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(focus.ringed(), addButton);
    EXPECT_TRUE(focused(addButton));
    EXPECT_FALSE(focused(collapse)) << "the stop left says so";
    EXPECT_TRUE(key(Qt::Key_Tab)); // the grid takes the keys: no stop is ringed
    EXPECT_EQ(focus.ringed(), nullptr);
    EXPECT_FALSE(focused(addButton));
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(focus.ringed(), copy);
    EXPECT_TRUE(focused(copy));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(focus.ringed(), nullptr);
    EXPECT_FALSE(focused(copy));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window.get())->state().focused);
    // A field given the keyboard while a stop is ringed: the stop no longer says it has it.
    EXPECT_TRUE(key(Qt::Key_Tab));
    // Escape left panel.copy as the current stop, and it is the last in the order, so this Tab
    // wrapped to the first.
    ASSERT_EQ(focus.ringed(), collapse);
    // The field has no stop and no call to KeyFocus follows, so the change of Qt's focus alone
    // must end the ringed stop's claim.
    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    EXPECT_FALSE(focused(collapse));
}

TEST_F(KeyFocusTest, CollapsedSidebarIsNeverReached) {
    add({"sidebar.collapse", Area::sidebarHead, {10, 10, 28, 28}});
    add({"sidebar.all", Area::sidebar, {10, 60, 200, 28}});
    add({"toolbar.expand", Area::toolbar, {220, 10, 30, 28}});
    add({"toolbar.add", Area::toolbar, {260, 10, 30, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    add({"panel.export", Area::panelFoot, {900, 700, 60, 24}});
    // The first callback says whether the sidebar is collapsed, the second whether a surface lies
    // over the window. The sidebar's views are not hidden here, so its stops drop out by their
    // area alone.
    KeyFocus::shared().setSurroundings({[] { return true; }, {}});
    EXPECT_EQ(order(), (std::vector<std::string>{"toolbar.expand", "toolbar.add", "grid", "panel.export"}));
    KeyFocus::shared().focus("toolbar.add");
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(current(), "grid");
    KeyFocus::shared().focus("toolbar.expand");
    // toolbar.expand is now the first stop, so going back wraps to the last one instead of
    // entering the sidebar.
    EXPECT_TRUE(key(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_EQ(current(), "panel.export");
    KeyFocus::shared().focus("sidebar.all"); // not in the order: nothing happens
    EXPECT_EQ(current(), "panel.export");
}

TEST_F(KeyFocusTest, AClickDropsTheRingAndTabGoesOnFromTheStopClicked) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    add({"toolbar.sort", Area::toolbar, {140, 10, 30, 28}});
    add({"toolbar.filter", Area::toolbar, {180, 10, 30, 28}});
    // The press is handed to KeyFocus directly. It must come back unswallowed, or the control
    // under the pointer would never get its click.
    auto click = [&](QPoint at) {
        QPointF global = window->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        EXPECT_FALSE(KeyFocus::shared().handle(window.get(), press));
    };
    struct Case {
        QPoint at;
        int key;
        const char* lands;
    };
    const Case cases[] = {
        {{145, 20}, Qt::Key_Tab, "toolbar.filter"},      {{145, 20}, Qt::Key_Backtab, "toolbar.add"},
        {{140, 10}, Qt::Key_Tab, "toolbar.filter"}, // the minimum edges belong to the frame
        {{170, 20}, Qt::Key_Tab, "toolbar.add"},    // the right edge does not: empty space
        {{600, 600}, Qt::Key_Tab, "toolbar.add"},   // empty space: the first stop
        {{600, 600}, Qt::Key_Backtab, "toolbar.filter"},
    };
    for (const auto& c : cases) {
        // Each case starts with the ring on toolbar.add, which makes an ignored click show: Tab
        // would then land on toolbar.sort, which no case expects.
        KeyFocus::shared().focus("toolbar.add");
        click(c.at);
        EXPECT_FALSE(KeyFocus::shared().visible());
        EXPECT_FALSE(KeyFocus::shared().current());
        EXPECT_TRUE(KeyFocus::shared().clickedAt());
        EXPECT_TRUE(key(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier));
        EXPECT_EQ(current(), c.lands) << c.at.x() << "," << c.at.y();
        // The clicked point serves for one step only; from here the walk goes on from the stop it
        // landed on.
        EXPECT_FALSE(KeyFocus::shared().clickedAt());
    }
}

TEST_F(KeyFocusTest, WhenTheCurrentStopGoesTabLandsAfterItsPlace) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    QWidget* name = add({"panel.name", Area::panel, {880, 60, 300, 30}});
    add({"panel.copy", Area::panelFoot, {900, 700, 60, 24}});
    KeyFocus::shared().focus("panel.name");
    // The stop stays current by id while its view is out of the order, so KeyFocus has to go by
    // the place it had: after the grid and before panel.copy.
    name->hide();
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(current(), "panel.copy");
    KeyFocus::shared().focus("panel.copy");
    stops["panel.copy"]->setEnabled(false);
    EXPECT_TRUE(key(Qt::Key_Tab)); // nothing after it: wraps to the first
    EXPECT_EQ(current(), "toolbar.add");
    name->show();
    KeyFocus::shared().focus("panel.name");
    name->hide();
    // panel.copy is still disabled, so the order is toolbar.add, grid; the place of panel.name is
    // after both, and one step back is the grid.
    EXPECT_TRUE(key(Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_EQ(current(), "grid");
}

// An area takes the keyboard at its first live take stop, passing its press stops by, with no ring;
// the stop's control is told it was given the keyboard, where Tab landing on it says Tab.
TEST_F(KeyFocusTest, AnAreaTakesTheKeyboardAtItsFirstLiveTakeStop) {
    // A take stop registered first but in another area, so takeArea has to choose by area and not
    // by registration.
    add({"panel.name", Area::panel, {880, 60, 300, 30}, true});
    add({"fullview.back", Area::grid, {240, 40, 28, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    auto* picture = new QWidget(window.get());
    picture->setGeometry(240, 80, 600, 580);
    std::vector<Qt::FocusReason> given;
    // Attached by hand because the callback must read landingReason() while it runs; afterwards
    // the reason falls back to OtherFocusReason, as checked below.
    FocusStop* pictureStop = FocusStop::attach(picture, {"fullview.picture", Area::grid, KeyFocus::Kind::take([&given] {
                                                             given.push_back(KeyFocus::shared().landingReason());
                                                         }),
                                                         std::nullopt, true, false});
    // The grid lies above the picture, at y 60 against 80, and would be taken first if it were
    // live.
    stops["grid"]->setEnabled(false); // an item is open
    EXPECT_TRUE(KeyFocus::shared().takeArea(Area::grid));
    EXPECT_EQ(given, std::vector<Qt::FocusReason>{Qt::OtherFocusReason});
    EXPECT_EQ(current(), "fullview.picture");
    EXPECT_FALSE(KeyFocus::shared().visible());
    EXPECT_TRUE(pressed.empty() && taken.empty());
    KeyFocus::shared().focus("fullview.back");
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(given.back(), Qt::TabFocusReason);
    EXPECT_EQ(KeyFocus::shared().landingReason(), Qt::OtherFocusReason);
    pictureStop->setEnabled(false);
    EXPECT_FALSE(KeyFocus::shared().takeArea(Area::grid)) << "only a press stop is left";
    // Still the two from before, one from takeArea and one from Tab: the refused call ran no
    // callback.
    EXPECT_EQ(given.size(), 2u);
}

TEST_F(KeyFocusTest, ReturnSpaceAndEnterPressOnlyARingedStopAndRepeatsAreSwallowed) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    add({"grid", Area::grid, {240, 60, 600, 600}, true});
    EXPECT_FALSE(key(Qt::Key_Return)); // no ring
    KeyFocus::shared().focus("toolbar.add");
    EXPECT_TRUE(key(Qt::Key_Return));
    // A repeat from a held key is swallowed but does not press, so holding Return presses once.
    EXPECT_TRUE(key(Qt::Key_Return, Qt::NoModifier, true));
    EXPECT_TRUE(key(Qt::Key_Space));
    // The keypad's Enter arrives with KeypadModifier, which must not count as a modifier that
    // leaves the key alone.
    EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier));
    // Four keys were swallowed and three pressed; the missing one is the repeat.
    EXPECT_EQ(pressed, (std::vector<std::string>{"toolbar.add", "toolbar.add", "toolbar.add"}));
    // Escape puts the ring away and is swallowed; the second goes on; Tab carries on from the stop.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(KeyFocus::shared().visible());
    EXPECT_EQ(current(), "toolbar.add");
    EXPECT_FALSE(key(Qt::Key_Escape));
    // The stop is still current, but without its ring it is not pressed and the key goes on.
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(current(), "grid");
    EXPECT_FALSE(KeyFocus::shared().press()); // a take stop is never pressed
}

TEST_F(KeyFocusTest, ModifiersAndSurfacesOverTheWindowLeaveKeysAlone) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    EXPECT_FALSE(key(Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Tab, Qt::AltModifier));
    EXPECT_FALSE(key(Qt::Key_Tab, Qt::MetaModifier));
    bool menuOpen = true;
    // The callback is asked at each key, so changing menuOpen is enough and nothing needs to be
    // set again.
    KeyFocus::shared().setSurroundings({{}, [&] { return menuOpen; }});
    EXPECT_FALSE(key(Qt::Key_Tab));
    EXPECT_FALSE(KeyFocus::shared().current());
    menuOpen = false;
    EXPECT_TRUE(key(Qt::Key_Tab));
    KeyFocus::shared().reset();
    // The view and its FocusStop are still alive, but reset() emptied the table. With no stops to
    // wrap around, move reports false.
    EXPECT_FALSE(KeyFocus::shared().move(1, nullptr)); // no stops
}

TEST_F(KeyFocusTest, ASheetOverTheWindowKeepsTabFromTheWindowsStops) {
    // The sheet's delayed work runs on KitTimers, so with a virtual clock the test decides when it
    // happens.
    FrameClock::useVirtual(100);
    KitTimers::clear();
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    add({"toolbar.sort", Area::toolbar, {140, 10, 30, 28}});
    window->show();
    KeyFocus::shared().focus("toolbar.add");
    auto* card = new QWidget;
    card->resize(200, 100);
    auto sheet = ScreenSheet::present("key-focus", window.get(), true, {}, card);
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->keepsTab);
    EXPECT_FALSE(key(Qt::Key_Tab));
    EXPECT_FALSE(key(Qt::Key_Backtab, Qt::ShiftModifier));
    // The refused keys did not move the walk, which is why it goes on to toolbar.sort once the
    // sheet is gone.
    EXPECT_EQ(current(), "toolbar.add");
    sheet->close(true);
    KitTimers::advance(1);
    // No event loop runs here, so objects given to deleteLater are destroyed only when their
    // events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(current(), "toolbar.sort");
    KitTimers::clear();
    // The clock is shared by the whole process, so real time is put back for the tests that
    // follow.
    FrameClock::useReal();
}

// The added base alone changes the answer: a plain line edit lets Tab move on, this one keeps it.
class KeepingField : public QLineEdit, public KeepsTab {};
// The opposite case: a plain text editor keeps Tab for its text unless this base says that Tab
// moves.
class MovingEditor : public QPlainTextEdit, public TabMoves {};

TEST_F(KeyFocusTest, TextControlsDecideWhetherTabMoves) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    add({"toolbar.sort", Area::toolbar, {140, 10, 30, 28}});
    window->show();
    KeyFocus::shared().focus("toolbar.add");
    struct Case {
        QWidget* control;
        bool moves;
    };
    auto* field = new QLineEdit(window.get());
    auto* keeping = new KeepingField;
    // The class inherits no constructors, so the parent is set afterwards. setParent leaves the
    // widget hidden, and the loop shows it before giving it focus.
    keeping->setParent(window.get());
    auto* editor = new QPlainTextEdit(window.get());
    auto* moving = new MovingEditor;
    moving->setParent(window.get());
    const Case cases[] = {{field, true}, {keeping, false}, {editor, false}, {moving, true}};
    for (const auto& c : cases) {
        c.control->show();
        c.control->setFocus();
        // The window's own focus child is compared, which holds even when the window is not the
        // active one.
        ASSERT_EQ(window->focusWidget(), c.control);
        EXPECT_EQ(key(Qt::Key_Tab), c.moves) << c.control->metaObject()->className();
        // A control kept the keys and the ring was put away, or Tab landed on the next stop's ring.
        EXPECT_EQ(KeyFocus::shared().visible(), c.moves);
        // Space typed into a field goes to the field.
        KeyFocus::shared().focus("toolbar.add");
        // Landing on a press stop moves the keyboard to the window, so the control needs it back
        // before Space is tried.
        c.control->setFocus();
        EXPECT_FALSE(key(Qt::Key_Space));
        EXPECT_FALSE(KeyFocus::shared().visible());
    }
}

TEST_F(KeyFocusTest, LandingScrollsTheStopIntoViewWithRoomAboveAndBelow) {
    auto* scroll = new QScrollArea(window.get());
    scroll->setGeometry(0, 0, 300, 200);
    auto* column = new QWidget;
    column->resize(280, 2000);
    // The frame is in the column's coordinates, far below the 200 points the scroll area shows, so
    // landing has to scroll.
    add({"panel.board", Area::panel, {10, 1500, 200, 30}}, column);
    scroll->setWidget(column);
    window->show();
    KeyFocus::shared().focus("panel.board");
    EXPECT_EQ(current(), "panel.board");
    const int value = scroll->verticalScrollBar()->value();
    // The stop's bottom, 16 points to spare, at the view's bottom edge.
    EXPECT_EQ(value, 1500 + 30 + 16 - scroll->viewport()->height());
}

TEST_F(KeyFocusTest, TheMonitorSeesKeysAndClicksOfTheMainWindow) {
    add({"toolbar.add", Area::toolbar, {100, 10, 30, 28}});
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    KeyFocus::shared().installMonitor();
    KeyFocus::shared().installMonitor(); // once
    ASSERT_TRUE(KeyFocus::shared().monitorInstalled());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // True means that a monitor swallowed the key, so here KeyFocus got it without being called
    // directly.
    EXPECT_TRUE(KeyMonitors::offer(tab));
    EXPECT_EQ(current(), "toolbar.add");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Sent through the application so that the monitor can see it on its way. The point (5, 5) is
    // outside toolbar.add, so the click only drops the current stop and leaves its place.
    QApplication::sendEvent(window.get(), &press);
    EXPECT_FALSE(KeyFocus::shared().current());
    EXPECT_EQ(KeyFocus::shared().clickedAt(), QPointF(5, 5));
}

TEST(FocusRingOutline, TheStrokeLiesBetweenTheGapAndTwoPointsOutTheHost) {
    QRectF host(10, 10, 40, 40);
    for (auto shape : {FocusRingShape::rounded(8), FocusRingShape::capsule(), FocusRingShape::circle()}) {
        // The host spans 10 to 50, so 3 points outside gives 7 to 53. The shape changes only the
        // corners: on a square host all three outlines have the same bounds.
        QRectF bounds = FocusRing::outline(host, shape, 2).boundingRect();
        // The outline is padded by gap + 2 = 4 and inset by half the line: 3 points outside.
        EXPECT_NEAR(bounds.left(), 7, 0.01);
        EXPECT_NEAR(bounds.right(), 53, 0.01);
        EXPECT_NEAR(bounds.top(), 7, 0.01);
        EXPECT_NEAR(bounds.bottom(), 53, 0.01);
    }
}

// The seven areas are numbered 0 to 6 in the order Tab visits them, from the sidebar's head to the
// panel's foot. A new area moves the upper bound, and these values must follow.
TEST(KeyFocusArea, RawValuesOutsideTheRangeMakeNoArea) {
    EXPECT_EQ(KeyFocus::areaFromRaw(0), Area::sidebarHead);
    EXPECT_EQ(KeyFocus::areaFromRaw(6), Area::panelFoot);
    EXPECT_FALSE(KeyFocus::areaFromRaw(7));
    EXPECT_FALSE(KeyFocus::areaFromRaw(-1));
}

} // namespace
} // namespace roza
