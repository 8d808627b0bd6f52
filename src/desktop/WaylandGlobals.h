#pragma once

// The Wayland display Qt talks to, and the compositor's globals the desktop layer binds on it for
// the protocols Qt does not speak for the program. Main thread.

#include <cstdint>
#include <initializer_list>

struct wl_display;
struct wl_interface;

namespace roza::WaylandGlobals {

// Qt's display, or none when the program is not on Wayland.
wl_display* display();

// A global the caller wants: its interface, the highest version it speaks, and where the bound
// proxy goes (untouched when the compositor offers none).
struct Wanted {
    const wl_interface* interface;
    std::uint32_t version;
    void** bound;
};

// Binds the first global of each wanted interface the compositor offers, at the lower of its version
// and the one wanted, in one round trip on a queue of its own, and hands the proxies to Qt's default
// queue, which Qt dispatches on the main thread: their events arrive there.
void bind(wl_display* display, std::initializer_list<Wanted> wanted);

} // namespace roza::WaylandGlobals
