// The "cloudbackup" group's backup-run section and the "cloudbackup-real" probe: a throw-away library of
// a few tiny pictures is backed up into plain folders standing for the cloud places, again and again,
// while the checks change the library and the date handed to the engine; then the folder names, the
// places of a stand-in home, the signature and the safe name. The probe backs a real library up twice.

#include "base/ByteCount.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "desktop/RunEnd.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/CloudBackupFixture.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Sidebar/BackupButton.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using namespace CloudBackup;

// A fixed start for the engine's clock, so the checks can move days ahead without waiting and get
// the same day names on each run. day(11), for one, is 1'790'000'000 + 11 × 86'400 =
// 1'790'950'400.
constexpr double kDayZero = 1'790'000'000;
constexpr double kDaySeconds = 86'400;
// Given to the engine in place of this machine's own name, so the folder name the checks expect,
// "Roza Library (Test Mac)", is the same wherever they run.
const std::string kTestMac = "Test Mac";

double day(int n) { return kDayZero + n * kDaySeconds; }

// One backup whose refusal comes back as nullopt, so a failed run fails its own check and the
// later ones still happen. The text of the refusal goes to message, which a successful run leaves
// as it was: a caller that reuses the string clears it first. Pass quiet where the refusal is what
// the check wants, so the log shows no line for it. Only exceptions derived from std::exception
// are turned into a result.
std::optional<Outcome> run(const fs::path& library, const fs::path& place, Keep keep, double now, bool quiet = false,
                           std::string* message = nullptr) {
    const CancelFlag stop;
    try {
        return backUp(library, place, keep, kTestMac, now, std::nullopt, stop);
    } catch (const std::exception& error) {
        const std::string text = LibraryActionError::messageFor(error);
        if (message) *message = text;
        if (!quiet) RunEnd::say("  backup refused: " + text);
        return std::nullopt;
    }
}

// The folder the engine would pick for this library and Mac. When it can't pick one, the place
// itself comes back, so the checks that use the path fail by comparison and the group goes on.
fs::path folderOr(const fs::path& place, const fs::path& library, const std::string& mac) {
    try {
        return backupFolder(place, library, mac, false);
    } catch (...) {
        return place;
    }
}

// Looks for names that start with a dot, the form a half-written copy would have here. The
// error_code overloads keep the walk from throwing; a folder that can't be opened shows no entries
// and gives true, so this is asked after a check that has read the backup's pictures.
bool hasNoHiddenEntry(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(".")) return false;
    return true;
}

using Names = std::set<std::string>;

