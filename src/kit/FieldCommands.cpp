/*
 * Looks up the editing command for a key and its modifiers, and leaves carrying it out to the
 * caller. `fromEvent` admits only key presses and `claimShortcut` only shortcut overrides, but
 * both end in the same switch, so a key claimed from the window's shortcuts is one its key press
 * will resolve too.
 */
#include "kit/FieldCommands.h"

#include <QKeyEvent>

namespace roza {

std::optional<FieldCommand> FieldCommands::of(int key, Qt::KeyboardModifiers modifiers) {
    // Keypad Enter carries the keypad flag; left in, it would count as neither plain nor shifted.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    const bool plain = held == Qt::NoModifier;
    const bool shifted = held == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Up:
        return plain ? std::optional(FieldCommand::moveUp) : std::nullopt;
    case Qt::Key_Down:
        return plain ? std::optional(FieldCommand::moveDown) : std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return plain || shifted ? std::optional(FieldCommand::insertNewline) : std::nullopt;
    case Qt::Key_Escape:
        return plain ? std::optional(FieldCommand::cancelOperation) : std::nullopt;
    case Qt::Key_Period:
        // Qt's ControlModifier is the Command key on macOS and Ctrl elsewhere.
        return held == Qt::ControlModifier ? std::optional(FieldCommand::cancelOperation) : std::nullopt;
    case Qt::Key_Tab:
        if (plain) return FieldCommand::insertTab;
        return shifted ? std::optional(FieldCommand::insertBacktab) : std::nullopt;
    // Shift-Tab can arrive as Key_Backtab with Shift still held, or as Key_Tab with Shift; both
    // give insertBacktab.
    case Qt::Key_Backtab:
        return plain || shifted ? std::optional(FieldCommand::insertBacktab) : std::nullopt;
    case Qt::Key_Backspace:
        return plain || shifted ? std::optional(FieldCommand::deleteBackward) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<FieldCommand> FieldCommands::of(const QKeyEvent& event) { return of(event.key(), event.modifiers()); }

std::optional<FieldCommand> FieldCommands::fromEvent(QEvent* event) {
    // The type test must come before the cast, which is only valid for key events.
    if (!event || event->type() != QEvent::KeyPress) return std::nullopt;
    return of(*static_cast<QKeyEvent*>(event));
}

bool FieldCommands::claimShortcut(QEvent* event) {
    if (!event || event->type() != QEvent::ShortcutOverride) return false;
    // A key outside the table stays unaccepted, so window shortcuts on it still work.
    if (!of(*static_cast<QKeyEvent*>(event))) return false;
    // Once accepted, Qt delivers the key as an ordinary press, which `fromEvent` can then read.
    event->accept();
    return true;
}

std::string_view FieldCommands::name(FieldCommand command) {
    switch (command) {
    case FieldCommand::moveUp:
        return "moveUp";
    case FieldCommand::moveDown:
        return "moveDown";
    case FieldCommand::insertNewline:
        return "insertNewline";
    case FieldCommand::cancelOperation:
        return "cancelOperation";
    case FieldCommand::insertTab:
        return "insertTab";
    case FieldCommand::insertBacktab:
        return "insertBacktab";
    case FieldCommand::deleteBackward:
        return "deleteBackward";
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return "";
}

} // namespace roza
