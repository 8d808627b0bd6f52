#include "selftest/probes/LiveProbes.h"

#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "platform/Places.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace roza {
namespace {

// The edge-scroll probe that cannot run ends the run it is in, as Quit does, and main's end of the
// run ends the process. Ending the process from inside the loop would run the exit handlers and the
// static destructors while the pools' work (a read of the library) still uses what they destroy: the
// handler installed here says so by the status it ends with.
TEST(LiveProbesTest, TheEdgeScrollProbeThatCannotRunEndsTheRunWithItsFailureAndLeavesTheProcessToMain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the loop is ended in a process of its own
    EXPECT_EXIT(
        {
            qtApp();
            std::atexit([] { std::_Exit(3); });
            Environment::StandIn asked("ROZA_EDGE_SCROLL_PROBE", std::string("1"));
            Probes::installFromEnvironment();
            GridCanvas canvas(nullptr); // in no window: the probe's first check fails
            GridCanvas::probeStarter(canvas);
            std::_Exit(QCoreApplication::exec() == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// The autoplay probe that cannot run prints its one failed line and stops there: no summary line, and
// the application's loop goes on running (the test ends it once the loop has settled after the line).
TEST(LiveProbesTest, TheAutoplayProbeThatCannotRunSaysSoAndLeavesTheApplicationRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qtApp();
            const std::filesystem::path out = Places::temporary() / ("roza-autoplay-probe-" + uuidString());
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(5);
            Environment::StandIn asked("ROZA_AUTOPLAY_PROBE", std::string("1"));
            Probes::installFromEnvironment();
            GridCanvas canvas(nullptr); // in no window: the probe's first check fails
            GridCanvas::probeStarter(canvas);
            const auto printed = [&out] {
                std::ifstream in(out);
                return std::string(std::istreambuf_iterator<char>(in), {});
            };
            QElapsedTimer clock;
            clock.start();
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                if (printed().find("[autoplay-probe] \u2717 a grid with items in a window\n") != std::string::npos) {
                    look.stop();
                    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
                } else if (clock.elapsed() > 120000) {
                    QCoreApplication::exit(4); // the line never came
                }
            });
            look.start(50);
            const int status = QCoreApplication::exec();
            const std::string text = printed();
            std::filesystem::remove(out);
            const bool summary =
                text.find("all passed") != std::string::npos || text.find(" failed\n") != std::string::npos;
            std::_Exit(status == 7 && !summary ? 0 : status == 7 ? 6 : status);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace roza
