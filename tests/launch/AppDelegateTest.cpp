#include "app/AppDelegate.h"

#include "app/MainWindow.h"
#include "app/QuitOnSignal.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/QtMainActor.h"
#include "kit/AppearanceFollow.h"
#include "kit/design/Appearance.h"
#include "kit/dialogs/Dialogs.h"
#include "prefs/LaunchClock.h"
#include "support/PlantedProcess.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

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

// A home of the test's own for a whole launch, with a runtime folder for the hand-over socket (short
// enough for one, whatever the temporary folder).
struct LaunchHome {
    fs::path home = fs::temp_directory_path() / ("roza-launch-" + uuidString());
    bool made = fs::create_directories(home);
    ShortFolder runtimeFolder;
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override config{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::Override runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().string()};
    Environment::Override quiet{"ROZA_SELFTEST", ""}; // keeps the interface sounds quiet
    Environment::Override report{"ROZA_LAUNCH_REPORT", std::nullopt};
    Environment::Override snapshot{"ROZA_SNAPSHOT", std::nullopt};
    Environment::Override background{"ROZA_SNAPSHOT_BACKGROUND", std::nullopt};
    LaunchHome() {
        qtApp();
        bindMainActorToQt();
    }
    ~LaunchHome() {
        std::error_code error;
        fs::remove_all(home, error);
    }
    QString socket(const std::string& name) const { return QString::fromStdString((runtimeFolder / name).string()); }
};

// A copy of the program planted at `socket` by another process of this user: it holds the socket's lock
// and listens on it, answering each connection as `serve` does (never, when none is given). The child
// makes system calls only.
std::unique_ptr<PlantedProcess> plantCopy(const QString& socket, const std::function<void(int)>& serve = {}) {
    const std::string socketPath = socket.toStdString(), lockPath = socketPath + ".lock";
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) return nullptr;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    int listening = -1; // the child's own
    return std::make_unique<PlantedProcess>(
        -1,
        [&] {
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            return lock >= 0 && ::flock(lock, LOCK_EX) == 0 && listening >= 0 &&
                   ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                   ::listen(listening, 8) == 0;
        },
        [&] {
            if (serve) serve(listening);
        });
}

} // namespace

TEST(AppDelegate, launchesInOrderRunsTheDeferredStepsAfterTheRevealAndHandsASecondStartOver) {
    const LaunchHome home;
    const QString socket = home.socket("roza-test");

    int terminated = 0;
    AppDelegate delegate({socket, [&] { ++terminated; }});
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(delegate.launch().ran(),
              (std::vector<std::string>{"launching",    "single-instance", "prefs",     "name",         "menu",
                                        "theme",        "diagnostics",     "sounds",    "environment",  "window",
                                        "key-focus",    "reveal",          "show",      "window-shown", "deferred",
                                        "commands",     "webpage-memory",  "snapshots", "speed-probe",  "memory-trim",
                                        "scroll-probe", "launched"}));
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
    // Its deferred steps run before its window goes, so none is left to a later test's loop.
    EXPECT_TRUE(
        runLoopUntil([&] { return elsewhere.deferred().ran().size() == AppDelegate::deferredStepNames().size(); }));
}

