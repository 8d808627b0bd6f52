#pragma once

// The window-free half of the backup state: its records as the preferences keep them, the words every
// backup view is built from, and the decisions the state's 60 s tick makes. CloudBackupState (model)
// holds these and does the work; the sync status reuses the time words.

#include "base/JSONValue.h"
#include "library/MacPrivacy.h"
#include "platform/CloudBackup.h"
#include "platform/GoogleDrive.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {
class Prefs;
}

namespace roza::CloudBackupRules {

// A title over a detail line.
using Words = std::pair<std::string, std::string>;

// The last run, as "cloudBackup.last" keeps it. Times are seconds since 1970.
struct Last {
    double at = 0;
    bool ok = false;
    std::string message;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::string library;   // the standardized path of the library that was backed up
    std::string signature; // the library's signature when the run began
    bool uploaded = true;  // every copied file has reached the cloud
    // Item files that weren't on this computer and were left for a later run.
    std::int64_t skipped = 0;
    bool operator==(const Last&) const = default;
};
// The record of a JSON object: none without an integer "at" (milliseconds).
std::optional<Last> lastFromJSON(const JSONValue& value);
JSONValue lastToJSON(const Last& last);

// "latest", "7" or "30" of the "cloudBackup" record's "keep"; anything else is latest.
CloudBackup::Keep keepFromText(const JSONValue* text);
std::string keepText(CloudBackup::Keep keep);
// The "place" of the "cloudBackup" record; none when missing, not a text or empty.
std::optional<std::string> placeOf(const JSONValue& record);
// The record with the place (none: backup off) and keep; the remembered backup folder carries over
// only while the place stays the same.
JSONValue recordWithPlace(const JSONValue& old, const std::optional<std::string>& place, CloudBackup::Keep keep);
// The remembered backup folder of the library when the record keeps one for it.
std::optional<std::string> rememberedFolder(const JSONValue& record, const std::string& libraryPath);

// The words that name a place in a sentence ("Backing up to Dropbox…"): its title up to the first
// " · " ("Google Drive · studio" is "Google Drive"); a plain folder's title is the folder's name.
std::string serviceName(const CloudBackup::Place& place);

// The run under way.
struct Progress {
    CloudBackup::Step step;
    bool stopping = false;
    std::string place; // the place's title
    double started = 0;