// Runs the engine over fixed days and checks its copy, Trash, history and refusal rules.
void backupRuns(const fs::path& root) {
    const fs::path library = root / "Roza Library";
    const fs::path icloud = root / "iCloud";
    const fs::path google = root / "Google";
    std::error_code ignored;
    fs::create_directories(library / "files", ignored);
    fs::create_directories(icloud, ignored);
    writeBackupFixture({"a", "b"}, library);

    const auto run1 = run(library, icloud, Keep::latest, day(0));
    // The folder is taken from the first run's outcome and used to the end of this function.
    // Without an outcome it falls back to the place, so the checks below fail on what they read
    // and no empty optional is opened.
    const fs::path bk = run1 ? run1->folder : icloud;
    check("cloud: the first backup copies every picture and the list",
          run1 && run1->copied == 2 && pictureNames(bk) == Names{"a.png", "b.png"} &&
              readFile(bk / "library.json") == readFile(library / "library.json"));
    const auto mark = readMark(bk);
    check("cloud: it lands in Roza Backup/<library> (<Mac>), marked as Roza's",
          bk.string().ends_with("Roza Backup/Roza Library (Test Mac)") && mark && mark->mac == kTestMac);

    // The same day and the same library as the run before, so the only thing that can keep the
    // count at 0 is the engine seeing that a and b are already there.
    const auto run2 = run(library, icloud, Keep::latest, day(0));
    check("cloud: a second run with nothing new copies nothing", run2 && run2->copied == 0);

    // The library loses b and gains c between two runs, so one run has to do both jobs: c.png
    // copied (1), b.png dropped (1), a.png left alone. The file is deleted by hand as well as left
    // out of the new list.
    fs::remove(library / "files" / "b.png", ignored);
    writeBackupFixture({"a", "c"}, library);
    const auto run3 = run(library, icloud, Keep::latest, day(1));
    check("cloud: latest only copies the new picture and drops the removed one",
          run3 && run3->copied == 1 && run3->removed == 1 && pictureNames(bk) == Names{"a.png", "c.png"});
    check("cloud: latest only keeps no history", !fs::exists(bk / "history", ignored));
    check("cloud: no half-copies are left behind", hasNoHiddenEntry(bk / "files"));

    // c is now in Trash and only a is live, but c.png still lies in the library's files folder, as
    // the check confirms. So the backup has to follow the list and not the folder: c.png leaves
    // the backup and the count of files is 1.
    writeTrashFixture("c", {"a"}, library);
    const auto run4 = run(library, icloud, Keep::latest, day(1));
    check("cloud: a picture moved to Trash leaves the backup", run4 && run4->removed == 1 &&
                                                                   pictureNames(bk) == Names{"a.png"} &&
                                                                   fs::exists(library / "files" / "c.png", ignored));
    check("cloud: nothing in Trash counts as backed up", run4 && run4->files == 1);

    // The run before dropped c.png from the backup, so putting c back costs one new copy, while
    // a.png is still there and isn't counted.
    writeBackupFixture({"a", "c"}, library);
    const auto run5 = run(library, icloud, Keep::latest, day(1));
    check("cloud: put back from Trash, it's copied again",
          run5 && run5->copied == 1 && pictureNames(bk) == Names{"a.png", "c.png"});

    // No live picture is left, yet the list can be read and has an entry in Trash. This run must
    // succeed, unlike the one further down where the picture files themselves are gone and the
    // engine refuses.
    writeTrashFixture("a", {}, library);
    const auto run6 = run(library, icloud, Keep::latest, day(1));
    check("cloud: everything in Trash is still not an empty library", run6.has_value());

    // Brings the iCloud backup back to a and c. The later runs that succeed in this function go to
    // the Google folder, so the refusal checks near the end still expect exactly these two
    // pictures here; change this list and those checks change with it.
    writeBackupFixture({"a", "c"}, library);
    run(library, icloud, Keep::latest, day(1));

    fs::create_directories(google, ignored);
    // A first backup in a second place, made with 7 days of history. It holds a and c on day 10,
    // the list the next run has to keep as a past day.
    run(library, google, Keep::week, day(10));
    const fs::path gb = folderOr(google, library, kTestMac);

    // a leaves the library on day 11. The day 10 list still names it, so a.png has to stay in the
    // backup next to c.png although the current list has only c.
    fs::remove(library / "files" / "a.png", ignored);
    writeBackupFixture({"c"}, library);
    run(library, google, Keep::week, day(11));
    check("cloud: 7 days keeps yesterday's list and the picture it needs",
          historyDays(gb) == std::vector<std::string>{dayText(day(10))} && pictureNames(gb) == Names{"a.png", "c.png"});
    // History goes by day, not by run: a second run on day 11 must leave day 10 as the one kept
    // day.
    run(library, google, Keep::week, day(11));
    check("cloud: a second run on the same day adds no day", historyDays(gb).size() == 1);

    const fs::path restored = root / "Restored";
    fs::create_directories(restored / "files", ignored);
    std::optional<LibraryArchive::ImportSummary> dayRestore;
    try {
        // Restores by the name of a kept day, into an empty library. Day 10 had a and c, so two
        // pictures are added, though the backup's current list has only c.
        dayRestore = restore(gb, dayText(day(10)), restored, {});
    } catch (const std::exception&) {
        reportThrown("cloud: restoring the backup");
    }
    std::vector<std::string> ids;
    // The restore brings items in through the intake, under ids of this library's own; the fixture's
    // titles are the ids they had in the backup.
    const LibraryReading reading(restored);
    for (const LibraryItem& item : reading.manifest().items) ids.push_back(item.title);
    // The order in which the restore brings items in is not part of the check, so the titles are
    // sorted before they are compared with a fixed list.
    std::sort(ids.begin(), ids.end());
    check("cloud: restoring a kept day brings back what the library had that day",
          dayRestore && dayRestore->added == 2 && pictureNames(restored).size() == 2 &&
              ids == std::vector<std::string>{"a", "c"});

    std::optional<LibraryArchive::ImportSummary> again;
    try {
        // No day means the backup's current list, which has only c. The restored library got c
        // from the day 10 restore, so nothing is added and one duplicate is counted.
        again = restore(gb, std::nullopt, restored, {});
    } catch (const std::exception&) {
        reportThrown("cloud: restoring the backup");
    }
    check("cloud: a restore only adds; what is there already is skipped",
          again && again->added == 0 && again->duplicates == 1);

    // On day 20 the lists of day 10 and day 11 are ten and nine days old, both past the 7 days.
    // With day 10 gone no list names a.png any more, so it is the one picture removed.
    const auto run11 = run(library, google, Keep::week, day(20));
    check("cloud: past 7 days the old list and the removed picture go",
          historyDays(gb).empty() && pictureNames(gb) == Names{"c.png"} && run11 && run11->removed == 1);

    // Day 20 left no history, so the change on day 21 is there to make a kept day, as day 11 did
    // for day 10. Without it the switch to latest only on day 22 would have nothing to delete and
    // the check would pass on its own.
    writeBackupFixture({"c", "d"}, library);
    run(library, google, Keep::week, day(21));
    run(library, google, Keep::latest, day(22));
    // The kept days gone from a backup that is still there, not with the whole backup.
    check("cloud: switching to latest only deletes the kept days",
          !fs::exists(gb / "history", ignored) && fs::exists(gb / "library.json", ignored));

    // Two lists are held here: the backup's, to show that the refused run left it untouched, and
    // the library's own, to put back after the damage. The sections that run later need a library
    // that can be read.
    const std::optional<std::string> before = readFile(bk / "library.json");
    const std::optional<std::string> list = readFile(library / "library.json");
    // Fixture writes that fail show in the checks that read what they left.
    quietly([&] { writeFresh(library / "library.json", "{ not json"); });
    std::string message;
    const auto run14 = run(library, icloud, Keep::latest, wallSeconds(), true, &message);
    check("cloud: a damaged list is never copied over a good backup",
          !run14 && message == "Couldn't read this library. The backup is safe." &&
              readFile(bk / "library.json") == before && pictureNames(bk) == Names{"a.png", "c.png"});
    // Put back only if it was read above; otherwise there is nothing to write.
    if (list) quietly([&] { writeFresh(library / "library.json", *list); });

    // The list stays whole while the picture files are moved out of reach. Either refusal is
    // accepted, since what counts is that the backup keeps a.png and c.png. The folder is moved
    // back afterwards because the progress section backs up the same library.
    fs::rename(library / "files", root / "files-away", ignored);
    message.clear();
    const auto run15 = run(library, icloud, Keep::latest, wallSeconds(), true, &message);
    check("cloud: a library with no pictures leaves a full backup alone",
          !run15 &&
              (message == "Couldn't read this library. The backup is safe." ||
               message == "This library looks empty. The backup is safe.") &&
              pictureNames(bk) == Names{"a.png", "c.png"});
    fs::rename(root / "files-away", library / "files", ignored);

    message.clear();
    // This folder is never created, as when a cloud drive is not mounted. The engine must refuse
    // with its own words for that and not make the place itself.
    const auto run16 = run(library, root / "unplugged", Keep::latest, wallSeconds(), true, &message);
    check("cloud: a missing place says so", !run16 && message == "Backup folder not found. Is your cloud drive on?");
}

