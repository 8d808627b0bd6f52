#include "UI/Sidebar/SidebarFixture.h"

#include "kit/design/Spring.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuEntry.h"
#include "kit/ScreenKit.h"
#include "kit/ScrollThumb.h"
#include "kit/TitleBarButton.h"
#include "kit/WindowEdgeGrips.h"
#include "support/AccessibleWalk.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/plain/SettingsTab.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsRail.h"
#include "UI/Settings/SettingsWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace roza {
namespace {

class SettingsWindowTest : public SidebarFixture {
protected:
    // The window's model reaches nothing outside the test: no desktop effects, no permission reads.
    static void quiet(SettingsWindow& window) {
        window.settings().effects = {};
        window.settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
    }
};

// A widget that takes clicks but tells a screen reader nothing: the fault the walk is for.
class MuteTile : public QWidget {
protected:
    void mouseReleaseEvent(QMouseEvent*) override {}
};

TEST_F(SettingsWindowTest, TheWalkFindsAPlaceThatTakesClicksUnnamed) {
    QWidget window;
    window.resize(200, 100);
    auto* named = new QPushButton("Send", &window);
    named->setGeometry(10, 10, 80, 30);
    auto* mute = new MuteTile;
    mute->setParent(&window);
    mute->setGeometry(100, 10, 80, 30);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<AccessibleWalk::Unreachable> found = AccessibleWalk::unreachable(&window);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(QRect(100, 10, 80, 30).contains(found.front().at));
    mute->setAccessibleName("Tile"); // a name alone is not enough: the role says nothing
    EXPECT_EQ(AccessibleWalk::unreachable(&window).size(), 1u);
}

// Settings is a window for a screen reader, as the main window is, named by its title.
TEST_F(SettingsWindowTest, AScreenReaderHearsSettingsAsAWindow) {
    SettingsWindow window(model.get());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Window);
    EXPECT_EQ(element->text(QAccessible::Name), "Settings");
    // The rail's profile line is one element, the circle's letter and the name merged in its label.
    EXPECT_TRUE(AccessibleWalk::holdsNamed(window.rail(), "R, Roza"));
}

// A rail too short for its tabs scrolls them, without a scroll bar taking the rail's width.
TEST_F(SettingsWindowTest, AShortRailScrollsItsTabsWithoutIndicators) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    SettingsRail rail(window.settings());
    rail.resize(200, 240);
    rail.show();
    QCoreApplication::processEvents();
    QScrollArea* list = rail.tabList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->widget()->isAncestorOf(rail.glide()));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the five tabs do not fit in 240 points";
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    RailTabRow* last = rail.row(SettingsTabs::all.back());
    ASSERT_TRUE(last);
    list->ensureWidgetVisible(last, 0, 0);
    const QRect shown(last->mapTo(list->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(list->viewport()->rect().contains(shown)) << "the last tab scrolls into view";
}

// The glide is as tall as its five rows: below Account the pointer has left it, the highlight fades
// there rather than staying on Account, and a click there picks no tab.
TEST_F(SettingsWindowTest, BelowTheLastTabIsOutsideTheRailsHighlight) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().setTab(SettingsTab::general);
    SettingsRail rail(window.settings());
    rail.resize(200, 620);
    rail.show();
    QCoreApplication::processEvents();
    SettingsGlide* glide = rail.glide();
    RailTabRow* account = rail.row(SettingsTab::account);
    ASSERT_TRUE(glide && account);
    EXPECT_EQ(glide->height(), account->geometry().bottom() + 1) << "the glide ends with its last row";
    const QPoint below = account->mapTo(&rail, QPoint(account->width() / 2, account->height() + 40));
    QWidget* there = rail.childAt(below);
    EXPECT_TRUE(there != glide && !glide->isAncestorOf(there));
    glide->pointerAt(account->geometry().center().y()); // the highlight comes to Account
    ASSERT_TRUE(there);
    const QPointF local = there->mapFrom(&rail, QPointF(below));
    QMouseEvent release(QEvent::MouseButtonRelease, local, there->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(there, &release);
    EXPECT_EQ(window.settings().tab(), SettingsTab::general) << "a click below Account picks nothing";
}

// A screen reader finds the tab shown as the selected one of the rail's buttons, and presses a tab.
TEST_F(SettingsWindowTest, TheRailsChosenTabIsSelectedForScreenReaders) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().setTab(SettingsTab::general);
    QAccessibleInterface* general = QAccessible::queryAccessibleInterface(window.rail()->row(SettingsTab::general));
    QAccessibleInterface* library = QAccessible::queryAccessibleInterface(window.rail()->row(SettingsTab::library));
    ASSERT_TRUE(general && library);
    EXPECT_EQ(library->role(), QAccessible::Button);
    EXPECT_EQ(library->text(QAccessible::Name), QStringLiteral("Library"));
    EXPECT_TRUE(general->state().selected);
    EXPECT_FALSE(library->state().selected);
    EXPECT_TRUE(library->state().selectable);
    ASSERT_TRUE(library->actionInterface());
    library->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window.settings().tab(), SettingsTab::library);
    EXPECT_TRUE(library->state().selected);
    EXPECT_FALSE(general->state().selected);
}

