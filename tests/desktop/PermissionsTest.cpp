#include "desktop/Permissions.h"
#include "base/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace roza;

namespace {

// What each session comes to: an X11 session allows everything, a Wayland one leaves the screen to
// the desktop's portal and keeps keys in other apps from every program, XWayland's key grabs among
// them (made, but hearing only the keys typed into X windows), and a run with no screen at all can
// capture nothing. Notifications are Roza's own notices, so nothing is ever left to allow there.
TEST(PermissionsTest, EachSessionReadsAsWhatItAllows) {
    using S = MacPermissions::State;
    struct Case {
        const char* name;
        Permissions::Sources sources;
        S screen, keys;
    };
    const Case cases[] = {
        {"x11", {true, false, true}, S::granted, S::granted},
        {"x11 without grabs", {true, false, false}, S::granted, S::denied},
        {"wayland", {false, true, false}, S::notDetermined, S::denied},
        {"xwayland", {false, true, true}, S::notDetermined, S::denied},
        {"no screen", {false, false, false}, S::denied, S::denied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Permissions::keysReachOtherApps(c.sources), c.keys == S::granted) << c.name;
        const MacPermissions::States states = Permissions::statesFrom(c.sources);
        EXPECT_EQ(states.at(MacPermission::screenRecording), c.screen) << c.name;
        EXPECT_EQ(states.at(MacPermission::accessibility), c.keys) << c.name;
        EXPECT_EQ(states.at(MacPermission::notifications), S::granted) << c.name;
    }
}

TEST(PermissionsTest, AWaylandSessionIsKnownByItsTypeOrItsDisplay) {
    struct Case {
        const char* name;
        std::optional<std::string> type, display;
        bool wayland;
    };
    const Case cases[] = {
        {"an X11 session without a Wayland display", "x11", std::nullopt, false},
        {"a Wayland session", "wayland", std::nullopt, true},
        {"no session type, a Wayland display", std::nullopt, "wayland-0", true},
        {"no session type, an empty Wayland display", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        const Environment::StandIn type("XDG_SESSION_TYPE", c.type);
        const Environment::StandIn display("WAYLAND_DISPLAY", c.display);
        EXPECT_EQ(Permissions::waylandSession(), c.wayland) << c.name;
    }
}

} // namespace
