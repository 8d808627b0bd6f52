/*
 * Starts the one snapshot, sheet or check that the environment asks for. dispatch reads the
 * variables, rowFor turns the window name into a Row without touching anything else, and the
 * switch starts that row's runner. Stills are mostly put off with a single-shot timer, so they are
 * taken from the event loop after dispatch has returned. Checks that drive the main window go
 * through startMainWindowRun, which calls one of the std::function globals at once, so these have
 * to be filled in before dispatch is called. Where one is still empty, the run ends with a line
 * that says so.
 */
#include "app/SnapshotWindows.h"

#include "app/CopyNotAnswering.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "desktop/RunEnd.h"
#include "kit/KitStills.h"
#include "kit/OverlaySnapshot.h"
#include "prefs/Channel.h"
#include "shell/KitMenuChecks.h"
#include "shell/ScreenChecks.h"
#include "shell/Snapshot.h"
#include "UI/BoardImport/BoardImportSnapshot.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Grid/KeepOnMacCard.h"
#include "UI/Notch/DropBoxSheet.h"
#include "UI/Notch/DropStyleShots.h"
#include "UI/Notch/NotchSheet.h"
#include "UI/Notch/NoticeShot.h"
#include "UI/Settings/SettingsSnapshot.h"
#include "UI/Shelf/DropLive.h"
#include "UI/Shelf/ShelfSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string_view>

namespace roza::SnapshotWindows {

namespace {

// rfind from position 0 can match at the very start alone, so this tests a prefix without
// searching the rest: "move-canvas" begins with "move-", while "remove-x" does not.
bool startsWith(const std::string& text, std::string_view head) { return text.rfind(head, 0) == 0; }

// The variables any one of which hands the run to the toolbar snapshot, whatever its value: the
// switches that run reads, and ROZA_SNAPSHOT_FREE, which claims the run as well though the toolbar
// run reads nothing of it (the run is then a plain still of the toolbar).
const char* const kToolbarVariables[] = {"ROZA_SNAPSHOT_PALETTE",    "ROZA_SNAPSHOT_QUERY",   "ROZA_SNAPSHOT_ROUTE",
                                         "ROZA_SNAPSHOT_FILTER",     "ROZA_SNAPSHOT_SIDEBAR", "ROZA_SNAPSHOT_INSPECTOR",
                                         "ROZA_SNAPSHOT_FULLSCREEN", "ROZA_SNAPSHOT_FREE",    "ROZA_SNAPSHOT_FOCUS",
                                         "ROZA_SNAPSHOT_SIZE",       "ROZA_SNAPSHOT_TYPE"};

} // namespace

// These stay empty until something assigns them. Calling an empty std::function throws, which is
// why startMainWindowRun tests the one it is given first.
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> toolbarRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> moveRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> boardClicksRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> gridDragRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> shelfProbeRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> shelfMotionRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> fullScreenCheckRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> fullScreenButtonsRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> motionCheckRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> sidebarRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> webPageRun;
std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)> restoreFlowRun;

// The first test that matches wins, so the order is part of the rule. The toolbar's variables are
// asked about after the named rows: "grid-drag" with ROZA_SNAPSHOT_SIZE set is still the grid drag
// check, while an empty name with that variable set is a toolbar run.
Row rowFor(const std::string& window, bool toolbarVariables) {
    // The overlays' renders.
    if (window == "not-answering") return Row::notAnswering;
    if (window == "notch-sheet") return Row::notchSheet;
    if (window == "shelf-sheet") return Row::shelfSheet;
    if (window == "drop-overlay") return Row::dropOverlay;
    if (window == "shelf-probe") return Row::shelfProbe;
    if (window == "notice-shot") return Row::noticeShot;
    if (window == "drop-box-sheet") return Row::dropBoxSheet;
    if (window == "drop-clip") return Row::dropClip;
    if (window == "drop-live") return Row::dropLive;
    if (window == "backup-flow") return Row::backupFlow;
    if (window == "board-clicks") return Row::boardClicks;
    if (window == "grid-drag") return Row::gridDrag;
    if (window == "library-switch") return Row::librarySwitch;
    if (window == "restore-flow") return Row::restoreFlow;
    if (window == "fullscreen-check") return Row::fullScreenCheck;
    if (window == "fullscreen-buttons") return Row::fullScreenButtons;
    if (window == "icons") return Row::icons;
    // "kit-live" has the "kit" prefix too, so it is told apart inside this test; a prefix test
    // alone would render it as a kit page.
    if (startsWith(window, "kit")) return window == "kit-live" ? Row::kitLive : Row::kit;
    // The dash counts: a plain "sidebar" does not match here and goes on to the toolbar or window
    // row. "settings" and "webpage" are tested without one, so the bare words match as well.
    if (startsWith(window, "sidebar-")) return Row::sidebar;
    if (startsWith(window, "settings")) return Row::settings;
    if (window == "keep-on-mac") return Row::keepOnMac;
    if (window == "tokens") return Row::tokens;
    if (window == "motion-check") return Row::motionCheck;
    if (window == "shelf-motion") return Row::shelfMotion;
    if (startsWith(window, "boardimport-")) return Row::boardImport;
    if (startsWith(window, "screen-") || startsWith(window, "chat-")) return Row::screens;
    if (startsWith(window, "webpage")) return Row::webPage;
    if (startsWith(window, "move-")) return Row::move;
    if (toolbarVariables || startsWith(window, "toolbar") || window == "panel-kept") return Row::toolbar;
    // An unknown or misspelt name ends up here and yields a plain window still, not an error.
    return Row::window;
}

