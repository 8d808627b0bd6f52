/*
 * Checks the translation from Qt keys to a text field's commands, first as a plain table of key
 * and modifiers, then through real key events. A key without a command gives nullopt and stays
 * with the field. The event tests separate two steps: a key press yields the command, while a
 * shortcut override only claims the key.
 */
#include "kit/FieldCommands.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(FieldCommandsTest, KeysMapToTheFieldsCommands) {
    using M = Qt::KeyboardModifier;
    // One key with its modifiers and the command expected. Modifiers count: Return maps to a
    // newline plain or with Shift, but to nothing with Control.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<FieldCommand> command;
    };
    const Case cases[] = {
        {Qt::Key_Up, M::NoModifier, FieldCommand::moveUp},
        {Qt::Key_Down, M::KeypadModifier, FieldCommand::moveDown}, // the keypad's arrows too
        {Qt::Key_Return, M::NoModifier, FieldCommand::insertNewline},
        {Qt::Key_Enter, M::KeypadModifier, FieldCommand::insertNewline},
        {Qt::Key_Return, M::ShiftModifier, FieldCommand::insertNewline},
        {Qt::Key_Escape, M::NoModifier, FieldCommand::cancelOperation},
        {Qt::Key_Period, M::ControlModifier, FieldCommand::cancelOperation},
        {Qt::Key_Tab, M::NoModifier, FieldCommand::insertTab},
        {Qt::Key_Tab, M::ShiftModifier, FieldCommand::insertBacktab},
        {Qt::Key_Backtab, M::ShiftModifier, FieldCommand::insertBacktab},
        {Qt::Key_Backspace, M::NoModifier, FieldCommand::deleteBackward},
        // Left to the field: word and line moves, plain letters, shortcuts.
        {Qt::Key_Up, M::ShiftModifier, std::nullopt},
        {Qt::Key_Return, M::ControlModifier, std::nullopt},
        {Qt::Key_Backspace, M::AltModifier, std::nullopt},
        {Qt::Key_Period, M::NoModifier, std::nullopt},
        {Qt::Key_A, M::NoModifier, std::nullopt},
        {Qt::Key_Escape, M::ShiftModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldCommands::of(c.key, c.modifiers), c.command)
            << c.key << " " << int(c.modifiers) << " " << (c.command ? FieldCommands::name(*c.command) : "none");
    }
}

TEST(FieldCommandsTest, OnlyKeyPressesCarryCommandsAndTableKeysClaimTheirShortcut) {
    // The same key in both events, so only the event type can make the difference.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(FieldCommands::fromEvent(&press), FieldCommand::cancelOperation);
    EXPECT_EQ(FieldCommands::fromEvent(&release), std::nullopt);
    // Only a ShortcutOverride can be claimed; a press is refused even though its key has a
    // command.
    EXPECT_FALSE(FieldCommands::claimShortcut(&press));

    QKeyEvent escape(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // Qt creates events accepted, so without this the check on isAccepted() would pass even if
    // claimShortcut did nothing.
    escape.ignore();
    EXPECT_TRUE(FieldCommands::claimShortcut(&escape));
    EXPECT_TRUE(escape.isAccepted());
    QKeyEvent save(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
    save.ignore();
    // Control+S is no field command, so the event stays ignored and a shortcut bound to it can
    // still run.
    EXPECT_FALSE(FieldCommands::claimShortcut(&save));
    EXPECT_FALSE(save.isAccepted());
}

} // namespace
} // namespace roza
