/*
 * Builds a small library of PNG pictures, backs it up for real into a second temporary folder, and
 * checks how that backup is found and brought back into a third library. A test fills the source
 * through the fixture, runs a backup at a chosen time, then hands the resulting folder to the
 * finding and restoring calls. The days named in the checks depend on the process-wide time zone,
 * which the fixture sets to UTC before a run.
 */
#include "cloud/BackupRestore.h"

#include "base/Files.h"
#include "base/JSONValue.h"
#include "cloud/ArchiveJob.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRun.h"
#include "library/LibraryActionError.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/TempLibrary.h"
#include "support/SparseFile.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace roza;
using namespace roza::CloudBackup;
namespace fs = std::filesystem;

namespace {

constexpr double kMarch9 = 1741521600; // 2025-03-09 12:00 UTC
constexpr double kDay = 86400;

// A library of pictures, backed up into a plain folder place.
struct RestoreFixture : ::testing::Test {
    // Holds the library one level down, so its folder name is fixed and a test can rename it or
    // put a link beside it.
    TempLibrary parent;
    TempLibrary place;
    TempLibrary target;
    fs::path library;
    std::vector<LibraryItem> items;
    CancelFlag stop;

    RestoreFixture() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        library = parent.root / "Pictures";
        fs::create_directories(library);
        LibraryStore(target.root).ensureLibrary();
    }
    // Rewrites the whole list from the items so far, so after a second call the list names both
    // pictures. The picture file is written before the list that names it.
    void picture(const std::string& file, int level) {
        fs::create_directories(library / "files");
        // The level changes both a dimension and the shade: 9, 8 and 41 for level 1, 10, 8 and 42
        // for level 2. The pictures must differ, because the restore checks count added and
        // duplicate items.
        writeReplacing(library / "files" / file, test::greyPNG(8 + level, 8, std::uint8_t(40 + level)));
        LibraryItem entry;
        entry.id = "id-" + file;
        entry.kind = "image";
        entry.title = file;
        entry.file = file;
        items.push_back(std::move(entry));
        Manifest manifest;
        for (const LibraryItem& item : items) manifest.items.push_back(item);
        writeReplacing(library / "library.json", manifestText(manifest, false));
    }
    // Keeps a week because restoring a past day needs the history folder, which a run with
    // Keep::latest doesn't make.
    Outcome run(double now) { return backUp(library, place.root, Keep::week, "Studio", now, std::nullopt, stop); }
};

// Gives the message of a LibraryActionError, or an empty string when the work succeeds. Another
// exception type passes through and fails the test.
std::string failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const LibraryActionError& error) {
        return error.message();
    }
    return "";
}

} // namespace

TEST_F(RestoreFixture, FindsMarkedBackupsWithAList) {
    picture("a.png", 1);
    const Outcome own = run(kMarch9);
    const fs::path root = place.root / "Roza Backup";
    // This folder has a list but no mark, and "No list" has a mark but no list. Both must be left
    // out, so two of the four folders remain.
    fs::create_directories(root / "Unmarked (Studio)");
    writeReplacing(root / "Unmarked (Studio)/library.json", "{}");
    fs::create_directories(root / "No list");
    writeMark("/x", "Studio", std::nullopt, root / "No list");
    fs::create_directories(root / "Other");
    writeMark("/other", "Desk", std::nullopt, root / "Other");
    writeReplacing(root / "Other/library.json", "{}");
    // Dates this list to 1970, so the fresh backup is expected first. By name "Other" would come
    // before "Pictures (Studio)", so the order checked below can't come from the names.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, (root / "Other/library.json").c_str(), old, 0);

    const Place plain = placeForFolder(place.root, place.root);
    const std::vector<Found> found = findBackups({plain});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].folder, own.folder);
    EXPECT_EQ(found[0].mark, (Mark{standardized(library).string(), "Studio"}));
    EXPECT_EQ(found[1].mark.mac, "Desk");
    EXPECT_EQ(found[0].place, plain);
}

TEST_F(RestoreFixture, ALeadingDotLibrarysBackupIsFound) {
    const fs::path hidden = parent.root / ".Archive";
    fs::rename(library, hidden);
    // The fixture's path has to follow the rename, since picture() and run() both work from it.
    library = hidden;
    picture("a.png", 1);
    const Outcome outcome = run(kMarch9);
    EXPECT_EQ(outcome.folder.filename(), "-Archive (Studio)");
    const std::vector<Found> found = findBackups({placeForFolder(place.root, place.root)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].folder, outcome.folder);
}

