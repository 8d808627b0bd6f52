// The "cloudreal" group: a prepared library is backed up into a real place folder on this computer,
// the copy is followed until the place says every file is up (a folder a sync client carries says
// nothing, and then only the copy is checked), and the backup is restored into an empty folder and
// read back item by item. A second mode only times the upload questions over an existing backup.
// It needs a person (or scripts/cloudreal-library) to prepare the library; it is never part of "all".

#include "base/ByteCount.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Text.h"
#include "cloud/BackupPlaces.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "desktop/RunEnd.h"
#include "library/CancelFlag.h"
#include "library/LibraryActionError.h"
#include "library/LibraryReading.h"
#include "platform/CloudBackup.h"
#include "platform/ExtendedAttributes.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds to wait for the uploads when ROZA_CLOUD_WAIT gives no number, so ten minutes. The hold
// before that wait isn't counted in it.
constexpr double kDefaultWait = 600;

// The run's one copy of the environment.
class Settings {
public:
    Settings() : table_(Environment::snapshot()) {}
    std::optional<std::string> text(const char* name) const { return processEnvironmentValue(name, table_); }
    // Only the exact text "1" turns a flag on: an unset variable, "true" or "yes" all read as off.
    bool flag(const char* name) const { return text(name) == std::optional<std::string>("1"); }
    std::optional<double> seconds(const char* name) const { return secondsIn(text(name)); }
    // A relative path is taken from the current directory and made absolute here, so later lines
    // print and use a full path. The folder needn't exist yet.
    std::optional<fs::path> folder(const char* name) const {
        auto value = text(name);
        if (!value) return std::nullopt;
        return fs::absolute(fs::path(*value));
    }

private:
    EnvironmentTable table_;
};

// What the place says of the files: on this computer, the upload attributes a cloud item carries.
struct UploadTally {
    // The three counts are taken separately and aren't shares of a whole: a file marked both
    // ubiquitous and uploaded adds one to each.
    int inCloud = 0;
    int uploaded = 0;
    int uploading = 0;
    std::optional<std::string> firstError;
};

UploadTally tallyUploads(const std::vector<fs::path>& files) {
    UploadTally tally;
    for (const fs::path& file : files) {
        struct stat facts {};
        // A file that has gone or can't be looked at adds to no count, while the caller's total
        // still includes it. With 12 watched files and one gone, uploaded can reach 11 at most,
        // and the wait for 12 runs to its deadline.
        if (::lstat(file.c_str(), &facts) != 0) continue;
        if (ExtendedAttributes::get(file, "roza.ubiquitous") == "1") ++tally.inCloud;
        if (ExtendedAttributes::get(file, "roza.uploaded") == "1") ++tally.uploaded;
        if (ExtendedAttributes::get(file, "roza.uploading") == "1") ++tally.uploading;
        // Only the first error in list order is kept, enough for the one status line. Later files
        // are then no longer asked for theirs.
        if (!tally.firstError)
            if (auto code = ExtendedAttributes::get(file, "roza.upload-error"))
                tally.firstError = "upload error " + *code;
    }
    return tally;
}

// Builds lines such as "[cloudreal] 15 s later: 12 of 12 files in iCloud, 4 uploaded, 2
// uploading", with the first error at the end when there is one.
std::string statusLine(const std::string& head, const UploadTally& tally, std::size_t total,
                       const std::string& provider) {
    std::string line = "[cloudreal] " + head + ": " + std::to_string(tally.inCloud) + " of " + std::to_string(total) +
                       " files in " + provider + ", " + std::to_string(tally.uploaded) + " uploaded, " +
                       std::to_string(tally.uploading) + " uploading";
    if (tally.firstError) line += ", error: " + *tally.firstError;
    return line;
}

// The place as the lines and labels name it: "Google Drive" under a Drive account's folder, "iCloud"
// for every other place, a plain folder or another sync client's included.
std::string providerWord(const fs::path& place) {
    return place.string().find("/Library/CloudStorage/GoogleDrive-") != std::string::npos ? "Google Drive" : "iCloud";
}

