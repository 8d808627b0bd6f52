/*
 * Tests that minimising a window or hiding the application drops a trim's caches at once, and that
 * lesser state changes drop nothing. A WatchedTrim records each drop and the clock time of each
 * release; a MemoryTrimSystem then joins its trim to the running application while Qt state
 * changes are sent in. Counts are read straight after a change and again after letEventsLand(), so
 * a late or doubled trim shows up as well as a missing one.
 */
#include "app/MemoryTrimSystem.h"

#include "prefs/MemoryTrim.h"

#include "support/QtApp.h"
#include "support/VirtualClock.h"

#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace roza {
namespace {

// A trim over a virtual clock: what it dropped and when it relieved tell what started it.
struct WatchedTrim {
    VirtualClock clock;
    std::vector<double> releases;
    int dropped = 0;
    // Stands after the clock, list and counter its callbacks use: members are built in this order
    // and destroyed in reverse.
    MemoryTrim trim{{clock.afterFunction(), [this] { releases.push_back(clock.now); },
                     [] { return std::optional<std::string>(); }}};
    WatchedTrim() {
        trim.addCache([this] { ++dropped; });
    }
};

// The events a window or the application gets may come late from the platform: let them all land
// before looking.
void letEventsLand() {
    // Handling platform events can post more, which are then sent directly; the last pass takes
    // whatever those caused.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(MemoryTrimSystemTest, MinimisingAWindowTrimsAtOnceAndOnlyOnTheWayDown) {
    qtApp();
    WatchedTrim watched;
    MemoryTrimSystem follows(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), watched.trim);
    QWidget window;
    window.resize(240, 160);
    window.show();
    letEventsLand();
    ASSERT_EQ(watched.dropped, 0);

    window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(watched.dropped, 1) << "a minimised window trims at once, not later";
    EXPECT_EQ(watched.releases, (std::vector<double>{100}));
    letEventsLand();
    EXPECT_EQ(watched.dropped, 1) << "one minimise trims once";

    window.setWindowState(Qt::WindowNoState);
    letEventsLand();
    EXPECT_EQ(watched.dropped, 1) << "coming back trims nothing";
    window.setWindowState(Qt::WindowMinimized);
    letEventsLand();
    EXPECT_EQ(watched.dropped, 2);

    // A widget inside the window is no window: its state minimises nothing.
    QWidget child(&window);
    child.setWindowState(Qt::WindowMinimized);
    letEventsLand();
    EXPECT_EQ(watched.dropped, 2);
    EXPECT_TRUE(watched.clock.due.empty()) << "a trim defers nothing";
}

TEST(MemoryTrimSystemTest, TheApplicationHidingTrimsAtOnce) {
    qtApp();
    WatchedTrim watched;
    MemoryTrimSystem follows(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), watched.trim);
    const Qt::ApplicationState before = QGuiApplication::applicationState();
    const auto becomes = [](Qt::ApplicationState state) {
        // Synchronous delivery runs the handlers before this returns, so a count can be checked
        // with no event loop between.
        QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state);
    };

    becomes(Qt::ApplicationInactive);
    letEventsLand();
    EXPECT_EQ(watched.dropped, 0) << "a program merely behind another keeps its caches";
    becomes(Qt::ApplicationHidden);
    EXPECT_EQ(watched.dropped, 1) << "hiding trims at once, not later";
    EXPECT_EQ(watched.releases, (std::vector<double>{100}));
    letEventsLand();
    EXPECT_EQ(watched.dropped, 1) << "one hiding trims once";
    becomes(Qt::ApplicationActive);
    becomes(Qt::ApplicationSuspended);
    EXPECT_EQ(watched.dropped, 2) << "a suspended program is hidden as well";
    // The application state belongs to the whole process, so later tests get it back as it was.
    becomes(before);
    letEventsLand();
    EXPECT_EQ(watched.dropped, 2);
}

} // namespace
} // namespace roza
