/*
 * Fills the static hooks through which the launch, the snapshot runs, the scripted screen checks
 * and the grid canvas reach the probe code. One pass reads the environment and stores callables;
 * the probes behind them start later, when the owner of a hook calls it with its window, model or
 * canvas. Most hooks are set whatever the environment says, while the launch probe, the desktop
 * report, the test pages and the canvas and grid probes depend on it. The pass has to come before
 * the owners look at their hooks, since a hook filled later is missed.
 */
#include "selftest/probes/LiveProbes.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SnapshotWindows.h"
#include "base/Environment.h"
#include "selftest/probes/BoardClicksCheck.h"
#include "selftest/probes/CanvasLiveProbe.h"
#include "selftest/probes/DesktopCheck.h"
#include "selftest/probes/DesktopReport.h"
#include "selftest/probes/FullScreenCheck.h"
#include "selftest/probes/GridAutoplayProbe.h"
#include "selftest/probes/GridDragCheck.h"
#include "selftest/probes/GridEdgeScrollProbe.h"
#include "selftest/probes/MotionCheck.h"
#include "selftest/probes/MoveMenuSnapshot.h"
#include "selftest/probes/RestoreFlowCheck.h"
#include "selftest/probes/ScreenClicksCheck.h"
#include "selftest/probes/ScreenKeysCheck.h"
#include "selftest/probes/ScrollProbe.h"
#include "selftest/probes/ShelfMotion.h"
#include "selftest/probes/ShelfProbe.h"
#include "selftest/probes/ShortcutKeysCheck.h"
#include "selftest/probes/SidebarLiveProbe.h"
#include "selftest/probes/SpeedProbe.h"
#include "selftest/probes/ToolbarSnapshot.h"
#include "selftest/probes/UpdateClicksCheck.h"
#include "selftest/probes/WaylandCheck.h"
#include "selftest/probes/WebPageSnapshot.h"
#include "shell/ScreenChecks.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