// The progress of a real run.
void progressRun(const fs::path& root) {
    const fs::path library = root / "Roza Library";
    // A new, empty place, so each picture has to be copied and the steps cover a whole backup. An
    // older place could leave little or nothing to report.
    const fs::path drive = root / "Drive";
    std::error_code ignored;
    fs::create_directories(drive, ignored);
    std::vector<Step> steps;
    const CancelFlag stop;
    try {
        backUp(library, drive, Keep::latest, kTestMac, wallSeconds(), std::nullopt, stop,
               [&](const Step& step) { steps.push_back(step); });
    } catch (const std::exception&) {
        // the steps it reported are what the check reads
    }
    // Bytes may stand still between two steps but never go back. With fewer than two steps this
    // stays true, so the line below has to catch a run that reported nothing.
    bool ordered = true;
    for (std::size_t i = 1; i < steps.size(); ++i) ordered = ordered && steps[i].bytes >= steps[i - 1].bytes;
    // The empty test comes first because front() and back() may not be called on an empty vector.
    // The total must not be 0, or a run with nothing to copy would count as complete; the last
    // file count is held against the library's own pictures.
    const bool ends = !steps.empty() && steps.front().bytes == 0 && steps.back().totalBytes != 0 &&
                      steps.back().bytes == steps.back().totalBytes && steps.back().files == steps.back().totalFiles &&
                      steps.back().files == static_cast<std::int64_t>(pictureNames(library).size());
    check("cloud: progress starts at 0 and ends with every byte and picture (" + std::to_string(steps.size()) +
              " steps)",
          ends && ordered);
}