// The backup's "library.json", then every entry of its "files", hidden ones too.
std::vector<fs::path> watchedList(const fs::path& backup) {
    // "library.json" is listed without looking for it, so the list is never empty, and a copy that
    // lacks it can't count as fully uploaded.
    std::vector<fs::path> files{backup / "library.json"};
    std::error_code error;
    // The error code keeps a missing or unreadable "files" folder from throwing: the walk just
    // ends, and the list holds whatever was found until then.
    for (fs::directory_iterator entry(backup / "files", error), end; !error && entry != end; entry.increment(error))
        files.push_back(entry->path());
    return files;
}

// Times two steps apart: listing the backup's files, then one question about the uploads of many.
// With named set, two fixed paths stand in for the listing, so the backup folder isn't walked.
void timingMode(const fs::path& folder, long long count, bool named) {
    const auto start = Clock::now();
    const std::vector<fs::path> listed = named ? std::vector<fs::path>{folder / "library.json", folder / ".roza-backup"}
                                               : CloudBackup::uploadFiles(folder);
    const double listing = secondsSince(start);
    std::vector<fs::path> asked;
    // The list is gone round as often as needed to reach the count, so a small backup can stand
    // for a large one. With 3 files and a count of 7 the indexes are 0, 1, 2, 0, 1, 2, 0.
    for (long long n = 0; n < count; ++n) asked.push_back(listed[static_cast<std::size_t>(n) % listed.size()]);
    const auto asking = Clock::now();
    const auto answer = CloudBackup::uploads(asked, std::numeric_limits<std::int64_t>::max());
    const double seconds = secondsSince(asking);
    const std::string summary =
        answer ? std::to_string(answer->done) + " uploaded, " + std::to_string(answer->waiting.size()) + " not"
               : "not a cloud";
    // The cost of one file is the whole time shared out: 0.5 s for 1000 files prints as 500 µs
    // each. The count is above zero because the caller checks it before choosing this mode.
    RunEnd::say("[cloudreal] listed " + std::to_string(listed.size()) + " files in " + decimalText(listing, 3) +
                " s; asked about " + std::to_string(count) + " in " + decimalText(seconds, 2) + " s (" +
                decimalText(seconds / double(count) * 1e6, 0) + " µs each): " + summary);
    check("cloudreal: asking about " + std::to_string(count) + " files answers", answer.has_value());
}

