/*
 * Checks the rules behind CloudBackup: backup names, calendar days and cutoffs, the .roza-backup
 * mark file, history, the library signature, quota answers and upload states. Pure functions are
 * run through tables of input and expected result. Tests that touch the disk build a small library
 * or backup in a TempLibrary, which removes it at the end of the test. The day tests pass in a
 * fixed time and zone, so they don't depend on the clock or the machine's zone.
 */
#include "platform/CloudBackup.h"

#include "base/Files.h"
#include "base/JSONValue.h"
#include "platform/ExtendedAttributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <unistd.h>

using namespace roza;
using namespace roza::CloudBackup;
namespace fs = std::filesystem;

namespace {

// A throw-away folder for one test.
struct TempLibrary {
    fs::path root;
    // The process id keeps test programs that run at once apart, and the counter keeps folders
    // within one process apart; one test below holds two of them.
    TempLibrary() {
        static std::atomic<int> counter{0};
        root = fs::temp_directory_path() /
               ("roza-cloudbackup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are used again over time, so a folder left by an earlier run could have this
        // very name.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // A destructor that throws ends the program, hence the overload that reports errors through a
    // value.
    ~TempLibrary() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Makes the parent folders first, so "files/a.png" can be written into an empty library.
    void write(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((root / relative).parent_path());
        writeReplacing(root / relative, bytes);
    }
};

// 2025-03-09 12:00 UTC.
constexpr double kMarch9 = 1741521600;

} // namespace

TEST(CloudBackupNames, SafeNameAndBackupBaseName) {
    struct Case {
        std::string name, mac, safe, base;
    };
    // Slashes and colons become "-". The backup name fits joining first and trimming after: " / "
    // turns into " - ", then " -  (Studio)", and loses only its first space. A blank name falls
    // back to "Roza" in safeName() alone. Leading dots are kept by safeName() but each becomes "-"
    // in the backup name.
    const std::vector<Case> cases = {
        {"Work/Old: A", "Studio", "Work-Old- A", "Work-Old- A (Studio)"},
        {"Work/Home: 2025", "Studio", "Work-Home- 2025", "Work-Home- 2025 (Studio)"},
        {" / ", "Studio", "-", "-  (Studio)"},
        {"   ", "Studio", "Roza", "(Studio)"},
        {".Archive", "Studio", ".Archive", "-Archive (Studio)"},
        {"..Two", "Desk", "..Two", "--Two (Desk)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeName(c.name), c.safe) << c.name;
        EXPECT_EQ(backupBaseName(c.name, c.mac), c.base) << c.name;
    }
}

TEST(CloudBackupNames, KindsReadOnlyTheirOwnWords) {
    EXPECT_EQ(kindFromText("icloud"), Place::Kind::icloud);
    EXPECT_EQ(kindFromText("google"), Place::Kind::google);
    EXPECT_EQ(kindFromText("folder"), Place::Kind::folder);
    // The match minds upper and lower case, and an unknown word gives no kind rather than a
    // default one.
    EXPECT_EQ(kindFromText("Folder"), std::nullopt);
    EXPECT_EQ(kindFromText(""), std::nullopt);
}

TEST(CloudBackupDays, DayTest) {
    // Only the shape counts, four, two and two ASCII digits with hyphens, so month 13 and day 40
    // pass. The case with a full-width 2 is written as two literals because the hex escape would
    // otherwise run on into the digits after it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2025-03-09", true},
        {"2025-13-40", true},
        {"2025-3-09", false},
        {"2025-03-9", false},
        {"2025/03/09", false},
        {"2025-03-09x", false},
        {"\xef\xbc\x92"
         "025-03-09",
         false},
        {"", false},
    };
    for (const auto& [text, day] : cases) EXPECT_EQ(isDay(text), day) << text;
}

TEST(CloudBackupDays, DayTextAndCutoffs) {
    EXPECT_EQ(dayText(kMarch9, "UTC"), "2025-03-09");
    EXPECT_EQ(keepCutoff(Keep::week, kMarch9, "UTC"), "2025-03-02");
    // A month is 30 days, not the same date one month earlier: 9 days back from 9 March is 28
    // February, and 21 more is the 7th.
    EXPECT_EQ(keepCutoff(Keep::month, kMarch9, "UTC"), "2025-02-07");
    EXPECT_EQ(keepCutoff(Keep::latest, kMarch9, "UTC"), "2025-03-09");
    // The day is the zone's: 23:30 in Paris on 1 April is the 1st there and the 1st in UTC, 00:30 on the
    // 2nd is the 2nd there and still the 1st in UTC.
    constexpr double april1Late = 1743543000; // 2025-04-01 21:30 UTC, 23:30 in Paris
    constexpr double april2Early = april1Late + 3600;
    EXPECT_EQ(dayText(april1Late, "Europe/Paris"), "2025-04-01");
    EXPECT_EQ(dayText(april2Early, "Europe/Paris"), "2025-04-02");
    EXPECT_EQ(dayText(april2Early, "UTC"), "2025-04-01");
    // A week back over the start of summer time (30 March) is seven days on the calendar, not
    // 7 × 24 hours, which would end on the 25th at 23:30.
    EXPECT_EQ(keepCutoff(Keep::week, april2Early, "Europe/Paris"), "2025-03-26");
}

TEST(CloudBackupMarks, ReadingTable) {
    // Both "library" and "mac" must be there as strings. Other keys are ignored whatever their
    // type, so a "made" that is text does no harm.
    const std::vector<std::pair<std::string, std::optional<Mark>>> cases = {
        {R"({"library":"/l","mac":"Studio"})", Mark{"/l", "Studio"}},
        {R"({"library":"/l","mac":"Studio","made":"yesterday","extra":[1]})", Mark{"/l", "Studio"}},
        {R"({"library":"/l","mac":7})", std::nullopt},
        {R"({"library":"/l"})", std::nullopt},
        {R"(["library","mac"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [bytes, mark] : cases) EXPECT_EQ(markFromBytes(bytes), mark) << bytes;
}

TEST(CloudBackupMarks, RewriteKeepsMadeAndDropsTheDay) {
    TempLibrary folder;
    folder.write(".roza-backup", R"({"library":"/old","mac":"Old","made":"first","latestDay":"2025-03-08"})");
    // Passing no day removes the stored latestDay, while "made" is carried over as it stands, even
    // though it is text here.
    writeMark("/l", "Studio", std::nullopt, folder.root);
    std::optional<JSONValue> json = JSONValue::decode(*readFile(folder.root / ".roza-backup"));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json->valueForKey("made")->stringValue(), "first");
    EXPECT_EQ(json->valueForKey("latestDay"), nullptr);
    EXPECT_EQ(readMark(folder.root), (Mark{"/l", "Studio"}));
    EXPECT_EQ(latestDay(folder.root), std::nullopt);

    writeMark("/l", "Studio", "2025-03-09", folder.root);
    EXPECT_EQ(latestDay(folder.root), "2025-03-09");
    EXPECT_EQ(*JSONValue::decode(*readFile(folder.root / ".roza-backup"))->valueForKey("made")->stringValue(), "first");

    TempLibrary fresh;
    writeMark("/l", "Studio", std::nullopt, fresh.root);
    // With no earlier mark to take it from, "made" is written new, as a whole number.
    EXPECT_TRUE(JSONValue::decode(*readFile(fresh.root / ".roza-backup"))->valueForKey("made")->integerValue());
}

TEST(CloudBackupMarks, BadDaysAreNoDays) {
    TempLibrary folder;
    folder.write(".roza-backup", R"({"library":"/l","mac":"Studio","latestDay":"2025-3-09"})");
    // The stored day must have the same shape that isDay() asks for; a month of one digit counts
    // as no day at all.
    EXPECT_EQ(latestDay(folder.root), std::nullopt);
}

TEST(CloudBackupMarks, StatesTellMissingFromUnreadable) {
    TempLibrary folder;
    EXPECT_EQ(markState(folder.root).kind, MarkState::Kind::missing);
    folder.write(".roza-backup", "[]");
    EXPECT_EQ(markState(folder.root).kind, MarkState::Kind::notAMark);
    // The file has to go first, since a folder can't be made where a file stands. A folder there
    // fails to read even for root, which file permissions would not ensure.
    fs::remove(folder.root / ".roza-backup");
    fs::create_directory(folder.root / ".roza-backup"); // exists, can't be read as a file
    EXPECT_EQ(markState(folder.root).kind, MarkState::Kind::unreadable);
}

TEST(CloudBackupDays, HistoryDaysNewestFirst) {
    TempLibrary folder;
    for (const char* name : {"2025-03-08.json", "2025-03-09.json", "removed.json", "notes.json", "2025-03-07.txt"})
        folder.write(std::string("history/") + name, "{}");
    // A history file counts only if its name is a day followed by ".json": "removed" and "notes"
    // are no days, and 2025-03-07 has the wrong ending.
    EXPECT_EQ(historyDays(folder.root), (std::vector<std::string>{"2025-03-09", "2025-03-08"}));
    // A folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(historyDays(folder.root / "none").empty());
}

TEST(CloudBackupSignature, ChangesWithTheLibrary) {
    TempLibrary library;
    library.write("library.json", "{}");
    library.write("files/a.png", "a");
    const std::string before = librarySignature(library.root);
    // The signature ends in "|-" as long as the library has no canvas folder.
    EXPECT_TRUE(before.ends_with("|-"));
    library.write("files/b.png", "b");
    fs::create_directories(library.root / "canvas");
    EXPECT_NE(librarySignature(library.root), before);
    EXPECT_FALSE(librarySignature(library.root).ends_with("|-"));
}

TEST(CloudBackupRefusals, PrivacyAndPermission) {
    // EPERM satisfies both questions and EACCES only the wider one, so code that treats the two
    // differently has to ask isPrivacyRefusal() first.
    EXPECT_TRUE(isPrivacyRefusal(EPERM));
    EXPECT_FALSE(isPrivacyRefusal(EACCES));
    EXPECT_TRUE(isPermissionError(EPERM));
    EXPECT_TRUE(isPermissionError(EACCES));
    EXPECT_FALSE(isPermissionError(ENOENT));
}

TEST(CloudBackupQuota, ParsesTheAnswer) {
    // Spaces before the number are skipped and text after the phrase is ignored, but both number
    // and phrase must be there. An answer of 0 is a real amount and differs from no value.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"10686 bytes of quota remaining in personal account\n", 10686},
        {"  0 bytes of quota remaining", 0},
        {"lots bytes of quota remaining", std::nullopt},
        {"10686 bytes free", std::nullopt},
        {" bytes of quota remaining", std::nullopt},
    };
    for (const auto& [answer, bytes] : cases) EXPECT_EQ(parseQuota(answer), bytes) << answer;
    EXPECT_EQ(iCloudQuota(), std::nullopt);
}

TEST(CloudBackupUploads, StatesFromTheFilesAttributes) {
    TempLibrary backup;
    backup.write("library.json", "{}");
    backup.write("files/.hidden", "x");
    backup.write("files/a.png", "a");
    // Names starting with a dot are left out, and library.json comes first; the comparison of
    // whole lists holds the order too.
    EXPECT_EQ(uploadFiles(backup.root),
              (std::vector<fs::path>{backup.root / "library.json", backup.root / "files/a.png"}));
    // Nothing marked as an iCloud item: no record.
    EXPECT_EQ(uploads(uploadFiles(backup.root), 200), std::nullopt);

    std::vector<fs::path> files;
    for (int n = 0; n < 5; ++n) {
        files.push_back(backup.root / ("w" + std::to_string(n)));
        backup.write(files.back().filename().string(), "w");
        // This attribute is what makes a file count as an iCloud item here, so the temporary
        // folder's file system must support extended attributes.
        ExtendedAttributes::set(files.back(), "roza.ubiquitous", "1");
    }
    std::optional<Uploads> limited = uploads(files, 2);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->done, 0);
    // The limit of 2 doesn't shorten the list: all five files are still waiting, in the order they
    // were passed.
    EXPECT_EQ(limited->waiting, files);

    ExtendedAttributes::set(files[0], "roza.uploaded", "1");
    ExtendedAttributes::set(files[1], "roza.upload-error", "4355");
    ExtendedAttributes::set(files[2], "roza.upload-error", "4354");
    fs::remove(files[3]); // deleted after the list was made: done
    std::optional<Uploads> state = uploads(files, 200);
    ASSERT_TRUE(state);
    // files[0] is marked as uploaded and files[3] is gone, which makes two. A file with an upload
    // error stays in the waiting list beside the untouched files[4].
    EXPECT_EQ(state->done, 2);
    EXPECT_EQ(state->waiting, (std::vector<fs::path>{files[1], files[2], files[4]}));
    // The two error codes show up separately, one as this text and one as the full flag, so
    // neither hides the other.
    EXPECT_EQ(state->error, std::string(kServerAwayText));
    EXPECT_TRUE(state->full);
    // Four files of one byte remain; the deleted one adds nothing and doesn't make the sum fail.
    EXPECT_EQ(totalSize(files), 4);
}
