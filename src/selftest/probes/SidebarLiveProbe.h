#pragma once

// The sidebar live probe: a snapshot run of the real main window that opens one of the program's own
// menus as the sidebar or the grid opens it, walks the lit row down to a chosen row with Down keys,
// opens its flyout with Right where the menu has one, writes a PNG of each open card and quits. A
// flyout that should open and does not gives its "✗" line. Names: "sidebar-add", "sidebar-library",
// "sidebar-cards", any other "sidebar-card…" and any other "sidebar-…" (the first board's menu).

#include "base/Environment.h"

#include <QString>

#include <string>

class QWidget;

namespace roza {

class AppModel;

namespace SidebarLiveProbe {

struct Plan {
    enum class Menu { add, library, cards, card, board };
    Menu menu = Menu::board;
    bool opensFlyout = true;
};
Plan planFor(const std::string& name);
// "(216.0, 300.0)".
std::string sizeText(double width, double height);

// Starts the probe two seconds from now; always ends by quitting the application.
void start(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment);

} // namespace SidebarLiveProbe

} // namespace roza
