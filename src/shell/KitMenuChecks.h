#pragma once

// The "kit-live" run: the kit's "Fit" sample opened in the real menus of the main window, driven by
// the keys (three Down, one Right) as a person would, then the flyout measured against its parent
// card, a picture of each open card written, and the application ended. Every line goes to standard
// output under "[kit]"; the lines print what they measure beside what is wanted, and judge nothing
// but a menu or a flyout that did not open.

#include <QPointF>
#include <QString>

#include <memory>
#include <string>

class QWidget;

namespace roza {

class MenuController;
class MenuLevel;

namespace Kit {

// Opens the sample 200 points left of the window's middle and 120 below its top (top-down screen
// points), presses Down three times and Right once, and hands over to the flyout checks 0.4 s later.
void menuChecks(QWidget* window, const QString& path);

// The second stage: the lines on the flyout's placement, the cards' pictures (the root's at `path`,
// the flyout's beside it), and the end of the run.
void flyoutChecks(MenuController& menus, const std::shared_ptr<MenuLevel>& root, QPointF point, const QString& path);

// "[kit] three ↓ light entry 4 (Sort by)": the root's lit row and its title, "none" and "-" when
// nothing is lit.
std::string litLine(const MenuLevel& root);

} // namespace Kit

} // namespace roza