// The words of a running backup and of lengths of time, and the rule of the backup nudge.
void cloudBackupWords(const fs::path& root) {
    using CloudBackupRules::Progress;
    const double now = wallSeconds();
    const auto progress = [](std::int64_t bytes, std::int64_t total, std::int64_t files, std::int64_t totalFiles,
                             std::string name, double started) {
        return Progress{{bytes, total, files, totalFiles, std::move(name)}, false, "", started};
    };
    // 50 of 100 bytes took 120 seconds, so the other half needs about 120 more: "About 2 minutes
    // left".
    const Progress half = progress(50, 100, 1, 2, "a.png", now - 120);
    // The numbers are chosen to tell the two measures apart: 42 of 100 bytes is 42%, while 128 of
    // 2,600 items would be about 5%. The percentage must come from the bytes.
    const Progress items = progress(42, 100, 128, 2600, "a.png", now);
    // A total of 0 files marks a run that copies only the list, so the text changes from items to
    // bytes: 1024 of 2048 is "1 KB of 2 KB" and 50%.
    const Progress list = progress(1024, 2048, 0, 0, "library.json", now);

    check("cloud: half done after 2 minutes says about 2 minutes left: " + half.timeLeftText(wallSeconds()),
          half.timeLeftText(wallSeconds()) == "About 2 minutes left" && half.percent() == 50);
    check("cloud: a running backup counts items as it goes: " + items.lineText() + " | " + items.amountText() + " | " +
              items.shortText(),
          items.lineText() == "128 of 2,600 items · 42%" && items.amountText() == "128 of 2,600 items" &&
              items.shortText() == "128 of 2,600 · 42%");
    check("cloud: a run that copies only the item list counts its bytes: " + list.amountText(),
          list.amountText() == "1 KB of 2 KB" && list.shortText() == "50%");
    using CloudBackupRules::durationText;
    check("cloud: time words read plainly", durationText(30) == "less than a minute" &&
                                                durationText(60) == "1 minute" && durationText(3600) == "1 hour" &&
                                                durationText(4800) == "1 hour 20 minutes");
    // 6.2 GB is 49,600 Mbit, which takes 2480 seconds at 20 Mbit/s. That is 41.3 minutes, shown as
    // 41.
    check("cloud: 6.2 GB uploads in about 41 minutes at 20 Mbit/s: " + durationText(2480),
          durationText(2480) == "41 minutes");

    const double t = wallSeconds();
    std::vector<std::string> ago;
    // The offsets sit on the edges: 59 seconds is still "just now" and 60 is "1 minute ago", and a
    // full day reads "yesterday". The check also asks for a backup that ended one second in the
    // future, as after a clock is set back, which must read "just now" too.
    for (const double offset : {0.0, 59.0, 60.0, 240.0, 3600.0, 10800.0, 86400.0, 432000.0})
        ago.push_back(CloudBackupRules::agoText(t - offset, t));
    check("cloud: a backup that just ended reads just now, not in 0 seconds: " + quotedList(ago),
          ago == std::vector<std::string>{"just now", "just now", "1 minute ago", "4 minutes ago", "1 hour ago",
                                          "3 hours ago", "yesterday", "5 days ago"} &&
              CloudBackupRules::agoText(t + 1, t) == "just now");

    // One store serves all the nudge checks, and each step builds on the one before: Welcome open,
    // Welcome done, card resting, backup set up. Moving a step changes what the later ones prove.
    const auto prefs = Prefs::open(root / "nudge-prefs.json");
    using CloudBackupRules::showsNudge;
    // 50 saves would be enough for the card, so only the unfinished Welcome can hold it back here.
    check("cloud: no backup card before the Welcome is done", !showsNudge(*prefs, 50, wallSeconds()));
    try {
        prefs->set(PrefKeys::welcomeCompleted, JSONValue::boolean(true));
        prefs->set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    } catch (const std::exception&) {
        reportThrown("cloud: marking the Welcome done");
    }
    check("cloud: no backup card for a library of 9 saves", !showsNudge(*prefs, 9, wallSeconds()));
    check("cloud: the backup card shows at 10 saves when backup was never set up",
          showsNudge(*prefs, 10, wallSeconds()));
    try {
        // The end of the rest is stored in milliseconds while the rule is asked in seconds, hence
        // the × 1000. 2'592'000 seconds is 30 days; the check asks at 29 days (2'505'600), when
        // the card is hidden, and at 31 (2'678'400), when it is back.
        prefs->set(PrefKeys::cloudBackupNudge,
                   JSONValue::object(JSONObject::fromMembers(
                       {{"until", JSONValue::integer(static_cast<std::int64_t>((t + 2'592'000) * 1000))}})));
    } catch (const std::exception&) {
        reportThrown("cloud: resting the backup card");
    }
    check("cloud: Not now rests the card for 30 days, then it comes back",
          !showsNudge(*prefs, 50, t + 2'505'600) && showsNudge(*prefs, 50, t + 2'678'400));
    try {
        // The rest is cleared first, or it would hide the card by itself and the check would say
        // nothing about the setup. The setting written next has no on or off in it, only what to
        // keep: having been set up is enough.
        prefs->set(PrefKeys::cloudBackupNudge, JSONValue::null());
        prefs->set(PrefKeys::cloudBackup,
                   JSONValue::object(JSONObject::fromMembers({{"keep", JSONValue::string("latest")}})));
    } catch (const std::exception&) {
        reportThrown("cloud: setting the backup up");
    }
    check("cloud: no backup card once backup was set up, even if turned off since",
          !showsNudge(*prefs, 50, wallSeconds()));
}

