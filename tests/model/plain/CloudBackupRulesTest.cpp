/*
 * Checks the plain decisions and wording behind cloud backup: when a run is due, what a stored
 * record means, which backup to offer, and what the card, the sidebar button and the menu say. The
 * functions are handed their facts and the current time, so a case needs no clock, disk or
 * network. Small builders at the top make a run, and the tests bend one field at a time to show
 * which rule answers first. Most expected values sit on a boundary, so a changed comparison or
 * rounding shows up as one named row.
 */
#include "model/plain/CloudBackupRules.h"

#include <gtest/gtest.h>

#include <set>

using namespace roza;
using namespace roza::CloudBackupRules;

namespace {

// The "now" that ages are measured from, in seconds. A double holds fractions of a second at this
// size, which the 59.9 second rows and the stored quarter second rely on.
constexpr double kNow = 1'790'000'000;

// The baseline the other builders start from: an hour old, which is why later rows read "1 hour
// ago". Its signature "s" differs from the "new" that facts() reports, so by default the library
// counts as changed since this run.
Last goodRun(const std::string& library = "/L", const std::string& signature = "s") {
    Last last;
    last.at = kNow - 3600;
    last.ok = true;
    last.library = library;
    last.signature = signature;
    return last;
}

// Keeps goodRun's library "/L" and signature "s", so a case built on it differs from a good run
// only in the outcome, the time and the message.
Last failedRun(double at, const std::string& message = "Couldn't finish the backup") {
    Last last = goodRun();
    last.ok = false;
    last.at = at;
    last.message = message;
    return last;
}

// Takes the run by value, so the caller's copy stays with "/L" and can be used again in the next
// check.
Last otherLibrary(Last last) {
    last.library = "/Other";
    return last;
}

// The open library is "/L" in each case. Passing a run whose signature is also "new" is how a case
// says that nothing changed since it.
TickFacts facts(std::optional<Last> last, std::optional<double> changedAt, std::string signature = "new") {
    return {std::move(last), "/L", std::move(signature), changedAt, kNow};
}

// Builds a record with just the members given, so a test can leave a field out or give it the
// wrong type.
JSONValue object(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

} // namespace

// Two waits are at work: 120 s of quiet after the last change and 240 s of rest after a failed
// run. Both limits are inclusive, so 119 and 239 still wait while 120 and 240 go ahead.
TEST(CloudBackupRulesTest, TheTickWaitsForQuietAndRestsAfterAFailure) {
    struct Case {
        const char* what;
        TickFacts facts;
        TickAction expected;
    };
    // The rows about another library separate the two rules. A good run of "/Other" with the very
    // same signature doesn't count as a backup of "/L", so a run starts. A failure there 10 s ago
    // still holds "/L" back, because the rest after a failure isn't tied to one library.
    const std::vector<Case> cases{
        {"unchanged since the last good run", facts(goodRun("/L", "new"), kNow - 600), TickAction::nothing},
        {"changed 119 s ago", facts(goodRun(), kNow - 119), TickAction::nothing},
        {"changed 120 s ago", facts(goodRun(), kNow - 120), TickAction::backUp},
        {"never backed up", facts(std::nullopt, kNow - 600), TickAction::backUp},
        {"failed 239 s ago", facts(failedRun(kNow - 239), kNow - 600), TickAction::nothing},
        {"failed 240 s ago", facts(failedRun(kNow - 240), kNow - 600), TickAction::backUp},
        {"another library's good run", facts(goodRun("/Other", "new"), kNow - 600), TickAction::backUp},
        {"another library's failure 10 s ago", facts(otherLibrary(failedRun(kNow - 10)), kNow - 600),
         TickAction::nothing},
        {"another library's failure 240 s ago", facts(otherLibrary(failedRun(kNow - 240)), kNow - 600),
         TickAction::backUp},
    };
    for (const Case& c : cases) EXPECT_EQ(tickDecision(c.facts), c.expected) << c.what;

    // A run that had to leave files behind comes again, after the same rest as a failure.
    Last skipped = goodRun("/L", "new");
    // The signature matches and the run is ok, so the skipped count alone makes this run due
    // again. 100 s is inside the rest, 240 s is its end.
    skipped.skipped = 2;
    skipped.at = kNow - 100;
    EXPECT_EQ(tickDecision(facts(skipped, kNow - 600)), TickAction::nothing);
    skipped.at = kNow - 240;
    EXPECT_EQ(tickDecision(facts(skipped, kNow - 600)), TickAction::backUp);
    // Another library's such run went well as far as the place is concerned: no rest.
    skipped.at = kNow - 100;
    // The same 100 s that held the library's own run back above gives backUp here, so the rest
    // after skipped files applies only when the run was of the open library.
    EXPECT_EQ(tickDecision(facts(otherLibrary(skipped), kNow - 600)), TickAction::backUp);
}

// The time is the one field a record can't do without: when it is missing or isn't a number there
// is no last run at all. The other fields fall back one by one.
TEST(CloudBackupRulesTest, TheLastRunReadsByItsFieldRules) {
    EXPECT_FALSE(lastFromJSON(object({{"ok", JSONValue::boolean(true)}})));
    EXPECT_FALSE(lastFromJSON(object({{"at", JSONValue::string("12")}})));
    // The stored time is in thousandths of a second, so 1500 reads as 1.5. A negative file count
    // becomes 0, a missing "ok" reads as false, and an "uploaded" of the wrong type reads as true.
    const auto last = lastFromJSON(object(
        {{"at", JSONValue::integer(1'500)}, {"files", JSONValue::integer(-5)}, {"uploaded", JSONValue::string("no")}}));
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->at, 1.5);
    EXPECT_FALSE(last->ok);
    EXPECT_EQ(last->files, 0);
    EXPECT_TRUE(last->uploaded);
    EXPECT_EQ(last->skipped, 0);

    // The values are picked to show losses on the way out and back: the byte count doesn't fit 32
    // bits, "uploaded" is the opposite of its fallback, and the quarter second survives only if
    // the time isn't cut to whole seconds.
    Last written = goodRun();
    written.bytes = 5'100'000'000;
    written.uploaded = false;
    written.skipped = 3;
    written.at = 1'790'000'000.25;
    EXPECT_EQ(lastFromJSON(lastToJSON(written)), written);
}

// A remembered folder is good for one place and one library. Reusing it after either changed would
// point the backup at a folder that belongs to something else.
TEST(CloudBackupRulesTest, ThePlaceRecordKeepsTheRememberedFolderOnlyForTheSamePlace) {
    EXPECT_EQ(keepFromText(nullptr), CloudBackup::Keep::latest);
    // "14" is no known choice and falls back to latest, just as a missing value does, while "7" is
    // read as a week.
    const JSONValue fourteen = JSONValue::string("14"), seven = JSONValue::string("7");
    EXPECT_EQ(keepFromText(&fourteen), CloudBackup::Keep::latest);
    EXPECT_EQ(keepFromText(&seven), CloudBackup::Keep::week);

    const JSONValue old = object({{"place", JSONValue::string("/Drop")},
                                  {"keep", JSONValue::string("30")},
                                  {"folder", JSONValue::string("/Drop/Roza Backup/L (Mac)")},
                                  {"folderFor", JSONValue::string("/L")}});
    // The place is the same "/Drop", so the folder is carried over. It is then given out only for
    // the library named in "folderFor", which is why "/Other" gets nothing.
    const JSONValue same = recordWithPlace(old, std::string("/Drop"), CloudBackup::Keep::month);
    EXPECT_EQ(rememberedFolder(same, "/L"), "/Drop/Roza Backup/L (Mac)");
    EXPECT_FALSE(rememberedFolder(same, "/Other"));
    const JSONValue moved = recordWithPlace(old, std::string("/Nextcloud"), CloudBackup::Keep::month);
    EXPECT_FALSE(rememberedFolder(moved, "/L"));
    // Turning backup off removes the place but still writes the keep choice handed in, here a week
    // in place of the old record's "30".
    const JSONValue off = recordWithPlace(old, std::nullopt, CloudBackup::Keep::week);
    EXPECT_FALSE(placeOf(off));
    EXPECT_EQ(keepFromText(off.valueForKey("keep")), CloudBackup::Keep::week);
}

// Unlike the tick, this answer takes no times into account: it asks whether the last run still
// leaves something to do.
TEST(CloudBackupRulesTest, NeedsBackupFollowsTheLastRunOfTheLibrary) {
    EXPECT_TRUE(needsBackup(std::nullopt, "s"));
    EXPECT_FALSE(needsBackup(goodRun(), "s"));
    EXPECT_TRUE(needsBackup(goodRun(), "changed"));
    // The signature still matches, so it is the unfinished upload alone that makes a backup
    // needed.
    Last waiting = goodRun();
    waiting.uploaded = false;
    EXPECT_TRUE(needsBackup(waiting, "s"));
    // Two failures, two answers. One that was waiting for Google Drive still needs a backup
    // although nothing changed. An ordinary one doesn't, even with a changed signature, so a
    // caller must not read false here as "backed up".
    EXPECT_TRUE(needsBackup(failedRun(kNow, "Waiting for Google Drive"), "s"));
    EXPECT_FALSE(needsBackup(failedRun(kNow), "changed"));
    Last skipped = goodRun();
    skipped.skipped = 1;
    EXPECT_TRUE(needsBackup(skipped, "s"));
}

// The two functions round differently. An age is rounded down, so 119 s is still "1 minute ago". A
// duration goes to the nearest minute, so 89 s is "1 minute" and 90 s is "2 minutes".
TEST(CloudBackupRulesTest, TimeWordsReadPlainly) {
    // The first row is a time 5 s ahead of now, as after a clock was set back, and it must not
    // give a negative age. "yesterday" here means 24 to 48 hours ago, whatever the calendar says.
    const std::vector<std::pair<double, std::string>> ago{
        {-5, "just now"},       {59.9, "just now"},       {60, "1 minute ago"}, {119, "1 minute ago"},
        {120, "2 minutes ago"}, {3599, "59 minutes ago"}, {3600, "1 hour ago"}, {7199, "1 hour ago"},
        {7200, "2 hours ago"},  {86399, "23 hours ago"},  {86400, "yesterday"}, {172799, "yesterday"},
        {172800, "2 days ago"},
    };
    for (const auto& [seconds, words] : ago) EXPECT_EQ(agoText(kNow - seconds, kNow), words) << seconds;
    // 59.9 s would round to one minute, so the check for less than a minute has to come before the
    // rounding. 3570 s is 59.5 minutes and rounds to 60, which must read "1 hour" and not "60
    // minutes".
    const std::vector<std::pair<double, std::string>> durations{
        {0, "less than a minute"},
        {59.9, "less than a minute"},
        {60, "1 minute"},
        {89, "1 minute"},
        {90, "2 minutes"},
        {3570, "1 hour"},
        {3660, "1 hour 1 minute"},
        {7260, "2 hours 1 minute"},
        {7500, "2 hours 5 minutes"},
    };
    for (const auto& [seconds, words] : durations) EXPECT_EQ(durationText(seconds), words) << seconds;
    // Neither value fits a 64-bit integer, and converting such a double is undefined in C++. Equal
    // words for both mean the size is limited before any conversion.
    EXPECT_EQ(durationText(1e300), durationText(1e301)); // never crashes on a silly estimate
}

// Both file counts are 0, so the words come from the bytes: 524,288 of 1,048,576 is 50%, with a KB
// counted as 1024 bytes.
TEST(CloudBackupRulesTest, ProgressWordsOfAByteCountedRun) {
    Progress progress{{524'288, 1'048'576, 0, 0, "library.json"}, false, "", kNow - 10};
    EXPECT_EQ(progress.amountText(), "512 KB of 1.0 MB");
    EXPECT_EQ(progress.lineText(), "512 KB of 1.0 MB · 50%");
    EXPECT_EQ(progress.shortText(), "50%");
    // With no bytes copied yet there is no speed to work from, so the text says it is estimating.
    progress.step.bytes = 0;
    EXPECT_EQ(progress.timeLeftText(kNow), "Estimating time…");
    // A plain division would give 190% and a negative remainder. The percentage stops at 100 and
    // the time left at its smallest wording.
    progress.step.bytes = 2'000'000; // past its total
    EXPECT_EQ(progress.percent(), 100);
    EXPECT_EQ(progress.timeLeftText(kNow), "About less than a minute left");
    // A total of 0 means the size isn't known yet. It has to be caught before the percentage is
    // worked out, or that would divide by zero.
    progress.step.totalBytes = 0;
    EXPECT_EQ(progress.lineText(), "Checking for changes…");
    EXPECT_EQ(progress.timeLeftText(kNow), "");
}

// These words hold no time, so a now of 0 does. A place line, when there is one, replaces the
// sentence that the library is only on this computer.
TEST(CloudBackupRulesTest, OffWordsSayWhereTheLibraryLives) {
    Status off;
    EXPECT_EQ(cardWords(off, 0), (Words{"Backup is off", "Your library is only on this computer."}));
    off.placeLine = "This library is in its shared folder.";
    EXPECT_EQ(cardWords(off, 0), (Words{"Backup is off", "This library is in its shared folder."}));
}

// Pins the order in which the card picks its words: a run under way comes before a refused folder,
// and a refused folder before a good last run. Trouble with Google Drive, or a run that failed
// waiting for it, comes before the refused folder too.
TEST(CloudBackupRulesTest, GoogleDriveTroubleSpeaksBeforeTheLastRunAndTheAccessAnswer) {
    using Trouble = GoogleDrive::Trouble;
    const Last waited = failedRun(kNow, "Waiting for Google Drive");
    const std::vector<std::pair<std::optional<Trouble>, std::optional<Words>>> cases{
        {Trouble::notInstalled,
         Words{"Google Drive isn't on this computer", "Install Google Drive for desktop and sign in."}},
        {Trouble::signedOut, Words{"Google Drive is signed out", "Sign in to it, and backup carries on."}},
        {Trouble::closed, Words{"Google Drive is closed", "This copy isn't uploading until it's open."}},
        {std::nullopt, Words{"Waiting for Google Drive", "Its files aren't here yet. Trying again soon."}},
    };
    // Access is refused in each row on purpose. If the card looked at access first, none of these
    // words would appear.
    for (const auto& [trouble, words] : cases) {
        EXPECT_EQ(driveWords(trouble, waited), words);
        Status status;
        status.on = true;
        status.last = waited;
        status.trouble = trouble;
        status.access = GoogleDrive::Access::refused;
        EXPECT_EQ(cardWords(status, kNow), *words);
    }
    // A good run says nothing, whatever its message.
    Last good = goodRun();
    good.message = "Waiting for Google Drive";
    EXPECT_FALSE(driveWords(std::nullopt, good));

    // Without trouble, a folder the system keeps the program out of is said before the last run.
    Status kept;
    kept.on = true;
    kept.last = goodRun();
    kept.access = GoogleDrive::Access::refused;
    // The name given here becomes part of the title, "Roza can't use Nextcloud".
    kept.need = {"Nextcloud", MacPrivacy::Pane::filesAndFolders, std::nullopt};
    EXPECT_EQ(cardWords(kept, kNow),
              (Words{"Roza can't use Nextcloud",
                     "Give your user read and write access to it in its Properties in the file manager."}));
    kept.access = GoogleDrive::Access::allowed;
    EXPECT_EQ(cardWords(kept, kNow).first, "Backed up 1 hour ago");
    // While a run is under way its progress is said.
    kept.access = GoogleDrive::Access::refused;
    // An empty step has no totals yet, and the card still prefers it to the refused access set
    // just above.
    kept.progress = Progress{{}, false, "Nextcloud", kNow};
    EXPECT_EQ(cardWords(kept, kNow).first, "Backing up…");

    // The access answer counts only with a place and no trouble; a closed drive is always due.
    EXPECT_EQ(placeAccess(true, std::nullopt, GoogleDrive::Access::refused), GoogleDrive::Access::refused);
    EXPECT_FALSE(placeAccess(true, Trouble::closed, GoogleDrive::Access::refused));
    EXPECT_FALSE(placeAccess(false, std::nullopt, GoogleDrive::Access::refused));
    // The run is good and the signature matches, so the closed drive alone makes a backup due.
    // Being signed out doesn't.
    EXPECT_TRUE(needsBackup(goodRun(), "s", Trouble::closed));
    EXPECT_FALSE(needsBackup(goodRun(), "s", Trouble::signedOut));
}

// Only one fix can be offered, so the order of the rules decides when several hold at once.
TEST(CloudBackupRulesTest, TheFixIsTheFirstRuleThatHolds) {
    using Trouble = GoogleDrive::Trouble;
    using Access = GoogleDrive::Access;
    using Kind = FixRule::Kind;
    using Pane = MacPrivacy::Pane;
    const MacPrivacy::Need disk{"that folder", Pane::fullDisk, std::nullopt};
    // Made with the same function that words the real failure, because the settings pane is found
    // again from the stored message. A text typed in by hand would stop matching when the wording
    // changes.
    const Last notAllowedDisk = failedRun(kNow, MacPrivacy::notAllowedText("that folder", Pane::fullDisk));
    const Last notAllowedFolder = failedRun(kNow, MacPrivacy::notAllowedText("Google Drive", Pane::filesAndFolders));
    struct Case {
        bool placeSet;
        std::optional<Access> access;
        std::optional<Last> last;
        std::optional<Trouble> trouble;
        std::optional<FixRule> fix;
    };
    // In the second row access is allowed by now, yet the last run's message still leads to the
    // settings. The third row expects filesAndFolders although the need passed in says fullDisk,
    // so the pane comes from the message. The fourth combines no place, a refusal and a closed
    // drive, and opening the drive wins. A drive that isn't installed and an ordinary failure have
    // no fix.
    const std::vector<Case> cases{
        {true, Access::refused, std::nullopt, std::nullopt, FixRule{Kind::privacySettings, Pane::fullDisk}},
        {true, Access::allowed, notAllowedDisk, std::nullopt, FixRule{Kind::privacySettings, Pane::fullDisk}},
        {true, std::nullopt, notAllowedFolder, std::nullopt, FixRule{Kind::privacySettings, Pane::filesAndFolders}},
        {false, Access::refused, notAllowedDisk, Trouble::closed, FixRule{Kind::openGoogleDrive}},
        {true, std::nullopt, std::nullopt, Trouble::signedOut, FixRule{Kind::openGoogleDrive}},
        {true, std::nullopt, std::nullopt, Trouble::notInstalled, std::nullopt},
        {true, Access::allowed, failedRun(kNow), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fixRule(c.placeSet, c.access, disk, c.last, c.trouble), c.fix);
}

TEST(CloudBackupRulesTest, UploadWordsWaitThirtySecondsBeforeTheyComplain) {
    // The values go by position: service, total, done, error, start, done at the start, last
    // movement, full, room. The upload began 60 s ago but last moved 29 s ago, and it is the last
    // movement that counts, so nothing is said yet.
    Upload upload{"the sync folder", 0, 0, std::string("Not now"), kNow - 60, 0, kNow - 29, false, std::nullopt};
    EXPECT_FALSE(stuckWords(upload, kNow));
    upload.movedAt = kNow - 30;
    EXPECT_EQ(stuckWords(upload, kNow), "Not now");
    // A full service is said in place of its own error text, and once the sizes are known they
    // replace that in turn. The pair is waiting first, then free: 2,147,483,648 bytes is 2.00 GB
    // and 314,572,800 is 300.0 MB.
    upload.full = true;
    EXPECT_EQ(stuckWords(upload, kNow), "No room left in the sync folder");
    upload.room = std::pair<std::int64_t, std::int64_t>{2'147'483'648, 314'572'800};
    EXPECT_EQ(stuckWords(upload, kNow), "2.00 GB waiting, 300.0 MB free");
    // A total of 0 means only the item list is on its way. That reads as 100% with no count and no
    // time left, so nothing divides by the zero.
    const Upload fresh{"the sync folder", 0, 0, std::nullopt, kNow, 0, kNow, false, std::nullopt};
    EXPECT_EQ(uploadDetail(fresh, kNow), "The item list");
    EXPECT_EQ(uploadPercent(fresh, kNow), 100);
    EXPECT_FALSE(shortCount(fresh));
    EXPECT_EQ(timeLeft(fresh, kNow), "");
}

// Three preferences in order: same library and computer, then same computer, then the newest date.
// A date decides only when the earlier ones don't.
TEST(CloudBackupRulesTest, TheOfferedRestoreIsThisLibrarysOwnThenThisComputersThenTheNewest) {
    const auto found = [](const std::string& library, const std::string& mac, double updated) {
        CloudBackup::Found backup;
        backup.folder = "/B/" + library + mac;
        backup.mark = {library, mac};
        backup.updated = updated;
        return backup;
    };
    // The library's own backup is given the oldest date, 1 against 2 and 3, so picking by date
    // would fail here.
    const auto own = found("/L", "Desk", 1), otherLibrary = found("/M", "Desk", 3), otherMac = found("/L", "Lap", 2);
    // Both orders of the list are tried, so the answer can't come from simply taking the first or
    // the last.
    for (const auto& list : {std::vector{own, otherLibrary, otherMac}, std::vector{otherMac, otherLibrary, own}})
        EXPECT_EQ(pickBackup(list, std::string("/L"), "Desk"), own);
    // Next this computer's backup of any library, even when another computer's is newer.
    const auto newerOtherMac = found("/L", "Lap", 4);
    // The other computer's backup has date 4 and holds the very library that is open, and still
    // loses to date 3 from this computer.
    EXPECT_EQ(pickBackup({otherMac, newerOtherMac, otherLibrary}, std::string("/L"), "Desk"), otherLibrary);
    EXPECT_EQ(pickBackup({otherLibrary}, std::string("/L"), "Desk"), otherLibrary);
    // With no library open only this computer's name counts.
    EXPECT_EQ(pickBackup({own, newerOtherMac}, std::nullopt, "Desk"), own);
    // A computer with no backup of its own is offered the newest; an undated one sorts after every dated.
    auto undated = found("/N", "Studio", 0);
    // Clears the date altogether, since a date of 0 would be a real, very old one. It is put first
    // in the list below so that a missing date can't win by position.
    undated.updated.reset();
    EXPECT_EQ(pickBackup({undated, otherMac, newerOtherMac}, std::string("/L"), "Desk"), newerOtherMac);
    EXPECT_FALSE(pickBackup({}, std::string("/L"), "Desk"));
}

// The two entries dated 5 must keep the order they came in, so the list doesn't shuffle from one
// look to the next. A missing date goes to the end and isn't read as a time.
TEST(CloudBackupRulesTest, FoundBackupsGoNewestFirstWithUndatedOnesLast) {
    const auto found = [](const std::string& name, std::optional<double> updated) {
        CloudBackup::Found backup;
        backup.folder = "/B/" + name;
        backup.updated = updated;
        return backup;
    };
    std::vector<CloudBackup::Found> list = {found("undated", std::nullopt), found("old", 1), found("new", 9),
                                            found("tie-a", 5), found("tie-b", 5)};
    sortNewestFirst(list);
    std::vector<std::string> names;
    for (const auto& backup : list) names.push_back(backup.folder.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"new", "tie-a", "tie-b", "old", "undated"}));
}

// A backup found counts only when the search has ended: the second row has one in hand but is
// still looking, so its line stays "Looks in".
TEST(CloudBackupRulesTest, TheRestoreLineFollowsTheSearch) {
    CloudBackup::Found dated;
    dated.updated = kNow - 3 * 86400;
    CloudBackup::Found undated;
    const std::optional<std::string> place = "Nextcloud";
    struct Case {
        std::optional<std::string> where;
        bool searched, looking;
        std::optional<CloudBackup::Found> offered;
        std::string line;
    };
    // With a date the line gives the age, here 3 days. Without one it names the place instead, so
    // no age is made up.
    const Case cases[] = {
        {place, false, false, std::nullopt, "Looks in Nextcloud for a backup."},
        {place, true, true, dated, "Looks in Nextcloud for a backup."},
        {place, true, false, std::nullopt, "There's no backup in Nextcloud yet."},
        {place, true, false, dated,
         "A backup from 3 days ago is ready. It adds to this library and never replaces anything."},
        {place, true, false, undated,
         "A backup in Nextcloud is ready. It adds to this library and never replaces anything."},
        // No place is searched: Restore asks for the folder.
        {std::nullopt, true, false, std::nullopt, "Adds back what a backup folder holds. Nothing here is replaced."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoreSearchText(c.where, c.searched, c.looking, c.offered, kNow), c.line) << c.line;
}

// The arguments are done, total, least gap and now. The second call comes 0.05 s after the first,
// under the 0.1 s gap, and is dropped. The third is closer still but is step 10 of 10, and
// dropping it would leave the display short of its end. The fourth comes 0.14 s after that.
TEST(CloudBackupRulesTest, ShownAtLetsTheLastStepThroughAlways) {
    ShownAt shown;
    EXPECT_TRUE(shown.due(5, 10, 0.1, 100.00));
    EXPECT_FALSE(shown.due(6, 10, 0.1, 100.05));
    EXPECT_TRUE(shown.due(10, 10, 0.1, 100.06));
    EXPECT_TRUE(shown.due(7, 10, 0.1, 100.20));
}

// The account follows the separator in a Google place's name, and cutting there keeps it out of
// sentences that name the service.
TEST(CloudBackupRulesTest, ThePlaceNameStopsAtItsAccount) {
    EXPECT_EQ(serviceName({CloudBackup::Place::Kind::google, "Google Drive · me@example.com", "/g"}), "Google Drive");
    EXPECT_EQ(serviceName({CloudBackup::Place::Kind::folder, "Dropbox", "/d"}), "Dropbox");
}

namespace {

// The count includes library.json at index 0, so file n sits at index n and the indexes in the
// next test can be read as file names.
std::vector<std::filesystem::path> numberedFiles(int count) {
    std::vector<std::filesystem::path> files{"/B/library.json"};
    for (int n = 1; n < count; ++n) files.emplace_back("/B/files/" + std::to_string(n) + ".png");
    return files;
}

} // namespace

// At most 200 files are looked at each time: the first 66, 68 from the middle and the last 66. The
// middle part has to move on between looks, or files there would never be checked.
TEST(CloudBackupRulesTest, TheWatchOfFiveHundredFilesLooksAt200AndMovesThroughTheMiddle) {
    const auto files = numberedFiles(500);
    EXPECT_EQ(uploadSample(200).size(), 200u);
    const auto sample = uploadSample(500);
    ASSERT_EQ(sample.size(), 200u);
    // These five places mark the joins. The middle part takes 66 to 133 and the last part starts
    // at 434, leaving 300 files out of this look.
    EXPECT_EQ(sample[65], 65u);
    EXPECT_EQ(sample[66], 66u);
    EXPECT_EQ(sample[133], 133u);
    EXPECT_EQ(sample[134], 434u);
    EXPECT_EQ(sample[199], 499u);

    // Nothing finishes: each look samples the next 68 of the middle, and no file is lost or doubled.
    std::vector<std::filesystem::path> list = files;
    std::set<std::filesystem::path> sampledMiddles;
    for (int look = 0; look < 3; ++look) {
        std::vector<std::filesystem::path> looked;
        for (std::size_t index : uploadSample(list.size())) looked.push_back(list[index]);
        // Places 66 to 133 of the sample are its middle part. The insert fails for a file sampled
        // before, so this shows that no look repeats an earlier one.
        for (std::size_t at = 66; at < 134; ++at) EXPECT_TRUE(sampledMiddles.insert(looked[at]).second) << look;
        // Passing the whole sample back says that all of it is still waiting. The list keeps its
        // 500 files but changes its order, so the next look finds other files at the same indexes.
        list = unsentAfter(list, looked);
        ASSERT_EQ(list.size(), 500u);
        EXPECT_EQ(std::set(list.begin(), list.end()).size(), 500u);
    }
    EXPECT_EQ(sampledMiddles.size(), 3u * 68);
    // Three looks of 68 cover files 66 to 133, 134 to 201 and 202 to 269, so 269 is the last one
    // reached and 270 isn't.
    EXPECT_TRUE(sampledMiddles.contains("/B/files/269.png")) << "the third look samples the middle's third 68";
    EXPECT_FALSE(sampledMiddles.contains("/B/files/270.png"));

    // The sampled files that went up leave the list; the unsampled ones stay.
    std::vector<std::filesystem::path> looked;
    for (std::size_t index : uploadSample(files.size())) looked.push_back(files[index]);
    // Leaves out the first sampled file, library.json. A sampled file missing from this list
    // counts as uploaded, while one that wasn't sampled says nothing and stays.
    std::vector<std::filesystem::path> stillWaiting(looked.begin() + 1, looked.end());
    const auto next = unsentAfter(files, stillWaiting);
    EXPECT_EQ(next.size(), 499u);
    // The list went from 500 files to 499, but both counts are 499 because library.json is never
    // counted as an item.
    EXPECT_EQ(watchedCount(files) - watchedCount(next), 0) << "only library.json went up, and it is no item";
}

TEST(CloudBackupRulesTest, WatchListsMergeOnceAndCountTheirItems) {
    const std::vector<std::filesystem::path> earlier{"/B/files/a.png", "/B/library.json"};
    // The first path names the same file with an extra "." in it. Paths compare part by part, so
    // without tidying them first the merged list would hold that file twice.
    const std::vector<std::filesystem::path> later{"/B/./files/a.png", "/B/library.json", "/B/files/b.png"};
    EXPECT_EQ(mergeUnsent(earlier, later),
              (std::vector<std::filesystem::path>{"/B/files/a.png", "/B/library.json", "/B/files/b.png"}));
    // A watch can therefore have a file to wait for and still count 0 items, which is the case
    // worded as "The item list".
    EXPECT_EQ(watchedCount({"/B/library.json"}), 0);
    EXPECT_TRUE(unsentAfter({"/B/library.json"}, {}).empty()) << "a list of only the list ends once it is up";

    // An upload is updated in place while its total holds; it moves only when its count does.
    const Upload first = nextUpload(std::nullopt, "iCloud", 10, 2, std::nullopt, false, std::nullopt, 100);
    EXPECT_EQ(first, (Upload{"iCloud", 10, 2, std::nullopt, 100, 2, 100, false, std::nullopt}));
    // A new error alone isn't movement. The time stays at 100, so the wait before complaining goes
    // on from there and isn't started over by each look.
    const Upload same = nextUpload(first, "iCloud", 10, 2, std::string("away"), false, std::nullopt, 150);
    EXPECT_EQ(same.movedAt, 100);
    EXPECT_EQ(same.error, std::optional<std::string>("away"));
    // The count went from 2 to 5, so the movement time becomes 160 and the error is passed anew as
    // none, while the start stays at 100.
    const Upload moved = nextUpload(same, "iCloud", 10, 5, std::nullopt, false, std::nullopt, 160);
    EXPECT_EQ(moved.movedAt, 160);
    EXPECT_EQ(moved.started, 100);
    // The total changed from 10 to 12, which makes it a new upload: it starts at 170 with the 5
    // already done as its base, although the done count didn't move.
    const Upload other = nextUpload(moved, "iCloud", 12, 5, std::nullopt, false, std::nullopt, 170);
    EXPECT_EQ(other.started, 170);
    EXPECT_EQ(other.doneAtStart, 5);
}

TEST(CloudBackupRulesTest, TheCardSaysWhereBackupsGoAndTheLastOneWithItsProblem) {
    Status off;
    EXPECT_EQ(cardSummary(off), "Off. Your library is only on this computer.");
    Status on;
    on.on = true;
    on.placeName = "Nextcloud";
    EXPECT_EQ(cardSummary(on), "In Nextcloud, out of sight. Removed there when you remove it here.");
    // Backup is still switched on here, but with no library open the card reads the same as when
    // it is off.
    Status closed = on;
    closed.libraryOpen = false;
    EXPECT_EQ(cardSummary(closed), "Off. Your library is only on this computer.");

    Last one = goodRun();
    one.files = 1;
    one.bytes = 2048;
    Last many = goodRun();
    many.files = 234;
    many.bytes = 0;
    struct Case {
        const char* what;
        Status status;
        Detail detail;
    };
    // Works on a copy of "on", so a change made for one row can't leak into the next.
    const auto with = [&](auto change) {
        Status status = on;
        change(status);
        return status;
    };
    // A run that waits for its place isn't marked as a problem, and neither is a closed drive,
    // while other failures are. One message ends in a full stop and the other doesn't, and both
    // read with exactly one. When backup is off, the last run is given without its counts. In the
    // last row the refused folder replaces the words of a good run.
    const std::vector<Case> cases{
        {"off, never", off, {"Never"}},
        {"off, backed up before", with([&](Status& s) { s.on = false, s.last = one; }), {"Backed up 1 hour ago"}},
        {"on, never", on, {"Not backed up yet."}},
        {"one picture", with([&](Status& s) { s.last = one; }), {"Backed up 1 hour ago · 1 picture · 2 KB"}},
        {"many pictures", with([&](Status& s) { s.last = many; }), {"Backed up 1 hour ago · 234 pictures · 0 B"}},
        {"waiting for the place",
         with([&](Status& s) { s.last = failedRun(kNow, "Waiting for Google Drive"); }),
         {"Waiting for Google Drive. Trying again soon.", false}},
        {"failed",
         with([&](Status& s) { s.last = failedRun(kNow, "Backup folder not found."); }),
         {"Backup folder not found. Trying again soon.", true}},
        {"Google Drive missing",
         with([&](Status& s) { s.trouble = GoogleDrive::Trouble::notInstalled; }),
         {"Google Drive isn't on this computer. Install Google Drive for desktop and sign in.", true}},
        {"Google Drive signed out",
         with([&](Status& s) { s.trouble = GoogleDrive::Trouble::signedOut; }),
         {"Google Drive is signed out. Sign in to it to carry on.", true}},
        {"Google Drive closed",
         with([&](Status& s) { s.trouble = GoogleDrive::Trouble::closed; }),
         {"Google Drive is closed, so this copy isn't uploading.", false}},
        {"kept out",
         with([&](Status& s) {
             s.access = GoogleDrive::Access::refused;
             s.need = {"that folder", MacPrivacy::Pane::fullDisk, std::nullopt};
             s.last = one;
         }),
         {"Roza can't use that folder. Give your user read and write access to it in its Properties in the file "
          "manager.",
          true}},
    };
    for (const Case& c : cases) {
        const Detail detail = cardDetail(c.status, kNow);
        EXPECT_EQ(detail.text, c.detail.text) << c.what;
        EXPECT_EQ(detail.isProblem, c.detail.isProblem) << c.what;
    }
}

TEST(CloudBackupRulesTest, TheCardsUploadRowNamesTheServiceAndWhatHoldsItUp) {
    // 3 of 120 is 2.5%, shown as 2% because percentages are rounded down.
    const Upload sending{"the sync folder", 120, 3, std::nullopt, kNow - 10, 0, kNow, false, std::nullopt};
    EXPECT_EQ(uploadTitle(sending, kNow), "Uploading");
    ASSERT_FALSE(timeLeft(sending, kNow).empty());
    // The time left is asked for here and not spelled out, so this checks how the line is put
    // together and leaves the wording to the function itself.
    EXPECT_EQ(uploadLine(sending, kNow), "3 of 120 items to the sync folder · 2% · " + timeLeft(sending, kNow));
    const Upload list{"the sync folder", 0, 0, std::nullopt, kNow - 10, 0, kNow, false, std::nullopt};
    EXPECT_EQ(uploadLine(list, kNow), "The item list to the sync folder");
    // Once the service complains and nothing moved for 30 s: what was sent, then why the rest waits.
    const Upload waiting{"the sync folder", 120, 3,         std::string("The sync folder isn't taking files right now"),
                         kNow - 60,         0,   kNow - 30, false,
                         std::nullopt};
    EXPECT_EQ(uploadTitle(waiting, kNow), "Waiting for the sync folder");
    EXPECT_EQ(uploadLine(waiting, kNow), "3 of 120 items sent · The sync folder isn't taking files right now");
    Upload full = waiting;
    full.full = true;
    EXPECT_EQ(uploadTitle(full, kNow), "The sync folder is full");
    EXPECT_EQ(uploadLine(full, kNow), "3 of 120 items sent · No room left in the sync folder");
    // The sidebar button's words say the same of a held-up upload, for any service.
    Upload drive = waiting;
    drive.service = "Google Drive";
    EXPECT_EQ(uploadWords(drive, kNow).first, "Waiting for Google Drive");
    drive.full = true;
    EXPECT_EQ(uploadWords(drive, kNow).first, "Google Drive is full");
    EXPECT_EQ(uploadWords(sending, kNow).first, "Uploading to the sync folder…");

    // The bar: done of total, not the percentage rounded down; the item list alone is full unless held up.
    const Upload third{"the sync folder", 3, 1, std::nullopt, kNow - 10, 0, kNow, false, std::nullopt};
    // The bar uses the exact third. Taken from the rounded percentage it would stand at 0.33.
    EXPECT_DOUBLE_EQ(uploadFraction(third, kNow), 1.0 / 3.0);
    EXPECT_EQ(uploadFraction(list, kNow), 1);
    // The same empty total gives a full bar while things go well and an empty one once the upload
    // is held up, so a stuck item list doesn't look finished.
    Upload heldList = list;
    heldList.error = "The sync folder isn't taking files right now";
    heldList.movedAt = kNow - 30;
    EXPECT_EQ(uploadFraction(heldList, kNow), 0);
}

// The one backup row a menu shows: what the run, the upload or the last run says, its value greyed
// while a run or an upload goes on, and "just now" in green right after a good run.
TEST(CloudBackupRulesTest, TheMenuRowSaysWhatTheBackupDoesAndHowFar) {
    Last good = goodRun();
    good.at = kNow - 120;
    const Last failed = failedRun(kNow - 120, "The backup folder can't be reached.");
    Last justNow = good;
    justNow.at = kNow - 20;
    const Progress counting{{0, 0, 0, 0, ""}, false, "Nextcloud", kNow};
    // The count and the percentage come from different numbers: 12 of 340 files, but 420 of 1000
    // bytes, which is 42%. Worked out from the files it would be 3%.
    const Progress copying{{420, 1000, 12, 340, "a.png"}, false, "Nextcloud", kNow - 10};
    const Progress bytesOnly{{524'288, 1'048'576, 0, 0, "a.png"}, false, "Nextcloud", kNow - 10};
    Progress halting = copying;
    halting.stopping = true;
    const Upload sending{"Nextcloud", 340, 120, std::nullopt, kNow - 20, 0, kNow - 1, false, std::nullopt};
    Upload held = sending;
    held.error = "Nextcloud isn't taking files right now";
    // 40 s without movement is past the 30 s wait, so the error may now be shown.
    held.movedAt = kNow - 40;
    Upload full = held;
    full.full = true;
    struct Case {
        const char* name;
        bool on;
        std::optional<Last> last;
        std::optional<Progress> progress;
        std::optional<Upload> upload;
        MenuRow row;
    };
    // A run or an upload is told before the last run, and while either goes on the third value is
    // false. The fourth is true only for the run of 20 s ago. A failure is given as "Couldn't back
    // up", without the longer message stored with it.
    const std::vector<Case> cases{
        {"before its totals", true, good, counting, std::nullopt, {"Backing up", std::nullopt, false, false}},
        {"running", true, good, copying, std::nullopt, {"Backing up", "12 of 340 · 42%", false, false}},
        {"running in bytes only", true, good, bytesOnly, std::nullopt, {"Backing up", "50%", false, false}},
        {"stopping", true, good, halting, std::nullopt, {"Stopping backup", "12 of 340 · 42%", false, false}},
        {"uploading", true, good, std::nullopt, sending, {"Uploading", "120 of 340 · 35%", false, false}},
        {"held up", true, good, std::nullopt, held, {"Waiting for Nextcloud", "120 of 340 · 35%", false, false}},
        {"no room", true, good, std::nullopt, full, {"Nextcloud is full", "120 of 340 · 35%", false, false}},
        {"off", false, good, std::nullopt, std::nullopt, {"Turn on backup", std::nullopt, true, false}},
        {"never backed up", true, std::nullopt, std::nullopt, std::nullopt, {"Back up now", std::nullopt, true, false}},
        {"backed up just now", true, justNow, std::nullopt, std::nullopt, {"Back up now", "just now", true, true}},
        {"backed up 2 minutes ago",
         true,
         good,
         std::nullopt,
         std::nullopt,
         {"Back up now", "2 minutes ago", true, false}},
        {"failed", true, failed, std::nullopt, std::nullopt, {"Back up now", "Couldn't back up", true, false}},
    };
    for (const Case& c : cases) {
        const Status status{c.on, c.last, false, c.progress, c.upload, "Nextcloud"};
        EXPECT_EQ(menuRow(status, kNow), c.row) << c.name;
    }
    // The menu's value must be the same text the progress and the upload give elsewhere, so the
    // two places can't drift apart. For the upload, 120 of 340 is 35.3%, shown as 35%.
    EXPECT_EQ(copying.shortText(), "12 of 340 · 42%");
    EXPECT_EQ(shortCount(sending), "120 of 340 · 35%");
}