namespace roza::Probes {

void installFromEnvironment() {
    // The three launch probes share one hook, so the order of the tests decides which one wins.
    // The lambda captures nothing and asks for the report path again when the launch calls it.
    if (ScrollProbe::reportPath())
        AppDelegate::launchedProbe = [](MainWindow* window) { ScrollProbe::start(window, *ScrollProbe::reportPath()); };
    else if (WaylandCheck::asked())
        AppDelegate::launchedProbe = [](MainWindow* window) { WaylandCheck::start(window); };
    else if (DesktopCheck::asked())
        AppDelegate::launchedProbe = [](MainWindow* window) { DesktopCheck::start(window); };
    // Beside any other probe: what the program gives the desktop and draws, for rows on real desktops,
    // from the main window's first show.
    if (const std::string report = DesktopReport::path(); !report.empty()) {
        // The hook chosen above is copied before it is overwritten, so this block must stay below
        // that chain. With no launch probe chosen the copy is empty, which is why it is tested
        // before the call.
        auto before = AppDelegate::launchedProbe;
        // Both captures are copies, because the launch calls this after the local names are gone.
        // The report starts ahead of the wrapped probe.
        AppDelegate::launchedProbe = [before, report](MainWindow* window) {
            DesktopReport::start(report);
            if (before) before(window);
        };
    }
    SnapshotWindows::toolbarRun = ToolbarSnapshot::run;
    AppDelegate::speedReportRun = SpeedProbe::runReport;
    SnapshotWindows::moveRun = MoveMenuSnapshot::start;
    SnapshotWindows::sidebarRun = SidebarLiveProbe::start;
    // The lambdas from here on fit a check's own parameters to the hook's four, dropping the ones
    // that the check does not take.
    SnapshotWindows::boardClicksRun = [](QWidget* window, AppModel& model, const QString&, const EnvironmentTable&) {
        BoardClicksCheck::start(window, model);
    };
    SnapshotWindows::gridDragRun = [](QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&) {
        GridDragCheck::start(window, model, path);
    };
    SnapshotWindows::shelfProbeRun = [](QWidget* window, AppModel&, const QString& path, const EnvironmentTable&) {
        ShelfProbe::runAndReport(window, path);
    };
    SnapshotWindows::shelfMotionRun = [](QWidget* window, AppModel&, const QString& path, const EnvironmentTable&) {
        ShelfMotion::run(window, path);
    };
    // These runs are looked up by name rather than held in a hook each, so the key is what selects
    // the check.
    ScreenChecks::scriptedRuns()["screen-shortcut-keys"] = ShortcutKeysCheck::run;
    ScreenChecks::scriptedRuns()["screen-keys"] = ScreenKeysCheck::run;
    ScreenChecks::scriptedRuns()["screen-clicks"] = ScreenClicksCheck::run;
    ScreenChecks::scriptedRuns()["screen-update-clicks"] = UpdateClicksCheck::run;
    ScreenChecks::scriptedRuns()["screen-track-clicks"] = UpdateClicksCheck::runTrack;
    SnapshotWindows::fullScreenCheckRun = [](QWidget* window, AppModel&, const QString& path,
                                             const EnvironmentTable& environment) {
        // Read when the run starts, from the table handed to it. Only the exact word "collapsed"
        // counts; another value or none gives false.
        const bool collapse = processEnvironmentValue("ROZA_CHECK_SIDEBAR", environment) == "collapsed";
        // The cast gives null when the window is not a MainWindow.
        FullScreenCheck::start(qobject_cast<MainWindow*>(window), path, collapse);
    };
    SnapshotWindows::fullScreenButtonsRun = [](QWidget* window, AppModel&, const QString&, const EnvironmentTable&) {
        FullScreenCheck::startButtons(qobject_cast<MainWindow*>(window));
    };
    SnapshotWindows::motionCheckRun = [](QWidget* window, AppModel&, const QString& path,
                                         const EnvironmentTable& environment) {
        MotionCheck::start(qobject_cast<MainWindow*>(window), path,
                           processEnvironmentValue("ROZA_MOTION_FILM", environment) == "1",
                           processEnvironmentValue("ROZA_MOTION_FRAMES", environment) == "1");
    };
    SnapshotWindows::webPageRun = WebPageSnapshot::run;
    SnapshotWindows::restoreFlowRun = [](QWidget* window, AppModel& model, const QString& path,
                                         const EnvironmentTable&) { RestoreFlowCheck::start(window, model, path); };
    AppDelegate::webPageMemoryProbe = [](MainWindow* window) { WebPageSnapshot::startMemoryProbe(window); };
    // The checks' pages stand in for the web in snapshot runs only.
    if (Environment::value("ROZA_WEBPAGE_TESTPAGES") == "1" && Environment::value("ROZA_SNAPSHOT"))
        WebPageSnapshot::serveTestPages();
    // Stands before the early return below, so the canvas probe is installed even when neither
    // grid probe is asked for.
    if (Environment::value("ROZA_CANVAS_PROBE") == "1") CanvasLiveProbe::install();
    const bool autoplay = Environment::value("ROZA_AUTOPLAY_PROBE") == "1";
    const bool edgeScroll = Environment::value("ROZA_EDGE_SCROLL_PROBE") == "1";
    // Leaves the canvas hook as it was when neither grid probe is wanted. A hook added below this
    // line would be skipped on such runs.
    if (!autoplay && !edgeScroll) return;
    // The flags are captured by value, as canvases call this after the function has returned. With
    // both set, both probes run on the same canvas, autoplay first.
    GridCanvas::probeStarter = [autoplay, edgeScroll](GridCanvas& canvas) {
        if (autoplay) runAutoplayProbe(canvas);
        if (edgeScroll) runEdgeScrollProbe(canvas);
    };
}

} // namespace roza::Probes
