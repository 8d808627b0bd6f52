/*
 * Turns the records, progress and upload state of a cloud backup into decisions and into the words
 * shown for them. Stored records are read and written as JSON near the top; Progress and Upload
 * supply the counts; cardWords, cardDetail and menuRow each pick the first state that applies;
 * tickDecision, needsBackup and nudgeDue say whether something is due. The caller passes the time
 * in as seconds, while JSON holds whole milliseconds, so both units meet here. ShownAt is the one
 * part that changes state of its own, under a lock.
 */
#include "model/plain/CloudBackupRules.h"

#include "base/ByteCount.h"
#include "base/Text.h"
#include "platform/CloudPlace.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace roza::CloudBackupRules {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWaitingFor = "Waiting for ";
constexpr std::string_view kEstimating = "Estimating time…";
constexpr std::string_view kChecking = "Checking for changes…";

std::string grouped(std::int64_t value) { return groupedWhole(value); }

// A missing member and one that isn't an integer are treated alike: both give the fallback.
std::int64_t integerOr(const JSONObject& object, std::string_view key, std::int64_t fallback) {
    const JSONValue* value = object.find(key);
    const auto number = value ? value->integerValue() : std::nullopt;
    return number ? *number : fallback;
}
std::string textOr(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : "";
}
// Rounds down so that 100 appears just when everything is done: 999 of 1,000 gives 99. A fraction
// above 1, from a count that overshot its total, is held at 100.
int flooredPercent(double fraction) { return static_cast<int>(std::floor(std::min(fraction, 1.0) * 100)); }

} // namespace

std::optional<Last> lastFromJSON(const JSONValue& value) {
    const JSONObject* object = value.objectValue();
    if (!object) return std::nullopt;
    const JSONValue* at = object->find("at");
    const auto milliseconds = at ? at->integerValue() : std::nullopt;
    // The time is the one member a record can't do without. The others fall back to a default, so
    // an incomplete record still loads.
    if (!milliseconds) return std::nullopt;
    Last last;
    // Milliseconds become seconds here: 1500 is read as 1.5. lastToJSON does the reverse.
    last.at = static_cast<double>(*milliseconds) / 1000;
    const JSONValue* ok = object->find("ok");
    // A record that doesn't say it went well counts as failed.
    last.ok = ok && ok->boolValue().value_or(false);
    last.message = textOr(*object, "message");
    // Negative numbers are raised to 0. Further down, picturesText casts the bytes to an unsigned
    // type, where a negative one would become huge.
    last.files = std::max<std::int64_t>(0, integerOr(*object, "files", 0));
    last.bytes = std::max<std::int64_t>(0, integerOr(*object, "bytes", 0));
    last.library = textOr(*object, "library");
    last.signature = textOr(*object, "signature");
    const JSONValue* uploaded = object->find("uploaded");
    // Unlike "ok", a missing "uploaded" counts as true, so a record without it doesn't make
    // needsBackup ask for another run.
    last.uploaded = !uploaded || uploaded->boolValue().value_or(true);
    last.skipped = std::max<std::int64_t>(0, integerOr(*object, "skipped", 0));
    return last;
}

JSONValue lastToJSON(const Last& last) {
    // The keys must match those lastFromJSON reads. Fractions of a millisecond are cut off, so a
    // time may come back slightly earlier than it was.
    return JSONValue::object(JSONObject::fromMembers({
        {"at", JSONValue::integer(static_cast<std::int64_t>(std::trunc(last.at * 1000)))},
        {"ok", JSONValue::boolean(last.ok)},
        {"message", JSONValue::string(last.message)},
        {"files", JSONValue::integer(last.files)},
        {"bytes", JSONValue::integer(last.bytes)},
        {"library", JSONValue::string(last.library)},
        {"signature", JSONValue::string(last.signature)},
        {"uploaded", JSONValue::boolean(last.uploaded)},
        {"skipped", JSONValue::integer(last.skipped)},
    }));
}

// The reverse of keepText. Missing, non-text and unknown values all give latest, so an unreadable
// setting doesn't fail.
CloudBackup::Keep keepFromText(const JSONValue* text) {
    const std::string* keep = text ? text->stringValue() : nullptr;
    if (keep && *keep == "7") return CloudBackup::Keep::week;
    if (keep && *keep == "30") return CloudBackup::Keep::month;
    return CloudBackup::Keep::latest;
}

