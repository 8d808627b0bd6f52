#include "selftest/probes/LiveProbes.h"

#include "support/QtApp.h"

#include "base/Environment.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace roza {
namespace {

// A grid probe ends the run it is in, as Quit does, and main's end of the run ends the process.
// Ending the process from inside the loop would run the exit handlers and the static destructors
// while the pools' work (a read of the library) still uses what they destroy: the handler installed
// here says so by the status it ends with.
TEST(LiveProbesTest, AGridProbeThatCannotRunEndsTheRunWithItsFailureAndLeavesTheProcessToMain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // each loop is ended in a process of its own
    for (const char* probe : {"ROZA_AUTOPLAY_PROBE", "ROZA_EDGE_SCROLL_PROBE"}) {
        EXPECT_EXIT(
            {
                qtApp();
                std::atexit([] { std::_Exit(3); });
                Environment::Override asked(probe, std::string("1"));
                Probes::installFromEnvironment();
                GridCanvas canvas(nullptr); // in no window: the probe's first check fails
                GridCanvas::probeStarter(canvas);
                std::_Exit(QCoreApplication::exec() == 1 ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << probe;
    }
}

} // namespace
} // namespace roza
