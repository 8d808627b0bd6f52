#include "app/QuitOnSignal.h"
#include "prefs/Command.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace roza;

// SIGTERM, as the desktop sends it at the session's end, asks the program's own quit, once, on the
// window's thread, once the run's loop has begun: the process goes on until that quit ends it.
TEST(QuitOnSignal, sigtermAsksTheQuitOnce) {
    qtApp();
    ASSERT_TRUE(QuitOnSignal::runBegins());
    const CommandActions before = installedCommandActions();
    CommandActions actions = before;
    int quits = 0;
    actions.quit = [&quits] { ++quits; };
    installCommandActions(actions);
    QuitOnSignal::install();
    std::raise(SIGTERM);
    EXPECT_TRUE(spinUntil([&quits] { return quits > 0; }));
    spinFor(200); // once the loop has settled, still the one quit
    EXPECT_EQ(quits, 1);
    installCommandActions(before);
}
