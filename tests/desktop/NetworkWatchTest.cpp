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

// A path out counts, whether or not the desktop has confirmed the internet beyond it; a link-local
// connection or none does not.
TEST(NetworkWatchTest, ANetworkWithARouteOutIsAPath) {
    using R = QNetworkInformation::Reachability;
    const std::pair<R, bool> cases[] = {
        {R::Online, true}, {R::Site, true}, {R::Local, false}, {R::Disconnected, false}, {R::Unknown, false}};
    for (const auto& [reachability, path] : cases)
        EXPECT_EQ(NetworkWatch::satisfied(reachability), path) << int(reachability);
}
