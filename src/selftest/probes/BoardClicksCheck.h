#pragma once

// The board clicks check ("board-clicks" snapshot window): in the real main window it clicks the
// sidebar's board rows as a person does (quick clicks from row to row, presses that slip and are let
// go over another row, a drag that ends away from the rows) and judges that the right board opens and
// no row stays marked; then it renames a board, adds a board and a tag and renames them while the
// library's write line is held, and judges that each edit shows before its save lands and is saved
// and shown once after. Every step is one "[board-clicks] ✓" or "✗" line; the last line says how many
// of them work, and the application then quits. Three pictures of the window are written next to
// ROZA_SNAPSHOT. It changes the library it works on, so it runs only on a library named by
// ROZA_LIBRARY, and needs four boards. Main thread only.

#include <QString>

class QWidget;

namespace roza {

class AppModel;

namespace BoardClicksCheck {

// Starts the check; it quits the application at its end.
void start(QWidget* window, AppModel& model);

} // namespace BoardClicksCheck

} // namespace roza