// A screen reader finds the pane's title and each section's title as headings.
TEST_F(SettingsWindowTest, ThePaneTitleAndSectionTitlesAreHeadings) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().setTab(SettingsTab::library);
    window.show();
    QCoreApplication::processEvents();
    const auto roleOf = [&](const QString& text) -> std::optional<QAccessible::Role> {
        for (ScreenText* shown : window.findChildren<ScreenText*>())
            if (shown->text() == text && shown->isVisible())
                if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown))
                    return element->role();
        return std::nullopt;
    };
    EXPECT_EQ(roleOf(QStringLiteral("Library")), QAccessible::Heading) << "the pane's title";
    EXPECT_EQ(roleOf(QStringLiteral("Cloud backup")), QAccessible::Heading) << "a section's title";
}

// Only the walking keys are the window's own: Escape goes on to what has the keyboard, and Settings
// stays open and on its tab.
TEST_F(SettingsWindowTest, EscapeIsPassedOnAndLeavesTheWindowOpen) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().setTab(SettingsTab::capture);
    window.show();
    QApplication::setActiveWindow(&window);
    window.setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(window.handleKey(escape));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window, &typed);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.settings().tab(), SettingsTab::capture);
}

// A volume set on the slider and a tab changed before the save's pause is over: the pane goes with
// the card, and the new level is stored all the same.
TEST_F(SettingsWindowTest, AVolumeSetJustBeforeTheTabChangesIsStored) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().setTab(SettingsTab::general);
    window.show();
    QCoreApplication::processEvents();
    SoundsCard* card = nullptr;
    for (QWidget* widget : window.pane()->findChildren<QWidget*>())
        if ((card = dynamic_cast<SoundsCard*>(widget))) break;
    ASSERT_NE(card, nullptr);
    card->saver().changed(0.35);
    window.settings().setTab(SettingsTab::capture);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto stored = [&] {
        const JSONValue value = window.settings().prefs().value(PrefKeys::interfaceSoundLevel);
        return value.numberValue() ? std::optional<double>(value.numberValue()->value) : std::nullopt;
    };
    EXPECT_NE(stored(), 0.35) << "not before the pause is over";
    KitTimers::advance(0.5);
    EXPECT_EQ(stored(), 0.35);
}

// Every place of every pane, and of the rail, that takes a click is an element a screen reader
// reaches and can name: its rows' controls, the libraries' action buttons, the choice tiles, the
// segments and the slider.
TEST_F(SettingsWindowTest, EveryClickablePlaceOfEveryPaneIsNamedForScreenReaders) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.show();
    for (SettingsTab tab :
         {SettingsTab::general, SettingsTab::capture, SettingsTab::ai, SettingsTab::library, SettingsTab::account}) {
        window.settings().setTab(tab);
        QCoreApplication::processEvents();
        // Tall enough for the whole pane to lie in view, so every row is tried.
        window.resize(760, std::max(620, window.pane()->sizeHint().height() + 120));
        QCoreApplication::processEvents();
        std::string faults;
        for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(&window))
            faults += fault.describe() + "\n";
        EXPECT_TRUE(faults.empty()) << SettingsTabs::title(tab) << ":\n" << faults;
    }
}

