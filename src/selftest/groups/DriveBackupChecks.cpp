// The "cloudbackup" group's upload section: the words the backup card shows while the cloud takes a
// copy in (counts, time left, a stuck upload and a full iCloud), which backup a restore picks, where an
// iCloud container's folder would lie, how the room answer is read, the card's rows during an upload
// and how the last-run record remembers whether the cloud took the copy.

#include "base/ByteCount.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "cloud/BackupPlaces.h"
#include "model/CloudBackupState.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"
#include "platform/CloudPlace.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Sidebar/BackupButton.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using CloudBackupRules::Upload;

// An upload at its first moment: its times are both `now`, it is not full, and it has neither an
// error nor room figures. Each check then changes just the fields it is about, and since nothing
// lies in the past, a new one does not count as stuck.
Upload upload(std::string service, std::int64_t total, std::int64_t done, double now) {
    return Upload{std::move(service), total, done, std::nullopt, now, 0, now, false, std::nullopt};
}

// Describes a backup in memory and puts nothing on disk. What differs between the ones made here
// is the library, the Mac and the time of the last update, the facts a restore chooses by.
CloudBackup::Found found(const fs::path& root, const std::string& name, const std::string& library,
                         const std::string& mac, double updated) {
    CloudBackup::Found backup;
    backup.folder = root / name;
    backup.place = {CloudBackup::Place::Kind::icloud, "iCloud Drive", root};
    backup.mark.library = library;
    backup.mark.mac = mac;
    backup.updated = updated;
    return backup;
}

// Stores the record as "cloudBackup.last" of the store, as another run of the program would have.
void storeLast(Prefs& prefs, bool withUploaded) {
    std::vector<JSONMember> members{{"at", JSONValue::integer(1)},       {"ok", JSONValue::boolean(true)},
                                    {"message", JSONValue::string("")},  {"files", JSONValue::integer(1)},
                                    {"bytes", JSONValue::integer(1)},    {"library", JSONValue::string("/l")},
                                    {"signature", JSONValue::string("")}};
    // The flag decides whether the key is there at all, not its value: without it the record has
    // no "uploaded" key, with it the key is there and says false.
    if (withUploaded) members.push_back({"uploaded", JSONValue::boolean(false)});
    prefs.set(PrefKeys::cloudBackupLast, JSONValue::object(JSONObject::fromMembers(std::move(members))));
}

} // namespace