std::string keepText(CloudBackup::Keep keep) {
    switch (keep) {
    case CloudBackup::Keep::week:
        return "7";
    case CloudBackup::Keep::month:
        return "30";
    case CloudBackup::Keep::latest:
        break;
    }
    return "latest";
}

std::optional<std::string> placeOf(const JSONValue& record) {
    const JSONValue* place = record.valueForKey("place");
    const std::string* text = place ? place->stringValue() : nullptr;
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// Builds the record afresh, so members of the old one other than the folder pair are left behind.
// Without a place, "keep" is the one member written.
JSONValue recordWithPlace(const JSONValue& old, const std::optional<std::string>& place, CloudBackup::Keep keep) {
    JSONObject record;
    record.set("keep", JSONValue::string(keepText(keep)));
    if (place) {
        record.set("place", JSONValue::string(*place));
        const JSONValue* folder = old.valueForKey("folder");
        const JSONValue* folderFor = old.valueForKey("folderFor");
        const JSONValue* oldPlace = old.valueForKey("place");
        // The folder is carried over just when the place stays the same, as it was remembered for
        // that place. "folder" and "folderFor" go together, because rememberedFolder needs both.
        if (oldPlace && oldPlace->stringValue() && *oldPlace->stringValue() == *place && folder && folderFor) {
            record.set("folder", *folder);
            record.set("folderFor", *folderFor);
        }
    }
    return JSONValue::object(std::move(record));
}

std::optional<std::string> rememberedFolder(const JSONValue& record, const std::string& libraryPath) {
    const JSONValue* folder = record.valueForKey("folder");
    const JSONValue* folderFor = record.valueForKey("folderFor");
    if (!folder || !folder->stringValue() || folder->stringValue()->empty()) return std::nullopt;
    // A folder belongs to the library it was made for. With another library open the answer is
    // none, not that library's folder.
    if (!folderFor || !folderFor->stringValue() || *folderFor->stringValue() != libraryPath) return std::nullopt;
    return *folder->stringValue();
}

std::string serviceName(const CloudBackup::Place& place) {
    // Within a sentence: "Waiting for the sync folder".
    if (place.kind == CloudBackup::Place::Kind::icloud) return std::string(kICloudWord);
    const std::string& title = place.title;
    // Keeps what stands before the first separator: "Drive · Work" gives "Drive". Without a
    // separator, find returns npos and substr takes the whole title.
    return title.substr(0, title.find(" · "));
}

// --- the run under way -------------------------------------------------------------------------------

int Progress::percent() const {
    // A total of 0 bytes means the run is still checking for changes, and it must not reach the
    // division below.
    if (step.totalBytes == 0) return 0;
    return flooredPercent(static_cast<double>(step.bytes) / static_cast<double>(step.totalBytes));
}

std::string Progress::amountText() const {
    if (step.totalBytes == 0) return std::string(kChecking);
    // Files are counted where their total is known, and bytes otherwise. The percentage comes from
    // bytes either way, so the two can move at different speeds.
    if (step.totalFiles > 0) return countText(step.files, step.totalFiles);
    return byteCountText(static_cast<std::uint64_t>(step.bytes)) + " of " +
           byteCountText(static_cast<std::uint64_t>(step.totalBytes));
}

std::string Progress::lineText() const {
    if (step.totalBytes == 0) return std::string(kChecking);
    return amountText() + " · " + std::to_string(percent()) + "%";
}

std::string Progress::shortText() const {
    if (step.totalFiles < 1) return std::to_string(percent()) + "%";
    return grouped(step.files) + " of " + grouped(step.totalFiles) + " · " + std::to_string(percent()) + "%";
}

std::string Progress::timeLeftText(double now) const {
    if (step.totalBytes == 0) return "";
    const double elapsed = now - started;
    // Early speeds mean little, so the first three seconds give no figure. The test for 0 bytes
    // also keeps a zero out of the division at the end.
    if (elapsed < 3 || step.bytes == 0) return std::string(kEstimating);
    const double done = std::min(static_cast<double>(step.bytes) / static_cast<double>(step.totalBytes), 1.0);
    if (done < 0.01) return std::string(kEstimating);
    // The whole run is taken to go on at the speed so far. After 30 seconds with a quarter done,
    // 30 / 0.25 - 30 leaves 90 seconds, which durationText rounds to "2 minutes".
    return "About " + durationText(elapsed / done - elapsed) + " left";
}

// --- the upload --------------------------------------------------------------------------------------

std::optional<std::string> stuckWords(const Upload& upload, double now) {
    // An upload counts as stuck when it has an error or a full service and its count has stood
    // still for 30 seconds. A short hiccup therefore changes no words. Most functions below branch
    // on this answer, so they must be given the same time to agree.
    if (!(upload.error || upload.full) || now - upload.movedAt < 30) return std::nullopt;
    // The figures for room win over the error text. The pair holds the bytes waiting first and the
    // bytes free second.
    if (!upload.room) {
        if (upload.full) return "No room left in " + upload.service;
        return upload.error;
    }
    return byteCountText(static_cast<std::uint64_t>(upload.room->first)) + " waiting, " +
           byteCountText(static_cast<std::uint64_t>(upload.room->second)) + " free";
}

int uploadPercent(const Upload& upload, double now) {
    // With a total of 0, just the item list is on its way. There is nothing to count, so the
    // answer is all or nothing: 0 while stuck, else 100. uploadFraction follows the same rule.
    if (upload.total == 0) return stuckWords(upload, now) ? 0 : 100;
    return flooredPercent(static_cast<double>(upload.done) / static_cast<double>(upload.total));
}

double uploadFraction(const Upload& upload, double now) {
    if (upload.total > 0) return std::min(1.0, static_cast<double>(upload.done) / static_cast<double>(upload.total));
    return stuckWords(upload, now) ? 0 : 1;
}

std::string uploadDetail(const Upload& upload, double now) {
    if (auto stuck = stuckWords(upload, now)) return *stuck;
    if (upload.total == 0) return "The item list";
    return countText(upload.done, upload.total) + " · " + std::to_string(uploadPercent(upload, now)) + "%";
}

std::optional<std::string> shortCount(const Upload& upload) {
    if (upload.total == 0) return std::nullopt;
    return grouped(upload.done) + " of " + grouped(upload.total) + " · " +
           std::to_string(flooredPercent(static_cast<double>(upload.done) / static_cast<double>(upload.total))) + "%";
}

std::string timeLeft(const Upload& upload, double now) {
    if (stuckWords(upload, now) || upload.total < 1 || upload.done >= upload.total) return "";
    const double elapsed = now - upload.started;
    // Files that were already up when the watch began say nothing about speed, so they are taken
    // off.
    const std::int64_t sent = upload.done - upload.doneAtStart;
    if (elapsed < 3 || sent < 1) return std::string(kEstimating);
    // Time per file sent, times the files left. With 10 of 90 up at the start and 30 after a
    // minute, 20 were sent and 60 remain: 60 × 60 / 20 is 180 seconds, "About 3 minutes left".
    return "About " +
           durationText(elapsed * static_cast<double>(upload.total - upload.done) / static_cast<double>(sent)) +
           " left";
}

std::string stuckLine(const std::string& stuck, const Upload& upload) {
    // The item list has no count of its own, so a total of 0 needs the other wording.
    if (upload.total != 0) return countText(upload.done, upload.total) + " sent · " + stuck;
    return "The item list is waiting · " + stuck;
}

Words uploadWords(const Upload& upload, double now) {
    // Held up, it names the service as the card and the menu row do, never an iCloud this computer lacks.
    const std::string title =
        stuckWords(upload, now) ? uploadTitle(upload, now) : "Uploading to " + upload.service + "…";
    return {title, uploadDetail(upload, now)};
}

std::string uploadTitle(const Upload& upload, double now) {
    if (!stuckWords(upload, now)) return "Uploading";
    // Figures for room mean "full" even when the flag isn't set. An error alone gives the milder
    // "Waiting for".
    return upload.full || upload.room ? startingSentence(upload.service) + " is full" : "Waiting for " + upload.service;
}

std::string uploadLine(const Upload& upload, double now) {
    if (const auto stuck = stuckWords(upload, now)) return stuckLine(*stuck, upload);
    std::string line =
        (upload.total > 0 ? countText(upload.done, upload.total) : "The item list") + " to " + upload.service;
    if (upload.total >= 1) line += " · " + std::to_string(uploadPercent(upload, now)) + "%";
    if (const std::string left = timeLeft(upload, now); !left.empty()) line += " · " + left;
    return line;
}

// --- the upload watch's looks -----------------------------------------------------------------------

namespace {

// The two edges and the middle add up to this limit (66 + 68 + 66 = 200), so a sample never
// exceeds 200 places. A longer list has at least 201 files, which keeps the ranges from
// overlapping. uploadSample and unsentAfter must share these numbers.
constexpr std::size_t kSampleAll = 200;
constexpr std::size_t kSampleEdge = 66;
constexpr std::size_t kSampleMiddle = 68;

} // namespace

std::vector<std::size_t> uploadSample(std::size_t count) {
    std::vector<std::size_t> sample;
    if (count <= kSampleAll) {
        for (std::size_t at = 0; at < count; ++at) sample.push_back(at);
        return sample;
    }
    // The "middle" part follows straight after the first edge. For 500 files the sample is 0 to
    // 133 and 434 to 499. The files between get their turn because unsentAfter reorders the list.
    for (std::size_t at = 0; at < kSampleEdge + kSampleMiddle; ++at) sample.push_back(at);
    for (std::size_t at = count - kSampleEdge; at < count; ++at) sample.push_back(at);
    return sample;
}

// Makes the list for the next look. `waiting` holds the sampled files found not yet sent; sampled
// files missing from it are dropped, and files outside the sample stay, since nobody has looked at
// them. The sample must have come from uploadSample for a list of this same length, or files would
// be dropped unseen.
std::vector<fs::path> unsentAfter(const std::vector<fs::path>& list, const std::vector<fs::path>& waiting) {
    const std::set<fs::path> still(waiting.begin(), waiting.end());
    std::vector<fs::path> next;
    const auto keepWaiting = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at)
            if (still.contains(list[at])) next.push_back(list[at]);
    };
    const std::size_t count = list.size();
    if (count <= kSampleAll) {
        keepWaiting(0, count);
        return next;
    }
    const std::size_t middle = kSampleEdge + kSampleMiddle, last = count - kSampleEdge;
    keepWaiting(0, kSampleEdge);
    // Unlooked-at files move ahead of the middle ones just examined. With 500 files and the first
    // 66 all waiting, places 66 to 133 of the new list hold the old files 134 to 201, so the next
    // sample reaches new ones.
    next.insert(next.end(), list.begin() + static_cast<std::ptrdiff_t>(middle),
                list.begin() + static_cast<std::ptrdiff_t>(last));
    keepWaiting(kSampleEdge, middle);
    keepWaiting(last, count);
    return next;
}

