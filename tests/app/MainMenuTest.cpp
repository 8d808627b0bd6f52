#include "app/MainMenu.h"

#include "base/MainActor.h"
#include "prefs/Command.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <memory>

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
    // Two rows show Ctrl+W; only File's holds the shortcut, so the keys are never ambiguous.
    EXPECT_EQ(rowTitled(*bar, "Close")->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(rowTitled(*bar, "Close Window")->shortcutContext(), Qt::WindowShortcut);
}

TEST(MainMenu, windowRowsAreTheDesktopsOwn) {
    qtApp();
    std::unique_ptr<QMenuBar> bar(MainMenu::build("Roza"));
    EXPECT_NE(rowTitled(*bar, "Maximize"), nullptr);
    EXPECT_NE(rowTitled(*bar, "Minimize"), nullptr);
    for (const char* gone : {"Zoom", "Hide Roza", "Hide Others", "Show All", "Services"})
        EXPECT_EQ(rowTitled(*bar, gone), nullptr) << gone;

    // The full-screen row says what choosing it does now.
    QMainWindow window;
    window.show();
    QApplication::setActiveWindow(&window); // the rows act on the active window
    ASSERT_EQ(MainMenu::targetWindow(), &window);
    QMenu* view = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == QLatin1String("View")) view = top->menu();
    ASSERT_NE(view, nullptr);
    window.setWindowState(Qt::WindowFullScreen);
    emit view->aboutToShow();
    EXPECT_NE(rowTitled(*bar, "Exit Full Screen"), nullptr);
    window.setWindowState(Qt::WindowNoState);
    emit view->aboutToShow();
    EXPECT_NE(rowTitled(*bar, "Enter Full Screen"), nullptr);
}