// The hold, then the wait for the place to say every file is up.
void followUploads(const Settings& settings, const fs::path& place, const std::vector<fs::path>& watched,
                   const std::string& provider, Clock::time_point copyEnd) {
    const std::size_t total = watched.size();
    RunEnd::say(statusLine("just copied", tallyUploads(watched), total, provider));
    const auto first = CloudBackup::uploads(watched, 200);
    RunEnd::say("[cloudreal] Roza's watch, just copied: " +
                (first ? std::to_string(first->done) + " of " + std::to_string(total) + " up, " +
                             std::to_string(first->waiting.size()) + " on their way"
                       : std::string("no cloud")));

    // The hold only reports and checks nothing. Each round sleeps before it looks, and the clock
    // is read only between rounds, so a hold of 25 s looks at about 10, 20 and 30 s.
    if (const auto hold = settings.seconds("ROZA_CLOUD_HOLD")) {
        const auto end = steadyAfter(*hold);
        int highest = 0;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            const UploadTally tally = tallyUploads(watched);
            // The peak is kept, not the last reading, so a file that said uploaded for a while
            // still shows in the summary after the hold.
            highest = std::max(highest, tally.uploaded);
            RunEnd::say(statusLine("held " + decimalText(secondsSince(copyEnd), 0) + " s", tally, total, provider));
        }
        RunEnd::say("[cloudreal] while " + provider + " was held, at most " + std::to_string(highest) + " of " +
                    std::to_string(total) + " files said uploaded");
        // Google Drive for desktop has no Linux client: there is no application to open again, so the
        // reopen asked for does nothing and says nothing.
    }

    const auto waitStart = Clock::now();
    // One file with the cloud mark is enough to go on. With none, no upload check is recorded,
    // neither passed nor failed, and the caller goes on to the restore.
    if (tallyUploads(watched).inCloud < 1) {
        RunEnd::say("[cloudreal] " + place.string() + " does not report uploads; only the copy is checked");
        return;
    }
    const double wait = settings.seconds("ROZA_CLOUD_WAIT").value_or(kDefaultWait);
    const auto deadline = steadyAfter(wait);
    // Read once before the loop so that a wait of zero seconds still gives the check below a real
    // count.
    int current = tallyUploads(watched).uploaded;
    // No count can be -1, so the first round always prints, even at 0 uploaded. After that a line
    // appears only when the uploaded count changes.
    int printed = -1;
    while (Clock::now() < deadline) {
        const UploadTally tally = tallyUploads(watched);
        current = tally.uploaded;
        if (current != printed) {
            RunEnd::say(statusLine(decimalText(secondsSince(waitStart), 0) + " s later", tally, total, provider));
            printed = current;
        }
        // Leaves before the sleep, so the seconds in the check's label don't include an idle pause
        // after the last file is up.
        if (current == static_cast<int>(total)) break;
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    check("cloudreal: " + provider + " says all " + std::to_string(total) + " files are uploaded (" +
              decimalText(secondsSince(waitStart), 0) + " s)",
          current == static_cast<int>(total));
    // The same files are asked about again through CloudBackup, apart from the attributes read
    // above. It passes only when every file is done and none is waiting; no answer at all fails.
    const auto answer = CloudBackup::uploads(watched, 200);
    check("cloudreal: Roza's watch sees it too, so the tick turns green (" +
              (answer ? std::to_string(answer->done) + " of " + std::to_string(total) : std::string("no cloud")) + ")",
          answer && answer->done == static_cast<std::int64_t>(total) && answer->waiting.empty());
}

// The title must match exactly, and null means no such item. The pointer leads into the caller's
// vector, so it holds only while that vector lives and isn't changed.
const LibraryItem* firstTitled(const std::vector<LibraryItem>& items, const std::string& title) {
    for (const LibraryItem& item : items)
        if (item.title == title) return &item;
    return nullptr;
}

// Being a set, the result compares without regard to the items' order, and two items with the same
// title count once.
std::set<std::string> titlesWhere(const std::vector<LibraryItem>& items,
                                  const std::function<bool(const LibraryItem&)>& test) {
    std::set<std::string> titles;
    for (const LibraryItem& item : items)
        if (test(item)) titles.insert(item.title);
    return titles;
}

