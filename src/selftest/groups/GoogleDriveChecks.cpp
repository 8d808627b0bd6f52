// The "cloudbackup" group's Google Drive section: a stand-in home holds where a Google Drive account's
// "My Drive" folder lies, and the two probes that say whether Drive is installed and running answer
// switches, so the section walks through signed out, not installed, closed and open; then through a
// backup mark that can't be read, a remembered backup folder, another library's mark, and the words a
// refused permission gives. On this computer such a folder is kept by a sync client the program can't
// ask, and the section replaces both probes for its run.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRun.h"
#include "library/CancelFlag.h"
#include "library/LibraryActionError.h"
#include "library/MacPrivacy.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <variant>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using namespace CloudBackup;
using Access = GoogleDrive::Access;
using Need = MacPrivacy::Need;
using Pane = MacPrivacy::Pane;

const std::string kAccount = "ann@example.com";
const std::string kTestMac = "Test Mac";

// One backup run: its outcome, or the words the user would read.
using Run = std::variant<Outcome, std::string>;

// Turns a thrown failure into the text a user would read, so the checks can compare words instead
// of exception types. The flag is never raised, so no run is cancelled, and leaving out
// `remembered` makes the backup find its folder by itself.
Run run(const fs::path& library, const fs::path& place, const std::optional<fs::path>& remembered = std::nullopt) {
    const double now = wallSeconds();
    const CancelFlag never;
    try {
        return backUp(library, place, Keep::latest, kTestMac, now, remembered, never);
    } catch (const std::exception& error) {
        return LibraryActionError::messageFor(error);
    }
}

// This and `outcome` give null when the run ended the other way. The pointer leads into `result`,
// so the `Run` must be a named variable that outlives it.
const std::string* failure(const Run& result) { return std::get_if<std::string>(&result); }
const Outcome* outcome(const Run& result) { return std::get_if<Outcome>(&result); }

// Lists one item with one file, which is why the first backup is later expected to report exactly
// one file copied.
void writeFixture(const fs::path& library) {
    std::error_code ignored;
    fs::create_directories(library / "files", ignored);
    const std::string list =
        R"({"version":1,"items":[{"id":"a","kind":"image","title":"a","file":"a.png","size":"1 KB","bytes":0,)"
        R"("format":"PNG","source":"Paste","date":"Oct 7, 2026","addedAt":0,"tags":[],"folder":null,"notes":[],)"
        R"("starred":false,"deleted":false}],"tags":[],"folders":[]})";
    // A fixture that did not land fails the checks that read it.
    quietly([&] {
        writeReplacing(library / "library.json", list);
        writeReplacing(library / "files" / "a.png", makeGreyPNG(3, 3, 0.4));
    });
}

// The error number a read of the file gives; 0 when it reads.
int readError(const fs::path& file) {
    try {
        readFileOrThrow(file);
        return 0;
    } catch (const FileError& error) {
        // A `FileError` that carries no number becomes EIO, so 0 can only mean that the file was
        // read.
        return error.code() == 0 ? EIO : error.code();
    } catch (const std::exception&) {
        return EIO;
    }
}

// GoogleDrive::access asked on the main thread, its answer awaited here; none when it never came.
std::optional<Access> accessOf(const fs::path& folder) {
    // Shared with the callback because the answer may come after this function has given up, when
    // a local variable would be gone. It starts at -1 for no answer yet, so 0 or more means that
    // one arrived.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    MainActor::post([folder, answer] {
        // A listing answers at once here; the wait only covers a loaded machine.
        GoogleDrive::access(folder, 10, false, [answer](Access access) { *answer = int(access); });
    });
    // Waits for 15, longer than the 10 given to `access`, so that call's own limit runs out first.
    if (!waitOnMain([answer] { return *answer >= 0; }, 15)) return std::nullopt;
    return Access(answer->load());
}

// An absent or unreadable folder gives an empty list, and an error part of the way gives the names
// read so far. The order is whatever the file system returns, so sort before comparing with a list
// of more than one name; the check below expects just one.
std::vector<std::string> visibleNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(".")) names.push_back(name);
    }
    return names;
}

bool sameFolder(const fs::path& a, const fs::path& b) { return standardized(a) == standardized(b); }

