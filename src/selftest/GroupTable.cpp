#include "selftest/GroupTable.h"

#include "base/MainActor.h"
#include "intake/LinkPreviews.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

namespace {

void liveIconsFile() {
    bool onMain = false;
    MainActor::run([&] { onMain = MainActor::isMainThread(); });
    (void)onMain; // it only confirms that the main thread answers; nothing is printed or counted
}

} // namespace

const std::vector<Group>& groupTable() {
    static const std::vector<Group> table = {
        {"prefs", true, {{Form::direct, prefs}}},
        {"diagnostics", true, {{Form::mainActor, diagnostics}}},
        {"shell", true, {{Form::mainActor, shell}}},
        {"update", true, {{Form::mainActor, update}}},
        {"update-file", false, {{Form::mainActor, updateFile}}},
        {"update-live", false, {{Form::direct, updateLive}}},
        {"handover", true, {{Form::direct, handover}}},
        {"betamerge", true, {{Form::direct, betamerge}}},
        {"chat", true, {{Form::awaited, chat}}},
        {"boardscreens", true, {{Form::awaited, boardScreenChecks}}},
        {"grid", true, {{Form::direct, grid}}},
        {"settings", true, {{Form::mainActor, settings}}},
        {"sounds", true, {{Form::mainActor, sounds}}},
        {"hotkeys", true, {{Form::mainActor, hotkeys}}},
        {"intake", true, {{Form::direct, intake}}},
        {"link-previews", true, {{Form::mainActor, linkPreviews}}},
        {"kit", true, {{Form::mainActor, kit}}},
        {"menukeys", true, {{Form::mainActor, menuKeys}}},
        {"toolbar", true, {{Form::mainActor, toolbar}}},
        {"export", true, {{Form::mainActor, exportFiles}}},
        {"fullview", true, {{Form::awaited, fullView}}},
        {"empty", true, {{Form::mainActor, empty}}},
        {"sidebar", true, {{Form::mainActor, sidebar}}},
        {"tags", true, {{Form::mainActor, tags}}},
        {"picks", true, {{Form::mainActor, typeToPick}, {Form::awaited, moveToBoard}}},
        {"inspector", true, {{Form::mainActor, inspector}}},
        {"canvas", true, {{Form::direct, canvas}, {Form::mainActor, canvasOnMain}}},
        {"bridge", true, {{Form::direct, bridge}}},
        {"capture", true, {{Form::mainActor, capture}}},
        {"drag", true, {{Form::direct, drag}}},
        {"notch", true, {{Form::mainActor, notch}}},
        {"shelf", true, {{Form::mainActor, shelf}}},
        {"shelf-timing", false, {{Form::mainActor, shelfTiming}}},
        {"boards", true, {{Form::direct, boards}}},
        {"mcp", true, {{Form::awaited, mcp}}},
        {"video-timing", false, {{Form::awaited, videoTiming}}},
        {"board-live", false, {{Form::direct, boardLive}}},
        {"capture-live", false, {{Form::direct, captureLive}}},
        {"chatui", true, {{Form::mainActor, chatUI}}},
        {"glass", true, {{Form::mainActor, glass}}},
        {"clicks", true, {{Form::mainActor, clicks}}},
        {"launch", true, {{Form::awaited, launch}}},
        {"liveicons", true, {{Form::mainActor, liveIcons}}},
        {"loops", true, {{Form::mainActor, loops}}},
        {"cloudplace", true, {{Form::direct, cloudPlace}}},
        {"webpage",
         true,
         {{Form::mainActor, webPageAddresses},
          {Form::mainActor, webPageGuards},
          {Form::mainActor, webPageLive},
          {Form::mainActor, webPageCaptions}}},
        {"nothere", true, {{Form::mainActor, notHere}}},
        {"libraryenter", true, {{Form::awaited, libraryEnter}}},
        {"firstlibrary", true, {{Form::mainActor, firstLibrary}}},
        {"screenthread", true, {{Form::awaited, screenThread}}},
        {"screens", true, {{Form::mainActor, screens}}},
        {"sync", true, {{Form::direct, syncGroup}}},
        {"syncfolder", true, {{Form::direct, syncFolder}}},
        {"syncwake", true, {{Form::direct, syncWake}}},
        {"syncbridge", true, {{Form::direct, syncBridge}}},
        {"synccloudkit", true, {{Form::direct, syncCloudKit}}},
        {"syncstatus", true, {{Form::mainActor, syncStatus}}},
        {"synclive", false, {{Form::direct, syncLive}}},
        {"twomac", false, {{Form::direct, twoMac}}},
        {"bridgelive", false, {{Form::direct, bridgeLive}}},
        {"sharedlive", false, {{Form::direct, sharedLive}}},
        {"cardlive", false, {{Form::direct, cardLive}}},
        {"identity", true, {{Form::mainActor, identity}}},
        {"librarywatch", true, {{Form::awaited, libraryWatch}}},
        {"canvas-journal", true, {{Form::mainActor, canvasJournal}}},
        {"journal", true, {{Form::mainActor, runJournal}}},
        {"liveicons-file", false, {{Form::special, liveIconsFile}}},
        {"cloudbackup",
         true,
         {{Form::direct, cloudBackup},
          {Form::direct, cloudBackupDrive},
          {Form::mainActor, cloudBackupUpload},
          {Form::mainActor, cloudBackupButton}}},
        {"cloudbackup-real", false, {{Form::direct, cloudBackupReal}}},
        {"cloudreal", false, {{Form::direct, cloudReal}}},
        {"keeponmac", true, {{Form::direct, keepOnMac}}},
        {"keeponmac-real", false, {{Form::direct, keepOnMacReal}}},
        {"restore", true, {{Form::mainActor, restoreGroup}}},
        {"restore-timing", false, {{Form::mainActor, restoreTiming}}},
        {"writeline", true, {{Form::mainActor, writeLine}}},
        {"save-timing", false, {{Form::mainActor, saveTiming}}},
    };
    return table;
}

bool runTable(const std::string& name, const std::vector<Group>& table) {
    bool matched = false;
    for (const auto& group : table) {
        // Exact, case-sensitive equality of the whole name; "all" selects only the rows under it.
        if (!(name == group.name || (group.underAll && name == "all"))) continue;
        matched = true;
        for (const auto& entry : group.entries) {
            if (entry.form == Form::mainActor)
                MainActor::run(entry.call);
            else
                entry.call();
        }
    }
    if (!matched) {
        // A typo in a check's name must not pass silently.
        printLine("no self-test group is named \"" + name + "\"");
        return true;
    }
    const std::int64_t failed = failures();
    printLine(failed == 0 ? std::string("all passed") : std::to_string(failed) + " failed");
    return failures() != 0;
}

bool run(const std::string& name) {
    // No self-test reads link pages or reloads a window unless a group asks for it.
    LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
    LinkPreviews::setOnChange([] {});
    return runTable(name, groupTable());
}

} // namespace roza::SelfTest
