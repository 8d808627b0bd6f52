#pragma once

// The kept item panel run ("panel-kept"): inside the real main window it picks the grid's first two
// items and states how the item panel keeps and drops what the user typed: the name field on
// opening and after a reopen on another pick, a name typed and left by closing (saved, the caret let
// go), a comment begun and not sent (gone at the next opening), and Add tag… opening the panel with
// its tag field whether the panel was closed, open on that pick or open on another. Every check
// prints one "[panel] ✓" or "✗" line. It writes the second item's name back, puts the window back
// and quits. Main thread only.

#include <functional>
#include <string>

class QWidget;

namespace roza {

class AppModel;

namespace KeptPanelProbe {

// Starts the run; `restore` puts the window back and quits.
void run(QWidget* window, AppModel& model, std::function<void()> restore);

// Whether the tag picker is open with exactly this item's field.
bool tagFieldShownFor(const std::string& id);
// The same, printing what it saw when not.
bool tagFieldOpenFor(const std::string& id, const AppModel& model);

} // namespace KeptPanelProbe

} // namespace roza
