/*
 * Runs a list of steps one after another on the event loop, keeping the list, the wait and the
 * pass count in one shared record. Each timer callback judges its step and then starts the next,
 * so control returns to the event loop during each wait and the screen can react.
 */
#include "selftest/probes/ScreenSteps.h"

#include "app/MainWindow.h"
#include "desktop/RunEnd.h"
#include "kit/ScreenSheet.h"
#include "kit/SnapshotShows.h"
#include "model/AppModel.h"
#include "UI/Screens/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace roza {

namespace {

// Owned by the pending timer's callback, which keeps it alive after runScreenSteps has returned.
struct StepRun {
    std::vector<ScreenStep> steps;
    int wait = 0;
    std::function<void(int, int)> done;
    int passes = 0;
};

void runFrom(const std::shared_ptr<StepRun>& run, std::size_t index) {
    // An empty list gets here at once, so done is then called with 0 and 0 before runScreenSteps
    // returns.
    if (index >= run->steps.size()) {
        if (run->done) run->done(run->passes, int(run->steps.size()));
        return;
    }
    if (run->steps[index].act) run->steps[index].act();
    QTimer::singleShot(run->wait, [run, index] {
        // What the step brought up is what the run shows, as a picture of it would.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) SnapshotShows::lookAt(screen->virtualGeometry());
        // A step without a check counts as failed, while one without an action is simply waited
        // for and judged.
        const bool passed = run->steps[index].check && run->steps[index].check();
        if (passed) ++run->passes;
        sayScreens(std::string(passed ? "✓ " : "✗ ") + run->steps[index].label);
        runFrom(run, index + 1);
    });
}

} // namespace

AppModel* windowModel(QWidget* window) {
    if (auto* main = qobject_cast<MainWindow*>(window)) return &main->model();
    return Screens::shared().model();
}

bool isSheetOpen(const char* id) { return ScreenSheet::open(id) != nullptr; }

void sayScreens(const std::string& line) { RunEnd::say("[screens] " + line); }

void runScreenSteps(std::vector<ScreenStep> steps, int waitMilliseconds, std::function<void(int, int)> done) {
    auto run = std::make_shared<StepRun>();
    run->steps = std::move(steps);
    run->wait = waitMilliseconds;
    run->done = std::move(done);
    runFrom(run, 0);
}

} // namespace roza
