// The session's idle time on a real X server: input that reaches another program (XTest on a
// connection of the test's own, over the bare root window) counts as the user's, though no window
// of Roza's saw it.

#include "desktop/DesktopIdle.h"
#include "base/Clock.h"
#include "model/UserActivityFilter.h"
#include "prefs/UserActivity.h"

#include "support/QtApp.h"
#include "xvfb/XDesktop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace roza;

TEST(DesktopIdleOnX, InputToAnotherProgramCountsAsTheUsers) {
    qtApp();
    const auto quietFor = [](double seconds) {
        const std::optional<double> idle = DesktopIdle::seconds();
        return idle && *idle >= seconds;
    };
    // A second without input anywhere in the session first.
    ASSERT_TRUE(spinUntil([&] { return quietFor(1); }));
    UserActivityFilter::installOnce();
    UserActivity::noteInput(bootSeconds() - 3600); // Roza's own windows saw nothing for an hour
    EXPECT_GE(UserActivity::idleSeconds(), 1);

    xvfb::Desktop other;
    other.pointerTo({300, 200});
    other.pointerTo({310, 205});
    EXPECT_TRUE(spinUntil([] { return UserActivity::idleSeconds() < 1; }));
    EXPECT_GE(UserActivity::idleSecondsAt(bootSeconds()), 3599) << "no input reached Roza";
    // And the session goes quiet again.
    EXPECT_TRUE(spinUntil([&] { return quietFor(1) && UserActivity::idleSeconds() >= 1; }));
}
