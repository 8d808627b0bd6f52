#include "desktop/LauncherBadge.h"

#include "support/LauncherEntryListener.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;

TEST(LauncherBadge, theDockHearsTheCountForTheProgramsDesktopEntry) {
    qtApp();
    LauncherEntryListener dock;
    if (const std::string lacking = dock.missing(); !lacking.empty()) GTEST_SKIP() << lacking;
    ASSERT_TRUE(dock.listening());

    EXPECT_EQ(LauncherBadge::appUri(), QString("application://") + ROZA_BUNDLE_ID + ".desktop");
    struct Case {
        std::int64_t shown;
        std::int64_t count;
        bool visible;
    };
    // A count shows; none, or a nonsense one below, takes the badge away rather than showing "0".
    const std::vector<Case> cases{{4, 4, true}, {0, 0, false}, {123456789012, 123456789012, true}, {-2, 0, false}};
    for (const Case& c : cases) LauncherBadge::show(c.shown, dock.busAddress());
    // Saves can come from the bridge's thread: the signal goes out from there too.
    std::thread([&] { LauncherBadge::show(7, dock.busAddress()); }).join();

    ASSERT_TRUE(spinUntil([&] { return dock.updates().size() == cases.size() + 1; }));
    const auto heard = dock.updates();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].appUri, LauncherBadge::appUri());
        EXPECT_EQ(heard[i].count, cases[i].count);
        EXPECT_EQ(heard[i].countVisible, cases[i].visible);
    }
    EXPECT_EQ(heard.back().count, 7);
    EXPECT_EQ(heard.back().countVisible, true);
}
