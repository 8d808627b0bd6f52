/*
 * Takes the running main window through a fixed tour (launch, idle, scrolling, other windows,
 * hiding, return) and reports the memory footprint at each stage. The run is one coroutine that
 * awaits its helpers in turn, so the window goes on working between readings. The helpers share
 * one Steps record: sampling and scrolling raise its peak, and each recorded step adds a row and
 * then pauses for an outside tool. The order of the stages is part of the measurement, since each
 * row includes what earlier stages left in memory.
 */
#include "selftest/probes/MemoryProbe.h"

#include "app/ApplicationHide.h"
#include "app/MainWindow.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/KnownLibrary.h"
#include "model/AppModel.h"
#include "prefs/FrameHeadroom.h"
#include "prefs/LaunchClock.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/probes/SpeedProbe.h"
#include "selftest/probes/SpeedReport.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Screens/Screens.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shelf/Shelf.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace roza::MemoryProbe {

using Checks::CheckTask;
using Checks::pauseFor;
using Checks::waitUntil;

namespace fs = std::filesystem;

namespace {

// What the helpers gather for one run. They hold it by plain pointer, so it must outlive each of
// them; run() owns it and awaits each helper before going on.
struct Steps {
    std::string path;
    double peak = 0;
    JSONValue::Array rows;
};

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the footprint into the peak for `seconds`, every 50 ms.
CheckTask<void> sample(Steps* steps, double seconds) {
    const double deadline = nowSeconds() + seconds;
    // Reads first and pauses after, so a positive time gives at least one reading, and zero gives
    // none.
    while (nowSeconds() < deadline) {
        steps->peak = std::max(steps->peak, memoryFootprintMB());
        co_await pauseFor(0.05);
    }
}

// One row, then the hand-over: the step's name in "<report>.step", and up to 120 s for "<report>.go".
CheckTask<void> recordStep(Steps* steps, std::string name) {
    // Measured before the hand-over, so nothing the outside tool does while the run waits gets
    // into this row.
    const double footprint = memoryFootprintMB();
    steps->peak = std::max(steps->peak, footprint);
    JSONObject row;
    row.set("step", JSONValue::string(name));
    row.set("MB", JSONValue::number(footprint));
    row.set("live MB", JSONValue::number(SpeedProbe::liveHeapMB()));
    steps->rows.push_back(JSONValue::object(std::move(row)));

    const fs::path go = steps->path + ".go";
    std::error_code ignored;
    // A "go" left from an earlier step would end the wait at once, so it is removed before the
    // step is announced. The error code keeps a file that is not there from throwing.
    fs::remove(go, ignored);
    try {
        writeReplacing(steps->path + ".step", name);
    } catch (...) {
        // The report goes on without the outside tool.
    }
    auto answered = waitUntil(2400, 0.05, [go] {
        std::error_code error;
        return fs::exists(go, error);
    });
    // The answer is not looked at: after a timeout the run simply moves on to its next stage.
    co_await std::move(answered);
    fs::remove(go, ignored);
}

// The whole grid scrolled through at 50 points a frame, then back to the top.
CheckTask<void> scrollThrough(Steps* steps, QPointer<QScrollArea> scroll) {
    if (!scroll || !scroll->widget()) co_return;
    QScrollBar* bar = scroll->verticalScrollBar();
    // The distance the content can travel; zero when it fits the viewport, and then there is
    // nothing to scroll.
    const double range = std::max(0, scroll->widget()->height() - scroll->viewport()->height());
    if (range == 0) {
        bar->setValue(0);
        co_return;
    }
    // y trails the bar by one step. With a range of 120 the bar goes to 50, 100 and 120, and then
    // back to 0, because the next y of 150 is no longer below the range.
    double y = 0;
    bar->setValue(int(std::min(50.0, range)));
    steps->peak = std::max(steps->peak, memoryFootprintMB());
    co_await pauseFor(1.0 / 60);
    // The view can be destroyed during a pause; the QPointer then turns null and the loop ends.
    while (scroll) {
        const double next = y + 50;
        if (!(next < range)) {
            scroll->verticalScrollBar()->setValue(0);
            break;
        }
        y = next;
        scroll->verticalScrollBar()->setValue(int(std::min(next + 50, range)));
        steps->peak = std::max(steps->peak, memoryFootprintMB());
        co_await pauseFor(1.0 / 60);
    }
}

} // namespace

bool isOn() { return Environment::value("ROZA_MEMORY_PROBE") == "1"; }