// Folder names, the places of a stand-in home, the signature and the safe name.
void foldersAndNames(const fs::path& root) {
    const fs::path library = root / "Roza Library";
    const fs::path icloud = root / "iCloud";
    std::error_code ignored;
    // A folder with the very name the engine would choose for "Other Mac", but without Roza's
    // mark. The engine must step aside to the same name with " 2" and leave the note inside as it
    // is.
    const fs::path stranger = icloud / "Roza Backup" / "Roza Library (Other Mac)";
    fs::create_directories(stranger, ignored);
    try {
        writeFresh(stranger / "notes.txt", "mine");
    } catch (...) {
        // a note that did not land fails the check that reads it back
    }
    const fs::path other = folderOr(icloud, library, "Other Mac");
    check("cloud: a folder Roza didn't make is never used",
          other.filename() == "Roza Library (Other Mac) 2" && readFile(stranger / "notes.txt") == "mine");

    const Place hand{Place::Kind::icloud, "iCloud Drive", icloud};
    // The iCloud folder holds the marked backup from the first section and the unmarked folder
    // made above. Only the first may be found, so this depends on backupRuns having run.
    const std::vector<Found> found = findBackups({hand});
    check("cloud: backups are found by their mark only", found.size() == 1 && found[0].mark.mac == kTestMac);

    const std::string account = "selftest@example.com";
    const fs::path home = root / "home";
    // Four folders go in and two titles are expected, in this order. The Google Drive folder with
    // a date in brackets after the account and the Dropbox folder must give no place.
    for (const fs::path& folder :
         {home / "Library/Mobile Documents/com~apple~CloudDocs",
          home / "Library/CloudStorage" / ("GoogleDrive-" + account) / "My Drive",
          home / "Library/CloudStorage" / ("GoogleDrive-" + account + " (9-5-25 11:56 PM)") / "My Drive",
          home / "Library/CloudStorage/Dropbox"})
        fs::create_directories(folder, ignored);
    std::vector<std::string> titles;
    for (const Place& place : places(home)) titles.push_back(place.title);
    check("cloud: places are iCloud and each signed-in Google Drive, not old leftovers",
          titles == std::vector<std::string>{"The sync folder", "Google Drive · " + account});

    const std::string first = librarySignature(library);
    writeBackupFixture({"c", "d", "e"}, library);
    check("cloud: a change to the library changes its signature", librarySignature(library) != first);

    // A slash and a colon each become a hyphen, and the space after the colon stays: "a/b: c"
    // gives "a-b- c". A name of spaces alone leaves nothing to use, so "Roza" takes its place.
    check("cloud: names a Finder can't take are cleaned", safeName("a/b: c") == "a-b- c" && safeName("  ") == "Roza");
}

} // namespace

