#pragma once

// The one table from keys to the commands of a one-line text field: every field of the program that
// acts on Return, Escape, the arrows, Tab or Backspace itself (the sidebar's name fields, the search,
// the tag entry, the palette) reads its keys through here, so the same key means the same thing in
// each. Keys the table does not name are left to the field.
//
// A field answers a command in `event()` rather than `keyPressEvent()`: Qt moves the focus on Tab
// before a key press reaches the widget, and a window shortcut on Escape or Return would take the key
// first unless the field claims it (`claimShortcut`).

#include <Qt>

#include <optional>
#include <string_view>

class QEvent;
class QKeyEvent;

namespace roza {

enum class FieldCommand {
    moveUp,          // Up
    moveDown,        // Down
    insertNewline,   // Return, keypad Enter, Shift-Return
    cancelOperation, // Escape, Command-.
    insertTab,       // Tab
    insertBacktab,   // Shift-Tab
    deleteBackward,  // Backspace
};

struct FieldCommands {
    // The command of a key with its modifiers (the keypad flag ignored); nothing for other keys.
    static std::optional<FieldCommand> of(int key, Qt::KeyboardModifiers modifiers);
    static std::optional<FieldCommand> of(const QKeyEvent& event);
    // The command of a key press event; nothing for any other event.
    static std::optional<FieldCommand> fromEvent(QEvent* event);
    // For a shortcut-override event whose key is one of the table's: accepts it, so the key reaches
    // the field instead of a window shortcut, and answers true. Any other event: false.
    static bool claimShortcut(QEvent* event);
    // The command's name, for logs and tests: "moveUp", "insertNewline", ...
    static std::string_view name(FieldCommand command);
};

} // namespace roza
