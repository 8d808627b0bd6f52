/*
 * Runs whole backups between temporary folders and checks both the reported outcome and what is on
 * disk, along with the places, folder names and file listings that a run builds on. Tests add
 * items and files, write the library's list, then run; a change to the items reaches a run only
 * once the list is saved. The progress callback doubles as a hook, letting a test stop the run,
 * change a file or kill the process at an exact step. Checks on days rely on the fixture having
 * set the process to UTC.
 */
#include "cloud/BackupRun.h"

#include "base/ByteCount.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "cloud/BackupPlaces.h"
#include "library/LibraryActionError.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/TempLibrary.h"
#include "platform/FileHere.h"
#include "platform/GoogleDrive.h"
#include "platform/Places.h"
#include "support/SparseFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace roza;
using namespace roza::CloudBackup;
namespace fs = std::filesystem;

namespace {

constexpr double kMarch9 = 1741521600; // 2025-03-09 12:00 UTC
// Under UTC a step of this length moves the calendar by exactly one day, which would not hold in a
// zone that changes its clocks. Starting from noon leaves room for small offsets within the day.
constexpr double kDay = 86400;
const std::string kMac = "Studio";

// A library folder with items and their files, and a place to back it up into.
struct BackupFixture : ::testing::Test {
    TempLibrary library;
    TempLibrary place;
    std::vector<LibraryItem> items;
    CancelFlag stop;

    BackupFixture() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    // Adds an entry and, unless told otherwise, its file. The id comes from the entry's position,
    // so one file name can be listed twice under different ids, but adding after a pop_back gives
    // the removed entry's id again.
    void item(const std::string& file, const std::string& bytes, bool deleted = false, bool writeFile = true) {
        if (writeFile) library.write("files/" + file, bytes);
        LibraryItem entry;
        entry.id = "id-" + std::to_string(items.size());
        entry.kind = "image";
        entry.title = file;
        entry.file = file;
        entry.deleted = deleted;
        items.push_back(std::move(entry));
    }
    // Writes the list from the items as they are now. Until this is called, a run still sees the
    // list saved before.
    void save() {
        Manifest manifest;
        for (const LibraryItem& item : items) manifest.items.push_back(item);
        library.write("library.json", manifestText(manifest, false));
    }
    Outcome run(double now = kMarch9, Keep keep = Keep::latest, const StepReport& progress = {}) {
        return backUp(library.root, place.root, keep, kMac, now, std::nullopt, stop, progress);
    }
    // Works the name out afresh from the marks on disk at each call. The last argument makes an
    // unreadable mark an error instead of an answer.
    fs::path folder() const { return backupFolder(place.root, library.root, kMac, true); }
    Manifest manifest() const { return Manifest::parse(*readFile(library.root / "library.json")); }
};

// Turns the expected failure into its message, and success into an empty string, so one comparison
// covers both whether the work failed and why.
std::string failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const LibraryActionError& error) {
        return error.message();
    }
    return "";
}