// Joins both lists without duplicates, the older unsent files first. Paths are compared in
// standardized form, but the first spelling met is the one kept.
std::vector<fs::path> mergeUnsent(const std::vector<fs::path>& unsent, const std::vector<fs::path>& files) {
    std::set<fs::path> seen;
    std::vector<fs::path> merged;
    for (const auto* list : {&unsent, &files})
        for (const fs::path& file : *list)
            if (seen.insert(CloudBackup::standardized(file)).second) merged.push_back(file);
    return merged;
}

// Leaves the item list out, so an upload of nothing but library.json has a total of 0, the case
// the upload words treat apart.
std::int64_t watchedCount(const std::vector<fs::path>& files) {
    return static_cast<std::int64_t>(std::count_if(
        files.begin(), files.end(), [](const fs::path& file) { return file.filename() != "library.json"; }));
}

Upload nextUpload(const std::optional<Upload>& current, const std::string& service, std::int64_t total,
                  std::int64_t done, const std::optional<std::string>& error, bool full,
                  const std::optional<std::pair<std::int64_t, std::int64_t>>& room, double now) {
    // An equal total is taken as the same upload going on, so its start time and starting count
    // stay and the speed remains measurable.
    if (current && current->total == total) {
        Upload upload = *current;
        // This must come before the new count is stored, or the two would be equal and the upload
        // would look stuck. Any difference counts as movement, even a lower count.
        if (upload.done != done) upload.movedAt = now;
        upload.done = done;
        upload.error = error;
        upload.full = full;
        upload.room = room;
        return upload;
    }
    // A new total starts the clocks again: both times are now, and the starting count is what is
    // already done. An error must then last another 30 seconds before it shows as stuck.
    return Upload{service, total, done, error, now, done, now, full, room};
}

