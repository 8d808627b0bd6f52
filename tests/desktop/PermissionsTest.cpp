#include "desktop/Permissions.h"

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
    const auto was = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto type = was("XDG_SESSION_TYPE");
    const auto display = was("WAYLAND_DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    EXPECT_FALSE(Permissions::waylandSession());
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    EXPECT_TRUE(Permissions::waylandSession());
    ::unsetenv("XDG_SESSION_TYPE");
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(Permissions::waylandSession());
    ::setenv("WAYLAND_DISPLAY", "", 1);
    EXPECT_FALSE(Permissions::waylandSession());
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_SESSION_TYPE", type);
    restore("WAYLAND_DISPLAY", display);
}

} // namespace