// Steps 9 to 24, with the backup folder that the closed-Drive run made.
void afterTheFirstBackup(const fs::path& root, const fs::path& home, const fs::path& library, const fs::path& myDrive,
                         const fs::path& backup, std::atomic<bool>& running) {
    // Still closed: what the backup card says while the copy waits for Google Drive to send it. Read
    // as a check, not printed as a passed line, so that wrong words fail the run.
    const auto closedWords = CloudBackupRules::driveWords(GoogleDrive::trouble(myDrive), std::nullopt);
    check("drive: closed says so, and that nothing is uploading",
          closedWords && closedWords->first == "Google Drive is closed" &&
              closedWords->second == "This copy isn't uploading until it's open.");
    // This is the switch the replaced running probe reads, so the next `trouble` sees Drive as
    // open without a process being started.
    running = true;
    check("drive: open again, nothing is in the way", GoogleDrive::trouble(myDrive) == std::nullopt);

    const fs::path markFile = backup / ".roza-backup";
    const std::optional<Mark> mark = readError(markFile) == 0 ? readMark(backup) : std::nullopt;
    check("drive: the backup's mark reads as this library's",
          mark && mark->library == standardized(library).string() && mark->mac == kTestMac);

    ::chmod(markFile.c_str(), 0);
    // With mode 0 an ordinary account gets EACCES, which is neither ENOENT (no mark) nor the EPERM
    // that counts as a privacy refusal. The account running this must be bound by file modes: one
    // that isn't reads the file, gets 0 and fails here.
    const int unreadable = readError(markFile);
    check("drive: a mark that can't be read is unreadable, not someone else's",
          unreadable != 0 && unreadable != ENOENT && !isPrivacyRefusal(unreadable));

    // No folder is remembered and the one candidate has a mark that can't be read, so the backup
    // can't tell whether the folder is its own. It must wait rather than take it or start another.
    const Run waiting = run(library, myDrive);
    if (const std::string* message = failure(waiting))
        check("drive: without the folder it used, Roza waits for Google Drive (" + *message + ")",
              *message == "Waiting for Google Drive");
    else
        check("drive: an unreadable mark makes Roza wait", false);
    // Must run before the "Someone else" folder is made in the same parent below, because the list
    // has to hold the one backup folder alone.
    check("drive: …and no second backup folder is started beside it",
          visibleNames(backup.parent_path()) == std::vector<std::string>{backup.filename().string()});

    // The mark is still at mode 0; the only change from the run before is the remembered folder,
    // which is enough to settle the choice.
    const Run remembered = run(library, myDrive, backup);
    if (const Outcome* carried = outcome(remembered))
        check("drive: with the folder it used remembered, the backup carries on in it",
              sameFolder(carried->folder, backup));
    else
        check("drive: a remembered folder backs up past an unreadable mark", false);

    const double now = wallSeconds();
    const CloudBackupRules::Last last{now, false, "Waiting for Google Drive", 0, 0, "", "", true, 0};
    const auto calm = CloudBackupRules::driveWords(std::nullopt, last);
    check("drive: the waiting words are calm, with no red", calm && calm->first.starts_with("Waiting for "));

    ::chmod(markFile.c_str(), 0644);
    // The mark is readable again from here on, which the choice below depends on: it has to
    // recognise `backup` by its mark and turn down this folder, whose mark names the library
    // /elsewhere.
    const fs::path someoneElse = backup.parent_path() / "Someone else";
    std::error_code ignored;
    fs::create_directories(someoneElse, ignored);
    quietly([&] { writeReplacing(someoneElse / ".roza-backup", R"({"library":"/elsewhere","mac":"Other"})"); });
    bool passedOver = false;
    try {
        passedOver = sameFolder(chooseFolder(myDrive, library, kTestMac, someoneElse), backup);
    } catch (const std::exception&) {
        // a choice that threw fails the check below, once
    }
    check("drive: a remembered folder holding another library's mark is passed over", passedOver);

    // Write refused (EACCES), refused by the system's guard (EPERM), disk full (ENOSPC).
    check("drive: a refusal is told apart from a full disk",
          isPermissionError(EACCES) && isPermissionError(EPERM) && !isPermissionError(ENOSPC));

    const fs::path userHome = Places::home();
    const Need driveNeed = MacPrivacy::needFor(myDrive, userHome);
    check("drive: a refusal names the place and where to allow it",
          MacPrivacy::notAllowedText(driveNeed.name, driveNeed.pane) ==
              "Roza isn't allowed to use Google Drive. Give your user read and write access to it in its Properties in "
              "the file manager.");

    // Paths are relative to the home, each paired with the need expected for it. Later lines pick
    // rows by position, Documents as `needs[3]` and the container as `needs[5]`, so add new rows
    // at the end.
    const std::vector<std::pair<std::string, Need>> needs = {
        {"Library/CloudStorage/GoogleDrive-" + kAccount + "/My Drive/Roza Backup",
         {"Google Drive", Pane::filesAndFolders, std::nullopt}},
        {"Library/CloudStorage/Dropbox/Backups", {"Dropbox", Pane::filesAndFolders, std::nullopt}},
        {"Library/Mobile Documents/com~apple~CloudDocs", {"the sync folder", Pane::filesAndFolders, std::nullopt}},
        {"Documents/Backups", {"your Documents folder", Pane::filesAndFolders, "Documents Folder"}},
        {"Desktop", {"your Desktop folder", Pane::filesAndFolders, "Desktop Folder"}},
        {"Library/Containers/com.example.other/Data", {"that folder", Pane::fullDisk, std::nullopt}},
    };
    bool everyNeed = true;
    for (const auto& [path, need] : needs) everyNeed = everyNeed && MacPrivacy::needFor(home / path, home) == need;
    // This path lies outside the home, and the check below expects its name to come from the
    // folder under /mnt: /mnt/Photos/Roza gives “Photos”.
    const Need disk = MacPrivacy::needFor("/mnt/Photos/Roza", home);
    const MacPrivacy::Ask ask{needs[3].second, "Click Allow, then choose Allow when the desktop asks.", "Allow",
                              "Got it"};
    check("drive: Google Drive, Dropbox, iCloud Drive, Documents, Desktop, another disk and Full Disk Access each "
          "name their own permission",
          everyNeed && disk.name == "the disk “Photos”" && disk.pane == Pane::filesAndFolders &&
              MacPrivacy::turnOnText(ask.need) ==
                  "Give your user read and write access to it in its Properties in the file manager.");

    const Need& fullDisk = needs[5].second;
    const std::string refused = MacPrivacy::notAllowedText(fullDisk.name, fullDisk.pane);
    check(
        "drive: a refused message says which pane opens it, and is told apart from any other failure",
        refused.starts_with("Roza isn't allowed to use ") &&
            refused != MacPrivacy::notAllowedText(driveNeed.name, driveNeed.pane) &&
            !std::string("Couldn't read this library. The backup is safe.").starts_with("Roza isn't allowed to use ") &&
            refused == "Roza isn't allowed to use that folder. Give your user read and write access to it in its "
                       "Properties in the file manager.");

    // EACCES is the number that separates the two tests: `isPermissionError` above takes it along
    // with EPERM, while `isPrivacyRefusal` turns it down.
    check("drive: only macOS's privacy no (EPERM) is a missing permission; a folder's own mode is not",
          isPrivacyRefusal(EPERM) && !isPrivacyRefusal(EACCES) && !isPrivacyRefusal(ENOSPC));

    const fs::path shut = root / "shut";
    fs::create_directories(shut, ignored);
    ::chmod(shut.c_str(), 0);
    // The answer is awaited here, so it is in before the next line gives the folder its mode back.
    // That reset also lets the clean-up at the end list and remove the folder.
    const std::optional<Access> shutAccess = accessOf(shut);
    ::chmod(shut.c_str(), 0755);
    // An answer that never came is an empty optional, which equals no `Access` value, so a timeout
    // fails this check too.
    check("drive: a folder's own mode, a readable folder and a missing one are no privacy answer",
          shutAccess == Access::allowed && accessOf(myDrive) == Access::allowed &&
              accessOf(root / "gone") == Access::allowed);

    const Need asked{"Google Drive", Pane::filesAndFolders, std::nullopt};
    const auto asking = CloudBackupRules::accessWords(Access::asking, asked);
    const auto kept = CloudBackupRules::accessWords(Access::refused, asked);
    check("drive: while macOS asks or refuses, the card says Allow Roza to use Google Drive",
          asking && asking->first == "Allow Roza to use Google Drive" && kept &&
              kept->first == "Roza can't use Google Drive" &&
              kept->second == "Give your user read and write access to it in its Properties in the file manager." &&
              !CloudBackupRules::accessWords(Access::allowed, asked));
}

} // namespace