    int percent() const;
    // "Checking for changes…", "12 of 340 items" or "1 KB of 2 KB".
    std::string amountText() const;
    // The amount and " · 42%".
    std::string lineText() const;
    // "12 of 340 · 42%", or "42%" when counted in bytes only.
    std::string shortText() const;
    // "About 2 minutes left", "Estimating time…", or empty before the totals are known.
    std::string timeLeftText(double now) const;
    bool operator==(const Progress&) const = default;
};

// The cloud sending the copied files.
struct Upload {
    std::string service;
    std::int64_t total = 0;
    std::int64_t done = 0;
    std::optional<std::string> error;
    double started = 0;
    std::int64_t doneAtStart = 0;
    double movedAt = 0;
    bool full = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> room; // bytes waiting, bytes free
    bool operator==(const Upload&) const = default;
};
// What holds the upload up, once it has complained and nothing moved for 30 s.
std::optional<std::string> stuckWords(const Upload& upload, double now);
int uploadPercent(const Upload& upload, double now);
// How full an upload's bar is: done of total (at most 1); with only the item list, empty while the
// service complains and full otherwise.
double uploadFraction(const Upload& upload, double now);
std::string uploadDetail(const Upload& upload, double now);
std::optional<std::string> shortCount(const Upload& upload);
std::string timeLeft(const Upload& upload, double now);
std::string stuckLine(const std::string& stuck, const Upload& upload);
Words uploadWords(const Upload& upload, double now);
// The settings card's title of a watched upload: "Uploading", or, once the service complains, that it
// is full or that the card waits for it.
std::string uploadTitle(const Upload& upload, double now);
// The settings card's line under an upload's bar: what was sent and what holds the rest up, or the
// count sent to the service, its percentage and the time left.
std::string uploadLine(const Upload& upload, double now);

// The upload watch's look at a list of `count` files: every one up to 200; past that 200 of them, the
// first 66, the 68 after them and the last 66.
std::vector<std::size_t> uploadSample(std::size_t count);
// The list the next look starts from, given the sampled files still waiting: up to 200 files, those;
// past that the first 66 still waiting, the unsampled middle, the 68 sampled middle files still
// waiting (so the next look samples the 68 after them) and the last 66 still waiting.
std::vector<std::filesystem::path> unsentAfter(const std::vector<std::filesystem::path>& list,
                                               const std::vector<std::filesystem::path>& waiting);
// `unsent` followed by `files`, each standardized path once, in order.
std::vector<std::filesystem::path> mergeUnsent(const std::vector<std::filesystem::path>& unsent,
                                               const std::vector<std::filesystem::path>& files);
// The files of the list that count as items: all but "library.json".
std::int64_t watchedCount(const std::vector<std::filesystem::path>& files);
// The upload to publish after a look: `current` updated in place while its total holds (movedAt only
// when `done` moved), else a new one started now.
Upload nextUpload(const std::optional<Upload>& current, const std::string& service, std::int64_t total,
                  std::int64_t done, const std::optional<std::string>& error, bool full,
                  const std::optional<std::pair<std::int64_t, std::int64_t>>& room, double now);

// "just now", "4 minutes ago", "yesterday", "5 days ago".
std::string agoText(double date, double now);
// "less than a minute", "41 minutes", "1 hour 20 minutes".
std::string durationText(double seconds);
// "128 of 2,600 items".
std::string countText(std::int64_t done, std::int64_t total);
// The reason shown under "Couldn't back up": the first sentence, never repeating "Couldn't back up".
std::string failureText(const std::string& message);
// Words for a Google Drive place in trouble, else for a last run that waited for the place's files to
// arrive; none when there is neither.
std::optional<Words> driveWords(const std::optional<GoogleDrive::Trouble>& trouble, const std::optional<Last>& last);
// Words for a place folder the system asks about or keeps the program out of; none when it is allowed
// or nothing is known.
std::optional<Words> accessWords(const std::optional<GoogleDrive::Access>& access, const MacPrivacy::Need& need);

// What the state is, as the words need it.
struct Status {
    bool on = false;          // a place is stored
    std::optional<Last> last; // the last run of the open library
    bool waiting = false;     // needsBackup
    std::optional<Progress> progress;
    std::optional<Upload> upload;
    std::string placeName; // the place's short name
    // Where the library lives while backup is off: on this computer alone, or in its shared folder.
    std::string placeLine = "Your library is only on this computer.";
    std::optional<GoogleDrive::Trouble> trouble = std::nullopt; // of a Google Drive place
    // What the system last answered about the place folder, and what that folder needs.
    std::optional<GoogleDrive::Access> access = std::nullopt;
    MacPrivacy::Need need = {};
    bool libraryOpen = true;
    bool operator==(const Status&) const = default;
};
// The card's and the button's title and detail.
Words cardWords(const Status& status, double now);
// The line under the settings card's switch: where backups go, or that they are off.
std::string cardSummary(const Status& status);
// The settings card's "Last backup" value, and whether it tells of a problem (shown in red, and the
// sidebar button's failed look).
struct Detail {
    std::string text;
    bool isProblem = false;
    bool operator==(const Detail&) const = default;
};
Detail cardDetail(const Status& status, double now);
// The one backup row a menu shows: while a run copies, "Backing up" (or "Stopping backup") with how far
// it has come; while the cloud takes the copy in, the upload's state and count; else "Turn on backup",
// or "Back up now" with when the last run was, green when that was just now. The two running rows are
// greyed.
struct MenuRow {
    std::string title;
    std::optional<std::string> value;
    bool enabled = true;
    bool fresh = false; // the value is "just now"
    bool operator==(const MenuRow&) const = default;
};
MenuRow menuRow(const Status& status, double now);

// The sidebar button's look, in order of precedence.
enum class Need { off, backedUp, waiting, running, failed };
// Running wins; off shows only when the nudge is due (else none); then failed, waiting, backed up.
std::optional<Need> shownNeed(bool running, bool on, bool nudge, const std::optional<Last>& last, bool waiting);
// "Backed up 2 minutes ago" splits into "Backed up" over "2 minutes ago" with a tick; any other title
// stays as it is.
struct TopWords {
    std::string top;
    std::string second;
    bool tick = false;
    bool operator==(const TopWords&) const = default;
};
TopWords heroWords(const std::string& title, const std::string& detail);

// The library changed since its last good backup, or has none: the signature rule of needsBackup.
bool isWaiting(const std::optional<Last>& last, const std::string& signature);
// Whether the open library is due for a backup (with backup on and no run under way): always while
// its Google Drive place is closed, since the copy there has not gone anywhere.
bool needsBackup(const std::optional<Last>& last, const std::string& signature,
                 const std::optional<GoogleDrive::Trouble>& trouble = std::nullopt);

// What the place's access answer is worth to the words: Google Drive's trouble speaks first, so
// there is none then; none also when there is no place or nothing is known.
std::optional<GoogleDrive::Access> placeAccess(bool placeSet, const std::optional<GoogleDrive::Trouble>& trouble,
                                               const std::optional<GoogleDrive::Access>& known);

// The one-click remedy next to a failed or held-up backup, by the first rule that holds: the system
// keeps the program out of the place, or the last run said so, or Google Drive is signed out or
// closed.
struct FixRule {
    enum class Kind { privacySettings, openGoogleDrive };
    Kind kind = Kind::privacySettings;
    MacPrivacy::Pane pane = MacPrivacy::Pane::filesAndFolders; // for privacySettings
    bool operator==(const FixRule&) const = default;
};
std::optional<FixRule> fixRule(bool placeSet, const std::optional<GoogleDrive::Access>& access,
                               const MacPrivacy::Need& need, const std::optional<Last>& last,
                               const std::optional<GoogleDrive::Trouble>& trouble);

// The nudge: backup never set up, the welcome done, at least 10 saves, and no rest still running.
bool nudgeDue(const JSONValue& cloudBackup, const JSONValue& welcomeCompleted, const JSONValue& nudge,
              std::int64_t saves, double now);
// nudgeDue over a preferences store.
bool showsNudge(const Prefs& prefs, std::int64_t saves, double now);
// The nudge's rest: 30 days from now.
JSONValue nudgeRest(double now);

// What a tick does once the state knows a place and an open library.
enum class TickAction { nothing, backUp };
struct TickFacts {
    std::optional<Last> last; // the stored last run, of any library
    std::string libraryPath;  // the open library, standardized
    std::string signature;
    std::optional<double> changedAt;
    double now = 0;
};
TickAction tickDecision(const TickFacts& facts);
// The quiet time after a change, and the rest after a failed (or incomplete) run.
inline constexpr double kQuietSeconds = 120;
inline constexpr double kRetrySeconds = 240;

// The last run when it belongs to the library.
std::optional<Last> lastOfLibrary(const std::optional<Last>& last, const std::string& libraryPath);

// The backup to offer for restoring: this library's from this computer, else the newest from another
// computer; never this computer's backup of another library.
std::optional<CloudBackup::Found> pickBackup(std::vector<CloudBackup::Found> found,
                                             const std::optional<std::string>& libraryPath, const std::string& mac);

// The found backups newest first by their date (an undated one as the oldest), equal dates keeping
// their order.
void sortNewestFirst(std::vector<CloudBackup::Found>& found);

// The restore row's line while nothing runs. `where` names what is searched ("Nextcloud", "your
// iCloud"); none when no place is searched, and the user picks the folder on Restore. `searched`:
// a search has begun; `looking`: it still has places to answer.
std::string restoreSearchText(const std::optional<std::string>& where, bool searched, bool looking,
                              const std::optional<CloudBackup::Found>& offered, double now);

// The progress throttle of one run: at most one step every `interval`, and the last one always.
class ShownAt {
public:
    bool due(std::int64_t files, std::int64_t totalFiles, double interval, double now);

private:
    std::mutex lock_;
    double last_ = -1e300;
};

} // namespace roza::CloudBackupRules
