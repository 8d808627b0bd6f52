/*
 * Feeds WaylandWindow::statesOf a table of session descriptions and compares the minimize and
 * maximize flags with the value expected for that row. No window is made here.
 */
#include "desktop/WaylandWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace roza;

TEST(WaylandWindow, aTilingCompositorKeepsNoWindowMinimisedOrMaximised) {
    struct Case {
        bool wayland;
        // Unset (nullopt) and empty are separate inputs: an empty socket path with no desktop name
        // is expected to give the same result as no socket at all.
        std::optional<std::string> swaySocket, desktops;
        bool kept; // minimised and maximised windows
    };
    const Case cases[] = {
        {false, "/run/user/1000/sway-ipc.sock", "sway", true}, // X11 (Xwayland under sway is not this program's case)
        {true, std::nullopt, std::nullopt, true},
        {true, "/run/user/1000/sway-ipc.1000.42.sock", std::nullopt, false},
        {true, "", std::nullopt, true},
        {true, std::nullopt, "sway", false},
        {true, std::nullopt, "SWAY", false},
        {true, std::nullopt, "GNOME:sway", false},
        {true, std::nullopt, "ubuntu:GNOME", true},
        {true, std::nullopt, "swayfx-like", true}, // a whole name, not a prefix
        {true, std::nullopt, "KDE", true},
    };
    for (const Case& c : cases) {
        const WaylandWindow::States states = WaylandWindow::statesOf(c.wayland, c.swaySocket, c.desktops);
        // Both inputs are printed on failure, with "-" for nullopt, to tell which row broke.
        EXPECT_EQ(states.minimize, c.kept) << c.desktops.value_or("-") << " / " << c.swaySocket.value_or("-");
        EXPECT_EQ(states.maximize, c.kept) << c.desktops.value_or("-") << " / " << c.swaySocket.value_or("-");
    }
}
