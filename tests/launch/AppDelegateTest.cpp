#include "app/AppDelegate.h"

#include "app/MainWindow.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/QtMainActor.h"
#include "prefs/LaunchClock.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Runs the event loop as the application does (it waits between events) until `done` holds.
bool runLoopUntil(const std::function<bool()>& done, int ms = 60000) {
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || timer.elapsed() > ms) loop.quit();
    });
    poll.start(10);
    loop.exec();
    return done();
}

} // namespace

TEST(AppDelegate, launchesInOrderRunsTheDeferredStepsAfterTheRevealAndHandsASecondStartOver) {
    const fs::path home = fs::temp_directory_path() / ("roza-launch-" + uuidString());
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override config{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::Override runtime{"XDG_RUNTIME_DIR", (home / "runtime").string()};
    Environment::Override quiet{"ROZA_SELFTEST", ""}; // keeps the interface sounds quiet
    Environment::Override report{"ROZA_LAUNCH_REPORT", std::nullopt};
    Environment::Override snapshot{"ROZA_SNAPSHOT", std::nullopt};
    Environment::Override background{"ROZA_SNAPSHOT_BACKGROUND", std::nullopt};
    qtApp();
    bindMainActorToQt();
    const QString socket = QString::fromStdString((home / "runtime" / "roza-test").string());

    int terminated = 0;
    AppDelegate delegate({socket, [&] { ++terminated; }});
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(
        delegate.launch().ran(),
        (std::vector<std::string>{"launching",   "single-instance", "prefs",          "name",        "menu",
                                  "theme",       "diagnostics",     "sounds",         "environment", "front-look",
                                  "window",      "key-focus",       "reveal",         "show",        "window-shown",
                                  "deferred",    "commands",        "webpage-memory", "snapshots",   "speed-probe",
                                  "memory-trim", "scroll-probe",    "launched"}));
    LaunchClock& clock = LaunchClock::shared();
    double previous = -1;
    for (const char* mark : {"launching", "menu", "theme", "diagnostics", "window-made", "window-shown", "launched"}) {
        ASSERT_TRUE(clock.millis(mark)) << mark;
        EXPECT_GE(*clock.millis(mark), previous) << mark;
        previous = *clock.millis(mark);
    }
    auto* window = qobject_cast<MainWindow*>(delegate.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(AppDelegate::currentWindow(), window);
    EXPECT_EQ(MainWindow::current(), window);
    // No tray offscreen: a close of the window ends the run.
    ASSERT_TRUE(MainWindow::statusItemShown);
    EXPECT_FALSE(MainWindow::statusItemShown());
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->menuBar(), nullptr);
    EXPECT_EQ(window->menuBar()->actions().size(), 7);

    // Nothing deferred runs before the window has been revealed.
    EXPECT_TRUE(delegate.deferred().ran().empty());
    EXPECT_FALSE(clock.has("app-icon"));
    ASSERT_TRUE(
        runLoopUntil([&] { return delegate.deferred().ran().size() == AppDelegate::deferredStepNames().size(); }));
    EXPECT_EQ(delegate.deferred().ran(), AppDelegate::deferredStepNames());
    ASSERT_TRUE(clock.millis("window-revealed"));
    EXPECT_GE(*clock.millis("window-revealed"), *clock.millis("launched"));
    previous = *clock.millis("window-revealed") + 250; // the first deferred step waits 0.3 s
    for (const char* mark : {"app-icon", "status-item", "hot-keys", "capture", "extension-link", "shelf"}) {
        ASSERT_TRUE(clock.millis(mark)) << mark;
        EXPECT_GE(*clock.millis(mark), previous) << mark;
        previous = *clock.millis(mark);
    }

    // A second start finds this copy, hands it "activate" and ends its own launch there.
    window->hide();
    int secondTerminated = 0;
    AppDelegate second({socket, [&] { ++secondTerminated; }});
    second.applicationDidFinishLaunching();
    EXPECT_EQ(secondTerminated, 1);
    EXPECT_EQ(second.launch().ran(), (std::vector<std::string>{"launching", "single-instance"}));
    EXPECT_EQ(second.window(), nullptr);
    EXPECT_TRUE(runLoopUntil([&] { return window->isVisible(); }));

    // Another support folder is another socket: that start runs a window of its own.
    AppDelegate elsewhere({socket + "-other", [&] { ++secondTerminated; }});
    elsewhere.applicationDidFinishLaunching();
    EXPECT_EQ(secondTerminated, 1);
    EXPECT_NE(elsewhere.window(), nullptr);
    fs::remove_all(home);
}
