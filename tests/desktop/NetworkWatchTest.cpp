#include "desktop/NetworkWatch.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;

// The flag follows the last report; before the first one, and with no backend, it says online.
TEST(NetworkWatchTest, FollowsTheLastReport) {
    qtApp();
    NetworkWatch::start();
    NetworkWatch::start(); // once: a second start watches nothing more
    NetworkWatch::report(false);
    EXPECT_FALSE(NetworkWatch::online());
    NetworkWatch::report(false);
    NetworkWatch::report(true);
    EXPECT_TRUE(NetworkWatch::online());
}
