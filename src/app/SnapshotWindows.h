#pragma once

// The snapshot dispatcher: in a snapshot run (ROZA_SNAPSHOT names the picture or report to write)
// it picks the runner of the window, sheet or check that ROZA_SNAPSHOT_WINDOW names and starts it.

#include "base/Environment.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace roza {
class AppModel;
}

namespace roza::SnapshotWindows {

// What a window name chooses, in the order the names are tested. `icons`: the glyph pixel file;
// `keepOnMac`: the keep-on-this-computer card's stills; `screens`: the screen renders and click-checks; `window`: the
// plain window snapshot, for every name no other row takes. `boardImport`: the board import dialogs (names beginning
// "boardimport-"). `move`: the Move to board run (names beginning "move-": over the grid, "move-canvas" on a board's
// canvas). `boardClicks`, `gridDrag`, `fullScreenCheck` ("fullscreen-check"), `fullScreenButtons`
// ("fullscreen-buttons") and `motionCheck` ("motion-check"): the window checks of those names.
// `settings`: the settings window in a chosen state (names beginning "settings").
// `sidebar`: the sidebar live probe (names beginning "sidebar-"): one of the program's menus open,
// its lit row walked and its flyout opened, each card written.
// `webPage`: the web page's picture and key runs over a saved link (names beginning "webpage").
// `notAnswering`: the window a start shows beside a copy that holds the socket and is stopped
// ("not-answering"), for an example process.
// `notchSheet`: every kind of notch notice in both shapes ("notch-sheet"); `noticeShot`: one save
// notice in the notch window over a backdrop ("notice-shot"); `dropClip`: the drop target's film in one
// drop style ("drop-clip").
enum class Row {
    backupFlow,
    librarySwitch,
    kitLive,
    kit,
    tokens,
    notAnswering,
    notchSheet,
    noticeShot,
    dropBoxSheet,
    dropClip,
    shelfSheet,
    dropOverlay,
    dropLive,
    shelfProbe,
    shelfMotion,
    screens,
    boardImport,
    toolbar,
    move,
    boardClicks,
    gridDrag,
    fullScreenCheck,
    fullScreenButtons,
    motionCheck,
    restoreFlow,
    settings,
    sidebar,
    webPage,
    icons,
    keepOnMac,
    window
};
// `toolbarVariables`: one of the toolbar snapshot's variables is set. The toolbar snapshot takes
// those runs and the names beginning "toolbar" (its click and focus runs are not in this build yet).
Row rowFor(const std::string& window, bool toolbarVariables = false);

// The toolbar snapshot run, installed at start by the self-tests' probes: the main window, its
// model, the picture's path and the environment.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)> toolbarRun;
// The Move to board run, installed at start like the toolbar run: the main window, its model, the
// picture's path and the environment.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)> moveRun;
// The board clicks and grid drag window checks, installed at start like the toolbar run.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    boardClicksRun;
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)> gridDragRun;
// The shelf probe, installed at start like the toolbar run: the main window and the report's path.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    shelfProbeRun;
// The shelf motion film, installed at start like the toolbar run: the main window and the output prefix.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    shelfMotionRun;
// The full-screen check, the run of its bar's buttons and the motion check, installed at start like the
// toolbar run.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    fullScreenCheckRun;
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    fullScreenButtonsRun;
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    motionCheckRun;
// The restore-flow check ("restore-flow"), installed at start like the toolbar run.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)>
    restoreFlowRun;
// The web page's picture and key runs, installed at start like the toolbar run.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)> webPageRun;

// The sidebar live probe, installed at start like the toolbar run.
extern std::function<void(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable&)> sidebarRun;
// Starts the runner for `environment` with the main window; returns at once. Does nothing unless
// ROZA_SNAPSHOT is set, whatever the window: every run, the restore-flow check too, names its
// pictures from it.
void dispatch(QWidget* window, const EnvironmentTable& environment);

} // namespace roza::SnapshotWindows
