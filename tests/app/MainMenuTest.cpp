#include "app/MainMenu.h"

#include "base/MainActor.h"
#include "prefs/Command.h"
#include "prefs/ShortcutRules.h"

#include "kit/FirstClickWindow.h"
#include "kit/KeyFocus.h"
#include "kit/MainWindowSlot.h"
#include "kit/Toasts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace roza;
using M = Modifier;

namespace {

QAction* rowTitled(const QMenuBar& bar, const QString& title) {
    for (QAction* top : bar.actions())
        if (top->menu())
            for (QAction* row : top->menu()->actions())
                if (row->text() == title) return row;
    return nullptr;
}

} // namespace

TEST(MainMenu, findsTheRowThatUsesACombination) {
    qtApp(); // the program's one application: others made and ended leave dead objects behind
    std::unique_ptr<QMenuBar> bar(MainMenu::build("Roza"));

    struct Case {
        const char* character;
        ModifierFlags modifiers;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"k", {M::command}, "Search"},
        {"z", {M::shift, M::command}, "Redo"},
        {"z", {M::command}, "Undo"},
        {"i", {M::option, M::command}, "Inspector"},
        {"\uF70E", {}, "Enter Full Screen"}, // F11
        {"\uF728", {}, "Move to Trash"},     // Delete
        {"f", {M::control, M::command}, std::nullopt},
        {"\b", {M::command}, std::nullopt},
        {"h", {M::command}, std::nullopt}, // the desktops hide no application
        {"q", {M::option, M::command}, std::nullopt},
        {"w", {M::command}, "Close Window"}, // File's row comes before Window's
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainMenu::titleForShortcut(bar.get(), 0, c.character, c.modifiers), c.title) << c.character;

    // A capital key equivalent carries shift of its own.
    QMenu* extra = bar->addMenu("Extra");
    QAction* capital = extra->addAction("Capital");
    MainMenu::setKeyEquivalent(capital, "P", {M::command});
    EXPECT_EQ(MainMenu::titleForShortcut(bar.get(), 0, "p", {M::shift, M::command}), "Capital");
    EXPECT_EQ(MainMenu::titleForShortcut(bar.get(), 0, "p", {M::command}), std::nullopt);
    EXPECT_EQ(capital->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
}

