#pragma once

// The keyboard focus run ("toolbar-focus"): inside the real main window it walks the Tab order and
// states how the keyboard's focus works: the areas in their order (sidebar unless folded, toolbar,
// grid, item panel), one stop for the grid, Shift-Tab stepping back, every stop taking the keyboard
// (a text stop with its caret), Space in the search after the find command typing instead of pressing,
// the board field's find handing Tab on to Add tag, the sort menu by Space and Esc, the Filter card
// by arrows, Space, End and Return, and a closed item panel dropping out of the order. Every check
// prints one "[focus] ✓" or "✗" line; it writes the window's picture for each stop and menu state.
// Main thread only.

#include <functional>

class QString;
class QWidget;

namespace roza {

class AppModel;

namespace FocusProbe {

// Starts the run; `capture` writes the window's picture to a path, `restore` puts the window back
// and quits.
void run(QWidget* window, AppModel& model, const QString& path, std::function<void(QWidget*, const QString&)> capture,
         std::function<void()> restore);

} // namespace FocusProbe

} // namespace roza
