#pragma once

// What a window asks of a Wayland compositor that Qt does not ask for it, and what the desktop keeps
// of a window's states. Qt asks the compositor to minimise, maximise and restore a window through
// xdg_toplevel; a window that draws its own title bar (the frameless main window) gets from Qt no
// word on its decoration, and a compositor that frames windows by default then draws its own title
// bar over it. Here the window asks for its own decoration through xdg-decoration, where the
// compositor offers that choice, and follows the compositor's answer. Main thread.

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;
class QWindow;

namespace roza::WaylandWindow {

// Whether the program runs on a Wayland compositor (Qt's wayland platform).
bool onWayland();

// The window states the desktop keeps. A tiling compositor places and sizes every window itself
// and keeps none minimised or maximised: sway is one (known by the variable it hands every program
// it starts, SWAYSOCK, or by XDG_CURRENT_DESKTOP). Every other desktop keeps both.
struct States {
    bool minimize = true;
    bool maximize = true;
};
States desktopStates();
// The same for a session: on Wayland or not, with the values of SWAYSOCK and XDG_CURRENT_DESKTOP.
States statesOf(bool wayland, const std::optional<std::string>& swaySocket,
                const std::optional<std::string>& currentDesktops);

// How the window's frame is drawn, as the compositor answered.
enum class Decoration {
    notAsked,    // not on Wayland, or not asked yet
    noChoice,    // the compositor offers no choice (no xdg-decoration): the window draws its own
    asked,       // asked for its own, no answer yet
    own,         // the compositor leaves it to the window (client-side)
    compositors, // the compositor draws it all the same (server-side: sway, for a tiled window)
};

// Asks the compositor to leave the window's decoration to the window. Call right after the window
// has been shown: its toplevel is asked once; a toplevel made anew (shown again after a hide) is
// asked again. Nothing off Wayland.
void askOwnDecoration(QWindow* window);
// Before the window's toplevel goes (a hide): its decoration object goes first, as the protocol
// wants. A window's destruction does this itself.
void forgetDecoration(QWindow* window);
Decoration decorationOf(const QWindow* window);

// Exports the window's toplevel to other programs (xdg-foreign), so that a desktop portal's dialog
// can stand over it: `handed` gets, on the main thread, the handle the compositor gives the export.
// Call right after the window has been shown; a toplevel made anew (shown again after a hide) is
// exported anew, and a hide revokes the export. Nothing off Wayland or where the compositor exports
// nothing.
void exportToplevel(QWindow* window, std::function<void(const QString& handle)> handed);

// Qt 6.4's Wayland client learns that the compositor showed a window's frame on a thread of its own,
// and there destroys that frame's callback with no lock against a hide on the main thread, which
// destroys the same callback when it is still outstanding: the two meet now and then, and the program
// aborts in libwayland. Takes `hide` (a close, a hide) to a moment no frame of the window's is
// outstanding: the window stops drawing, and `hide` runs once Qt is through with its last frame; or
// after a second, where the compositor has stopped answering a window it no longer shows (minimised).
// Returns false, and runs nothing, where a hide now meets no frame: off Wayland, or with the window
// not shown.
bool hideBetweenFrames(QWidget* window, std::function<void()> hide);

} // namespace roza::WaylandWindow