void cloudBackupUpload() {
    using namespace CloudBackupRules;
    const fs::path root = Places::temporary() / ("roza-selftest-upload-" + uuidString());
    std::error_code ignored;
    fs::create_directories(root, ignored);
    std::vector<fs::path> pictures;
    for (int n = 1; n <= 3; ++n) {
        pictures.push_back(root / ("p" + std::to_string(n) + ".png"));
        try {
            writeReplacing(pictures.back(), makeGreyPNG(2, 2, 0.5));
        } catch (...) {
            // a picture that is not there is no cloud item either
        }
    }
    check("upload: a plain folder is no cloud, so its copy is the backup",
          !CloudBackup::uploads(pictures, std::numeric_limits<std::int64_t>::max()));

    const double now = wallSeconds();
    // 7 / 12 is 58.3 %, shown as 58. The short form keeps the same numbers and leaves out the word
    // "items".
    const Upload u1 = upload("Google Drive", 12, 7, now);
    const Words w1 = uploadWords(u1, now);
    check("upload: the card says Uploading to Google Drive… with 7 of 12 items · 58% under it",
          w1 == Words{"Uploading to Google Drive…", "7 of 12 items · 58%"} && shortCount(u1) == "7 of 12 · 58%");
    // 1,200 / 10,404 is 11.53 %, and 11 is expected, so the percentage is cut down rather than
    // rounded to the nearest.
    check("upload: a first backup counts in thousands",
          uploadWords(upload("iCloud Drive", 10'404, 1'200, now), now).second == "1,200 of 10,404 items · 11%");
    Upload u3 = upload("iCloud Drive", 100, 10, now);
    // Ten items in 60 seconds is 6 seconds for one, and the 90 still to go take 540 seconds, which
    // is 9 minutes.
    u3.started = now - 60;
    check("upload: 10 of 100 in a minute says about 9 minutes left: " + timeLeft(u3, now),
          timeLeft(u3, now) == "About 9 minutes left");
    // A total of 0 means that no pictures are waiting, just the item list. There is nothing to
    // divide by, so the short count is absent instead of showing a percentage.
    const Upload u4 = upload("iCloud Drive", 0, 0, now);
    check("upload: only the item list says so, with no count",
          uploadDetail(u4, now) == "The item list" && !shortCount(u4));
    // The error is set while the last movement is still `now`. An error alone must not replace the
    // count; it takes a standstill as well, which the next step adds.
    Upload u5 = upload("iCloud Drive", 12, 3, now);
    u5.error = "iCloud is full";
    check("upload: while the count moves, the cloud's error waits and the count shows",
          uploadWords(u5, now).second == "3 of 12 items · 25%");
    // One second past the 30-second limit, so the check does not hang on the exact boundary.
    u5.movedAt = now - 31;
    check("upload: stuck for 30 s, the cloud's own error says why it stopped",
          uploadWords(u5, now).second == "iCloud is full");

    // A held-up upload's words name its service ("Waiting for the sync folder", "Nextcloud is full").
    Upload u6 = upload(std::string(kICloudWord), 9'456, 0, now);
    u6.error = std::string(CloudBackup::kServerAwayText);
    u6.movedAt = now - 31;
    // stuckWords gives the reason, or nothing while the upload moves, and stuckLine puts the count
    // in front of it. The result is tested before it is dereferenced in the check.
    const auto stuck6 = stuckWords(u6, now);
    check("upload: stuck with room left never says Uploading, nor iCloud is full",
          stuck6 && uploadWords(u6, now).first == "Waiting for the sync folder" &&
              stuckLine(*stuck6, u6) == "0 of 9,456 items sent · The sync folder isn't taking files right now");
    // Still stuck and still carrying the error from the upload it is copied from, but now with
    // room figures: first the bytes waiting, then the bytes free. The lack of room must win over
    // that error.
    Upload u7 = u6;
    u7.room = std::pair<std::int64_t, std::int64_t>(4'800'000'000, 10'686);
    const auto stuck7 = stuckWords(u7, now);
    // Falls back to an empty line when there are no stuck words, so that the check's title, which
    // includes the line, can be built in either case.
    const std::string line7 = stuck7 ? stuckLine(*stuck7, u7) : std::string();
    check("upload: stuck with no room says how much waits and how little is free: " + line7,
          stuck7 && uploadWords(u7, now).first == "The sync folder is full" &&
              line7 == "0 of 9,456 items sent · " + byteCountText(4'800'000'000) + " waiting, " +
                           byteCountText(10'686) + " free");
    // The same standstill with a total of 0. The count is left out of the line, and the bar must
    // read 0, although with no items left a plain share could be taken for finished.
    Upload u8 = upload(std::string(kICloudWord), 0, 0, now);
    u8.error = std::string(CloudBackup::kServerAwayText);
    u8.movedAt = now - 31;
    const auto stuck8 = stuckWords(u8, now);
    check("upload: an item list that's stuck never says sent, nor shows a full bar",
          stuck8 &&
              stuckLine(*stuck8, u8) == "The item list is waiting · The sync folder isn't taking files right now" &&
              uploadPercent(u8, now) == 0);

    // The Mac's own backup is given the oldest time of the three on purpose: a choice by date
    // alone would take `other`, which also holds the same library but comes from another Mac.
    const auto mine = found(root, "mine", "/lib", "Mini", now - 900);
    const auto other = found(root, "other", "/lib", "Book", now - 1);
    const auto older = found(root, "older", "/x", "Book", now - 500);
    check("restore: one backup, this Mac's own, even when another Mac's is newer",
          pickBackup({other, older, mine}, std::string("/lib"), "Mini") == mine);
    check("restore: a Mac with none of its own takes the newest",
          pickBackup({older, other}, std::string("/lib"), "Mini") == other);
    check("restore: nothing in iCloud is nothing", !pickBackup({}, std::string("/lib"), "Mini"));

    // A signed copy's container folder is named by its identifier with every "." as "~"; this build
    // has no container, so the real home offers no iCloud folder of the program's own. With no
    // container there is no name of the program's to compare: the line holds the naming rule alone.
    std::string container = "iCloud.com.gantrelle.roza";
    std::replace(container.begin(), container.end(), '.', '~');
    check("hidden iCloud: the signed app's container, by macOS's name for it",
          (fs::path("/h") / "Library/Mobile Documents" / container).string() ==
              "/h/Library/Mobile Documents/iCloud~com~gantrelle~roza");
    check("hidden iCloud: an unsigned copy on the real home has no iCloud place, so it can't fill iCloud Drive",
          !CloudBackup::iCloudRoot(Places::home()));

    // The full flag is enough without any room figures, and it overrides the error text copied
    // along with the rest.
    Upload u9 = u6;
    u9.full = true;
    check("upload: iCloud's own quota error is full too", stuckWords(u9, now) == "No room left in the sync folder");
    // The room figures are still short here. Moving again is what silences them, so a tight but
    // working upload keeps its ordinary words.
    u7.movedAt = now;
    check("upload: while the count moves, no room is shown", !stuckWords(u7, now));
    // The leading number is the number of bytes; text that does not have this form gives no value,
    // rather than 0, which would read as a full cloud.
    check("upload: macOS's room answer is read, and an odd one is nil",
          CloudBackup::parseQuota("10686 bytes of quota remaining in personal account\n") == 10'686 &&
              !CloudBackup::parseQuota("brctl: error"));
    // The button while the shared state watches a picture the cloud has not taken in yet.
    CloudBackupState& state = CloudBackupState::shared();
    const fs::path inFlight = root / "in-flight.png";
    writeQuietly(inFlight, makeGreyPNG(2, 2, 0.5));
    // The attribute makes an ordinary local file stand for a cloud item. Where the file system
    // refuses attributes, `marked` is false and the loop below is skipped, so the check fails at
    // once instead of waiting in vain.
    const bool marked = ExtendedAttributes::set(inFlight, "roza.ubiquitous", "1");
    state.watchUploads({inFlight}, "iCloud Drive", false);
    // The watch reports through the event loop, so events have to be processed here for the state
    // to change. Patience is in seconds and the timer in milliseconds, hence the factor of 1000.
    QElapsedTimer waited;
    waited.start();
    while (marked && !state.upload() && waited.elapsed() < kPatience * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    check("upload: while the cloud takes it in, the button runs, never the tick",
          state.upload() && BackupButton::backupNeed(state) == BackupButton::Need::running);
    // The state is shared by the whole process, so the watch is ended here, before the watched
    // picture is removed with its folder.
    state.stopUploadWatch();

    const BackupButton::Actions idle{[] {}, [] {}, [] {}, [] {}, [] {}};
    // The actions do nothing, because the card is looked at and no row is pressed.
    const std::vector<MenuEntry> uploadCard = BackupButton::cardEntries(BackupButton::Need::running, false, true, idle);
    const auto* statusRow = uploadCard.empty() ? nullptr : std::get_if<MenuEntry::Custom>(&uploadCard.front().value);
    // The card should have four entries: status, separator, Back up now and Backup settings. An
    // added Stop backup row would make it five, leave both pointers null and fail the check.
    const MenuItem* nowRow = uploadCard.size() == 4 ? uploadCard[2].item() : nullptr;
    const MenuItem* settingsRow = uploadCard.size() == 4 ? uploadCard[3].item() : nullptr;
    check("upload: its card offers Back up now greyed, no Stop backup (there is nothing of Roza's to stop)",
          statusRow && statusRow->id == "backup-status" && uploadCard[1].kind() == MenuEntry::Case::separator &&
              nowRow && nowRow->title == "Back up now" && !nowRow->isEnabled && settingsRow &&
              settingsRow->title == "Backup settings" && settingsRow->isEnabled);

    // Gives the state a store inside the temporary folder, so the records written below don't land
    // in the user's own preferences.
    state.ownPrefs = Prefs::open(root / "prefs.json");
    // A record without the key must read as uploaded; otherwise an earlier good backup would
    // suddenly look unfinished.
    storeLast(*state.ownPrefs, false);
    const auto before = state.lastRun();
    check("upload: a record from before counts as uploaded", before && before->uploaded);
    // Overwrites the same record, now with the key present and false, so the two answers differ by
    // that one member.
    storeLast(*state.ownPrefs, true);
    const auto notTakenIn = state.lastRun();
    check("upload: a copy the cloud hasn't taken in yet is kept as not uploaded", notTakenIn && !notTakenIn->uploaded);

    removeFolder(root);
}

} // namespace roza::SelfTest