// The desktop frames Settings with nothing: its content reaches the top edge, and its own close,
// minimize and maximize buttons stand in the rail's top strip, 14 points in, one step apart, centred in
// the top 40 points, wherever the window's width puts its right edge; they do what the desktop's do,
// and grips along the edges resize it.
TEST_F(SettingsWindowTest, SettingsDrawsItsOwnTitleBarWithItsButtonsInTheRailsStrip) {
    SettingsWindow window(model.get());
    quiet(window);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), "Settings");
    EXPECT_TRUE(window.findChild<WindowEdgeGrips*>());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.rail()->mapTo(&window, QPoint(0, 0)), QPoint(0, 0)) << "the rail reaches the top edge";
    const auto& buttons = window.windowButtons();
    const char* names[] = {"Close", "Minimize", "Maximize"};
    const auto placed = [&] {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(names[i]);
            TitleBarButton* button = buttons[i];
            EXPECT_EQ(button->accessibleName().toStdString(), names[i]);
            EXPECT_TRUE(button->isVisibleTo(&window));
            EXPECT_EQ(button->parentWidget(), window.rail()->strip());
            const QRect frame(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_EQ(frame.left(), 14 + TitleBarButton::windowStep * int(i));
            EXPECT_EQ(frame.center().y() + 1, 20) << "centred in the top 40 points";
        }
    };
    placed();
    for (const QSize size : {QSize(1100, 800), QSize(640, 480)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        placed();
    }
    buttons[2]->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(buttons[2]->accessibleName().toStdString(), "Restore");
    buttons[2]->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(buttons[2]->accessibleName().toStdString(), "Maximize");
    buttons[1]->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isMinimized());
    window.showNormal();
    QCoreApplication::processEvents();
    buttons[0]->click(); // closes as the window closes: hidden, kept for the next opening
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// Asked for again while minimised, Settings comes back as it was: maximised when it was maximised,
// at its own size when it was not.
TEST_F(SettingsWindowTest, OpeningAMinimisedWindowBringsItBackAsItWas) {
    showLibrary({"Inspiration"});
    SettingsWindow::setAppModelSource([this] { return model.get(); });
    SettingsWindow* window = SettingsWindow::open(SettingsTab::general);
    ASSERT_TRUE(window);
    quiet(*window);
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "at its own size");
        window->setWindowState(maximised ? Qt::WindowMaximized : Qt::WindowNoState);
        QCoreApplication::processEvents();
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isMinimized());
        EXPECT_EQ(SettingsWindow::open(SettingsTab::library), window);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(window->isMaximized(), maximised);
        EXPECT_TRUE(window->isVisible());
    }
    delete window;
    SettingsWindow::setAppModelSource(nullptr);
}

// Opening puts the keyboard on the chosen tab's row, the element a screen reader reads first, where
// the desktop gave it to the rail's nameless scroll view; neither scroll view is a stop of its own.
// Walking the tabs by the arrows takes the keyboard along.
TEST_F(SettingsWindowTest, OpeningPutsTheKeyboardOnTheChosenTab) {
    showLibrary({"Inspiration"});
    SettingsWindow::setAppModelSource([this] { return model.get(); });
    SettingsWindow* window = SettingsWindow::open(SettingsTab::library);
    ASSERT_TRUE(window);
    quiet(*window);
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->rail()->tabList()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window->body()->focusPolicy(), Qt::NoFocus);
    RailTabRow* library = window->rail()->row(SettingsTab::library);
    EXPECT_EQ(window->focusWidget(), library);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(library);
    EXPECT_EQ(element->text(QAccessible::Name), "Library");
    EXPECT_TRUE(element->state().selected);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(window->handleKey(down));
    EXPECT_EQ(window->settings().tab(), SettingsTab::account);
    EXPECT_EQ(window->focusWidget(), window->rail()->row(SettingsTab::account));
    // Opened again on another tab, the keyboard is on that one.
    SettingsWindow::open(SettingsTab::general);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->focusWidget(), window->rail()->row(SettingsTab::general));
    delete window;
    SettingsWindow::setAppModelSource(nullptr);
}

