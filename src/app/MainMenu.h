#pragma once

// The window's menu bar: the application menu, File, Edit, View, Go, Window and Help. Rows of the
// program send their Command through CommandTarget; rows of the window system (about, quit, the edit
// actions, window handling) act on the focused widget or the active window. Command is Ctrl, Control
// is Meta. Where the desktop has a key of its own for a row, the row has it: F11 for full screen,
// Delete for Move to Trash.

#include "prefs/Accelerator.h"

#include <QKeySequence>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QMessageBox;
class QWidget;

namespace roza::MainMenu {

// Key equivalents for keys that type no character, as the Mac writes them: the forward Delete key
// and the function keys F1 to F12.
inline constexpr char32_t kDeleteKey = 0xF728;
inline constexpr char32_t kF1Key = 0xF704;
inline constexpr char32_t kF12Key = 0xF70F;
inline constexpr std::string_view kDeleteKeyText = "\uF728";
inline constexpr std::string_view kF11KeyText = "\uF70E";

inline constexpr const char* kEnterFullScreen = "Enter Full Screen";
inline constexpr const char* kExitFullScreen = "Exit Full Screen";
// Window's maximise row, which says what it will do, as the window's own maximise button does.
inline constexpr const char* kMaximize = "Maximize";
inline constexpr const char* kRestore = "Restore";

// The menu bar for `applicationName`; the caller owns it (a window takes it with setMenuBar).
QMenuBar* build(const std::string& applicationName);

// The row's key equivalent (one character, "" for none; UTF-8) and its modifiers.
std::string keyEquivalent(const QAction* row);
ModifierFlags keyModifiers(const QAction* row);

// The title of the first row, depth first, whose key equivalent is `character` with exactly
// `modifiers`; a capital key equivalent counts as having shift. The key code is not compared.
std::optional<std::string> titleForShortcut(const QMenuBar* menu, std::uint32_t keyCode, std::string_view character,
                                            ModifierFlags modifiers);

// Makes `menu` the menu the capture shortcuts are checked against (ShortcutRules::Checks::live): a
// combination one of its rows uses is refused with that row's title. Nothing is found once it is gone.
void installShortcutChecks(QMenuBar* menu);

// The key sequence that types `character` with `modifiers`; empty when the character has no key.
QKeySequence keySequence(std::string_view character, ModifierFlags modifiers);

// Gives a row its key equivalent: shown in the menu, and its shortcut while the window is in front.
void setKeyEquivalent(QAction* row, std::string_view character, ModifierFlags modifiers);

// Enter Full Screen's action: the window into full screen, or out of it.
void toggleFullScreen(QWidget* window);

// The rows of a menu that the focused responder titles and enables (Undo and Redo, through its
// `validateItem`), as they are while the menu is up; `restoreRows` puts back their own titles, enabled.
void validateRows(QMenu* menu);
void restoreRows(QMenu* menu);

// The widget that window-system rows act on: the active window, else the main window (MainWindowSlot).
QWidget* targetWindow();

// Room the desktop's title bar keeps beside a window's title: its window menu, minimise, maximise and
// close buttons and its margins.
inline constexpr int kTitleBarRoom = 176;
// The About box: the program's icon, its name and version, at least as wide as its title in bold
// and the title bar's room, so the desktop's title bar shows "About Roza" whole.
std::unique_ptr<QMessageBox> aboutBox(const std::string& name, const std::string& version, QWidget* parent);

} // namespace roza::MainMenu