TEST(MainMenu, commandRowsPerformTheirCommandsWithCtrlAsCommand) {
    qtApp(); // the program's one application: others made and ended leave dead objects behind
    MainLoop loop;
    std::unique_ptr<QMenuBar> bar(MainMenu::build("Roza"));
    std::vector<std::string> heard;
    auto observer = Command::observe([&](Command c) { heard.emplace_back(c.rawValue()); });

    for (const char* title : {"Search", "Find", "Actual Size", "Import", "Back Up Now"}) {
        QAction* row = rowTitled(*bar, title);
        ASSERT_NE(row, nullptr) << title;
        row->trigger();
    }
    loop.drain();
    EXPECT_EQ(heard, (std::vector<std::string>{"search", "search", "zoom-fit", "import", "back-up-now"}));

    EXPECT_EQ(rowTitled(*bar, "Settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(rowTitled(*bar, "New Board")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_EQ(rowTitled(*bar, "Enter Full Screen")->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(rowTitled(*bar, "Enter Full Screen")->shortcutContext(), Qt::WindowShortcut);
    // Delete is shown, and left to the focused view: a text field or the canvas keeps its own Delete.
    EXPECT_EQ(rowTitled(*bar, "Move to Trash")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(rowTitled(*bar, "Move to Trash")->shortcutContext(), Qt::WidgetShortcut);
    // Two rows show Ctrl+W; only File's holds the shortcut, so the keys are never ambiguous, and it
    // holds it in every window of the program.
    EXPECT_EQ(rowTitled(*bar, "Close")->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(rowTitled(*bar, "Close Window")->shortcutContext(), Qt::ApplicationShortcut);
    // Ctrl+Q quits from Settings too.
    const QAction* quit = nullptr;
    for (QAction* top : bar->actions())
        for (QAction* row : top->menu() ? top->menu()->actions() : QList<QAction*>{})
            if (row->text().startsWith(QLatin1String("Quit "))) quit = row;
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcutContext(), Qt::ApplicationShortcut);
}

namespace {

// A key pressed in a window, as the keyboard gives it to the window's focus (the menu's shortcuts
// are tried first).
void pressKeyIn(QWidget& window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// The library window with the program's menu bar in it, active.
struct MenuBarWindow {
    FirstClickWindow window;
    MenuBarWindow() {
        window.setMenuBar(MainMenu::build("Roza"));
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

void clearToasts() {
    Toasts& toasts = Toasts::shared();
    while (!toasts.stack().empty()) toasts.dismiss(toasts.stack().front().id);
}

// That window with a page that can take the keyboard and a text field on it, no notice up.
struct WindowWithField : MenuBarWindow {
    QWidget* page = new QWidget;
    QLineEdit* field = new QLineEdit(page);
    WindowWithField() {
        window.setCentralWidget(page);
        QApplication::setActiveWindow(&window);
        page->setFocusPolicy(Qt::StrongFocus);
        clearToasts();
    }
};

} // namespace

// With the library window hidden in the tray, its menu row is hidden too: Ctrl+W still closes the
// window that has the keys.
TEST(MainMenu, ctrlWClosesAWindowWhileTheLibraryWindowIsHidden) {
    qtApp();
    MenuBarWindow main;
    main.window.hide();
    QWidget secondary(nullptr, Qt::Window); // Settings
    secondary.show();
    QApplication::setActiveWindow(&secondary);
    pressKeyIn(secondary, Qt::Key_W, Qt::ControlModifier, "w");
    EXPECT_FALSE(secondary.isVisible());
}

TEST(MainMenu, ctrlWClosesWhicheverWindowHasTheKeys) {
    qtApp();
    MenuBarWindow main;
    QWidget secondary(nullptr, Qt::Window); // Settings, a developer sheet
    secondary.show();
    QApplication::setActiveWindow(&secondary);
    ASSERT_EQ(MainMenu::targetWindow(), &secondary);
    pressKeyIn(secondary, Qt::Key_W, Qt::ControlModifier, "w");
    EXPECT_FALSE(secondary.isVisible());
    EXPECT_TRUE(main.window.isVisible());
}

// The menu row goes with its shown window, as at a quit: as the row is taken down its menus send
// their last events through every filter of the application's events, and none reads the row then,
// nor once it is gone (the sanitizer builds name any such read).
TEST(MainMenu, theMenuRowGoesWithItsWindow) {
    qtApp();
    auto main = std::make_unique<MenuBarWindow>();
    const QPointer<QMenuBar> bar = qobject_cast<QMenuBar*>(main->window.menuWidget());
    ASSERT_TRUE(bar);
    main.reset();
    EXPECT_FALSE(bar);
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    pressKeyIn(field, Qt::Key_A, Qt::NoModifier, "a");
    pressKeyIn(field, Qt::Key_F10, Qt::NoModifier, "");
    EXPECT_EQ(field.text(), "a");
}

TEST(MainMenu, ctrlZUndoesWhatTheNoticeOnScreenOffersWhileItIsOffered) {
    qtApp();
    WindowWithField main;
    QLineEdit* field = main.field;
    Toasts& toasts = Toasts::shared();

    int trashUndone = 0;
    toasts.show("Moved to Trash", Toasts::Tone::quiet, std::string("Undo"), 6, [&] { ++trashUndone; });
    toasts.show("Copied", Toasts::Tone::success); // a notice without an offer above it changes nothing
    // A text field with the keys undoes its own typing.
    field->setFocus();
    field->insert("words");
    pressKeyIn(main.window, Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(trashUndone, 0);
    // Elsewhere the notice's offer is taken, once, and the notice goes.
    field->clearFocus();
    main.page->setFocus();
    pressKeyIn(main.window, Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_EQ(trashUndone, 1);
    EXPECT_FALSE(toasts.offeredUndo());
    pressKeyIn(main.window, Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_EQ(trashUndone, 1);
    clearToasts();
}

TEST(MainMenu, aCaptureShortcutMayNotTakeKeysOneOfItsRowsUses) {
    qtApp();
    auto bar = std::make_unique<QMenuBar>();
    QAction* row = bar->addMenu("Item")->addAction("Inspector");
    MainMenu::setKeyEquivalent(row, "i", {M::option, M::command});
    MainMenu::installShortcutChecks(bar.get());
    const ShortcutRules::Checks live = ShortcutRules::Checks::live();
    EXPECT_EQ(ShortcutRules::check("captureArea", "Alt+Command+I", {}, live),
              ShortcutRules::Verdict::refuse(ShortcutRules::Conflict::program("Inspector")));
    EXPECT_EQ(ShortcutRules::check("captureArea", "Alt+Command+J", {}, live).kind,
              ShortcutRules::Verdict::Kind::accept);
    // Once the menu is gone nothing is found in it.
    bar.reset();
    EXPECT_EQ(ShortcutRules::check("captureArea", "Alt+Command+I", {}, live).kind,
              ShortcutRules::Verdict::Kind::accept);
    ShortcutRules::Checks::installLive(ShortcutRules::Checks::none());
}

namespace {

QMenu* menuTitled(const QMenuBar& bar, const QString& title) {
    for (QAction* top : bar.actions())
        if (top->menu() && top->menu()->title() == title) return top->menu();
    return nullptr;
}

// The Edit menu as it stands while it is open: its Undo and Redo rows, enabled or not.
struct EditRows {
    bool undo = false;
    bool redo = false;
};
EditRows editRowsOpen(QMenuBar& bar) {
    QMenu* edit = menuTitled(bar, "Edit");
    MainMenu::validateRows(edit);
    EditRows rows{rowTitled(bar, "Undo")->isEnabled(), rowTitled(bar, "Redo")->isEnabled()};
    MainMenu::restoreRows(edit);
    return rows;
}

} // namespace

// Undo and Redo are offered exactly when choosing them does something: nothing to undo (a fresh
// library, a notice's offer gone with the notice) leaves them off.
TEST(MainMenu, undoAndRedoAreOnExactlyWhenTheyWillDoSomething) {
    qtApp();
    WindowWithField main;
    QWidget* page = main.page;
    QLineEdit* field = main.field;
    Toasts& toasts = Toasts::shared();
    QMenuBar& bar = *main.window.menuBar();
    page->setFocus();

    struct Step {
        const char* what;
        std::function<void()> act;
        bool undo, redo;
    };
    std::string offer;
    const Step steps[] = {
        {"nothing done yet", [] {}, false, false},
        {"a notice offers to undo a move to the Trash",
         [&] { offer = toasts.show("Moved to Trash", Toasts::Tone::quiet, std::string("Undo"), 6, [] {}); }, true,
         false},
        {"that notice has gone", [&] { toasts.dismiss(offer); }, false, false},
        {"a text field with nothing typed", [&] { field->setFocus(); }, false, false},
        {"words typed in it", [&] { field->insert("words"); }, true, false},
        {"its typing undone", [&] { field->undo(); }, false, true},
        {"the keyboard away from the field again",
         [&] {
             field->clearFocus();
             page->setFocus();
         },
         false, false},
    };
    for (const Step& step : steps) {
        step.act();
        const EditRows rows = editRowsOpen(bar);
        EXPECT_EQ(rows.undo, step.undo) << step.what;
        EXPECT_EQ(rows.redo, step.redo) << step.what;
    }
    // Closed, the rows keep their keys: Ctrl+Z still reaches whatever takes it.
    EXPECT_TRUE(rowTitled(bar, "Undo")->isEnabled());
    clearToasts();
}

// A click on the library window's menu row while another program's window is in front opens the
// menu before the window is told it is active (Wayland tells it after a round trip, and Qt lets no
// activation through while a menu is open): Edit still offers the notice's Undo, and takes it.
TEST(MainMenu, editOffersTheNoticesUndoWhileNoWindowIsActiveYet) {
    qtApp();
    WindowWithField main;
    MainWindowSlot::set(&main.window);
    QMenuBar& bar = *main.window.menuBar();
    Toasts& toasts = Toasts::shared();
    int trashUndone = 0;
    toasts.show("Moved to Trash", Toasts::Tone::quiet, std::string("Undo"), 6, [&] { ++trashUndone; });
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(MainMenu::targetWindow(), &main.window);
    EXPECT_TRUE(editRowsOpen(bar).undo);
    rowTitled(bar, "Undo")->trigger();
    EXPECT_EQ(trashUndone, 1);
    EXPECT_FALSE(toasts.offeredUndo());
    MainWindowSlot::set(nullptr);
    clearToasts();
}

// Escape out of an open menu gives the keyboard back to what had it, where Qt's menu bar keeps it,
// its title lit, until a second Escape. While the bar holds the keyboard (its titles walked from the
// keys), the rows still act on what had the keys before: Ctrl+Z undoes there, and Edit offers Undo.
TEST(MainMenu, theEditRowsReachTheFocusedViewAfterAMenuClosesWithEscape) {
    qtApp();
    WindowWithField main;
    QMenuBar& bar = *main.window.menuBar();
    QLineEdit* field = main.field;
    ASSERT_TRUE(spinUntil([&] { return field->isVisible(); }));
    field->setFocus();
    field->insert("words");
    ASSERT_TRUE(editRowsOpen(bar).undo);

    bar.setActiveAction(menuTitled(bar, "Edit")->menuAction());
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::activePopupWidget(), &escape);
    // The window's own keyboard, whether or not the test's desktop keeps the window active.
    EXPECT_TRUE(spinUntil([&] { return !QApplication::activePopupWidget() && main.window.focusWidget() == field; }))
        << "the field has the keyboard back";

    QApplication::setActiveWindow(&main.window);
    bar.setFocus(Qt::MenuBarFocusReason); // the bar's titles walked from the keys
    ASSERT_EQ(QApplication::focusWidget(), &bar);
    EXPECT_TRUE(editRowsOpen(bar).undo) << "Undo is offered for the field's typing";
    pressKeyIn(main.window, Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_EQ(field->text(), "") << "Ctrl+Z undid the field's typing";
    EXPECT_TRUE(editRowsOpen(bar).redo);
    field->setFocus();
}

TEST(MainMenu, windowsMaximizeRowSaysWhatItWillDo) {
    qtApp();
    MenuBarWindow main;
    QMenu* window = menuTitled(*main.window.menuBar(), "Window");
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    ASSERT_NE(rowTitled(*main.window.menuBar(), "Maximize"), nullptr);
    main.window.setWindowState(Qt::WindowMaximized);
    emit window->aboutToShow();
    EXPECT_EQ(rowTitled(*main.window.menuBar(), "Maximize"), nullptr);
    QAction* restore = rowTitled(*main.window.menuBar(), "Restore");
    ASSERT_NE(restore, nullptr);
    restore->trigger();
    EXPECT_FALSE(main.window.windowState().testFlag(Qt::WindowMaximized));
    emit window->aboutToShow();
    EXPECT_NE(rowTitled(*main.window.menuBar(), "Maximize"), nullptr);
}

// About Roza opens a box with the name and version that is at least as wide as its title in bold and
// the room a title bar keeps for its buttons, so the desktop shows "About Roza" whole in its title
// bar (a box as wide as "Roza 0.1.0" alone had the title cut to "Abo… oza").
TEST(MainMenu, theAboutBoxIsWideEnoughForItsTitle) {
    qtApp();
    std::unique_ptr<QMenuBar> bar(MainMenu::build("Roza"));
    QAction* about = rowTitled(*bar, "About Roza");
    ASSERT_NE(about, nullptr);
    about->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) box = found;
        return box != nullptr;
    }));
    EXPECT_EQ(box->windowTitle(), "About Roza");
    EXPECT_TRUE(box->text().startsWith("Roza ")) << box->text().toStdString();
    QFont bold = box->font();
    bold.setBold(true);
    ASSERT_TRUE(spinUntil([&] { return box->width() > 0; }));
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance("About Roza") + MainMenu::kTitleBarRoom);
    QPointer<QMessageBox> held(box);
    box->close();
    EXPECT_TRUE(spinUntil([&] { return held.isNull(); })) << "the closed box stays";
}

// The desktops' keys to the menus, from anywhere in the window: F10 opens the first menu, Alt pressed
// and let go alone opens it too, and Alt with a menu's first letter opens that menu. A view that takes
// Alt and letters itself keeps them; F10 still opens the menus from it.
TEST(MainMenu, f10AltAndAltWithALetterOpenTheMenus) {
    qtApp();
    WindowWithField main;
    QMenuBar& bar = *main.window.menuBar();
    ASSERT_TRUE(spinUntil([&] { return main.page->isVisible(); }));
    main.page->setFocus();
    const auto opened = [&]() -> QString {
        if (!spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) return {};
        const QString title = bar.activeAction() ? bar.activeAction()->text() : QString();
        auto* popup = QApplication::activePopupWidget();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(popup, &escape);
        spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
        // Offscreen, a closed menu leaves no window active; a desktop gives the window back.
        QApplication::setActiveWindow(&main.window);
        main.page->setFocus();
        return title;
    };
    struct Case {
        const char* keys;
        std::function<void()> press;
        QString menu;
    };
    const auto alone = [&] {
        QWidget* target = main.window.focusWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    const Case cases[] = {
        {"F10", [&] { pressKeyIn(main.window, Qt::Key_F10, Qt::NoModifier, ""); }, "Roza"},
        {"Alt alone", alone, "Roza"},
        {"Alt+E", [&] { pressKeyIn(main.window, Qt::Key_E, Qt::AltModifier, "e"); }, "Edit"},
        {"Alt+V", [&] { pressKeyIn(main.window, Qt::Key_V, Qt::AltModifier, "v"); }, "View"},
        {"Alt+H", [&] { pressKeyIn(main.window, Qt::Key_H, Qt::AltModifier, "h"); }, "Help"},
    };
    for (const Case& one : cases) {
        one.press();
        EXPECT_EQ(opened().toStdString(), one.menu.toStdString()) << one.keys;
    }
    // Alt and a letter that is no menu's, and Alt+letter on a view that keeps them, open none.
    ASSERT_EQ(QApplication::focusWidget(), main.page);
    pressKeyIn(main.window, Qt::Key_Q, Qt::AltModifier, "q");
    spinFor(100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    main.page->setProperty(ownsAltLetters, true);
    QApplication::setActiveWindow(&main.window);
    main.page->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), main.page);
    pressKeyIn(main.window, Qt::Key_W, Qt::AltModifier, "w");
    spinFor(100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the view's own Alt+W opened the Window menu";
    pressKeyIn(main.window, Qt::Key_F10, Qt::NoModifier, "");
    EXPECT_EQ(opened().toStdString(), "Roza");
    main.page->setProperty(ownsAltLetters, QVariant());
}