// Sets access and modification time in whole seconds. A failed assertion here leaves only this
// helper, not the test that called it.
void setModified(const fs::path& file, std::time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The names in `folder` that an unfinished copy would leave.
std::vector<std::string> partNames(const fs::path& folder) {
    std::vector<std::string> parts;
    // Looks at one level only, so the backup's top folder and its "files" folder need separate
    // calls. A folder that doesn't exist throws.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".roza-part-")) parts.push_back(entry.path().filename());
    return parts;
}

std::size_t openDescriptors() {
    // The count includes the descriptor that the iterator itself holds open. That extra is the
    // same at each call, so two results can be compared, but one alone says little.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace

TEST_F(BackupFixture, FolderNamesFollowTheMarks) {
    const fs::path root = place.root / "Roza Backup";
    TempLibrary parent;
    const fs::path oddName = parent.root / "Old: A";
    fs::create_directories(oddName);
    // The colon becomes a dash, and the computer's name follows in brackets.
    EXPECT_EQ(backupFolder(place.root, oddName, kMac, true), root / "Old- A (Studio)");

    // Another library's marked folder of that name, then an unmarked folder: both are passed by.
    const fs::path first = backupFolder(place.root, library.root, kMac, true);
    fs::create_directories(first);
    // This mark has the same last path part and the same computer, but another full path, so the
    // folder belongs to a different library.
    writeMark("/elsewhere/" + library.root.filename().string(), kMac, std::nullopt, first);
    const fs::path second = backupFolder(place.root, library.root, kMac, true);
    EXPECT_EQ(second, fs::path(first.string() + " 2"));
    fs::create_directories(second);
    EXPECT_EQ(backupFolder(place.root, library.root, kMac, true), fs::path(first.string() + " 3"));
    // Once the second folder has this library's mark it is chosen again, though the first is still
    // taken. The mark decides, not the first free number.
    writeMark(standardized(library.root).string(), kMac, std::nullopt, second);
    EXPECT_EQ(backupFolder(place.root, library.root, kMac, true), second);
}

TEST_F(BackupFixture, AnUnreadableMarkWaitsForTheServiceInsteadOfPickingANewName) {
    const fs::path own = folder();
    // A folder stands where the mark file belongs: the name exists, but reading it as a file
    // fails.
    fs::create_directories(own / ".roza-backup"); // there, but can't be read
    EXPECT_EQ(failureOf([&] { backupFolder(place.root, library.root, kMac, true); }),
              "Waiting for " + place.root.filename().string());
    // The same state with the last argument false gives the usual name instead of an error.
    EXPECT_EQ(backupFolder(place.root, library.root, kMac, false), own);
    // A folder that is already known is kept even though its mark can't be read.
    EXPECT_EQ(chooseFolder(place.root, library.root, kMac, own), own);
}

TEST(BackupPlaces, AStandInHomeOffersItsPlaces) {
    TempLibrary home;
    EXPECT_TRUE(places(home.root).empty());
    fs::create_directories(home.root / "Library/Mobile Documents/com~apple~CloudDocs");
    fs::create_directories(home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive/Work");
    // Has a "My Drive" like the account above, but a space in the account part of its name, and is
    // not offered. Neither is the account below, which has no "My Drive".
    fs::create_directories(home.root / "Library/CloudStorage/GoogleDrive-a b/My Drive");
    fs::create_directories(home.root / "Library/CloudStorage/GoogleDrive-empty");
    fs::create_directories(home.root / "Library/CloudStorage/Dropbox");
    const fs::path docs = home.root / "Library/Mobile Documents/com~apple~CloudDocs";
    const fs::path myDrive = home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive";
    EXPECT_EQ(places(home.root), (std::vector<Place>{{Place::Kind::icloud, "The sync folder", docs},
                                                     {Place::Kind::google, "Google Drive · studio", myDrive}}));
    EXPECT_EQ(placeForFolder(myDrive, home.root).title, "Google Drive · studio");
    // A folder inside the drive is a plain folder named after itself. Only the drive's own root
    // gets the account title.
    EXPECT_EQ(placeForFolder(myDrive / "Work", home.root), (Place{Place::Kind::folder, "Work", myDrive / "Work"}));
    EXPECT_EQ(placeForFolder(docs, home.root).kind, Place::Kind::icloud);
    // For the real home there is no such root, whatever that home holds.
    EXPECT_EQ(iCloudRoot(Places::home()), std::nullopt);
}

TEST(BackupPlaces, TheFoldersSyncAppsCarryComeAfterAStandInHomesMacFolders) {
    TempLibrary home;
    fs::create_directories(home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive");
    fs::create_directories(home.root / "Nextcloud");
    // The sync app's own settings name the folder, and the place is offered from that path. It
    // comes after the Google folder in the expected list.
    home.write(".config/Nextcloud/nextcloud.cfg",
               "[Accounts]\n0\\Folders\\1\\localPath=" + (home.root / "Nextcloud").string() + "\n");
    const fs::path myDrive = home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive";
    EXPECT_EQ(places(home.root), (std::vector<Place>{{Place::Kind::google, "Google Drive · studio", myDrive},
                                                     {Place::Kind::folder, "Nextcloud", home.root / "Nextcloud"}}));
}

TEST(BackupPlaces, TheUsersOwnHomeNeverOffersAMacFolder) {
    TempLibrary home;
    fs::create_directories(home.root / "Library/Mobile Documents/com~apple~CloudDocs");
    fs::create_directories(home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive");
    fs::create_directories(home.root / "Dropbox");
    home.write(".dropbox/info.json", "{\"personal\": {\"path\": \"" + (home.root / "Dropbox").string() + "\"}}");
    const std::string state = (home.root / "state").string();
    // With HOME set to the temporary folder, that folder counts as the user's own home, and the
    // Mac folders made above must not be offered. The three XDG variables point inside it too, so
    // the settings of the account running the test add no places.
    Environment::StandIn own("HOME", home.root.string());
    Environment::StandIn config("XDG_CONFIG_HOME", (home.root / "config").string());
    Environment::StandIn stateHome("XDG_STATE_HOME", state);
    Environment::StandIn runtime("XDG_RUNTIME_DIR", (home.root / "run").string());
    const std::vector<Place> offered = places(home.root);
    // Needed before front(), which is undefined on an empty list. The check that follows it would
    // also pass on an empty list without proving a thing.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), (Place{Place::Kind::folder, "Dropbox", home.root / "Dropbox"}));
    EXPECT_TRUE(std::all_of(offered.begin(), offered.end(),
                            [](const Place& place) { return place.kind == Place::Kind::folder; }));
}

TEST(BackupListings, OnlyRegularFilesAreListed) {
    TempLibrary folder;
    folder.write("files/a.png", "aaa");
    folder.write("files/b.png", "bb");
    folder.write("files/.hidden", "h");
    fs::create_directories(folder.root / "files/sub");
    // A link to a regular file is listed under the link's name with the size of what it leads to,
    // here 3 bytes. The dot file and the subfolder are left out, which gives three entries.
    fs::create_symlink(folder.root / "files/a.png", folder.root / "files/link.png");
    const Listing listing = filesIn(folder.root / "files");
    EXPECT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing.at("a.png").size, 3);
    EXPECT_EQ(listing.at("b.png").size, 2);
    EXPECT_EQ(listing.at("link.png").size, 3);
    // A folder that doesn't exist gives an empty listing, not an error.
    EXPECT_TRUE(filesIn(folder.root / "none").empty());
}

TEST_F(BackupFixture, TrashOnlyFilesAreNotWanted) {
    item("shared.png", "s");
    // The same file named by a live item and by a deleted one: the live item is enough to keep it
    // wanted.
    item("shared.png", "s", true);
    item("trashed.png", "t", true);
    // No item names this file, yet it is wanted. Only a file whose items are all deleted is left
    // out.
    library.write("files/loose.png", "l");
    save();
    const Listing wanted = wantedFiles(filesIn(library.root / "files"), manifest());
    EXPECT_TRUE(wanted.contains("shared.png"));
    EXPECT_TRUE(wanted.contains("loose.png"));
    EXPECT_FALSE(wanted.contains("trashed.png"));
}

TEST(BackupListings, FilesToCopyCompareSizeAndTime) {
    const Listing wanted = {
        {"a", {10, 1000}}, {"b", {10, 1000}}, {"c", {10, 1000}}, {"d", {10, 1000}}, {"e", {10, 1000}}};
    // Against 10 bytes at time 1000: "a" differs in size, "b" is 1 second off, "c" 10 seconds off,
    // "d" 2 seconds off and "e" is absent. Small differences in time count as unchanged, so a, c
    // and e are copied.
    const Listing backup = {{"a", {9, 1000}}, {"b", {10, 1001}}, {"c", {10, 1010}}, {"d", {10, 998}}};
    const Listing copy = filesToCopy(wanted, backup);
    std::vector<std::string> names;
    for (const auto& entry : copy) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "e"}));
}

TEST_F(BackupFixture, AThreeFileRunReportsItsStepsAndASecondRunCopiesNothing) {
    item("a.png", "aaaa");
    item("b.png", "bb");
    item("c.png", "c");
    save();
    std::vector<Step> steps;
    const Outcome first = run(kMarch9, Keep::latest, [&](const Step& step) { steps.push_back(step); });
    // The three pictures hold 4 + 2 + 1 = 7 bytes, and the list's own size is added to them.
    const std::int64_t needed = static_cast<std::int64_t>(fs::file_size(library.root / "library.json")) + 7;
    // A step is told before the file it names is copied, so b.png comes with the 4 bytes of a.png
    // already counted. The list adds to the bytes but not to the three files, and the closing step
    // has an empty name.
    EXPECT_EQ(steps, (std::vector<Step>{{0, needed, 0, 3, "a.png"},
                                        {4, needed, 1, 3, "b.png"},
                                        {6, needed, 2, 3, "c.png"},
                                        {7, needed, 3, 3, "library.json"},
                                        {needed, needed, 3, 3, ""}}));
    EXPECT_EQ(first.copied, 3);
    EXPECT_EQ(first.copiedNames, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(*readFile(first.folder / "library.json"), *readFile(library.root / "library.json"));
    EXPECT_EQ(readMark(first.folder), (Mark{standardized(library.root).string(), kMac}));
    EXPECT_EQ(latestDay(first.folder), "2025-03-09");

    // The list is written again though it did not change: its time is when the backup was last made.
    setModified(first.folder / "library.json", std::time(nullptr) - 86'400);
    // The list was dated a day back first, so a rewrite shows as a later time even where file
    // times are coarse.
    const auto before = fs::last_write_time(first.folder / "library.json");
    steps.clear();
    const Outcome second = run(kMarch9, Keep::latest, [&](const Step& step) { steps.push_back(step); });
    EXPECT_GT(fs::last_write_time(first.folder / "library.json"), before);
    EXPECT_FALSE(fs::exists(first.folder / ".roza-part-library.json"));
    EXPECT_EQ(second.copied, 0);
    // The outcome counts the files the backup should hold, while the totals in the steps below
    // count just what this run has to copy, which is nothing.
    EXPECT_EQ(second.files, 3);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().files, 0);
    EXPECT_EQ(steps.back().totalFiles, 0);
}

TEST_F(BackupFixture, APictureRewrittenAtTheSameSizeIsCopiedAgain) {
    item("a.png", "before");
    save();
    const Outcome first = run();
    // "before" and "after!" are both 6 bytes, so only the time can give the change away.
    library.write("files/a.png", "after!");
    // A minute ahead is well beyond the small difference in time that the comparison lets pass.
    // Without it, a rewrite within the same second or two could look unchanged.
    setModified(library.root / "files/a.png", std::time(nullptr) + 60);
    const Outcome second = run();
    EXPECT_EQ(second.copiedNames, (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(*readFile(first.folder / "files/a.png"), "after!");
    EXPECT_EQ(run().copied, 0); // the copy kept the source's time
}

TEST_F(BackupFixture, TooLittleRoomNamesTheSize) {
    // Ten files of 1 MiB need 10,485,760 bytes, and the list comes on top.
    for (int n = 0; n < 10; ++n) item("f" + std::to_string(n), std::string(1024 * 1024, 'x'));
    save();
    const auto listSize = static_cast<std::int64_t>(fs::file_size(library.root / "library.json"));
    auto& check = freeRoomCheck();
    // The check is a replaceable function shared by the whole process, so it has to be put back
    // before the test ends or later runs would see 5 MiB free.
    const auto saved = check;
    check = [](const fs::path&) { return std::optional<std::int64_t>(5 * 1024 * 1024); };
    EXPECT_EQ(failureOf([&] { run(); }), "Backup needs " +
                                             byteCountText(10 * 1024 * 1024 + static_cast<std::uint64_t>(listSize)) +
                                             " free on this computer");
    // The room is checked before the first copy, so a refused run leaves no part of the set
    // behind.
    EXPECT_FALSE(fs::exists(folder() / "files/f0"));
    check = saved;
    // 10,487,808 is 10 × 1,048,576 plus 2,048, so the text counts in units of 1024. Units of 1000
    // would give 10.5.
    EXPECT_EQ(byteCountText(10487808), "10.0 MB");
}

TEST_F(BackupFixture, AStopBeforeTheFirstFileLeavesTheMarkedFolderOnly) {
    item("a.png", "a");
    save();
    // Set before the run begins. The folder and its mark are still made, because the stop is seen
    // when the first file is due.
    stop.set();
    EXPECT_EQ(failureOf([&] { run(); }), "Stopped.");
    EXPECT_TRUE(readMark(folder()));
    EXPECT_FALSE(fs::exists(folder() / "files/a.png"));
    EXPECT_FALSE(fs::exists(folder() / "library.json"));
    // The run leaves the flag as it is, so without this the next one would stop at once.
    stop.clear();
    EXPECT_EQ(run().copied, 1);
}

// A run that stops, or fails on one file, keeps every file it had copied before: the next run copies
// only the rest. Its list and its day stay as the run before left them.
TEST_F(BackupFixture, AStoppedOrFailedRunKeepsWhatItHadCopied) {
    const struct {
        const char* name;
        std::function<void(BackupFixture&)> atB; // what happens as the run tells b.png
        std::string failure;
    } cases[] = {
        {"a stop", [](BackupFixture& f) { f.stop.set(); }, "Stopped."},
        {"a file that changed under the copy",
         [](BackupFixture& f) { f.library.write("files/b.png", "b, now longer"); }, "Couldn't back up b.png"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder()); // each case backs up afresh
        items.clear();
        // Each file's content is its own name, which makes the copies easy to tell apart.
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) item(name, name);
        save();
        stop.clear();
        EXPECT_EQ(failureOf([&] {
                      run(kMarch9, Keep::latest, [&](const Step& step) {
                          if (step.name == "b.png") c.atB(*this);
                      });
                  }),
                  c.failure)
            << c.name;
        // A stop lets the file in hand finish, so b.png lands. A file that changed is not landed,
        // so there b.png is absent and is the first one copied next time.
        const bool stopped = c.failure == "Stopped.";
        EXPECT_EQ(readFile(folder() / "files/a.png"), "a.png") << c.name;
        EXPECT_EQ(fs::exists(folder() / "files/b.png"), stopped) << c.name;
        EXPECT_FALSE(fs::exists(folder() / "files/c.png")) << c.name;
        EXPECT_TRUE(partNames(folder() / "files").empty()) << c.name;
        // The list is written after the files, so a run that ends early leaves none here, and no
        // day is recorded for it.
        EXPECT_FALSE(fs::exists(folder() / "library.json")) << c.name;
        EXPECT_EQ(latestDay(folder()), std::nullopt) << c.name;
        stop.clear();
        const Outcome next = run();
        EXPECT_EQ(next.copiedNames, stopped ? (std::vector<std::string>{"c.png", "d.png"})
                                            : (std::vector<std::string>{"b.png", "c.png", "d.png"}))
            << c.name;
    }
}

TEST_F(BackupFixture, PartFilesOfAnEndedRunAreSwept) {
    item("a.png", "a");
    save();
    run();
    // Put in after a complete run, so the next one has no file to copy. The sweep must happen even
    // then.
    writeReplacing(folder() / "files/.roza-part-a.png", "half");
    run();
    EXPECT_FALSE(fs::exists(folder() / "files/.roza-part-a.png"));
}

TEST_F(BackupFixture, LibrariesThatLookWrongAreRefused) {
    // A file in the library's folder while the list names no items: the list is taken as
    // unreadable, not as a library that was emptied.
    library.write("files/a.png", "a");
    library.write("library.json", R"({"items":[]})");
    EXPECT_EQ(failureOf([&] { run(); }), "Couldn't read this library. The backup is safe.");
    // The refusal comes before the backup folder is made.
    EXPECT_FALSE(fs::exists(folder()));

    // With the file gone the library really is empty. Now it is the backup's old.png that gives
    // cause to refuse, since following the empty list would mean dropping it.
    fs::remove(library.root / "files/a.png");
    const fs::path own = folder();
    fs::create_directories(own / "files");
    writeMark(standardized(library.root).string(), kMac, std::nullopt, own);
    writeReplacing(own / "files/old.png", "o");
    // Passes the backup folder in directly, as a caller that remembers it from an earlier run
    // would.
    EXPECT_EQ(failureOf([&] { backUp(library.root, place.root, Keep::latest, kMac, kMarch9, own, stop); }),
              "This library looks empty. The backup is safe.");

    // A folder with no list at all gets a message of its own.
    TempLibrary notALibrary;
    EXPECT_EQ(failureOf([&] { backUp(notALibrary.root, place.root, Keep::latest, kMac, kMarch9, {}, stop); }),
              "Couldn't back up. This isn't a Roza library.");
}

// A list that is a link to a file outside the library is not backed up as the library's: what it
// leads to, list-shaped or not, never reaches the backup.
TEST_F(BackupFixture, AListThatLeadsOutOfTheLibraryIsNotCopiedIntoTheBackup) {
    TempLibrary elsewhere;
    // The content reads as a proper list, so the refusal has to come from the link and not from a
    // failed parse.
    elsewhere.write("private.json", R"({"items":[],"secret":"kept here"})");
    fs::create_directories(library.root);
    fs::create_symlink(elsewhere.root / "private.json", library.root / "library.json");
    EXPECT_EQ(failureOf([&] { run(); }), "Couldn't read this library. The backup is safe.");
    EXPECT_FALSE(fs::exists(folder() / "library.json"));
}

TEST_F(BackupFixture, AMissingPlaceSaysWhatIsMissing) {
    item("a.png", "a");
    save();
    // The place itself must exist already. A run makes folders inside it but reports a place that
    // is not there.
    EXPECT_EQ(failureOf([&] { backUp(library.root, place.root / "gone", Keep::latest, kMac, kMarch9, {}, stop); }),
              "Backup folder not found. Is your cloud drive on?");
}

TEST_F(BackupFixture, FilesNotOnThisComputerAreSkippedAndCounted) {
    item("a.png", "a");
    item("b.png", "b");
    item("c.png", "c");
    save();
    // b.png goes away between the listing and its copy.
    const Outcome outcome = run(kMarch9, Keep::latest, [&](const Step& step) {
        if (step.name == "b.png") fs::remove(library.root / "files/b.png");
    });
    EXPECT_EQ(outcome.copiedNames, (std::vector<std::string>{"a.png", "c.png"}));
    // A file that has gone is counted and passed over while the run goes on to c.png. This differs
    // from a file that changed, which fails the run.
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.skippedNames, (std::vector<std::string>{"b.png"}));
    EXPECT_FALSE(fs::exists(outcome.folder / "files/.roza-part-b.png"));
    // Once the file is back, the next run picks up just that one.
    library.write("files/b.png", "b");
    const Outcome next = run();
    EXPECT_EQ(next.copiedNames, (std::vector<std::string>{"b.png"}));
    EXPECT_EQ(next.skipped, 0);
}

TEST_F(BackupFixture, AMissingGoogleDrivePlaceTellsSignedOutFromNotInstalled) {
    item("a.png", "a");
    save();
    TempLibrary home;
    const Environment::StandIn homeHere("HOME", home.root.string());
    // Nothing is created at this path. Its shape under the home's CloudStorage folder is what
    // turns the plain message about an absent folder into one about Google Drive.
    const fs::path myDrive = home.root / "Library/CloudStorage/GoogleDrive-studio/My Drive";
    auto& installed = GoogleDrive::installedCheck();
    // Kept so it can be put back at the end, since the check is shared by the whole process.
    const auto saved = installed;
    installed = [] { return true; };
    EXPECT_EQ(failureOf([&] { backUp(library.root, myDrive, Keep::latest, kMac, kMarch9, {}, stop); }),
              "Google Drive is signed out. Sign in to it to carry on.");
    installed = [] { return false; };
    EXPECT_EQ(failureOf([&] { backUp(library.root, myDrive, Keep::latest, kMac, kMarch9, {}, stop); }),
              "Google Drive isn't on this computer. Install Google Drive for desktop and sign in.");
    installed = saved;
}

TEST_F(BackupFixture, ALatestRunKeepsTheFilesLiveItemsStillName) {
    item("a.png", "a");
    item("b.png", "b");
    item("c.png", "c");
    save();
    run();
    // c's item leaves the list; b's file is lost from the library's folder while its item stays.
    items.pop_back();
    save();
    // Both files leave the library's folder, so the list alone separates them: b.png is still
    // named by a live item and stays in the backup, while c.png is named by none and goes.
    fs::remove(library.root / "files/b.png");
    fs::remove(library.root / "files/c.png");
    const Outcome outcome = run(kMarch9 + kDay);
    EXPECT_EQ(outcome.removed, 1);
    EXPECT_TRUE(fs::exists(outcome.folder / "files/b.png"));
    EXPECT_FALSE(fs::exists(outcome.folder / "files/c.png"));
    // Keep::latest keeps no earlier days, even when the run falls on a new one.
    EXPECT_FALSE(fs::exists(outcome.folder / "history"));
}

TEST_F(BackupFixture, AWeekKeepsDaysAndRemovedFilesUntilTheCutoff) {
    item("a.png", "a");
    item("b.png", "b");
    save();
    const std::string dayOneList = *readFile(library.root / "library.json");
    // March 9 is the first day. The next run, on March 10, keeps this list under March 9 and notes
    // the day on which b.png was found gone.
    run(kMarch9, Keep::week);
    items.pop_back();
    save();
    fs::remove(library.root / "files/b.png");
    const Outcome dayTwo = run(kMarch9 + kDay, Keep::week);
    const fs::path history = dayTwo.folder / "history";
    EXPECT_EQ(*readFile(history / "2025-03-09.json"), dayOneList);
    EXPECT_EQ(historyDays(dayTwo.folder), (std::vector<std::string>{"2025-03-09"}));
    // Under Keep::week a file that is no longer wanted is noted at first, not deleted, because the
    // list of March 9 still names it.
    EXPECT_EQ(dayTwo.removed, 0);
    EXPECT_TRUE(fs::exists(dayTwo.folder / "files/b.png"));
    EXPECT_EQ(JSONValue::decode(*readFile(history / "removed.json"))->valueForKey("b.png")->text(), "2025-03-10");
    // A second run on that day adds no day.
    run(kMarch9 + kDay + 60, Keep::week);
    EXPECT_EQ(historyDays(dayTwo.folder).size(), 1u);

    // A week on, the day of the removal is the cutoff itself: it stays.
    const Outcome week = run(kMarch9 + 8 * kDay, Keep::week);
    EXPECT_EQ(week.removed, 0);
    EXPECT_TRUE(fs::exists(week.folder / "files/b.png"));
    EXPECT_EQ(historyDays(week.folder), (std::vector<std::string>{"2025-03-10"}));

    // On March 18 the cutoff moves to March 11. The removal of March 10 is now past it, so b.png
    // is deleted, and with no entries left removed.json goes too.
    const Outcome later = run(kMarch9 + 9 * kDay, Keep::week);
    EXPECT_EQ(later.removed, 1);
    EXPECT_FALSE(fs::exists(later.folder / "files/b.png"));
    EXPECT_FALSE(fs::exists(history / "removed.json"));
    EXPECT_EQ(historyDays(later.folder), (std::vector<std::string>{"2025-03-17"}));
}

// Another computer's "removed.json" may name anything; only files the backup holds go, and only from
// its "files" folder.
TEST_F(BackupFixture, ARemovedListFromElsewhereRemovesNothingOutsideTheFiles) {
    item("a.png", "a");
    save();
    const Outcome first = run(kMarch9, Keep::week);
    writeReplacing(place.root / "victim.png", "keep me");
    fs::create_directories(first.folder / "history");
    // Taken from the "files" folder, the first name leads to the backup's own list, the second
    // climbs three levels to victim.png in the place, and the last is an absolute path. Their
    // dates are long past the cutoff, so age would not hold the deletion back.
    writeReplacing(first.folder / "history/removed.json",
                   R"({"../library.json": "2000-01-01", "../../../victim.png": "2000-01-01",)"
                   R"( "a.png/../../library.json": "2000-01-01", "/etc/hostname": "2000-01-01"})");
    const Outcome later = run(kMarch9 + 20 * kDay, Keep::week);
    EXPECT_EQ(later.removed, 0);
    EXPECT_EQ(readFile(place.root / "victim.png"), "keep me");
    EXPECT_EQ(readFile(later.folder / "library.json"), readFile(library.root / "library.json"));
    EXPECT_EQ(readFile(later.folder / "files/a.png"), "a");
    // Entries that match no file in the backup are dropped, and the emptied list is removed.
    EXPECT_FALSE(fs::exists(later.folder / "history/removed.json"));
}

TEST_F(BackupFixture, AMonthForgetsARemovalWhenTheFileIsWantedAgain) {
    item("a.png", "a");
    item("b.png", "b");
    save();
    run(kMarch9, Keep::month);
    // Copied before the pop, so the same entry, id included, can return later.
    LibraryItem bItem = items.back();
    items.pop_back();
    save();
    fs::remove(library.root / "files/b.png");
    const Outcome gone = run(kMarch9 + kDay, Keep::month);
    EXPECT_TRUE(fs::exists(gone.folder / "history/removed.json"));
    items.push_back(bItem);
    save();
    library.write("files/b.png", "b");
    // April 18 is more than a month after the removal noted on March 10. If the note were still
    // followed, b.png would be deleted although it is wanted again, so a wanted file has to clear
    // its note first.
    const Outcome back = run(kMarch9 + 40 * kDay, Keep::month);
    EXPECT_EQ(back.removed, 0);
    EXPECT_TRUE(fs::exists(back.folder / "files/b.png"));
    EXPECT_FALSE(fs::exists(back.folder / "history/removed.json"));
}

TEST_F(BackupFixture, AKilledDayChangeRunLeavesTheListInPlace) {
    item("a.png", "a");
    save();
    const std::string dayOneList = *readFile(library.root / "library.json");
    const Outcome first = run(kMarch9, Keep::week);
    item("b.png", "b");
    save();
    // The child has its own copy of the fixture in memory but works on the same folders, so the
    // parent can look at what it left on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed once the history is kept and just before the new list is written.
        run(kMarch9 + kDay, Keep::week, [](const Step& step) {
            // SIGKILL can't be caught, so no destructor or clean-up runs in the child. The step
            // for the list is told before the list is written, which fixes the moment.
            if (step.name == "library.json") ::kill(::getpid(), SIGKILL);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the hook not been reached, the child would have exited normally and this would fail, so
    // the checks below can't pass by accident.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The old list is in both places: keeping a day copies the list into the history and leaves it
    // where it was, so the backup has a readable list at that moment.
    EXPECT_EQ(*readFile(first.folder / "library.json"), dayOneList);
    EXPECT_FALSE(Manifest::parse(*readFile(first.folder / "library.json")).fileUnreadable);
    EXPECT_EQ(*readFile(first.folder / "history/2025-03-09.json"), dayOneList);
    // The next run finishes the day.
    EXPECT_EQ(run(kMarch9 + kDay, Keep::week).copied, 0);
    // The killed run had already landed b.png, so the run above copied no file and had just the
    // list left to write.
    EXPECT_EQ(*readFile(first.folder / "library.json"), *readFile(library.root / "library.json"));
}

// A list the disk holds only part of (a stretch of no disk blocks, which costs nothing to plant), or
// one that is a link leading out of its folder, is read neither past the disk's blocks nor through
// the link, and nothing of it is copied: the library's own list is refused as unreadable, and a
// backup's list of the day before is kept in no history.
TEST_F(BackupFixture, ASparseListOrOneLeadingOutIsNeitherReadNorCopied) {
    // 256 MiB, which puts the limit on bytes read at 64 MiB in the checks below.
    constexpr std::uint64_t kClaimed = std::uint64_t(256) << 20;
    TempLibrary outside;
    LibraryItem stranger;
    stranger.id = "elsewhere";
    stranger.kind = "image";
    stranger.file = "a.png";
    Manifest elsewhere;
    elsewhere.items.push_back(stranger);
    // A valid list naming a file that the library has too. If the link were followed it would be
    // accepted, so a refusal shows that it was not.
    outside.write("library.json", manifestText(elsewhere, false));
    const std::string outsideList = *readFile(outside.root / "library.json");
    const std::vector<test::ListPlant> plants = test::hostileLists(kClaimed, outside.root / "library.json");
    item("a.png", "a");
    for (const test::ListPlant& plant : plants) {
        // Each kind of planted list starts without a backup, so the check that no list was copied
        // can't be upset by the round before.
        fs::remove_all(folder());
        save();
        if (!plant.plant(library.root / "library.json")) GTEST_SKIP() << "this file system keeps no holes";
        std::uint64_t before = test::bytesReadByThisProcess();
        EXPECT_EQ(failureOf([&] { run(); }), "Couldn't read this library. The backup is safe.") << plant.name;
        EXPECT_LT(test::bytesReadByThisProcess() - before, kClaimed / 4) << plant.name;
        EXPECT_FALSE(fs::exists(folder() / "library.json")) << plant.name;

        // Removes the planted name itself before saving, so the good list goes to a new file and
        // not to whatever a link points at.
        fs::remove(library.root / "library.json");
        save();
        const Outcome first = run(kMarch9, Keep::week);
        // The same plant, now in the backup. The next day's run would normally keep this list as
        // March 9.
        ASSERT_TRUE(plant.plant(first.folder / "library.json")) << plant.name;
        before = test::bytesReadByThisProcess();
        run(kMarch9 + kDay, Keep::week);
        EXPECT_LT(test::bytesReadByThisProcess() - before, kClaimed / 4) << plant.name;
        EXPECT_FALSE(fs::exists(first.folder / "history" / "2025-03-09.json")) << plant.name;
        // The unreadable list in the backup doesn't fail the run: that day is missing from the
        // history, and the library's list takes the planted one's place.
        EXPECT_EQ(readFile(first.folder / "library.json"), readFile(library.root / "library.json")) << plant.name;
    }
    // Unchanged content shows that nothing was written through the link either.
    EXPECT_EQ(readFile(outside.root / "library.json"), outsideList);
}

// More than a few files are copied side by side and land together after one flush.
TEST_F(BackupFixture, ALargeRunLandsEveryFileWithItsBytesTimeAndAttributesAndHoldsNothingOpen) {
    const std::thread::id testThread = std::this_thread::get_id();
    // Names run from f100 to f139, so their order as text matches their number. Sizes go from 1 to
    // 40 bytes and the letters start over after 26, which gives each file its own content.
    for (int n = 0; n < 40; ++n) item("f" + std::to_string(100 + n) + ".png", std::string(n + 1, 'a' + n % 26));
    save();
    // A time far from now, so finding it on the copy shows that it was carried over and not set by
    // the copying.
    setModified(library.root / "files/f105.png", 1700000000);
    // Not each file system takes user attributes. Where this fails, the check on the copy is left
    // out.
    const bool attributes = ::setxattr((library.root / "files/f107.png").c_str(), "user.roza.test", "7", 1, 0) == 0;
    // An earlier copy of one file, with other bytes: replaced, never removed first.
    const fs::path backup = folder();
    fs::create_directories(backup / "files");
    writeMark(standardized(library.root).string(), kMac, std::nullopt, backup);
    // 5 bytes against the library's 21, so the size alone marks it for copying.
    writeReplacing(backup / "files/f120.png", "older");
    // Counted after the setup, so a difference at the end comes from the run.
    const std::size_t openBefore = openDescriptors();

    // Copied side by side, the run still tells one step for each file, in the list's order, on the
    // thread that runs it.
    std::vector<Step> steps;
    bool elsewhere = false;
    const Outcome outcome = run(kMarch9, Keep::latest, [&](const Step& step) {
        // The callback adds to a plain vector without a lock, so it depends on the reports coming
        // on this one thread even while files are copied on others.
        elsewhere = elsewhere || std::this_thread::get_id() != testThread;
        steps.push_back(step);
    });
    EXPECT_FALSE(elsewhere);
    std::vector<std::string> named;
    for (const Step& step : steps) named.push_back(step.name);
    std::vector<std::string> wanted;
    for (int n = 0; n < 40; ++n) wanted.push_back("f" + std::to_string(100 + n) + ".png");
    // 40 files, then the list, then the closing step with its empty name: 42 steps.
    wanted.insert(wanted.end(), {"library.json", ""});
    EXPECT_EQ(named, wanted);
    for (std::size_t at = 1; at < steps.size(); ++at)
        EXPECT_TRUE(steps[at].files >= steps[at - 1].files && steps[at].bytes >= steps[at - 1].bytes)
            << "the counts only grow, at " << named[at];
    EXPECT_EQ(outcome.folder, backup);
    EXPECT_EQ(outcome.copied, 40);
    ASSERT_EQ(outcome.copiedNames.size(), 40u);
    EXPECT_TRUE(std::is_sorted(outcome.copiedNames.begin(), outcome.copiedNames.end()));
    for (int n = 0; n < 40; ++n) {
        const std::string name = "f" + std::to_string(100 + n) + ".png";
        EXPECT_EQ(readFile(outcome.folder / "files" / name), std::string(n + 1, 'a' + n % 26)) << name;
    }
    struct stat facts {};
    ASSERT_EQ(::stat((outcome.folder / "files/f105.png").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1700000000);
    if (attributes) {
        // One byte is read into four zeroed ones, so the text is properly ended when it is made
        // into a string.
        char value[4] = {};
        EXPECT_EQ(::getxattr((outcome.folder / "files/f107.png").c_str(), "user.roza.test", value, sizeof value), 1);
        EXPECT_EQ(std::string(value), "7");
    }
    EXPECT_TRUE(partNames(outcome.folder / "files").empty());
    // The list and the mark, landed with the copies' flush, take their own names.
    EXPECT_EQ(readFile(outcome.folder / "library.json"), readFile(library.root / "library.json"));
    EXPECT_EQ(latestDay(outcome.folder), "2025-03-09");
    EXPECT_EQ(readMark(outcome.folder), (Mark{standardized(library.root).string(), kMac}));
    EXPECT_TRUE(partNames(outcome.folder).empty());
    EXPECT_EQ(openDescriptors(), openBefore);
    EXPECT_EQ(run().copied, 0);
}

TEST_F(BackupFixture, ALargeRunWhoseListCantTakeItsPlaceFailsAndLeavesNoPartBehind) {
    for (int n = 0; n < 40; ++n) item("f" + std::to_string(n) + ".png", std::string(n + 1, 'x'));
    save();
    const fs::path backup = folder();
    fs::create_directories(backup / "files");
    writeMark(standardized(library.root).string(), kMac, std::nullopt, backup);
    // A folder that isn't empty can't be replaced by renaming a file over it, so the list fails at
    // the last move, after the copies are in place.
    fs::create_directories(backup / "library.json" / "in the way");
    EXPECT_EQ(failureOf([&] { run(); }), "Couldn't finish the backup");
    // The copies landed; the list and the mark written beside them before the flush are gone.
    EXPECT_EQ(readFile(backup / "files/f39.png"), std::string(40, 'x'));
    EXPECT_TRUE(partNames(backup).empty());
    // No day is recorded, because the list for it did not land.
    EXPECT_EQ(latestDay(backup), std::nullopt);
    fs::remove_all(backup / "library.json");
    // The 40 files landed in the failed run, so the next one has none to copy and just writes the
    // list.
    EXPECT_EQ(run().copied, 0);
    EXPECT_EQ(readFile(backup / "library.json"), readFile(library.root / "library.json"));
}

// A stop in a large run keeps every file copied whole before it, the batch in hand too, and holds
// nothing open; a stop before the first copy lands nothing.
TEST_F(BackupFixture, AStopDuringALargeRunKeepsWhatItHadCopiedAndHoldsNothingOpen) {
    for (int n = 0; n < 200; ++n) item("f" + std::to_string(n) + ".png", std::string(4096, 'x'));
    save();
    std::vector<std::string> names;
    for (int n = 0; n < 200; ++n) names.push_back("f" + std::to_string(n) + ".png");
    // Files are taken in text order, not by number: f0, f1, f10, f100 to f109, f11, f110 and so
    // on. Position 20 is therefore f116.png.
    std::sort(names.begin(), names.end());
    for (const std::size_t stopAt : {std::size_t(0), std::size_t(20)}) {
        fs::remove_all(folder()); // each case backs up afresh
        stop.clear();
        const std::size_t openBefore = openDescriptors();
        // The first report comes on the run's own thread as the first batch begins; the stop is seen
        // before the next file is taken.
        EXPECT_EQ(failureOf([&] {
                      run(kMarch9, Keep::latest, [&](const Step& step) {
                          if (step.name == names[stopAt]) stop.set();
                      });
                  }),
                  "Stopped.");
        const fs::path files = folder() / "files";
        std::size_t kept = 0;
        for (const auto& entry : fs::directory_iterator(files)) {
            ++kept;
            EXPECT_EQ(fs::file_size(entry.path()), 4096u) << entry.path();
        }
        if (stopAt == 0) {
            EXPECT_EQ(kept, 0u);
        } else {
            // The stop comes as the file at stopAt is told, and that file still lands, so the
            // range includes it. Others already in hand may land as well, which is why files
            // beyond it are not checked.
            for (std::size_t at = 0; at <= stopAt; ++at) EXPECT_TRUE(fs::exists(files / names[at])) << names[at];
        }
        EXPECT_TRUE(partNames(files).empty());
        EXPECT_FALSE(fs::exists(folder() / "library.json"));
        EXPECT_EQ(openDescriptors(), openBefore);
        stop.clear();
        // How many files were in hand at the stop can vary, so the expected number comes from what
        // was found on disk. Together the two runs make 200, with no file copied twice.
        EXPECT_EQ(run().copied, static_cast<std::int64_t>(200 - kept));
        EXPECT_TRUE(partNames(files).empty());
    }
}