// Both the full run and the restore-only run end here. The expected titles, boards and counts are
// those of the prepared library, so a change to that library needs the same change in these
// checks.
void restoreAndVerify(const fs::path& source, const fs::path& into) {
    LibraryArchive::ImportSummary summary;
    try {
        summary = CloudBackup::restore(source, std::nullopt, into, {});
    } catch (...) {
        // Whatever is thrown becomes one failed check, and the rest is skipped because there is no
        // finished restore to read back.
        check("cloudreal: the restore runs", false);
        return;
    }
    RunEnd::say("[cloudreal] restored: " + std::to_string(summary.added) + " added, " +
                std::to_string(summary.duplicates) + " already here, " + std::to_string(summary.failed) +
                " couldn't be read");
    if (summary.failed != 0) {
        std::string titles;
        for (const std::string& title : summary.failedTitles) titles += (titles.empty() ? "" : " | ") + title;
        RunEnd::say("[cloudreal] couldn't read: " + titles);
    }
    check("cloudreal: the restore adds all 11 and fails none", summary.added == 11 && summary.failed == 0);

    // The restored folder is opened as a library and read afresh, so the checks below rest on what
    // is on disk, not on the summary's counts.
    const LibraryReading reading(into);
    const Manifest& manifest = reading.manifest();
    // Deleted items are left out of every item check. The list must be complete before the lookups
    // below, since they keep pointers into it.
    std::vector<LibraryItem> live;
    for (const LibraryItem& item : manifest.items)
        if (!item.deleted) live.push_back(item);

    const LibraryItem* png = firstTitled(live, "Same as a PNG");
    const LibraryItem* jpg = firstTitled(live, "Same as a JPEG");
    // Both pointers are tested first, so a missing card fails the check instead of being read
    // through. The files must differ in name, the PNG must be on the board Posters, and the JPEG
    // must be on no board.
    check("cloudreal: same.png and same.jpg come back as two cards with their own tags and boards",
          png && jpg && png->file != jpg->file && png->format == "PNG" && jpg->format == "JPG" &&
              png->tags == std::vector<std::string>{"png"} && jpg->tags == std::vector<std::string>{"jpg"} &&
              png->folder == std::optional<std::string>("Posters") && !jpg->folder);
    std::error_code ignored;
    // An item with no file name passes, as it has nothing to look for under "files".
    check("cloudreal: every file is there", std::all_of(live.begin(), live.end(), [&](const LibraryItem& item) {
              return item.file.empty() || fs::exists(into / "files" / item.file, ignored);
          }));
    const auto fonts = titlesWhere(live, [](const LibraryItem& item) { return item.kind == "font"; });
    const LibraryItem* tahoma = nullptr;
    for (const LibraryItem& item : live)
        if (item.kind == "font" && item.title == "Tahoma" && !tahoma) tahoma = &item;
    check("cloudreal: both fonts, each with its own name and board",
          fonts == std::set<std::string>{"Noto Sans Lycian", "Tahoma"} && tahoma &&
              tahoma->folder == std::optional<std::string>("Interfaces"));
    const auto icon =
        std::find_if(live.begin(), live.end(), [](const LibraryItem& item) { return item.kind == "icon"; });
    // The end test comes first because the later parts read through the iterator. The drawing
    // counts as kept when its path text is present and contains "stroke".
    check("cloudreal: the icon keeps its set and drawing",
          icon != live.end() && icon->rare().setId == std::optional<std::string>("set-1") && icon->rare().path &&
              icon->rare().path->find("stroke") != std::string::npos &&
              icon->folder == std::optional<std::string>("Interfaces"));
    // The board's name and its colour are kept apart in the manifest, so both must come back: the
    // name in the folders, the colour under that name.
    const auto colour = manifest.folderColors.find("Later");
    check("cloudreal: the empty board Later comes back, red",
          std::find(manifest.folders.begin(), manifest.folders.end(), "Later") != manifest.folders.end() &&
              colour != manifest.folderColors.end() && colour->second == "red");
    // The order of the boards counts too: Interfaces before Posters would fail.
    check("cloudreal: the group Work holds Posters and Interfaces",
          std::any_of(manifest.boardGroups.begin(), manifest.boardGroups.end(), [](const BoardGroup& group) {
              return group.name == "Work" && group.boards == std::vector<std::string>{"Posters", "Interfaces"};
          }));
    // The whole set must match, so an extra starred title fails just as a missing one does.
    check("cloudreal: Saved is Poster study and Circles", titlesWhere(live, [](const LibraryItem& item) {
                                                              return item.starred;
                                                          }) == std::set<std::string>{"Poster study", "Circles"});
    const LibraryItem* study = firstTitled(live, "Poster study");
    // A note that isn't an object, or has no text, is passed over. Other notes may stand beside
    // the expected one.
    check("cloudreal: Poster study keeps its note",
          study && std::any_of(study->notes.begin(), study->notes.end(), [](const JSONValue& note) {
              const JSONValue* text = note.objectValue() ? note.valueForKey("text") : nullptr;
              return text && text->stringValue() && *text->stringValue() == "Keep this one";
          }));
}

} // namespace

