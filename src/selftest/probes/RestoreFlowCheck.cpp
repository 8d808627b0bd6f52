/*
 * Takes the settings window through a backup and a restore, mostly by clicks on spots the screens
 * report, and judges each stage by repeated looks at the shared state. One coroutine opens the
 * window, runs the flows the environment names, backup before restore, and ends the program with a
 * code drawn from the failed steps. The flows share one run record holding the window, the step
 * log and the watch on the window's pauses, which is reset before a stage so that earlier pauses
 * don't count against it. Sampled progress words show whether the counts kept moving.
 */
#include "selftest/probes/RestoreFlowCheck.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "desktop/PictureFile.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ScreenSheet.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "model/plain/CloudBackupRules.h"
#include "selftest/probes/MainWatch.h"
#include "selftest/probes/SweepHarness.h"
#include "selftest/probes/Ticks.h"
#include "selftest/probes/WindowCheck.h"
#include "shell/Snapshot.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Sidebar/BackupButton.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

namespace roza::RestoreFlowCheck {

using Checks::CheckTask;
using Checks::pauseFor;

// Pieces that are empty or not wholly a number are dropped, and only then must exactly four be
// left: "40,40,900,700" and "40,,40,900,700" both give a frame, "40,40,900" and "40,40,900, 700"
// give none. The order is left, top, width, height.
std::optional<QRectF> settingsFrame(const std::string& value) {
    std::vector<double> numbers;
    std::stringstream pieces(value);
    std::string piece;
    while (std::getline(pieces, piece, ',')) {
        if (piece.empty()) continue;
        // The whole piece is the number: " 50" is not one.
        double number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (error == std::errc() && end == piece.data() + piece.size()) numbers.push_back(number);
    }
    if (numbers.size() != 4) return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// At most six lines are written out, and the tail gives the count of all of them, not of those
// left out: 8 lines end in "… 8 lines", while 6 have no tail.
std::string progressLine(const std::vector<std::string>& lines) {
    std::string line = "progress: ";
    for (std::size_t index = 0; index < lines.size() && index < 6; ++index) line += (index ? " | " : "") + lines[index];
    if (lines.size() >= 7) line += " | \u2026 " + std::to_string(lines.size()) + " lines";
    return line;
}

// The summary takes the passes and the total, so 5 passes and 2 failures are handed over as 5 and
// 7. The failed labels follow in the order they were noted.
std::string tallyLine(std::int64_t passed, const std::vector<std::string>& failed) {
    std::string line = Checks::StepLog::summary(passed, passed + std::int64_t(failed.size()));
    if (!failed.empty()) {
        line += "; failed: ";
        for (std::size_t index = 0; index < failed.size(); ++index) line += (index ? "; " : "") + failed[index];
    }
    return line;
}

// Serves as a wait's condition and gathers the progress words on the way, so it has a side effect
// at every look. Only a repeat of the line just before is dropped: A, A, B, A is kept as A, B, A.
// Words that come and go between two looks are not seen.
bool restoreEnded(const LibrarySettingsState& library, std::vector<std::string>& lines, double now) {
    if (library.job()) {
        std::string words = library.progressText(now);
        if (lines.empty() || lines.back() != words) lines.push_back(std::move(words));
    }
    return !library.job().has_value();
}

// The first half names the phase being sampled and is none while no job runs; the second half is
// the text whose changes are counted. It takes any job for a restore, so it is to be sampled only
// while a restore is the job under way.
std::pair<std::optional<std::string>, std::string> restoreWords(const LibrarySettingsState& library) {
    if (!library.job()) return {std::nullopt, ""};
    return {"restore", std::to_string(library.job()->done) + " of " + std::to_string(library.job()->total)};
}

// The copy is looked at before the upload, so while both are reported the phase is "copy". The
// texts of several places are joined into one, so the result differs as soon as one of them moves.
std::pair<std::optional<std::string>, std::string> backupPhaseWords(CloudBackupState& backup) {
    if (backup.progress()) {
        const auto value = backup.menuItem(nullptr).value;
        return {"copy", backup.progress()->lineText() + " | " + backup.buttonWords().second + " | " +
                            value.value_or(QString()).toStdString()};
    }
    if (backup.isUploading() && backup.upload()) {
        const auto upload = CloudBackupRules::uploadWords(*backup.upload(), wallSeconds());
        return {"upload", upload.first + " | " + backup.buttonWords().second + " | " + upload.second};
    }
    return {std::nullopt, ""};
}

// This is the text the restore flow searches for the wanted backup, so a pick may be part of the
// machine's name, part of the folder's name, or a stretch across the dot.
std::string backupName(const std::string& mac, const std::string& folder) { return mac + " \u00B7 " + folder; }

namespace {

// Held by shared pointer in the coroutines, so it lasts until the last of them ends. The two
// windows are guarded pointers that turn null when the widget is destroyed, hence the checks after
// waits. The model is a plain pointer and must outlive the run; the watch is null until runCheck
// makes it.
struct Run {
    QPointer<QWidget> main;
    QPointer<SettingsWindow> settings;
    AppModel* model = nullptr;
    QString prefix;
    std::shared_ptr<MainWatch> watch;
    Checks::StepLog log{"[restore-flow]"};
};

// A failed step does not stop the run by itself; it is kept in the log, and the exit code is taken
// from there at the end.
void step(Run& run, const std::string& label, bool passed) { run.log.note(label, passed); }

// "<prefix>-<name>.png" of the settings window; a picture that can't be made or written is skipped.
// The check's pictures are the window as it draws itself, at its own scale: no snapshot setting of
// another run (ROZA_SNAPSHOT_SCALE, ROZA_SNAPSHOT_COMPOSITED) changes them.
void picture(const Run& run, const char* name) {
    if (run.settings)
        Snapshot::writeWindowPictureNamed(*run.settings, run.prefix, QString::fromUtf8(name), Snapshot::Scale::own);
}

// "<prefix>-<name>.png" of the open menu's card at `depth` (0: the root card), at its own scale too.
void menuPicture(const Run& run, const std::string& name, std::size_t depth) {
    // Both a depth beyond the open levels and a panel already destroyed end as an empty image.
    // That is only mentioned in the log and fails no step.
    const auto& levels = MenuController::shared().levels();
    MenuPanel* panel = depth < levels.size() ? levels[depth]->panel.data() : nullptr;
    const QImage shot = panel ? Snapshot::viewPicture(*panel, Snapshot::Scale::own) : QImage();
    if (shot.isNull()) {
        run.log.line("no menu to draw");
        return;
    }
    writePicture(shot, run.prefix + "-" + QString::fromStdString(name) + ".png");
}

// The frames are refreshed at each call, since the layout may have moved since the last one. The
// result is a copy, in the coordinates of the window's content view, and none when no such spot is
// reported.
std::optional<QRectF> spot(const std::string& name) {
    ScreenSpots::refresh();
    const auto& spots = ScreenSpots::reportedFrames();
    const auto found = spots.find(name);
    if (found == spots.end()) return std::nullopt;
    return found->second;
}

// Clicks the middle of a reported spot as the pointer would; says so when it is not on screen.
void clickSpot(const Run& run, const std::string& name) {
    QWidget* content = run.settings ? Dialogs::contentView(run.settings) : nullptr;
    const auto frame = spot(name);
    if (!frame || !content) {
        run.log.line(name + " is not on screen");
        return;
    }
    // The spot's middle is moved from content to screen coordinates: with the content's corner at
    // (100, 200) and a middle of (50, 20), the click lands at (150, 220).
    clickAtScreenPoint(QPointF(content->mapToGlobal(QPoint(0, 0))) + frame->center());
}

// Only the lower edge is tested, and it must lie strictly above the content's end: with a content
// height of 1100, a bottom of 1099 is in view and 1100 is not.
bool restoreRowInView(const Run& run) {
    QWidget* content = run.settings ? Dialogs::contentView(run.settings) : nullptr;
    const auto frame = spot("cloud-restore");
    if (!frame || !content) return false;
    return frame->bottom() < content->height();
}

bool dialogOpen(const Run& run) { return run.settings && ScreenSheet::anyOpen(run.settings); }
bool menuOpen() { return MenuController::shared().isOpen(); }

// Items marked deleted stay in the manifest, so they are passed over. Without a reading the count
// is 0, the same as for an empty library.
std::int64_t saves(const AppModel& model) {
    if (!model.reading()) return 0;
    std::int64_t count = 0;
    for (const auto& item : model.reading()->manifest().items)
        if (!item.deleted) ++count;
    return count;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The pause named is the window's own, the one the step is judged by (MainWatch).
std::string freezeLabel(const std::string& head, const MainWatch& watch) {
    return head + " (longest pause " + std::to_string(watch.longestPauseMs()) + " ms)";
}

// A phase sampled for more than 3 s is judged: its words never stood still `limitMs` or longer.
void tickingStep(Run& run, const Ticks& ticks, const std::string& phaseName, const std::string& head, int limitMs) {
    // A phase that was never seen, or lasted 3 s or less, adds no step at all, neither passed nor
    // failed. Otherwise the longest standstill is compared in whole milliseconds: 1.2 s fails a
    // limit of 1000 and passes one of 3000.
    const auto phase = ticks.phases().find(phaseName);
    if (phase == ticks.phases().end()) return;
    const double length = std::chrono::duration<double>(phase->second.last - phase->second.first).count();
    if (length <= 3) return;
    const int longest = static_cast<int>(phase->second.longest * 1000);
    step(run,
         head + " (" + std::to_string(phase->second.changes) + " changes in " +
             std::to_string(static_cast<int>(length)) + " s, longest still " + std::to_string(longest) + " ms)",
         longest < limitMs);
}

// Up to `tries` looks 0.1 s apart; the work a step waits for is given a minute (600), however busy the
// machine, but for the waits whose end is part of what is checked.
CheckTask<bool> waitUntil(int tries, std::function<bool()> condition) {
    auto wait = Checks::waitUntil(tries, 0.1, std::move(condition));
    co_return co_await std::move(wait);
}

// While `running` holds (the copy, or the cloud taking it in): the library menu and the backup
// button's card opened over the settings window, each drawn twice 2 s apart (the second only while
// it still holds).
CheckTask<void> drawMenusWhile(std::shared_ptr<Run> run, std::string prefix, std::function<bool()> running) {
    CloudBackupState& backup = CloudBackupState::shared();
    MenuController& menus = MenuController::shared();
    // The window and the condition are looked at again before each menu, because the pauses in
    // between let the window close or the copy end.
    if (!run->settings || !running()) co_return;
    if (SidebarState* sidebar = SidebarState::current()) {
        const QRect frame = run->settings->frameGeometry();
        menus.openAt(LibrarySwitcher::menuEntries(*sidebar), run->settings,
                     QPointF(frame.left() + 24, frame.bottom() - 420), 216);
        co_await pauseFor(0.6);
        menuPicture(*run, prefix + "-menu-a", 0);
        co_await pauseFor(2);
        if (running()) menuPicture(*run, prefix + "-menu-b", 0);
        // The first menu is closed and given a moment to go, so that the card drawn next at depth
        // 0 is not this one.
        menus.closeAll(false);
        co_await pauseFor(0.3);
    }
    if (!run->settings || !running()) co_return;
    const auto need = BackupButton::backupNeed(backup);
    // With no need to show there is no card to open, and the flow goes on without these pictures.
    if (!need) co_return;
    const QRect frame = run->settings->frameGeometry();
    // The card the sidebar's button opens for this need.
    menus.openAt(BackupButton::menuEntries(*need, BackupButton::stateActions()), run->settings,
                 QPointF(frame.left() + 24, frame.bottom() - 300), 216);
    co_await pauseFor(0.6);
    menuPicture(*run, prefix + "-card-a", 0);
    co_await pauseFor(2);
    if (running()) menuPicture(*run, prefix + "-card-b", 0);
    menus.closeAll(false);
}

// Turns the backup on, follows the copy and a possible upload to their end, and turns it off
// again. The judged steps read the state directly; the pictures and menus in between don't decide
// whether they pass.
CheckTask<void> backupFlow(std::shared_ptr<Run> run, std::string folder) {
    CloudBackupState& backup = CloudBackupState::shared();
    // The switch asks for a folder here; the user picks the one the run names.
    std::error_code ignored;
    const std::string chosen = std::filesystem::absolute(folder, ignored).string();
    std::filesystem::create_directories(chosen, ignored);
    // The panel is replaced before the click that asks for it, and the answer comes at once
    // without a dialog. The path is captured by copy because the function is stored outside this
    // coroutine and may outlive its locals.
    CloudBackupState::folderPanel() = [chosen](QWidget*, FolderPanel::Chosen answer) { answer(chosen); };
    run->watch->reset();
    const auto start = std::chrono::steady_clock::now();
    clickSpot(*run, "cloud-place");
    // A run recorded before the flow began proves nothing: only one from now on counts.
    const double began = wallSeconds();
    const auto ranSince = [&backup, began] {
        const auto last = backup.lastRun();
        return last && last->at >= began;
    };
    // Either sign will do: a small copy can begin and end between two looks 0.1 s apart, and then
    // only the recorded run shows that it happened. 1200 looks make about two minutes.
    auto started = waitUntil(1200, [&backup, ranSince] { return backup.progress() || ranSince(); });
    const bool didStart = co_await std::move(started);
    step(*run, "the switch starts the copy, with no question", didStart && !dialogOpen(*run));
    auto ticks = Ticks::start([&backup] { return backupPhaseWords(backup); });
    co_await pauseFor(1.5);
    picture(*run, "b3-running");
    auto menusShot = drawMenusWhile(run, "b3", [&backup] { return backup.progress().has_value(); });
    co_await std::move(menusShot);
    // The outcome of this wait is not judged here; a copy still going after about ten minutes is
    // caught by the longer wait for quiet below.
    auto copied = waitUntil(6000, [&backup] { return !backup.progress(); });
    co_await std::move(copied);
    // A plain folder takes no upload: 10 s without one is its answer.
    auto uploading = waitUntil(100, [&backup] { return backup.isUploading(); });
    if (co_await std::move(uploading)) {
        co_await pauseFor(2.5);
        picture(*run, "b3u-uploading");
        auto uploadShots = drawMenusWhile(run, "b3u", [&backup] { return backup.isUploading(); });
        co_await std::move(uploadShots);
    }
    // Both must be idle at the same look, as an upload can follow the copy. 18000 looks give it
    // about 30 minutes.
    auto quiet = waitUntil(18000, [&backup] { return !backup.progress() && !backup.isUploading(); });
    const bool wasQuiet = co_await std::move(quiet);
    ticks->stop();
    ticks->report("copy");
    ticks->report("upload");
    // Only the copy's words are held to a limit, here one second; the upload is reported but not
    // judged.
    tickingStep(*run, *ticks, "copy", "the copy's count ticks up as it goes", 1000);
    const auto last = backup.lastRun();
    char label[512];
    std::snprintf(label, sizeof label, "the backup finishes: %s (%.0f s)", backup.buttonWords().second.c_str(),
                  seconds(start));
    // A pass needs the wait to have ended in time and a run recorded since the flow began that
    // also succeeded; an older good run doesn't count.
    step(*run, label, wasQuiet && last && last->at >= began && last->ok);
    step(*run, freezeLabel("the window never froze while it ran", *run->watch), run->watch->longestPause() < 0.25);
    picture(*run, "b4-done");
    run->watch->reset();
    clickSpot(*run, "cloud-place");
    // The same spot is clicked as for turning it on. The proof that it went off is that no place
    // is stored any more, not how the switch looks.
    auto off = waitUntil(600, [&backup] { return !backup.storedPlace(); });
    const bool turnedOff = co_await std::move(off);
    step(*run, "Off turns it off again", turnedOff);
    step(*run, freezeLabel("turning it off never froze the window", *run->watch), run->watch->longestPause() < 0.25);
}

// Runs beside restoreFlow rather than being awaited by it, so the pictures don't hold up the looks
// at the job. They fall about 2.5 s and 4.5 s after the start, and each is skipped when the window
// has closed or the job is over by then.
CheckTask<void> picturesWhileRunning(std::shared_ptr<Run> run) {
    co_await pauseFor(2.5);
    if (run->settings && run->settings->settings().library().job()) picture(*run, "r4b-running");
    co_await pauseFor(2);
    if (run->settings && run->settings->settings().library().job()) picture(*run, "r4c-running");
}

// Restores once to the end and compares the number of saves, then starts the same backup again to
// check that Cancel works. The second half needs the backup list to hold an entry matching the
// pick.
CheckTask<void> restoreFlow(std::shared_ptr<Run> run, std::string pick) {
    if (!run->settings) co_return;
    LibrarySettingsState& library = run->settings->settings().library();
    CloudBackupState& backup = CloudBackupState::shared();
    const std::int64_t before = saves(*run->model);
    // Asks for the tall window again, since a frame from ROZA_SETTINGS_FRAME may have made it
    // shorter: 900 by 700 becomes 900 by 1100. The restore row has to be in view before it can be
    // clicked.
    run->settings->resize(run->settings->width(), 1100);
    auto inView = waitUntil(600, [run] { return restoreRowInView(*run); });
    co_await std::move(inView);
    co_await pauseFor(0.4);
    run->watch->reset();
    // A dialog or menu left open would spoil the next step: the wait for the question would be met
    // by the old dialog, and an old menu would count as one that Restore opened.
    auto clear = waitUntil(600, [run] { return !dialogOpen(*run) && !menuOpen(); });
    co_await std::move(clear);
    co_await pauseFor(0.4);
    clickSpot(*run, "cloud-restore");
    auto asked = waitUntil(3000, [run] { return dialogOpen(*run); });
    const bool question = co_await std::move(asked);
    step(*run, "Restore goes straight to its question, with no menu", question && !menuOpen());
    co_await pauseFor(0.5);
    picture(*run, "r3-question");
    step(*run, freezeLabel("the menu and the question never froze the window", *run->watch),
         run->watch->longestPause() < 0.25);

    run->watch->reset();
    const auto start = std::chrono::steady_clock::now();
    clickSpot(*run, "dialog-1");
    // Only 30 looks, about 3 s, because starting promptly is part of what is checked. The kind is
    // compared too, so another library job doesn't pass for the restore.
    auto begun = waitUntil(
        30, [&library] { return library.job() && library.job()->kind == LibrarySettingsState::JobKind::cloudRestore; });
    const bool started = co_await std::move(begun);
    step(*run, "Restore starts at once, its row showing a bar and Cancel", started);
    co_await pauseFor(0.6);
    picture(*run, "r4-running");
    // Shared with the wait's condition, which adds to it at each look, and read here once the wait
    // is over.
    auto lines = std::make_shared<std::vector<std::string>>();
    auto ticks = Ticks::start([&library] { return restoreWords(library); });
    Checks::startCheck(picturesWhileRunning(run));
    auto ended = waitUntil(18000, [&library, lines] { return restoreEnded(library, *lines, wallSeconds()); });
    const bool finished = co_await std::move(ended);
    ticks->stop();
    ticks->report("restore");
    // The limit is three times that of the backup copy: a standstill of 2 s passes here and would
    // fail there.
    tickingStep(*run, *ticks, "restore", "the restore's count ticks up as it goes", 3000);
    run->log.line(progressLine(*lines));
    char label[256];
    std::snprintf(label, sizeof label, "the restore finishes (%.1f s)", seconds(start));
    step(*run, label, finished);
    const auto open = library.currentFolder();
    const auto said = open ? library.lastCloudRestore(*open) : std::nullopt;
    // Searching backwards from position 0 tests the beginning only: "Restored 12 saves" passes,
    // "Nothing Restored" does not. With no open folder or no message the label says "nothing" and
    // the step fails.
    step(*run, "it says " + said.value_or("nothing"), said && said->rfind("Restored", 0) == 0);
    AppModel* model = run->model;
    // The job's end and the model's new reading are separate events, so the count is given up to a
    // minute to rise. Going from 40 to 52 passes; staying at 40 uses up the wait and fails.
    auto more = waitUntil(600, [model, before] { return saves(*model) > before; });
    co_await std::move(more);
    const std::int64_t after = saves(*model);
    step(*run,
         "the window shows the restored saves (" + std::to_string(before) + " \u2192 " + std::to_string(after) + ")",
         after > before);
    step(*run, freezeLabel("the window never froze while it ran", *run->watch), run->watch->longestPause() < 0.25);

    co_await pauseFor(0.6);
    picture(*run, "r5-done");
    std::optional<CloudBackup::Found> again;
    for (const CloudBackup::Found& found : backup.backups().value_or(std::vector<CloudBackup::Found>{}))
        if (backupName(found.mark.mac, found.folder.filename().string()).find(pick) != std::string::npos) {
            // Kept as a copy, because the list being walked is a temporary that ends with the
            // loop. The first match wins when the pick fits several backups.
            again = found;
            break;
        }
    if (!again) {
        step(*run, "the backup is still listed", false);
        co_return;
    }
    run->watch->reset();
    // Started by a direct call instead of a click on the row, yet the question is still waited for
    // and answered through its button. Should no question come, the click finds nothing and the
    // step after it fails.
    library.startCloudRestore(again->folder, std::nullopt, "the latest backup");
    auto secondQuestion = waitUntil(600, [run] { return dialogOpen(*run); });
    co_await std::move(secondQuestion);
    co_await pauseFor(0.5);
    // The same backup a second time has nothing left to add and may end between two looks: the
    // state's own change when the job comes tells that it started.
    auto began = std::make_shared<bool>(false);
    // Connected before the click so that no change is missed. The flag is shared with the slot,
    // which keeps it alive for as long as the connection exists.
    const QMetaObject::Connection watching =
        QObject::connect(&library, &LibrarySettingsState::changed, &library, [&library, began] {
            if (library.job()) *began = true;
        });
    clickSpot(*run, "dialog-1");
    auto secondJob = waitUntil(600, [began] { return *began; });
    const bool secondStarted = co_await std::move(secondJob);
    QObject::disconnect(watching);
    // Cancelling proves nothing of a restore that never started.
    step(*run, "the second restore starts", secondStarted);
    if (!secondStarted) co_return;
    library.stopJob();
    // Looked at straight after the call, with no pause in between, so the state must have changed
    // within stopJob itself. A job that is already gone passes as well.
    step(*run, "Cancel shows Stopping\u2026 at once", !library.job() || library.job()->stopping);
    auto gone = waitUntil(100, [&library] { return !library.job(); });
    const bool stopped = co_await std::move(gone);
    step(*run, "Cancel stops it within 10 s", stopped);
    step(*run, freezeLabel("stopping never froze the window", *run->watch), run->watch->longestPause() < 0.25);
}

CheckTask<void> runCheck(std::shared_ptr<Run> run) {
    AppModel* model = run->model;
    // The result is not used: after about a minute the check goes on even without a reading, and
    // saves then counts 0.
    auto reading = waitUntil(600, [model] { return model->reading().has_value(); });
    co_await std::move(reading);
    co_await pauseFor(2);
    // Must exist before either flow starts, since both reset and read it without a null check.
    run->watch = std::make_shared<MainWatch>("restore-flow");
    run->watch->start();
    run->settings = SettingsWindow::open(SettingsTab::library);
    if (run->settings) {
        run->settings->resize(run->settings->width(), 1100);
        // A valid frame replaces the size set just before, with fractions rounded to whole pixels;
        // a missing or malformed value leaves the window at a height of 1100.
        if (const auto frame = settingsFrame(Environment::value("ROZA_SETTINGS_FRAME").value_or("")))
            run->settings->setGeometry(frame->toRect());
    }
    auto card = waitUntil(600, [] { return spot("cloud-restore") && spot("cloud-place"); });
    co_await std::move(card);
    co_await pauseFor(0.8);
    installSweepHarness();
    SweepHarness::pretendedKeyWindow = run->settings.data();
    const auto folder = Environment::value("ROZA_BACKUP_TO");
    const auto pick = Environment::value("ROZA_RESTORE_PICK");
    // A variable set to an empty text counts as not set. With both given, the backup flow runs to
    // its end, including turning the backup off, before the restore flow begins.
    const bool backs = folder && !folder->empty(), restores = pick && !pick->empty();
    // A run that checks nothing must not pass as one that checked everything.
    if (!backs && !restores) step(*run, "ROZA_BACKUP_TO or ROZA_RESTORE_PICK names a flow to check", false);
    if (backs) {
        auto flow = backupFlow(run, *folder);
        co_await std::move(flow);
    }
    if (restores) {
        auto flow = restoreFlow(run, *pick);
        co_await std::move(flow);
    }
    run->watch->stop();
    run->log.line(tallyLine(run->log.passes(), run->log.failures()));
    // The code is 0 only when no step failed; a flow that returned early still comes through here,
    // with the steps it noted.
    QCoreApplication::exit(run->log.failures().empty() ? 0 : 1);
}

} // namespace

// The coroutine holds the shared run, so the record outlives this call. The model is kept by
// address only and has to live until the program exits.
void start(QWidget* mainWindow, AppModel& model, const QString& picturePrefix) {
    auto run = std::make_shared<Run>();
    run->main = mainWindow;
    run->model = &model;
    run->prefix = picturePrefix;
    Checks::startCheck(runCheck(run));
}

} // namespace roza::RestoreFlowCheck
