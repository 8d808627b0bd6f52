#include "selftest/probes/PaletteProbes.h"

#include "app/MainMenu.h"
#include "desktop/RunEnd.h"
#include "prefs/Command.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/SelfTest.h"
#include "UI/FullView/Viewer.h"
#include "UI/Palette/CommandPalette.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace roza::PaletteProbes {

namespace {

void probeLine(bool holds, const std::string& label) { ToolbarSnapshot::probeLine("[palette] ", holds, label); }

void note(const std::string& text) { RunEnd::say("[palette] " + text); }

// The field that has the keyboard, as the probes send their keys to it.
QLineEdit* caretField() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// Sends a key the way the field takes its commands (Down, Up, Return, Escape); nowhere without a field.
void sendKey(int key) {
    QLineEdit* field = caretField();
    if (!field) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(field, &release);
}

QMenuBar* menuBarOf(QWidget* window) { return window ? window->findChild<QMenuBar*>() : nullptr; }

// Depth first; the last row whose key equivalent is `key` (case kept) wins.
QAction* findMenuItem(const QList<QAction*>& rows, const std::string& key, QAction* found) {
    for (QAction* row : rows) {
        if (MainMenu::keyEquivalent(row) == key) found = row;
        if (QMenu* submenu = row->menu()) found = findMenuItem(submenu->actions(), key, found);
    }
    return found;
}

QAction* findMenuItem(QWidget* window, const std::string& key) {
    QMenuBar* bar = menuBarOf(window);
    return bar ? findMenuItem(bar->actions(), key, nullptr) : nullptr;
}

// Ctrl+K pressed on whatever has the keyboard (the window when nothing has). A key press that does
// not come from the window system goes through Qt's shortcut map first (ShortcutOverride, then the
// shortcuts), as a typed one does, so a row whose shortcut would not fire, or a focus widget that
// keeps the key, is seen here. Whether the menu bar's "k" row ran from it.
bool pressMenuKey(QWidget* window) {
    QMenuBar* bar = menuBarOf(window);
    if (!bar) return false;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    bool took = false;
    QAction* row = findMenuItem(window, "k");
    QMetaObject::Connection ran;
    if (row) ran = QObject::connect(row, &QAction::triggered, [&took] { took = true; });
    const QKeyCombination key = MainMenu::keySequence("k", {Modifier::command})[0];
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), QStringLiteral("k"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), QStringLiteral("k"));
    QApplication::sendEvent(target, &release);
    QObject::disconnect(ran);
    return took;
}

// A row of the program's own: it sends one of the command bus's commands.
bool isCommandRow(const QAction* row) {
    return row && Command::named(row->data().toString().toStdString()).has_value();
}

void checkPaletteMenuKeys(QPointer<QWidget> window, bool menuTook) {
    CommandPalette& palette = CommandPalette::shared();
    probeLine(menuTook && palette.isOpen(), "⌘K opens it again");
    for (const char* key : {"k", ","})
        probeLine(isCommandRow(findMenuItem(window.data(), key)),
                  std::string("the menu bar's ⌘") + key + " reaches its target");
    sendKey(Qt::Key_Escape);
    probeLine(!palette.isOpen(), "Esc closes it");
}

void checkPaletteKeys(QPointer<QWidget> window) {
    CommandPalette& palette = CommandPalette::shared();
    probeLine(caretField() != nullptr, "the field has the caret");
    probeLine(palette.lit() == 0, "the first row is lit");
    sendKey(Qt::Key_Down);
    probeLine(palette.lit() == 1, "↓ lights the next row");
    sendKey(Qt::Key_Up);
    sendKey(Qt::Key_Up);
    probeLine(palette.lit() == 0, "↑ stops at the first row");
    sendKey(Qt::Key_Return);
    probeLine(!palette.isOpen(), "Return closes the palette");
    // Return opens the lit row: name what the full viewer shows, then close it again.
    Viewer& viewer = Viewer::shared();
    note("Return opened: " + (viewer.fullID() ? *viewer.fullID() : std::string("no item in the full view")));
    viewer.closeFull(false);
    const bool took = pressMenuKey(window.data());
    QTimer::singleShot(350, [window, took] { checkPaletteMenuKeys(window, took); });
}

void timePaletteCaret(QPointer<QWidget> window, std::chrono::steady_clock::time_point start) {
    if (caretField()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        note("the field took the caret after " + std::to_string(ms.count()) + " ms");
        sendKey(Qt::Key_Escape);
        probeLine(!CommandPalette::shared().isOpen(), "Esc closes it");
        return;
    }
    QTimer::singleShot(5, [window, start] { timePaletteCaret(window, start); });
}

} // namespace

void startPaletteKeys(QWidget* window, const std::string& keys) {
    QPointer<QWidget> held(window);
    if (keys == "esc") {
        timePaletteCaret(held, std::chrono::steady_clock::now());
        return;
    }
    QTimer::singleShot(350, [held] { checkPaletteKeys(held); });
}

void openForStill(QWidget* window, const std::string& text, const std::optional<std::string>& keys) {
    CommandPalette& palette = CommandPalette::shared();
    palette.setText("");
    palette.setLit(0);
    if (!palette.isOpen()) palette.show();
    palette.setText(text);
    if (keys) startPaletteKeys(window, *keys);
}

} // namespace roza::PaletteProbes