// The sections share one folder and their order matters: the first makes the library and the
// marked iCloud backup, the second needs the library with its files back in place, and the last
// looks for that backup and changes the library again. The unique name keeps two runs apart.
void cloudBackup() {
    const fs::path root = Places::temporary() / ("roza-selftest-cloud-" + uuidString());
    backupRuns(root);
    progressRun(root);
    cloudBackupWords(root);
    foldersAndNames(root);
    removeFolder(root);
}

// Checks the button's rules, words and menu rows on values made by hand; no backup runs and no
// folder is touched. One fixed now is used for the card's words, so a backup that ended 120
// seconds before it reads exactly "2 minutes ago".
void cloudBackupButton() {
    using CloudBackupRules::Last;
    using CloudBackupRules::Progress;
    using CloudBackupRules::Status;
    using Need = CloudBackupRules::Need;
    const double now = wallSeconds();
    const Last good{now - 120, true, "", 10'404, 5'100'000'000, "/L", "a", true, 0};
    Last failed = good;
    failed.ok = false;
    failed.message = "The backup folder can't be reached.";
    // 42 of 100 bytes but 4 of 10 pictures, so the 42% on the card can only come from the bytes
    // and not from the count, which would be 40%.
    Progress running{{42, 100, 4, 10, "a"}, false, "iCloud Drive", now};

    using CloudBackupRules::shownNeed;
    // The arguments are: running, turned on, card allowed by the nudge's rule, last backup,
    // waiting. Each line sets more than one cause at once where it can, to fix their rank: a
    // failed backup that is also waiting must show as failed, and a running one wins over all the
    // rest.
    check("backup button: running wins; off shows by the card's rule, else none; then failed, waiting, backed up",
          shownNeed(true, false, false, failed, true) == Need::running &&
              shownNeed(true, true, true, failed, true) == Need::running &&
              shownNeed(false, false, true, failed, true) == Need::off &&
              shownNeed(false, false, false, good, true) == std::nullopt &&
              shownNeed(false, true, false, failed, true) == Need::failed &&
              shownNeed(false, true, false, good, true) == Need::waiting &&
              shownNeed(false, true, false, good, false) == Need::backedUp);
    check("backup button: waiting while the library differs from its last good backup, or has none yet",
          CloudBackupRules::isWaiting(good, "b") && CloudBackupRules::isWaiting(std::nullopt, "b"));
    // Here the waiting flag comes from isWaiting itself, so the two rules are checked together as
    // well as apart.
    check("backup button: a failed backup is failed, not waiting",
          shownNeed(false, true, false, failed, CloudBackupRules::isWaiting(failed, "b")) == Need::failed);

    const auto words = [now](bool on, std::optional<Last> last, bool waiting, std::optional<Progress> progress) {
        return CloudBackupRules::cardWords(
            Status{on, std::move(last), waiting, std::move(progress), std::nullopt, "iCloud Drive"}, now);
    };
    const auto w1 = words(true, good, false, std::nullopt);
    const auto w2 = words(true, good, true, std::nullopt);
    const auto w3 = words(true, failed, false, std::nullopt);
    const auto r = words(true, good, false, running);
    RunEnd::say("[backup button] " + w1.first + " | " + w2.first + " · " + w2.second + " | " + r.first + " | " +
                w3.first + " · " + w3.second + " | Backup is off");
    check("backup button: the card says Backed up 2 minutes ago, with what it holds and where",
          w1.first == "Backed up 2 minutes ago" && w1.second.starts_with("10,404 pictures · ") &&
              w1.second.ends_with(" · iCloud Drive"));
    check("backup button: waiting says so, and when it last backed up",
          w2.first == "Waiting to back up" && w2.second == "Last backup 2 minutes ago");
    check("backup button: backing up says how far once, Backing up… 42%, and the amount under it",
          r.first == "Backing up… 42%" && r.second == CloudBackupRules::countText(4, 10) &&
              running.amountText() == r.second && r.second.find('%') == std::string::npos);
    // The cards above were made from copies of running, so setting the flag now changes only the
    // card made next. The amount below the title must stay the same while the run stops.
    running.stopping = true;
    const auto stopping = words(true, good, false, running);
    check("backup button: stopping says Stopping backup…",
          stopping.first == "Stopping backup…" && stopping.second == running.amountText());
    check("backup button: failed says Couldn't back up and why, once",
          w3.first == "Couldn't back up" && w3.second == CloudBackupRules::failureText(failed.message));
    check("backup button: off says so", words(false, good, false, std::nullopt).first == "Backup is off");

    // Each message pairs with the reason at the same position below. An empty text and the bare
    // "Couldn't back up." give the general sentence, a file name is replaced by "A picture", and
    // only the first sentence is kept. The dot in "12.40 GB" must not end a sentence.
    const std::vector<std::string> messages{"",
                                            "Couldn't back up.",
                                            "Couldn't back up. That folder name is taken.",
                                            "Couldn't back up the board canvases",
                                            "Couldn't back up 4f2a91c0.jpg",
                                            "Backup folder not found. Is your cloud drive on?",
                                            "Backup needs 12.40 GB free on this Mac"};
    std::vector<std::string> reasons;
    for (const std::string& message : messages) reasons.push_back(CloudBackupRules::failureText(message));
    RunEnd::say("[backup button] reasons: " + quotedList(reasons));
    check("backup button: a failed card's reason never repeats Couldn't back up, and is its first sentence",
          reasons == std::vector<std::string>{"Roza will try again soon.", "Roza will try again soon.",
                                              "That folder name is taken.", "The board canvases didn't copy.",
                                              "A picture didn't copy.", "Backup folder not found.",
                                              "Backup needs 12.40 GB free on this Mac"});
    check("backup button: the card's top says Backed up over Just now, with the tick",
          CloudBackupRules::heroWords("Backed up just now", "18 pictures") ==
              CloudBackupRules::TopWords{"Backed up", "Just now", true});
    check("backup button: any other status keeps its own words and no tick",
          !CloudBackupRules::heroWords("Google Drive is closed", "x").tick);

    // Titles of the clickable kind of row only; entries without a menu item, such as the card's
    // status row, are passed over.
    const auto itemTitles = [](const std::vector<MenuEntry>& entries) {
        std::vector<std::string> titles;
        for (const MenuEntry& entry : entries)
            if (const MenuItem* item = entry.item()) titles.push_back(item->title.toStdString());
        return titles;
    };
    const BackupButton::Actions idle{[] {}, [] {}, [] {}, [] {}, [] {}};
    check("backup button: the card's rows are Backup and Backup settings",
          itemTitles(BackupButton::backupCardEntries(idle)) == std::vector<std::string>{"Backup", "Backup settings"});

    // Shared, because the actions are copied into the menu entries and each copy must write to the
    // same log.
    auto clicks = std::make_shared<std::vector<std::string>>();
    const BackupButton::Actions logging{[clicks] { clicks->push_back("on"); }, [clicks] { clicks->push_back("now"); },
                                        [clicks] { clicks->push_back("stop"); },
                                        [clicks] { clicks->push_back("settings"); },
                                        [clicks] { clicks->push_back("off"); }};
    // The order counts: the cards are clicked through in this order, and the log is compared with
    // one fixed list after the loop.
    const std::vector<std::pair<Need, std::string>> needs{{Need::off, "off"},
                                                          {Need::backedUp, "backedUp"},
                                                          {Need::waiting, "waiting"},
                                                          {Need::running, "running"},
                                                          {Need::failed, "failed"}};
    const auto actionTitle = [](Need need) -> std::string {
        if (need == Need::off) return "Turn on backup";
        if (need == Need::running) return "Stop backup";
        return "Back up now";
    };
    for (const auto& [need, name] : needs) {
        const std::string action = actionTitle(need);
        const std::vector<MenuEntry> entries = BackupButton::cardEntries(need, false, false, logging);
        // The status row must be the first entry. The empty test guards front(), and a first entry
        // of another kind gives null, which fails the check.
        const auto* custom = entries.empty() ? nullptr : std::get_if<MenuEntry::Custom>(&entries.front().value);
        bool enabled = true;
        for (const MenuEntry& entry : entries)
            if (const MenuItem* item = entry.item(); item && !item->isEnabled) enabled = false;
        check("backup button: " + name + "'s card has the status row, " + action + " and Backup settings",
              custom && custom->id == "backup-status" &&
                  itemTitles(entries) == std::vector<std::string>{action, "Backup settings"} && enabled);
        // Runs the rows as clicks would. Two rows on each of five cards make the ten log entries
        // checked below; "off" is not among them, as no row of these cards may turn the backup
        // off.
        for (const MenuEntry& entry : entries)
            if (const MenuItem* item = entry.item(); item && item->isEnabled) item->action();
    }
    check("backup button: every row that can be clicked does something",
          *clicks == std::vector<std::string>{"on", "settings", "now", "settings", "now", "settings", "stop",
                                              "settings", "now", "settings"});
    const std::vector<MenuEntry> stoppingCard = BackupButton::cardEntries(Need::running, true, false, idle);
    const MenuItem* stoppingRow = nullptr;
    // Takes the first entry that is a menu item, which skips the status row above it. The pointer
    // looks into stoppingCard, so that list has to live until the check is done.
    for (const MenuEntry& entry : stoppingCard)
        if (!stoppingRow) stoppingRow = entry.item();
    check("backup button: once asked to stop, the card's row says Stopping… and is greyed",
          stoppingRow && stoppingRow->title == "Stopping…" && !stoppingRow->isEnabled);
}

