#pragma once

// The Move to board snapshot run ("move-" window names): in the real main window after a normal
// launch it right-clicks one card of the grid (on "move-canvas", the first picture on the canvas of
// the board ROZA_SNAPSHOT_MOVE_BOARD names, "Posters" when it is missing), opens the card menu's Move to board flyout
// from the keyboard, types into it and presses more keys as the environment asks, prints a line describing the flyout
// and the open cards, writes the window with its open menu cards as a picture at scale 2, closes the menus and quits
// in the ordinary way; a failure prints a "[move] ✗" line, writes no picture and quits the same way. Main thread only.
//
// ROZA_SNAPSHOT_MOVE: the card to right-click, counted from 0 in the grid's order (card 0 when
// missing or not a number). ROZA_SNAPSHOT_DELAY: seconds before the click (3 when missing or not a
// number). ROZA_SNAPSHOT_MOVE_TYPE: words typed into the flyout. ROZA_SNAPSHOT_MOVE_KEYS: keys pressed
// after them, one a character: ↓ ↑ ⌫ ⎋ ↩ (any other character is skipped).

#include "base/Environment.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class MenuLevel;

namespace MoveMenuSnapshot {

// Whether a window name is this run's: it begins with "move-".
bool isRequested(const std::string& window);

// The card number ROZA_SNAPSHOT_MOVE gives: digits with an optional sign and nothing else, read
// without overflow; 0 when missing or not such a number; none when negative.
std::optional<std::size_t> cardNumber(const std::optional<std::string>& value);
// The wait before the click: a decimal number that is the whole value, else 3 seconds.
double startDelay(const std::optional<std::string>& value);
// The board whose canvas "move-canvas" opens: ROZA_SNAPSHOT_MOVE_BOARD, "Posters" when missing or empty.
std::string canvasBoard(const std::optional<std::string>& value);

// "[move] flyout "<typed>": <rows>; lit <title or none>": item rows by title (" ✓" after the one that
// is on), the search row's words in square brackets, a note in parentheses; other entries left out.
std::string flyoutLine(const MenuLevel& level);

// Arranges the run and schedules the rest; returns at once.
void start(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment);

} // namespace MoveMenuSnapshot

} // namespace roza