// Takes Drive through its states in a fixed order: folder absent with Drive installed, then not
// installed, then installed with the folder there but closed, and last open, inside
// `afterTheFirstBackup`. Those later steps work on the folder that the closed run makes, so they
// are skipped if that run fails.
void cloudBackupDrive() {
    const fs::path root = Places::temporary() / ("roza-selftest-drive-" + uuidString());
    const fs::path home = root / "home";
    const fs::path library = root / "Roza Library";
    const fs::path myDrive = home / "Library" / "CloudStorage" / ("GoogleDrive-" + kAccount) / "My Drive";
    // Writes the library only. `myDrive` is not created yet, and its absence is what makes the
    // first state signed out.
    writeFixture(library);

    // The engine takes the user's home as the file manager does, so the stand-in home is both.
    auto standInHome = std::make_unique<Environment::StandIn>("ROZA_HOME", home.string());
    auto standInUserHome = std::make_unique<Environment::StandIn>("HOME", home.string());
    const std::function<bool()> installedBefore = GoogleDrive::installedCheck();
    const std::function<bool()> runningBefore = GoogleDrive::runningCheck();
    // Atomic because the probes may be called on another thread than the one that flips the
    // switches, and shared so that the functions stored in the slots keep them alive.
    auto installed = std::make_shared<std::atomic<bool>>(true);
    auto running = std::make_shared<std::atomic<bool>>(true);
    GoogleDrive::installedCheck() = [installed] { return installed->load(); };
    GoogleDrive::runningCheck() = [running] { return running->load(); };

    // Nothing exists at this path yet, so the kind and the account have to be read from the path
    // alone, through its GoogleDrive- folder name.
    const Place place = placeForFolder(myDrive, home);
    check("drive: a signed-out Drive's place stays Google Drive, not a folder called My Drive",
          place.kind == Place::Kind::google && place.title == "Google Drive · " + kAccount &&
              place.title.substr(0, place.title.find(" · ")) == "Google Drive");
    check("drive: only GoogleDrive-<account>/My Drive is Drive's", GoogleDrive::account(myDrive, home) == kAccount &&
                                                                       !GoogleDrive::account(myDrive / "Work", home) &&
                                                                       !GoogleDrive::account(home / "Documents", home));
    check("drive: no folder and Drive installed is signed out",
          GoogleDrive::trouble(myDrive) == GoogleDrive::Trouble::signedOut);

    const Run signedOut = run(library, myDrive);
    if (const std::string* message = failure(signedOut))
        check("drive: …and a backup says so, with no talk of a cloud drive being on (" + *message + ")",
              *message == "Google Drive is signed out. Sign in to it to carry on.");
    else
        check("drive: a backup to a signed-out Drive fails", false);

    *installed = false;
    // The folder is absent here as well, so this also shows that not being installed outranks
    // being signed out.
    const Run notInstalled = run(library, myDrive);
    if (const std::string* message = failure(notInstalled))
        check("drive: without Drive installed it says to install it",
              *message == "Google Drive isn't on this computer. Install Google Drive for desktop and sign in." &&
                  GoogleDrive::trouble(myDrive) == GoogleDrive::Trouble::notInstalled);
    else
        check("drive: a backup without Drive installed fails", false);

    *installed = true;
    std::error_code ignored;
    fs::create_directories(myDrive, ignored);
    *running = false;
    check("drive: the folder there but Drive closed is closed",
          GoogleDrive::trouble(myDrive) == GoogleDrive::Trouble::closed);

    // A closed Drive doesn't stop the copy, since the folder is on this disk and only the upload
    // waits.
    const Run closed = run(library, myDrive);
    std::optional<fs::path> backup;
    if (const Outcome* copied = outcome(closed)) {
        check("drive: a backup with Drive closed still copies", copied->files == 1);
        backup = copied->folder;
        afterTheFirstBackup(root, home, library, myDrive, *backup, *running);
    } else {
        check("drive: a backup with Drive closed still copies", false);
    }

    if (backup) ::chmod((*backup / ".roza-backup").c_str(), 0644);
    // Puts back the probes saved at the start, so code that runs after this section no longer
    // reads its switches.
    GoogleDrive::installedCheck() = installedBefore;
    GoogleDrive::runningCheck() = runningBefore;
    // The home overrides go in the reverse of the order they were set, and before the folder they
    // point into is removed.
    standInUserHome.reset();
    standInHome.reset();
    removeFolder(root);
}

} // namespace roza::SelfTest