namespace {

// Hands the main window to a run the self-tests installed at start; without either, says so and ends.
void startMainWindowRun(QWidget* window,
                        const std::function<void(QWidget*, AppModel&, const QString&, const EnvironmentTable&)>& run,
                        const QString& path, const EnvironmentTable& environment, const char* missing) {
    // The cast gives null both for a null window and for a widget of another class, so the run
    // gets a real main window and its model or is not called at all.
    if (auto* main = qobject_cast<MainWindow*>(window); main && run) {
        run(main, main->model(), path, environment);
        return;
    }
    RunEnd::endWith(missing);
}

} // namespace

void dispatch(QWidget* window, const EnvironmentTable& environment) {
    const auto picture = processEnvironmentValue("ROZA_SNAPSHOT", environment);
    const std::string name = processEnvironmentValue("ROZA_SNAPSHOT_WINDOW", environment).value_or("");
    if (!picture) return;
    const QString path = QString::fromStdString(*picture);
    // The pointer turns null if the window is destroyed first. The timers below copy it, so a late
    // one passes on null and not a dangling address.
    QPointer<QWidget> held(window); // the window stays until the runner has run
    // Being set is enough; the value is not looked at here.
    bool toolbarVariables = false;
    for (const char* variable : kToolbarVariables)
        toolbarVariables = toolbarVariables || processEnvironmentValue(variable, environment).has_value();
    // There is no default, so a compiler that warns about switches can point out a Row added
    // without a case.
    switch (rowFor(name, toolbarVariables)) {
    // This row and the next start no runner from here; both end the run with a line naming what
    // they need.
    case Row::backupFlow:
        RunEnd::endWith("[backup-flow] ✗ needs a stand-in ROZA_HOME");
        return;
    case Row::librarySwitch:
        RunEnd::endWith("[library-switch] ✗ needs a stand-in ROZA_HOME and ROZA_SWITCH_OTHER");
        return;
    case Row::kitLive:
        // The path is captured by value, here and in the timers below, because the local is gone
        // by the time they fire.
        QTimer::singleShot(500, [path, held] { Kit::menuChecks(held.data(), path); });
        return;
    case Row::kit:
        // The page is built inside the callback and deleted as the callback returns, so the
        // rendering has to be finished when renderView comes back.
        QTimer::singleShot(500, [name, path, held] {
            std::unique_ptr<QWidget> page(Kit::snapshotView(name));
            OverlaySnapshot::renderView(*page, path, 1000);
        });
        return;
    case Row::screens:
        ScreenChecks::start(held.data(), path, name);
        return;
    case Row::boardImport:
        // Drawn as the screens are: the recorded frames, then the "[screens]" picture lines.
        BoardImportSnapshot::start(held.data(), name, path, ScreenChecks::takePicture);
        return;
    case Row::tokens:
        QTimer::singleShot(500, [path, held] { OverlaySnapshot::renderTokens(path); });
        return;
    case Row::icons:
        // A delay of 0 still waits for the event loop, so the file is written after dispatch has
        // returned.
        QTimer::singleShot(0, [path] { Snapshot::writeGlyphPixels(path); });
        return;
    case Row::noticeShot:
        NoticeShot::start(held.data(), path, environment);
        return;
    // release() gives up the smart pointer's hold on the box, and setParent below hands it to the
    // main window. The QPointer then only watches it, so the timer sees null if the box is gone
    // before the half second is over.
    case Row::notAnswering: {
        // The window as a start shows it, for the process id of an example; the main window owns it.
        QPointer<QMessageBox> box =
            Dialogs::alertBox(CopyNotAnswering::alert(Channel::current().name, 4242, CopyNotAnswering::Why::stopped,
                                                      SingleInstance::answerWait))
                .release();
        // setParent with a parent alone resets the window flags, which would turn the box into a
        // plain child drawn inside the main window; passing its own flags back keeps it a window.
        // Changing the parent also hides a widget, so show() has to come after.
        box->setParent(window, box->windowFlags());
        box->show();
        QTimer::singleShot(500, [path, box] { Snapshot::writeWindowSnapshot(box.data(), path); });
        return;
    }
    case Row::notchSheet:
        QTimer::singleShot(300, [path] { NotchSheet::render(path); });
        return;
    case Row::dropBoxSheet:
        QTimer::singleShot(300, [path] { DropBoxSheet::render(path); });
        return;
    case Row::shelfSheet:
        QTimer::singleShot(300, [path] { ShelfSheet::render(path); });
        return;
    case Row::dropClip:
        DropStyleShots::startClip(held.data(), path, environment);
        return;
    case Row::dropOverlay:
        // The main window with its drop overlay up, as while a drag is over it.
        WindowDropState::shared().enter();
        // The drop state is entered before the wait begins, so the overlay has the two seconds to
        // come up before the picture is taken.
        QTimer::singleShot(2000, [path, held] { Snapshot::writeWindowSnapshot(held.data(), path); });
        return;
    case Row::dropLive:
        DropStyleShots::startLive(path);
        return;
    case Row::shelfProbe:
        // The plain pointer will do for this and the other main window runs, since the run is
        // called before dispatch returns.
        startMainWindowRun(window, shelfProbeRun, path, environment, "[shelf-probe] ✗ no main window or no probe");
        return;
    case Row::shelfMotion:
        startMainWindowRun(window, shelfMotionRun, path, environment, "[shelf] ✗ no main window or no film run");
        return;
    case Row::toolbar:
        startMainWindowRun(window, toolbarRun, path, environment, "[toolbar] ✗ no main window or no toolbar run");
        return;
    case Row::move:
        startMainWindowRun(window, moveRun, path, environment, "[move] ✗ no main window or no Move to board run");
        return;
    case Row::boardClicks:
        startMainWindowRun(window, boardClicksRun, path, environment, "[board-clicks] ✗ no main window or no check");
        return;
    case Row::gridDrag:
        startMainWindowRun(window, gridDragRun, path, environment, "[grid-drag] ✗ no main window or no check");
        return;
    case Row::motionCheck:
        startMainWindowRun(window, motionCheckRun, path, environment, "[motion] no main window or no check");
        return;
    case Row::fullScreenCheck:
        startMainWindowRun(window, fullScreenCheckRun, path, environment, "[fs-check] no main window or no check");
        return;
    // The message is the same as the full-screen check's, so "[fs-check]" in the output does not
    // tell which of the two names was asked for.
    case Row::fullScreenButtons:
        startMainWindowRun(window, fullScreenButtonsRun, path, environment, "[fs-check] no main window or no check");
        return;
    case Row::restoreFlow:
        startMainWindowRun(window, restoreFlowRun, path, environment,
                           "[restore-flow] \u2717 no main window or no check");
        return;
    case Row::sidebar:
        startMainWindowRun(window, sidebarRun, path, environment, "[sidebar] ✗ no sidebar");
        return;
    case Row::webPage:
        startMainWindowRun(window, webPageRun, path, environment, "[webpage] ✗ no main window or no web page run");
        return;
    case Row::settings:
        // The settings run is handed its two ways of taking a picture: the first writes a window
        // to a file, the second returns the picture of a view.
        SettingsSnapshot::start(
            name, path, environment,
            {[](QWidget* settings, const QString& picture) { Snapshot::writeWindowSnapshot(settings, picture); },
             [](QWidget& view) { return Snapshot::viewPicture(view); }});
        return;
    case Row::keepOnMac:
        // As with the kit page, the widget lives for this callback alone.
        QTimer::singleShot(500, [path] {
            std::unique_ptr<QWidget> page(KeepOnMacStills::make());
            OverlaySnapshot::renderView(*page, path, 560);
        });
        return;
    case Row::window: {
        // The delay is in seconds and the timer takes milliseconds, so 1.5 becomes 1500. Rounding
        // matters because a product can fall just short: 1.005 times 1000 comes out slightly under
        // 1005, and cutting it off would give 1004.
        const double delay = delayIn(processEnvironmentValue("ROZA_SNAPSHOT_DELAY", environment), 1.5);
        QTimer::singleShot(int(std::lround(delay * 1000)),
                           [path, held] { Snapshot::writeWindowSnapshot(held.data(), path); });
        return;
    }
    }
}

} // namespace roza::SnapshotWindows
