#pragma once

// The toolbar's scripted keys run ("toolbar-keys"): inside the real main window it drives the search
// field with the find command, Esc, typing and Return, clears a colour chip the way the Filter
// button's cross does, picks an order in the sort menu with the arrow keys, then opens the Filter
// card and presses its parts: a colour, a type and a date, Clear all, a press past the hue bar's end,
// a drag along the whole bar (measured against the grid's refreshes), and Apply. Every check prints
// one "[toolbar] ✓" or "✗" line; the drag prints a "[filter]" line. Main thread only.

#include <functional>

class QWidget;

namespace roza {

class AppModel;

namespace ToolbarKeyChecks {

// Starts the run; `finish` writes the window's picture, puts the window back and quits.
void run(QWidget* window, AppModel& model, std::function<void()> finish);

} // namespace ToolbarKeyChecks

} // namespace roza