// The arrows, Home and End walk the tabs (Shift too), and are left to the window while a field is
// being edited, a menu is open, a dialog shows in the window, the search text is not empty, or Ctrl,
// Alt or Super is held.
TEST_F(SettingsWindowTest, TheWalkingKeysGiveWayToFieldsMenusDialogsSearchAndModifiers) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    quiet(window);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    const auto walks = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        window.settings().setTab(SettingsTab::capture);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        const bool used = window.handleKey(press);
        EXPECT_EQ(used, window.settings().tab() != SettingsTab::capture);
        return used;
    };
    EXPECT_TRUE(walks(Qt::Key_Down));
    EXPECT_TRUE(walks(Qt::Key_Up, Qt::ShiftModifier)) << "Shift alone does not count";
    EXPECT_TRUE(walks(Qt::Key_Home));
    EXPECT_TRUE(walks(Qt::Key_End));
    EXPECT_FALSE(walks(Qt::Key_Left)) << "no walking key";
    EXPECT_FALSE(walks(Qt::Key_Escape)) << "no walking key";
    for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(walks(Qt::Key_Down, held)) << held;

    window.settings().setQuery("dark");
    EXPECT_FALSE(walks(Qt::Key_Down)) << "a search being typed";
    window.settings().setQuery("");

    auto* field = new QLineEdit(window.pane());
    field->show();
    field->setFocus();
    EXPECT_FALSE(walks(Qt::Key_Down)) << "a field being edited";
    delete field;

    MenuController::shared().openAt({MenuEntry(MenuItem("Rename", [] {}))}, &window, QPointF(100, 100));
    ASSERT_TRUE(MenuController::shared().isOpen());
    EXPECT_FALSE(walks(Qt::Key_Down)) << "a menu open";
    MenuController::shared().closeAll(false);

    std::optional<bool> answered;
    Dialogs::confirm({"Sign out?", std::nullopt, std::nullopt, "Sign out", "Cancel", false}, &window,
                     [&answered](bool yes) { answered = yes; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(Dialogs::isShowing(&window));
    EXPECT_FALSE(walks(Qt::Key_Down)) << "a dialog in the window";
    Dialogs::cancelAll(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(walks(Qt::Key_Down)) << "and the keys walk again";
}

// A revealed row comes to the middle of the body over 0.14 s on the settle curve, where the scroll
// jumped; the request is cleared as it starts, the same anchor scrolls again, and an anchor no row
// carries scrolls nothing and is cleared all the same.
TEST_F(SettingsWindowTest, ARevealedRowGlidesToTheMiddleOfTheBody) {
    SettingsWindow window(model.get());
    quiet(window);
    window.settings().after = {}; // no flash to clear later
    window.settings().setTab(SettingsTab::general);
    window.resize(760, 480);
    window.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = window.body()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the General pane is taller than the window";
    QWidget* row = window.pane()->findChild<QWidget*>("autoplayMedia");
    ASSERT_TRUE(row);
    // Where the row's middle meets the body's, as the pane is laid out once the request is carried out.
    const auto target = [&] {
        const int middle = row->mapTo(window.body()->widget(), QPoint(0, row->height() / 2)).y();
        return std::clamp(middle - window.body()->viewport()->height() / 2, 0, bar->maximum());
    };
    const TimingCurve settle = TimingCurve::settle();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bar->setValue(0);
        window.settings().reveal("autoplayMedia", false);
        QCoreApplication::processEvents(); // the request waits for the next turn of the main queue
        EXPECT_FALSE(window.settings().scrollTarget());
        const int to = target();
        ASSERT_GT(to, 0);
        window.stepScroll();
        EXPECT_EQ(bar->value(), 0) << "it starts from where it was";
        FrameClock::advance(0.07);
        window.stepScroll();
        EXPECT_NEAR(bar->value(), to * settle.at(0.5), 1);
        EXPECT_LT(bar->value(), to);
        FrameClock::advance(0.07);
        window.stepScroll();
        EXPECT_EQ(bar->value(), to);
        // Well past its end the glide is over and its tick stopped (at its very end the clock's sums may
        // leave it a step short of over), so no step of it comes into what follows, however late the
        // event loop turns next.
        FrameClock::advance(1);
        window.stepScroll();
        EXPECT_EQ(bar->value(), to);
    }
    bar->setValue(0);
    window.settings().reveal("no-such-row", false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.settings().scrollTarget());
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
} // namespace roza