// --- the word-makers ---------------------------------------------------------------------------------

std::string agoText(double date, double now) {
    double elapsed = now - date;
    // Written as a negation so that NaN also becomes 0, as does a date in the future. Both read
    // "just now".
    if (!(elapsed > 0)) elapsed = 0;
    const auto minutes = static_cast<std::int64_t>(elapsed / 60);
    if (minutes < 1) return "just now";
    if (minutes == 1) return "1 minute ago";
    if (minutes < 60) return std::to_string(minutes) + " minutes ago";
    if (minutes < 120) return "1 hour ago";
    if (minutes < 1440) return std::to_string(minutes / 60) + " hours ago";
    // Goes by hours passed, not by the calendar: anything from 24 up to 48 hours ago is
    // "yesterday".
    if (minutes < 2880) return "yesterday";
    return std::to_string(minutes / 1440) + " days ago";
}

std::string durationText(double seconds) {
    // Infinity and NaN end here, before the cast to an integer, which has no defined result for
    // them.
    if (!std::isfinite(seconds) || seconds < 60) return "less than a minute";
    // Rounds to the nearest minute, so 89 seconds give 1 minute and 90 give 2. An hour and a
    // minute, 3,660 seconds, reads "1 hour 1 minute".
    const double rounded = std::round(seconds / 60);
    // A year of minutes is more than any estimate means.
    const auto minutes = static_cast<std::int64_t>(std::min(rounded, 525'600.0 * 100));
    if (minutes < 60) return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
    std::string text = minutes < 120 ? "1 hour" : std::to_string(minutes / 60) + " hours";
    if (const std::int64_t rest = minutes % 60; rest != 0)
        text += rest == 1 ? " 1 minute" : " " + std::to_string(rest) + " minutes";
    return text;
}

std::string countText(std::int64_t done, std::int64_t total) {
    return grouped(done) + " of " + grouped(total) + (total == 1 ? " item" : " items");
}

std::string failureText(const std::string& message) {
    std::string text = trimmed(message);
    // A message that says no more than the card's title would repeat it, so a plain promise takes
    // its place.
    if (text.empty() || text == "Couldn't back up" || text == "Couldn't back up.") return "Roza will try again soon.";
    // The numbers cut off are the lengths of the prefixes, 18 and 21 characters, and must change
    // with them. The prefix ending in "the " has to be tried before the general one, which would
    // match it too.
    if (text.starts_with("Couldn't back up. "))
        text = text.substr(18);
    else if (text.starts_with("Couldn't back up the "))
        text = "The " + text.substr(21) + " didn't copy.";
    else if (text.starts_with("Couldn't back up "))
        text = "A picture didn't copy.";
    // Keeps the first sentence. This comes after the prefix is removed, as the prefix has a full
    // stop of its own and the cut would leave nothing but that.
    if (const auto stop = text.find(". "); stop != std::string::npos) text = text.substr(0, stop) + ".";
    return text;
}

std::optional<Words> driveWords(const std::optional<GoogleDrive::Trouble>& trouble, const std::optional<Last>& last) {
    if (trouble) switch (*trouble) {
        case GoogleDrive::Trouble::notInstalled:
            return Words{"Google Drive isn't on this computer", "Install Google Drive for desktop and sign in."};
        case GoogleDrive::Trouble::signedOut:
            return Words{"Google Drive is signed out", "Sign in to it, and backup carries on."};
        case GoogleDrive::Trouble::closed:
            return Words{"Google Drive is closed", "This copy isn't uploading until it's open."};
        }
    // A run that ended waiting for something is stored as not ok, with a message that begins this
    // way. It is worded as a wait, and the message itself serves as the title.
    if (last && !last->ok && last->message.starts_with(kWaitingFor))
        return Words{last->message, "Its files aren't here yet. Trying again soon."};
    return std::nullopt;
}

std::optional<Words> accessWords(const std::optional<GoogleDrive::Access>& access, const MacPrivacy::Need& need) {
    // Unknown access is treated like allowed: no words are shown until there is an answer.
    if (!access || *access == GoogleDrive::Access::allowed) return std::nullopt;
    if (*access == GoogleDrive::Access::asking)
        return Words{MacPrivacy::accessTitle(need, false), "The desktop asks first. Backup waits until then."};
    return Words{MacPrivacy::accessTitle(need, true), MacPrivacy::turnOnText(need)};
}

namespace {

// "1 picture · 2.0 KB", "1,234 pictures · 2.31 GB".
std::string picturesText(const Last& last) {
    return (last.files == 1 ? "1 picture" : grouped(last.files) + " pictures") + " · " +
           byteCountText(static_cast<std::uint64_t>(last.bytes));
}

} // namespace

Words cardWords(const Status& status, double now) {
    // The first state that applies decides the card: the run under way, trouble with the drive,
    // refused access, the upload, and then the settings and the last run. An upload is therefore
    // still shown after backup is turned off.
    if (status.progress) {
        const Progress& progress = *status.progress;
        if (progress.stopping) return {"Stopping backup…", progress.amountText()};
        if (progress.step.totalBytes > 0)
            return {"Backing up… " + std::to_string(progress.percent()) + "%", progress.amountText()};
        return {"Backing up…", progress.amountText()};
    }
    if (auto drive = driveWords(status.trouble, status.last)) return *drive;
    // Just a refusal is shown here. While the desktop is still asking, the card goes on to the
    // states below.
    if (status.on && status.access == GoogleDrive::Access::refused)
        if (auto kept = accessWords(status.access, status.need)) return *kept;
    if (status.upload) return uploadWords(*status.upload, now);
    if (!status.on) return {"Backup is off", status.placeLine};
    if (!status.last) return {"Waiting to back up", "The first backup starts in a few minutes."};
    const Last& last = *status.last;
    // A failure is told before newer changes are, or "Waiting to back up" would hide it.
    if (!last.ok) return {"Couldn't back up", failureText(last.message)};
    if (status.waiting) return {"Waiting to back up", "Last backup " + agoText(last.at, now)};
    std::string detail = picturesText(last);
    if (!status.placeName.empty()) detail += " · " + status.placeName;
    return {"Backed up " + agoText(last.at, now), detail};
}

std::string cardSummary(const Status& status) {
    if (!status.on || !status.libraryOpen) return "Off. " + status.placeLine;
    return "In " + status.placeName + ", out of sight. Removed there when you remove it here.";
}

Detail cardDetail(const Status& status, double now) {
    // Off: when it last ran. This desktop has no cloud drive of its own to turn on, so nothing is added.
    if (!status.on) return {status.last && status.last->ok ? "Backed up " + agoText(status.last->at, now) : "Never"};
    if (status.trouble) switch (*status.trouble) {
        case GoogleDrive::Trouble::notInstalled:
            return {"Google Drive isn't on this computer. Install Google Drive for desktop and sign in.", true};
        case GoogleDrive::Trouble::signedOut:
            return {"Google Drive is signed out. Sign in to it to carry on.", true};
        case GoogleDrive::Trouble::closed:
            return {"Google Drive is closed, so this copy isn't uploading.", false};
        }
    if (status.access == GoogleDrive::Access::refused)
        if (const auto kept = accessWords(status.access, status.need)) return {kept->first + ". " + kept->second, true};
    if (!status.last) return {"Not backed up yet."};
    const Last& last = *status.last;
    if (last.ok) return {"Backed up " + agoText(last.at, now) + " · " + picturesText(last)};
    // A waiting message gets its full stop here. Other failure messages are joined on as they are
    // and need to bring their own.
    if (last.message.starts_with(kWaitingFor)) return {last.message + ". Trying again soon."};
    return {last.message + " Trying again soon.", true};
}

MenuRow menuRow(const Status& status, double now) {
    if (status.progress) {
        const Progress& progress = *status.progress;
        MenuRow row{progress.stopping ? "Stopping backup" : "Backing up", std::nullopt, false};
        // Until the total is known the row has no value, rather than a 0% that means nothing.
        if (progress.step.totalBytes > 0) row.value = progress.shortText();
        return row;
    }
    // Uploading: the cloud takes the copy in, and no Google Drive trouble holds it up. The service is
    // named as the settings card names it ("Nextcloud is full", "Waiting for Nextcloud"), never as
    // iCloud, which this computer does not have.
    if (status.upload && !status.trouble) return {uploadTitle(*status.upload, now), shortCount(*status.upload), false};
    if (!status.on) return {"Turn on backup", std::nullopt, true};
    MenuRow row{"Back up now", std::nullopt, true};
    if (status.last) row.value = status.last->ok ? agoText(status.last->at, now) : "Couldn't back up";
    // Ties the mark to the exact words of agoText: true for less than a minute after a run that
    // went well. An empty value compares unequal, so it gives false.
    row.fresh = row.value == "just now";
    return row;
}

// The order is the rule: a run hides everything else, backup turned off shows just the nudge if
// one is due, and a failure outranks waiting changes.
std::optional<Need> shownNeed(bool running, bool on, bool nudge, const std::optional<Last>& last, bool waiting) {
    if (running) return Need::running;
    if (!on) return nudge ? std::optional(Need::off) : std::nullopt;
    if (last && !last->ok) return Need::failed;
    if (waiting) return Need::waiting;
    return Need::backedUp;
}

// Takes apart the title that cardWords builds: "Backed up just now" becomes "Backed up" and "Just
// now", and the detail is dropped. Other titles pass through unchanged, so both places must use
// the same opening words.
TopWords heroWords(const std::string& title, const std::string& detail) {
    constexpr std::string_view kBackedUp = "Backed up ";
    if (!title.starts_with(kBackedUp)) return {title, detail, false};
    std::string rest = title.substr(kBackedUp.size());
    // Raises a plain ASCII letter; "5 minutes ago" starts with a digit and stays as it is.
    if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z') rest[0] = static_cast<char>(rest[0] - 'a' + 'A');
    return {"Backed up", rest, true};
}

bool isWaiting(const std::optional<Last>& last, const std::string& signature) {
    if (!last) return true;
    return last->signature != signature;
}

bool needsBackup(const std::optional<Last>& last, const std::string& signature,
                 const std::optional<GoogleDrive::Trouble>& trouble) {
    if (trouble == GoogleDrive::Trouble::closed) return true;
    // A failed run is settled here, before the signature is looked at: it counts as needing backup
    // just when it was waiting for something. Other failures give false even if the library has
    // changed since.
    if (last && !last->ok) return last->message.starts_with(kWaitingFor);
    // Equal signatures aren't enough when the copy hasn't gone up or files were left out.
    if (last && (!last->uploaded || last->skipped > 0)) return true;
    return isWaiting(last, signature);
}

std::optional<GoogleDrive::Access> placeAccess(bool placeSet, const std::optional<GoogleDrive::Trouble>& trouble,
                                               const std::optional<GoogleDrive::Access>& known) {
    // Access to a place says nothing while there is no place, or while the drive itself is in
    // trouble.
    if (!placeSet || trouble) return std::nullopt;
    return known;
}

std::optional<FixRule> fixRule(bool placeSet, const std::optional<GoogleDrive::Access>& access,
                               const MacPrivacy::Need& need, const std::optional<Last>& last,
                               const std::optional<GoogleDrive::Trouble>& trouble) {
    using Kind = FixRule::Kind;
    if (placeSet && access == GoogleDrive::Access::refused) return FixRule{Kind::privacySettings, need.pane};
    // Finds the refusal in the words of the last message, so these openings must match the text
    // stored with the run. The longer one, ending in "that folder.", then picks the pane.
    if (placeSet && last && !last->ok && last->message.starts_with("Roza isn't allowed to use "))
        // The place only a whole-disk grant opens is the one named "that folder".
        return FixRule{Kind::privacySettings, last->message.starts_with("Roza isn't allowed to use that folder.")
                                                  ? MacPrivacy::Pane::fullDisk
                                                  : MacPrivacy::Pane::filesAndFolders};
    // Signed out and closed can both be dealt with by opening the drive. For one that isn't
    // installed there is no rule.
    if (trouble == GoogleDrive::Trouble::signedOut || trouble == GoogleDrive::Trouble::closed)
        return FixRule{Kind::openGoogleDrive, MacPrivacy::Pane::filesAndFolders};
    return std::nullopt;
}

bool nudgeDue(const JSONValue& cloudBackup, const JSONValue& welcomeCompleted, const JSONValue& nudge,
              std::int64_t saves, double now) {
    // Any stored backup setting ends the nudge, even one that leaves backup off, since the user
    // has then made a choice.
    if (!cloudBackup.isNull()) return false;
    // Compares an optional with true, so a missing or non-boolean value counts as not completed.
    if (welcomeCompleted.boolValue() != true) return false;
    if (saves < 10) return false;
    const JSONValue* until = nudge.valueForKey("until");
    const auto stamp = until ? until->integerValue() : std::nullopt;
    // The stamp is in milliseconds and `now` in seconds, hence the factor. Without a stamp nothing
    // holds the nudge back.
    return !stamp || now * 1000 >= static_cast<double>(*stamp);
}

bool showsNudge(const Prefs& prefs, std::int64_t saves, double now) {
    return nudgeDue(prefs.value(PrefKeys::cloudBackup), prefs.value(PrefKeys::welcomeCompleted),
                    prefs.value(PrefKeys::cloudBackupNudge), saves, now);
}

JSONValue nudgeRest(double now) {
    // Puts the nudge off by 2,592,000 seconds, which is 30 days, stored in the milliseconds
    // nudgeDue expects.
    return JSONValue::object(JSONObject::fromMembers(
        {{"until", JSONValue::integer(static_cast<std::int64_t>(std::trunc((now + 2'592'000) * 1000)))}}));
}

std::optional<Last> lastOfLibrary(const std::optional<Last>& last, const std::string& libraryPath) {
    if (last && last->library == libraryPath) return last;
    return std::nullopt;
}

TickAction tickDecision(const TickFacts& facts) {
    const std::optional<Last> last = lastOfLibrary(facts.last, facts.libraryPath);
    // Another library's run can't make this one complete, nor can a run that left files out. Equal
    // signatures below stop a new run just when this holds.
    const bool complete = last && last->ok && last->skipped == 0;
    if (complete && last->signature == facts.signature) return TickAction::nothing;
    // A change still younger than kQuietSeconds holds the run back, so a burst of edits isn't
    // copied halfway through. Without a known time of change there is no such wait.
    if (facts.changedAt && facts.now - *facts.changedAt < kQuietSeconds) return TickAction::nothing;
    // A failed run rests before the place is tried again, whichever library it was for: a place that
    // keeps failing is not tried at once for every library switched to. A run of this library that
    // had to leave files for later rests the same.
    const bool failed = facts.last && !facts.last->ok;
    const bool leftFiles = last && last->ok && last->skipped > 0;
    // Each flag can be true just when facts.last has a value, so it may be read here without
    // another test.
    if ((failed || leftFiles) && facts.now - facts.last->at < kRetrySeconds) return TickAction::nothing;
    return TickAction::backUp;
}

void sortNewestFirst(std::vector<CloudBackup::Found>& found) {
    std::stable_sort(found.begin(), found.end(), [](const CloudBackup::Found& a, const CloudBackup::Found& b) {
        // A backup without a date gets a value below any real time and goes last. The sort is
        // stable, so equal dates keep the order they were found in.
        return a.updated.value_or(-1e300) > b.updated.value_or(-1e300);
    });
}

std::string restoreSearchText(const std::optional<std::string>& where, bool searched, bool looking,
                              const std::optional<CloudBackup::Found>& offered, double now) {
    if (!where) return "Adds back what a backup folder holds. Nothing here is replaced.";
    if (!searched || looking) return "Looks in " + *where + " for a backup.";
    if (!offered) return "There's no backup in " + *where + " yet.";
    // A backup without a date is described by its place instead of its age.
    const std::string from = offered->updated ? "from " + agoText(*offered->updated, now) : "in " + *where;
    return "A backup " + from + " is ready. It adds to this library and never replaces anything.";
}

std::optional<CloudBackup::Found> pickBackup(std::vector<CloudBackup::Found> found,
                                             const std::optional<std::string>& libraryPath, const std::string& mac) {
    if (found.empty()) return std::nullopt;
    // Sorts its own copy, as the list is passed by value. With the newest first, the first match
    // in each loop below is also the newest match.
    sortNewestFirst(found);
    // This library's own backup from this computer, else this computer's newest, else the newest.
    for (const CloudBackup::Found& backup : found)
        if (backup.mark.mac == mac && libraryPath && backup.mark.library == *libraryPath) return backup;
    for (const CloudBackup::Found& backup : found)
        if (backup.mark.mac == mac) return backup;
    return found.front();
}

bool ShownAt::due(std::int64_t files, std::int64_t totalFiles, double interval, double now) {
    // The test and the new time share one lock, so two threads reporting together can't both pass
    // within one interval.
    std::lock_guard guard(lock_);
    // The last report, with all files done, gets through however soon it comes; otherwise the
    // display could stop just short of the total.
    if (files < totalFiles && now - last_ < interval) return false;
    last_ = now;
    return true;
}

} // namespace roza::CloudBackupRules
