// The process entry: starts the launch clock, applies the process-wide switches and chooses the mode.

#include "app/Application.h"
#include "app/SingleInstance.h"
#include "base/Environment.h"
#include "base/FatalTrace.h"
#include "base/SerialQueue.h"
#include "base/ThreadPool.h"
#include "base/ThreadPriority.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasViews.h"
#include "bridge/MCPStdio.h"
#include "intake/MotionPreviews.h"
#include "library/BetaMerge.h"
#include "library/FirstLibrary.h"
#include "library/Handover.h"
#include "library/JournalBases.h"
#include "library/KnownLibrary.h"
#include "library/LibraryLine.h"
#include "library/ListCopy.h"
#include "model/AppModel.h"
#include "model/plain/PreparedReading.h"
#include "platform/FileHere.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/LaunchClock.h"
#include "prefs/Prefs.h"
#include "selftest/ChatScreens.h"
#include "selftest/probes/LiveProbes.h"
#include "selftest/SelfTestMode.h"
#include "shell/KitAreaStills.h"
#include "shell/ScreenChecks.h"
#include "sync/SharedFolderRunner.h"
#include "sync/SyncBridge.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Grid/GridController.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/WebPage/WebEngine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The application mode's preparation, before the window system starts: the beta merge, the first
// library, the preferences, the hand-over, the hold of the journal's bases and the start of the
// library's first read. Each reports its own failures and
// never stops the launch.
void prepareLibraries() {
    using namespace roza;
    betaMerge(Places::supportFolder(Channel::stable().id), Places::supportFolder("com.gantrelle.roza.beta"),
              Channel::current());
    FirstLibrary::atLaunch();
    auto prefs = Prefs::load(Channel::current());
    Handover::atLaunch(*prefs, Environment::snapshot(), KnownLibrary::current());
    LaunchClock::shared().mark("old-settings");
    // The bases the journal takes of the list it finds wait until the window shows the library.
    Journal::holdBases();
    // The hand-over may have changed the current library. The read runs while the window system starts.
    auto current = KnownLibrary::current();
    FirstReading::shared().start(current ? std::optional<std::filesystem::path>(current->path) : std::nullopt);
}

// The end of a run, once the window system's loop has ended and its windows are hidden (left standing:
// the process ends without destroying them). What the user asked for finishes first: the window's edits,
// the panel's among them (10 s), saves and reads under way (an AI app's or the extension's on a thread of its own
// among them), the open board's canvas, the boards' remembered views and the journal's base copies. The passes over the
// library that run by themselves (looks, colours, words) are cut off here, to go on at the next start; the process then
// ends without running the destructors of statics that those passes, and the queues' delayed work, may still be using.
[[noreturn]] void endProcess(int status) {
    using namespace roza;
    using namespace std::chrono_literals;
    AppModel::waitForWindowEdits(10s);
    ThreadPool::userInitiated().waitUntilIdle(10s);
    // The open board's canvas handed its last changes to the write queue when the application quit.
    if (!BoardCanvasModel::waitForWrites(10s)) std::fputs("roza: the board's canvas was not written at quit\n", stderr);
    // The boards' remembered views changed in the last second are written too.
    if (!CanvasViews::flushAtQuit(10s)) std::fputs("roza: the boards' views were not all written at quit\n", stderr);
    // A save of the library under way on another thread ends, and none begins: the library's line is
    // held from here to the end, so no list is left half written beside the library's own.
    if (const auto current = KnownLibrary::current(); current && !LibraryLine::tryHold(current->path, 10))
        std::fputs("roza: a save of the library was still under way at quit\n", stderr);
    // The journal's base copies still queued are written, and none after: the handler the bases add
    // for the end of the process is one that ending this way skips. One cut off is taken again at the
    // next start, from the list it finds.
    if (!Journal::finishBasesAtQuit(Journal::kQuitPatience))
        std::fputs("roza: the journal's base copies were not all written at quit\n", stderr);
    // The preferences' last changes, written behind the window.
    if (!Prefs::waitForWrites(10s)) std::fputs("roza: the preferences were not all written at quit\n", stderr);
    SingleInstance::letGoAtExit();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    using namespace roza;
    // The web engine's switches go into the environment while this is the program's one thread.
    WebEngine::prepareAtStart();
    FatalTrace::install();
    LaunchClock::shared().mark("main");
    // The window's thread, woken, runs before busy threads end their turns: it answers beside a load.
    ThreadPriority::takeShortTurnsOnThisThread();
    // The areas that keep files beside a library's hear of the store's changes in every mode.
    BoardCanvas::installStoreHooks();
    MotionPreviews::installStoreHooks();
    // Joining a shared library folder runs through sync's bridges; the runner of such a library
    // refreshes the grid the window shows.
    SyncBridge::installSharedCopies();
    SharedFolderRunner::shared().refreshGrid = [] {
        if (GridController* grid = GridController::current()) grid->refresh(false);
    };
    // A board route opens its canvas model.
    BoardCanvasModel::installInAppModel();
    // The opening note with no library to go back to opens the settings' library pane.
    AppModel::openLibrarySettings = [] { SettingsWindow::open(SettingsTab::library); };
    // The kit's stills of the window areas' components, by their snapshot names.
    KitAreaStills::install();
    const EnvironmentTable environment = Environment::snapshot();
    const auto value = [&](const char* name) { return processEnvironmentValue(name, environment); };

    // The window's thread never waits for a file to come down from the cloud: its reads of one fail
    // at once, and the work that wants it reads it on another thread.
    if (value("ROZA_SCREEN_WAITS") != "1") FileHere::setMayFetchCloudFiles(false);

    if (value("ROZA_LAUNCH_PAUSE") == "1" && !value("ROZA_LAUNCH_REPORT").value_or("").empty())
        std::raise(SIGSTOP); // waits here until a measuring tool continues the process

    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mcp") == 0) MCPStdio::run();
    }

    // A long list is read from its binary copy while it has not changed since the copy was made.
    ListCopy::keepIn(Places::caches() / Channel::current().id / "lists");

    if (auto group = value("ROZA_SELFTEST")) endProcess(SelfTest::runMode(argc, argv, *group));

    prepareLibraries();
    Probes::installFromEnvironment();
    // The snapshot renders of the Ask AI rail run on the self-tests' canned chat kit.
    ScreenChecks::chatScreens() = &ChatScreens::prepareChat;
    // From here the window's thread hands the preferences' writes to their queue.
    Prefs::setWritesBehind(true);
    endProcess(runApplication(argc, argv));
}
