#pragma once

// The desktop report (ROZA_DESKTOP_REPORT=<file>), for rows that run the program on a real desktop
// and read what it gives the desktop and what it draws: the file is written whole (a rename) soon
// after any of its windows shows, hides, changes state or size, and once a second while it runs. It
// holds, as JSON:
//   - "platform", "applicationId" (the desktop entry the windows name: Wayland's app id, the toolkit's
//     desktop file name), "desktopEntry" (that name with ".desktop"), "applicationName", and on X11
//     "wmClass" ([instance, class] of the main window's WM_CLASS);
//   - "places": the folders the program reads beside itself ("resources", "sounds", "releases") and
//     the web engine's module file ("webEngineModule", empty when none), and "portalParent", the
//     handle the desktop portals are given as their dialogs' parent;
//   - "windows": each shown window with its "title", "kind" (its class), "active", "minimized",
//     "maximized", "fullScreen", "geometry" [x, y, width, height], "transientParent" (the title of the
//     window it belongs to, or null), and "texts": each text it draws with its "text", the "lines" as
//     drawn and "whole", whether those lines hold the whole text (false for a text cut short or
//     elided), and "oneLine", whether it is kept to one line (a name or a path, elided by design).
// Main thread.

#include <string>

namespace roza::DesktopReport {

// The file named by ROZA_DESKTOP_REPORT, empty when none is.
std::string path();
// Starts writing the report to `file`. Once per run.
void start(const std::string& file);

} // namespace roza::DesktopReport