// Picks one of three runs from the environment: timing, restore only, or the full backup, follow
// and restore. The last two both need the three folders and an empty folder to restore into.
void cloudReal() {
    const Settings settings;
    const auto timeFolder = settings.folder("ROZA_CLOUD_TIME_FOLDER");
    const auto timeCount = wholeDecimal(settings.text("ROZA_CLOUD_TIME").value_or(""));
    // Timing needs both the folder and a count above zero. If either is missing, the run goes on
    // as if timing hadn't been asked for.
    if (timeFolder && timeCount && *timeCount > 0)
        return timingMode(*timeFolder, *timeCount, settings.flag("ROZA_CLOUD_TIME_NAMED"));

    const auto library = settings.folder("ROZA_CLOUD_LIBRARY");
    const auto place = settings.folder("ROZA_CLOUD_PLACE");
    const auto into = settings.folder("ROZA_CLOUD_INTO");
    if (!library || !place || !into) {
        check("cloudreal: ROZA_CLOUD_LIBRARY, ROZA_CLOUD_PLACE and ROZA_CLOUD_INTO are set", false);
        return;
    }
    int visible = 0;
    std::error_code error;
    // Names that start with a dot aren't counted, so a folder holding only hidden files is still
    // empty here. A folder that can't be opened counts as empty too.
    for (fs::directory_iterator entry(*into, error), end; !error && entry != end; entry.increment(error))
        if (!entry->path().filename().string().starts_with(".")) ++visible;
    check("cloudreal: the folder to restore into starts empty", visible == 0);
    // Stops before anything is written, since items already there would mix with the restored ones
    // and upset the counts.
    if (visible != 0) return;

    fs::path source = *place;
    if (settings.flag("ROZA_CLOUD_RESTORE_ONLY")) {
        // ROZA_CLOUD_MAC names the computer whose backup is wanted, so a backup made under another
        // name can be restored here. Without it, this computer's own name is used.
        const std::string mac = settings.text("ROZA_CLOUD_MAC").value_or(CloudBackup::macName());
        try {
            source = CloudBackup::backupFolder(*place, *library, mac, false);
        } catch (const std::exception&) {
            // The place itself is restored: the restore's own result says whether that held a backup.
        }
        return restoreAndVerify(source, *into);
    }

    std::error_code ignored;
    // The link itself is looked at, not its target, so a link that leads nowhere counts as present
    // and no folder is made over it.
    if (settings.flag("ROZA_CLOUD_MAKE_PLACE") && !fs::exists(fs::symlink_status(*place, ignored))) {
        // Only the last folder of the path is made, so its parent must exist. A failure is printed
        // and the run goes on, leaving the backup below to show whether the place can be used.
        if (fs::create_directory(*place, error))
            RunEnd::say("[cloudreal] made " + place->string());
        else
            RunEnd::say("[cloudreal] couldn't make " + place->string() + ": " + error.message());
    }
    const auto start = Clock::now();
    const std::string mac = CloudBackup::macName();
    const double now = wallSeconds();
    const CancelFlag flag;
    CloudBackup::Outcome outcome;
    try {
        outcome = CloudBackup::backUp(*library, *place, CloudBackup::Keep::latest, mac, now, std::nullopt, flag);
    } catch (const std::exception& failure) {
        RunEnd::say("[cloudreal] the backup failed: " + LibraryActionError::messageFor(failure));
        check("cloudreal: the backup runs", false);
        return;
    }
    // Taken as soon as the copy ends, so the printed time covers the copy alone. The lines of the
    // hold count their seconds from this moment too.
    const auto copyEnd = Clock::now();
    source = outcome.folder;
    RunEnd::say("[cloudreal] backed up " + std::to_string(outcome.files) + " files (" + byteCountText(outcome.bytes) +
                ") to " + outcome.folder.string() + " in " +
                decimalText(std::chrono::duration<double>(copyEnd - start).count(), 1) + " s");
    check("cloudreal: the backup runs", true);
    followUploads(settings, *place, watchedList(outcome.folder), providerWord(*place), copyEnd);
    // Restores from the copy just made in the place, not from the library. It runs whatever the
    // upload checks said, so a slow or silent place doesn't hide a bad copy.
    restoreAndVerify(source, *into);
}

} // namespace roza::SelfTest
