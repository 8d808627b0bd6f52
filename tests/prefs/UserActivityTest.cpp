#include "prefs/UserActivity.h"

#include "base/Clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace roza {
namespace {

// Input to another program, as the desktop tells of it, counts as the user's: the idle time is the
// fewer seconds of the program's own and the session's; where the desktop tells nothing, the
// program's own stands.
TEST(UserActivityTest, TheSessionsInputCountsWhereTheDesktopTellsIt) {
    UserActivity::noteInput(bootSeconds() - 30);
    struct Case {
        std::optional<double> session;
        double least, most;
    };
    for (const Case c : {Case{0.2, 0.2, 0.2}, Case{std::nullopt, 30, 31}, Case{90, 30, 31}}) {
        UserActivity::setSessionIdle([session = c.session] { return session; });
        const double idle = UserActivity::idleSeconds();
        EXPECT_GE(idle, c.least) << c.session.value_or(-1);
        EXPECT_LE(idle, c.most) << c.session.value_or(-1);
    }
    // Before the program saw any input of its own, the session's answer is all there is.
    UserActivity::noteInput(-std::numeric_limits<double>::infinity());
    UserActivity::setSessionIdle([] { return std::optional<double>(0.5); });
    EXPECT_EQ(UserActivity::idleSeconds(), 0.5);
    UserActivity::setSessionIdle({});
    EXPECT_EQ(UserActivity::idleSeconds(), std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace roza
