#include "desktop/NetworkWatch.h"
#include "support/QtApp.h"

#include <QThread>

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

// The backend loads and listens on a thread of its own: meeting the desktop's network service (over
// the system bus, which it waits for) never holds the window's thread. Where no backend loads, there
// is nothing to look at.
TEST(NetworkWatchTest, TheBackendLoadsOffTheWindowsThread) {
    qtApp();
    NetworkWatch::start();
    if (QNetworkInformation::availableBackends().isEmpty()) GTEST_SKIP() << "no network backend on this computer";
    if (!spinUntil([] { return QNetworkInformation::instance() != nullptr; }, 10000))
        GTEST_SKIP() << "no network backend loads on this computer";
    EXPECT_NE(QNetworkInformation::instance()->thread(), QThread::currentThread());
}