TEST_F(RestoreFixture, ChoicesThatCantBeRestoredAreRefusedFirst) {
    picture("a.png", 1);
    const Outcome outcome = run(kMarch9);
    EXPECT_EQ(failureOf([&] { restoreSource(target.root, std::nullopt, target.root); }),
              "Pick a backup, not the library itself");
    fs::create_directory_symlink(target.root, parent.root / "link");
    // The link must be resolved to recognise the library. The badly formed day shows that this
    // check comes before the one on the day.
    EXPECT_EQ(failureOf([&] { restoreSource(parent.root / "link", "2025-3-9", target.root); }),
              "Pick a backup, not the library itself");
    EXPECT_EQ(failureOf([&] { restoreSource(outcome.folder, "2025-3-9", target.root); }),
              "That day isn't in the backup");
    // This day is well formed but was not kept, so it fails with some other message than the
    // unpadded "2025-3-9" does.
    const std::string missingDay = failureOf([&] { restoreSource(outcome.folder, "2025-01-01", target.root); });
    EXPECT_FALSE(missingDay.empty());
    EXPECT_NE(missingDay, "That day isn't in the backup");
    EXPECT_FALSE(ArchiveJob::shared().isRunning());

    // Holds the job until the end of the test, as a restore under way would.
    ArchiveJob::Claim running;
    EXPECT_EQ(failureOf([&] { restoreSource(outcome.folder, std::nullopt, target.root); }),
              "A restore is already running");
    // The refused call must not release a claim that someone else holds.
    EXPECT_TRUE(ArchiveJob::shared().isRunning());
}

TEST_F(RestoreFixture, RestoresTheLatestRunOrAKeptDayAndOnlyAdds) {
    picture("a.png", 1);
    run(kMarch9);
    picture("b.png", 2);
    // The first run on a new day moves the backup on, and the list of March 9 is kept in the
    // history under its own day.
    const Outcome outcome = run(kMarch9 + kDay);
    ASSERT_EQ(historyDays(outcome.folder), (std::vector<std::string>{"2025-03-09"}));

    EXPECT_EQ(restoreSource(outcome.folder, std::nullopt, target.root).items, 2);
    EXPECT_EQ(restoreSource(outcome.folder, "2025-03-09", target.root).items, 1);

    // The order gives the counts: the kept day adds a.png, the same day again finds it as a
    // duplicate, and the latest list then adds b.png beside the one duplicate.
    const LibraryArchive::ImportSummary day = restore(outcome.folder, "2025-03-09", target.root, {});
    EXPECT_EQ(day.added, 1);
    const LibraryArchive::ImportSummary again = restore(outcome.folder, "2025-03-09", target.root, {});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 1);
    const LibraryArchive::ImportSummary latest = restore(outcome.folder, std::nullopt, target.root, {});
    EXPECT_EQ(latest.added, 1);
    EXPECT_EQ(latest.duplicates, 1);
    EXPECT_FALSE(ArchiveJob::shared().isRunning());
}

// A backup's list, a kept day's list or the open library's own (which the plan reads for what is here
// already) that the disk holds only part of, or that is a link leading out of its folder, is read
// neither past the disk's blocks nor through the link: the plan says it can't read it.
TEST_F(RestoreFixture, ASparseListOrOneLeadingOutIsNotReadByARestorePlan) {
    // 256 MiB claimed by the list, so the read limit checked below is 64 MiB.
    constexpr std::uint64_t kClaimed = std::uint64_t(256) << 20;
    picture("a.png", 1);
    run(kMarch9);
    picture("b.png", 2);
    const Outcome outcome = run(kMarch9 + kDay);
    TempLibrary outside;
    // A real library's list, so reading through the link would give a usable plan. The expected
    // refusal therefore shows that the link was not followed.
    outside.write("library.json", *readFile(library / "library.json"));
    const std::vector<test::ListPlant> plants = test::hostileLists(kClaimed, outside.root / "library.json");
    struct List {
        const char* name;
        fs::path file;
        std::optional<std::string> day;
    };
    const List lists[] = {
        {"the backup's", outcome.folder / "library.json", std::nullopt},
        {"a kept day's", outcome.folder / "history" / "2025-03-09.json", "2025-03-09"},
        {"the library's", target.root / "library.json", std::nullopt},
    };
    for (const List& list : lists)
        for (const test::ListPlant& plant : plants) {
            const std::string kept = *readFile(list.file);
            if (!plant.plant(list.file)) GTEST_SKIP() << "this file system keeps no holes";
            const std::uint64_t before = test::bytesReadByThisProcess();
            EXPECT_EQ(failureOf([&] { restoreSource(outcome.folder, list.day, target.root); }),
                      "Couldn't read that library")
                << list.name << ", " << plant.name;
            EXPECT_LT(test::bytesReadByThisProcess() - before, kClaimed / 4) << list.name << ", " << plant.name;
            // Takes away the planted file or link itself, so the good list is written to a fresh
            // name.
            fs::remove(list.file);
            writeReplacing(list.file, kept);
            // With the good list back the same plan works, so the refusal came from the planted
            // list and the next round starts from a sound state.
            EXPECT_NO_THROW(restoreSource(outcome.folder, list.day, target.root)) << list.name;
        }
}