// Backs up the library named in the environment into the place named there, with real writes to
// that place. Both variables are required, and a missing one is a failed check, so a probe that
// did nothing can't pass.
void cloudBackupReal() {
    const EnvironmentTable environment = Environment::snapshot();
    const auto libraryPath = environment.find("ROZA_PROBE_LIBRARY");
    const auto placePath = environment.find("ROZA_PROBE_PLACE");
    if (libraryPath == environment.end() || placePath == environment.end()) {
        check("cloud probe: ROZA_PROBE_LIBRARY and ROZA_PROBE_PLACE are set", false);
        return;
    }
    // The second pass meets what the first one left, so its line in the log shows what a repeat
    // costs in time and copies. The figures are only reported, not compared. A pass that throws
    // fails its own check and the next still runs.
    for (int pass = 1; pass <= 2; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        const std::string mac = macName();
        const CancelFlag stop;
        try {
            // Keep::latest holds no history, so kept days in a backup this Mac already has of the
            // library in that place are deleted by the probe.
            const Outcome outcome = backUp(fs::path(libraryPath->second), fs::path(placePath->second), Keep::latest,
                                           mac, wallSeconds(), std::nullopt, stop);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f",
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            RunEnd::say("  pass " + std::to_string(pass) + ": " + seconds + "s, copied " +
                        std::to_string(outcome.copied) + " (" + byteCountText(outcome.copiedBytes) + "), " +
                        std::to_string(outcome.files) + " pictures, " + byteCountText(outcome.bytes));
            check("cloud probe: pass " + std::to_string(pass) + " finished", true);
        } catch (...) {
            check("cloud probe: pass " + std::to_string(pass) + " — " +
                      LibraryActionError::messageFor(std::current_exception()),
                  false);
        }
    }
}

} // namespace roza::SelfTest