// A start beside a copy that holds the socket but is stopped: it shows a window that names that copy's
// process, in place of ending with none. Quit ends the start and leaves the copy as it is; Try Again,
// once the copy has ended, goes on and opens the start's own window.
TEST(AppDelegate, aStartBesideAStoppedCopySaysSoAndQuitsOrTriesAgain) {
    const LaunchHome home;
    const QString socket = home.socket("roza-stopped");
    const auto planted = plantCopy(socket);
    ASSERT_TRUE(planted && planted->planted());
    PlantedProcess& copy = *planted;
    ASSERT_TRUE(copy.stop());
    const std::string pid = std::to_string(copy.pid());

    // On a dark desktop, with the theme following it, the window is drawn dark: it comes before the
    // launch's theme step, and kept Qt's light grey (239) there.
    const Appearance desktopWas = Appearances::desktop();
    Appearances::setDesktop(Appearance::dark);
    std::vector<int> grounds;
    std::vector<Dialogs::AlertText> asked;
    bool tryAgain = false;
    Dialogs::alertInterceptor = [&](const Dialogs::AlertText& alert) {
        asked.push_back(alert);
        grounds.push_back(QApplication::palette().color(QPalette::Active, QPalette::Window).lightness());
        if (tryAgain) copy.end(); // the person ends the stopped copy, then chooses Try Again
        return tryAgain;
    };
    int terminated = 0;
    {
        AppDelegate start({socket, [&] { ++terminated; }});
        start.applicationDidFinishLaunching();
        EXPECT_EQ(terminated, 1);
        EXPECT_EQ(start.launch().ran(), (std::vector<std::string>{"launching", "single-instance"}));
        EXPECT_EQ(start.window(), nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].message.toStdString(), "Roza is already open, but it isn't answering");
        EXPECT_NE(asked[0].informative.toStdString().find("(process " + pid + ") is paused"), std::string::npos)
            << asked[0].informative.toStdString();
        EXPECT_NE(asked[0].informative.toStdString().find("kill -CONT " + pid), std::string::npos);
        EXPECT_EQ(asked[0].first.toStdString(), "Try Again");
        EXPECT_EQ(asked[0].second.toStdString(), "Quit");
    }
    EXPECT_EQ(::kill(copy.pid(), 0), 0) << "Quit ended the copy it said was stopped";

    tryAgain = true;
    AppDelegate start({socket, [&] { ++terminated; }});
    start.applicationDidFinishLaunching();
    Dialogs::alertInterceptor = nullptr;
    Appearances::setDesktop(desktopWas);
    Appearances::setApplicationOwn(std::nullopt);
    AppearanceFollow::applyPalette();
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(grounds.size(), 2u);
    for (const int ground : grounds) EXPECT_LT(ground, 80) << "the window is light on a dark desktop";
    EXPECT_EQ(terminated, 1);
    EXPECT_NE(start.window(), nullptr);
    EXPECT_EQ(start.launch().ran().back(), "launched");
    // Its deferred steps run before its window goes, so none is left to a later test's loop.
    EXPECT_TRUE(runLoopUntil([&] { return start.deferred().ran().size() == AppDelegate::deferredStepNames().size(); }));
}

// A start beside a copy that holds the lock and the socket but answers with what no copy answers
// (another version of the program): it says so, naming that copy's process, rather than ending with
// no window and no word; Quit ends it and leaves that copy as it is.
TEST(AppDelegate, aStartBesideACopyThatAnswersWhatNoCopyAnswersSaysSo) {
    const LaunchHome home;
    const QString socket = home.socket("roza-other-speech");
    const auto planted = plantCopy(socket, [](int listening) {
        for (;;) {
            const int peer = ::accept(listening, nullptr, nullptr);
            if (peer < 0) continue;
            char line[64];
            if (::read(peer, line, sizeof line) > 0 && ::write(peer, "version 2\n", 10) < 0) ::_exit(3);
            ::close(peer);
        }
    });
    ASSERT_TRUE(planted && planted->planted());
    PlantedProcess& copy = *planted;
    const std::string pid = std::to_string(copy.pid());

    std::vector<Dialogs::AlertText> asked;
    Dialogs::alertInterceptor = [&](const Dialogs::AlertText& alert) {
        asked.push_back(alert);
        return false; // Quit
    };
    int terminated = 0;
    AppDelegate start({socket, [&] { ++terminated; }});
    start.applicationDidFinishLaunching();
    Dialogs::alertInterceptor = nullptr;
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(start.window(), nullptr);
    ASSERT_EQ(asked.size(), 1u) << "the start ended without a word";
    EXPECT_EQ(asked[0].message.toStdString(), "Roza is already open, but it isn't answering");
    EXPECT_NE(asked[0].informative.toStdString().find("(process " + pid + ") answered in a way this one doesn't"),
              std::string::npos)
        << asked[0].informative.toStdString();
    EXPECT_EQ(::kill(copy.pid(), 0), 0) << "Quit ended the other copy";
}

// A signal heard while a start waits for the answer of a copy that holds the socket (the desktop's
// session ending) ends the start there: it shows no window saying that copy is not answering, which
// could only return at once, every loop having ended.
TEST(AppDelegate, aSignalHeardWhileTheStartWaitsForACopysAnswerEndsItWithoutAWord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the signal is heard in a process of its own
    EXPECT_EXIT(
        {
            int code = 0;
            {
                const LaunchHome home;
                const auto planted = plantCopy(home.socket("roza-signal")); // listens and never answers
                if (!planted || !planted->planted()) std::_Exit(16);
                QuitOnSignal::install();
                int asked = 0;
                Dialogs::alertInterceptor = [&](const Dialogs::AlertText&) {
                    ++asked;
                    return false; // Quit
                };
                int terminated = 0;
                // The start's first turn of an event loop is its wait for that copy's answer.
                QTimer::singleShot(0, [] { std::raise(SIGTERM); });
                AppDelegate start({home.socket("roza-signal"), [&] { ++terminated; }});
                start.applicationDidFinishLaunching();
                Dialogs::alertInterceptor = nullptr;
                code = (asked == 0 ? 0 : 1) | (terminated == 1 ? 0 : 2) | (start.window() ? 4 : 0) |
                       (QuitOnSignal::heardBeforeTheRun() ? 0 : 8);
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