// Without a readable number the idle stage lasts 120 seconds.
double idleSeconds(const std::optional<std::string>& value) { return numberIn(value).value_or(120); }

// Gives back the finished report, or an error report when there is no writable library or window,
// or the library does not load in time. The window may close at a pause, so it is tested again
// before each later use.
CheckTask<JSONObject> run(QPointer<MainWindow> window, std::string path) {
    if (!KnownLibrary::writableLibraryRoot() || !window)
        co_return SpeedProbe::errorReport("needs a test library (ROZA_LIBRARY)");
    auto read = waitUntil(1200, 0.05, [window] { return window && window->model().reading(); });
    if (!co_await std::move(read)) co_return SpeedProbe::errorReport("the library window never loaded");

    SpeedProbe::placeWindow(window);
    // Unlike the library, the grid and the launch marks are waited for without checking the
    // result. If they never come, the tour still runs.
    auto grid = waitUntil(1200, 0.05, [window] { return window && findGridCanvas(window); });
    co_await std::move(grid);
    auto marks = waitUntil(600, 0.05, [] { return SpeedProbe::launchMarksReached(); });
    co_await std::move(marks);
    co_await pauseFor(3);

    // Kept on the heap by the coroutine, so the pointer given to the helpers stays the same across
    // its pauses.
    auto steps = std::make_unique<Steps>();
    steps->path = path;
    steps->peak = memoryFootprintMB();
    const auto step = [&](const char* name) { return recordStep(steps.get(), name); };
    const auto during = [&](double seconds) { return sample(steps.get(), seconds); };

    auto launch = step("launch");
    co_await std::move(launch);
    auto idle = during(idleSeconds(Environment::value("ROZA_MEMORY_IDLE")));
    co_await std::move(idle);
    auto idled = step("idle");
    co_await std::move(idled);

    // Without a canvas the scroll helper gets a null view and returns at once, yet the "scroll"
    // row is still written.
    GridCanvas* canvas = window ? findGridCanvas(window) : nullptr;
    auto scrolling = scrollThrough(steps.get(), canvas ? canvas->scrollView() : nullptr);
    co_await std::move(scrolling);
    auto scrolled = step("scroll");
    co_await std::move(scrolled);
    auto settling = during(10);
    co_await std::move(settling);
    auto settled = step("scroll settled");
    co_await std::move(settled);

    // The other windows, opened and shut: settings, the Ask AI rail, the drop shelf.
    if (window) {
        // The window may be gone after the two seconds of sampling, hence the QPointer and the
        // test before closing.
        QPointer<SettingsWindow> settings(SettingsWindow::showQuietly(&window->model()));
        auto open = during(2);
        co_await std::move(open);
        if (settings) settings->close();
    }
    // The second toggle undoes the first, so the rail ends as it began.
    if (Screens::shared().chat()) {
        Screens::shared().toggleChat();
        auto chatting = during(3);
        co_await std::move(chatting);
        Screens::shared().toggleChat();
    }
    {
        // Falls back to the primary screen when the window is gone, and to a fixed point when
        // there is no screen at all.
        const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QPointF middle = screen ? QRectF(screen->availableGeometry()).center() : QPointF(600, 400);
        Shelf::shared().show(middle.x(), middle.y());
        auto shelved = during(2);
        co_await std::move(shelved);
        Shelf::shared().hide();
    }
    auto shut = during(5);
    co_await std::move(shut);
    auto windowsShut = step("windows shut");
    co_await std::move(windowsShut);

    // The footprint is sampled for ten seconds while hidden before the row is taken, so the row
    // shows the settled state.
    ApplicationHide::hide();
    auto away = during(10);
    co_await std::move(away);
    auto hidden = step("hidden");
    co_await std::move(hidden);
    ApplicationHide::showWithoutActivating();
    auto returning = during(3);
    co_await std::move(returning);
    auto back = step("back");
    co_await std::move(back);

    JSONObject report;
    // Stays 0 when the window or its library is gone by the end.
    std::int64_t saves = 0;
    if (window && window->model().reading()) saves = std::int64_t(window->model().reading()->manifest().items.size());
    report.set("saves", JSONValue::integer(saves));
    report.set("headroom", JSONValue::integer(FrameWatch::shared().headroomLevel()));
    report.set("steps", JSONValue::array(std::move(steps->rows)));
    // The highest of the readings taken, not a continuous maximum: a rise during a hand-over or
    // between two samples is not in it.
    report.set("peak MB", JSONValue::number(steps->peak));
    co_return report;
}

} // namespace roza::MemoryProbe
