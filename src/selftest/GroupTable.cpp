/*
 * Keeps the ordered list of self-test groups and runs the ones a name selects. A run first
 * replaces the link preview hooks with ones that do nothing, then walks the table from top to
 * bottom, calling each selected entry on the thread its form asks for. Checks report into a shared
 * failure count, which is read once the walk has ended. The result is inverted from what one might
 * expect: true means that something failed or that no group had the name.
 */
#include "selftest/GroupTable.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/RunEnd.h"
#include "intake/LinkPreviews.h"
#include "library/SharedLibrary.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

namespace {

// Joins the shared folder ROZA_SHARED_FOLDER names, when it is set, and says where this computer's
// copy is; it reports no check either way.
void sharedJoin() {
    const EnvironmentTable environment = Environment::snapshot();
    const std::optional<std::string> folder = processEnvironmentValue("ROZA_SHARED_FOLDER", environment);
    // Unset means there is nothing to join, so the entry ends without printing a line.
    if (!folder) return;
    try {
        RunEnd::say("joined: " + joinSharedLibrary(std::filesystem::path(*folder)).string());
    } catch (...) {
        // Any exception ends here as a printed line. runTable has no handler of its own, so one
        // that escaped would break off the walk and the groups after it would not run.
        RunEnd::say("joined: failed");
    }
}

void liveIconsFile() {
    bool onMain = false;
    // The lambda writes to a local by reference, which is sound only because the call waits until
    // the main thread has run it.
    MainActor::run([&] { onMain = MainActor::isMainThread(); });
    (void)onMain; // it only confirms that the main thread answers; nothing is printed or counted
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Group>& groupTable() {
    // Each row gives the name, whether "all" includes it, and its entries in running order. A row
    // marked false runs only when asked for by its own name, as with "update-live". A row may mix
    // forms: "grid" first runs its checks on the main thread, then starts gridAutoplay from the
    // runner's thread. Moving a row changes what has already run before it under "all". No row may
    // be called "all", since that name would then select this row together with the whole set.
    static const std::vector<Group> table = {
        {"prefs", true, {{Form::mainActor, prefs}}},
        {"diagnostics", true, {{Form::mainActor, diagnostics}}},
        {"shell", true, {{Form::mainActor, shell}}},
        {"update", true, {{Form::mainActor, update}}},
        {"handover", true, {{Form::mainActor, handover}}},
        {"betamerge", true, {{Form::mainActor, betamerge}}},
        {"cloudreal", false, {{Form::direct, cloudReal}}},
        {"update-live", false, {{Form::direct, updateLive}}},
        {"update-file", false, {{Form::mainActor, updateFile}}},
        {"chat", true, {{Form::awaited, chat}}},
        {"kit", true, {{Form::mainActor, kit}}},
        {"glass", true, {{Form::mainActor, glass}}},
        {"grid", true, {{Form::mainActor, grid}, {Form::awaited, gridAutoplay}}},
        {"menukeys", true, {{Form::mainActor, menuKeys}}},
        {"sidebar", true, {{Form::mainActor, sidebar}}},
        {"toolbar", true, {{Form::mainActor, toolbar}}},
        {"inspector", true, {{Form::mainActor, inspector}}},
        {"export", true, {{Form::mainActor, exportFiles}}},
        {"tags", true, {{Form::mainActor, tags}}},
        {"picks", true, {{Form::mainActor, typeToPick}, {Form::awaited, moveToBoard}}},
        {"fullview", true, {{Form::awaited, fullView}}},
        {"settings", true, {{Form::mainActor, settings}}},
        {"hotkeys", true, {{Form::mainActor, hotkeys}}},
        {"intake", true, {{Form::mainActor, intake}}},
        {"link-previews", true, {{Form::mainActor, linkPreviews}}},
        {"writeline", true, {{Form::mainActor, writeLine}}},
        {"identity", true, {{Form::mainActor, runIdentity}}},
        {"journal", true, {{Form::mainActor, runJournal}}},
        {"save-timing", false, {{Form::mainActor, saveTiming}}},
        {"bridge", true, {{Form::direct, bridge}}},
        {"mcp", true, {{Form::awaited, mcp}}},
        {"capture", true, {{Form::mainActor, capture}}},
        {"boards", true, {{Form::direct, boards}}},
        {"board-live", false, {{Form::direct, boardLive}}},
        {"capture-live", false, {{Form::direct, captureLive}}},
        {"cloudbackup",
         true,
         {{Form::direct, cloudBackup},
          {Form::direct, cloudBackupDrive},
          {Form::mainActor, cloudBackupUpload},
          {Form::mainActor, cloudBackupButton}}},
        {"cloudbackup-real", false, {{Form::direct, cloudBackupReal}}},
        {"sync", true, {{Form::direct, syncGroup}}},
        {"syncfolder", true, {{Form::direct, syncFolder}}},
        {"syncwake", true, {{Form::direct, syncWake}}},
        {"synccloudkit", true, {{Form::direct, syncCloudKit}}},
        {"syncstatus", true, {{Form::mainActor, syncStatus}}},
        {"syncbridge", true, {{Form::direct, syncBridge}}},
        {"synclive", false, {{Form::direct, syncLive}}},
        {"twomac", false, {{Form::direct, twoMac}}},
        {"bridgelive", false, {{Form::direct, bridgeLive}}},
        {"restore", true, {{Form::mainActor, restoreGroup}}},
        {"restore-timing", false, {{Form::mainActor, restoreTiming}}},
        {"screens", true, {{Form::mainActor, screens}}},
        {"clicks", true, {{Form::mainActor, clicks}}},
        {"boardscreens", true, {{Form::awaited, boardScreenChecks}}},
        {"chatui", true, {{Form::mainActor, chatUI}}},
        {"empty", true, {{Form::mainActor, empty}}},
        {"loops", true, {{Form::mainActor, loops}}},
        {"webpage",
         true,
         {{Form::mainActor, webPageAddresses},
          {Form::mainActor, webPageGuards},
          {Form::mainActor, webPageLive},
          {Form::mainActor, webPageCaptions}}},
        {"drag", true, {{Form::direct, drag}}},
        {"notch", true, {{Form::mainActor, notch}}},
        {"shelf", true, {{Form::mainActor, shelf}}},
        {"shelf-timing", false, {{Form::mainActor, shelfTiming}}},
        {"video-timing", false, {{Form::awaited, videoTiming}}},
        {"sounds", true, {{Form::mainActor, sounds}}},
        {"liveicons", true, {{Form::mainActor, liveIcons}}},
        {"liveicons-file", false, {{Form::special, liveIconsFile}}},
        {"canvas", true, {{Form::direct, canvas}, {Form::mainActor, canvasOnMain}}},
        {"canvas-journal", true, {{Form::mainActor, canvasJournal}}},
        {"cloudplace", true, {{Form::direct, cloudPlace}}},
        {"libraryenter", true, {{Form::awaited, libraryEnter}}},
        {"nothere", true, {{Form::mainActor, notHere}}},
        {"librarywatch", true, {{Form::awaited, libraryWatch}}},
        {"screenthread", true, {{Form::awaited, screenThread}}},
        {"keeponmac", true, {{Form::direct, keepOnMac}}},
        {"keeponmac-real", false, {{Form::direct, keepOnMacReal}}},
        {"sharedlive", false, {{Form::direct, sharedLive}}},
        {"cardlive", false, {{Form::direct, cardLive}}},
        {"sharedjoin", false, {{Form::special, sharedJoin}}},
        {"firstlibrary", true, {{Form::mainActor, firstLibrary}}},
        {"launch", true, {{Form::awaited, launch}}},
    };
    return table;
}

// Works on whatever table it is given, so the selection and the result can be tried with a small
// table as well as with the real one.
bool runTable(const std::string& name, const std::vector<Group>& table) {
    // Tells a name that selects nothing apart from a group that ran and had no failures; the
    // failure count alone would be the same for both.
    bool matched = false;
    // The walk goes on after a match, because "all" selects many rows. For "update", only the row
    // of exactly that name runs, not "update-live" or "update-file".
    for (const auto& group : table) {
        // Exact, case-sensitive equality of the whole name; "all" selects only the rows under it.
        if (!(name == group.name || (group.underAll && name == "all"))) continue;
        matched = true;
        for (const auto& entry : group.entries) {
            // Only this form is handed to the main thread. The other three are plain calls on the
            // runner's thread, so an awaited entry must not return before its work has ended, or
            // the next entry would overlap with it and its late failures could miss the count.
            if (entry.form == Form::mainActor)
                MainActor::run(entry.call);
            else
                entry.call();
        }
    }
    if (!matched) {
        // A typo in a check's name must not pass silently.
        RunEnd::say("no self-test group is named \"" + name + "\"");
        // Returned before the count is looked at, so a wrong name makes the run fail even with no
        // failed check.
        return true;
    }
    // Read only after the last selected entry has returned. The count is not reset here, so
    // failures recorded before this call are included too.
    const std::int64_t failed = failures();
    RunEnd::say(failed == 0 ? std::string("all passed") : std::to_string(failed) + " failed");
    // With two failed checks the line says "2 failed" and the result is true; with none it says
    // "all passed" and the result is false.
    return failures() != 0;
}

// Both hooks are replaced before the first group starts and are not put back afterwards. A group
// that needs a working one has to install it itself, and whatever it installs stays for the groups
// after it unless that group undoes it.
bool run(const std::string& name) {
    // No self-test reads link pages or reloads a window unless a group asks for it.
    LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
    LinkPreviews::setOnChange([] {});
    return runTable(name, groupTable());
}

} // namespace roza::SelfTest
