#pragma once

// What assistive technologies find in the sidebar, whose rows are painted by one widget: the column
// is a pane whose children are, in reading order, the collapse button ("Collapse sidebar" or
// "Expand sidebar"), the navigation rows, the "Boards" heading and the boards list's rows, with an
// open name field in its line's place (a board's led by its colour dot, the button "Board colour" whose
// value is the colour), and the update card while it shows (a button named by its line). Each row is a
// button named by its title (and its count when one shows), selected while it is the window's place, focused while the
// keyboard is on it, off screen while scrolled out of the list; pressing it does what a click does. The Tags row's
// value says whether its flyout is open, a group row's whether it is folded. Last come the foot row's
// buttons: the library pill (named by the library) and, while it shows, the backup button (named by
// the backup's state), each a button that opens its menu.

#include "UI/Sidebar/plain/SidebarRules.h"

#include <QString>

namespace roza {

struct SidebarRow;

namespace SidebarAccessible {

// Puts the factory of the sidebar's element in place (once).
void install();
// The name a row is announced by: its title, and its count when the row shows one.
QString rowName(const SidebarRow& row);
// The value of a row: "Open" or "Closed" for the Tags row, "Open" or "Shut" for a group; none else.
QString rowValue(const SidebarRow& row);

} // namespace SidebarAccessible
} // namespace roza
