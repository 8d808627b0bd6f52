#pragma once

// The records and plain rules of backing a library up into a folder a cloud drive carries away: the
// backup's mark and kept days, how long history stays, the names of backup folders, the library's
// signature and the facts of this machine a backup is labelled with. The run, the listings and the
// restore stand on these in src/cloud.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::CloudBackup {

// A place backups go into.
struct Place {
    enum class Kind { icloud, google, folder };
    Kind kind = Kind::folder;
    std::string title;         // "The sync folder" (iCloud Drive), "Google Drive · studio", or the folder's own name
    std::filesystem::path url; // the folder the backup root is made in
    bool operator==(const Place&) const = default;
};
std::string_view kindText(Place::Kind kind);
// Exactly "icloud", "google" or "folder"; none for anything else.
std::optional<Place::Kind> kindFromText(std::string_view text);

// The folder "Roza Backup" of a place, which holds one folder per backed-up library.
inline constexpr std::string_view kBackupRootName = "Roza Backup";
// The file that makes a folder a backup.
inline constexpr std::string_view kMarkFileName = ".roza-backup";
// The start of every file a run writes before renaming it onto its final name.
inline constexpr std::string_view kPartPrefix = ".roza-part-";

// Which library, from which machine, a backup folder copies.
struct Mark {
    std::string library; // the library folder's standardized path
    std::string mac;     // the machine's name, as macName gives it
    bool operator==(const Mark&) const = default;
};

// What a folder's mark file says.
struct MarkState {
    enum class Kind { mark, notAMark, missing, notAllowed, unreadable };
    Kind kind = Kind::missing;
    std::optional<Mark> mark; // only with `mark`
    bool operator==(const MarkState&) const = default;
};

// The mark of a folder; none on any failure or when either text is missing.
std::optional<Mark> readMark(const std::filesystem::path& folder);
MarkState markState(const std::filesystem::path& folder);
// The mark's own reading of bytes read from a mark file.
std::optional<Mark> markFromBytes(std::string_view bytes);
// The mark's bytes, pretty-printed with sorted keys; "made" carries over from the folder's mark
// (whatever its JSON type), else now.
std::string markText(const std::string& libraryPath, const std::string& mac, const std::optional<std::string>& day,
                     const std::filesystem::path& folder);
// Writes that mark atomically in place of the folder's. Throws FileError.
void writeMark(const std::string& libraryPath, const std::string& mac, const std::optional<std::string>& day,
               const std::filesystem::path& folder);
// The mark's "latestDay" when it is a day.
std::optional<std::string> latestDay(const std::filesystem::path& folder);

// "yyyy-MM-dd" of a time (seconds since 1970) in a named time zone, this machine's when empty.
std::string dayText(double seconds, const std::string& timeZone = "");
// Ten characters, "-" at the 5th and 8th, ASCII digits elsewhere; no calendar test.
bool isDay(std::string_view text);
// The days of the backup's "history" folder, newest first.
std::vector<std::string> historyDays(const std::filesystem::path& folder);

// How much history a backup keeps.
enum class Keep { latest, week, month };
// The day before which history and removed files go: `now` moved back 7 (week) or 30 (month)
// calendar days of the time zone (this machine's when empty). For `latest`, today.
std::string keepCutoff(Keep keep, double now, const std::string& timeZone = "");

// One backup found in a place.
struct Found {
    std::filesystem::path folder;
    Place place;
    Mark mark;
    std::optional<double> updated; // modification time of its "library.json", seconds since 1970
    std::vector<std::string> days; // its kept days, newest first
    bool operator==(const Found&) const = default;
};

// The result of a run.
struct Outcome {
    std::filesystem::path folder;
    std::int64_t copied = 0;
    std::int64_t copiedBytes = 0;
    std::vector<std::string> copiedNames;
    std::int64_t removed = 0;
    std::int64_t files = 0; // item files the backup should hold
    std::int64_t bytes = 0;
    // Item files that were not on this computer (only in the cloud, or gone) and were left for a later
    // run: while any is left the backup is not complete.
    std::int64_t skipped = 0;
    std::vector<std::string> skippedNames;
    bool operator==(const Outcome&) const = default;
};

// One report of a run's progress.
struct Step {
    std::int64_t bytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t files = 0;
    std::int64_t totalFiles = 0;
    std::string name; // the file about to be written, "library.json", or empty at the end
    bool operator==(const Step&) const = default;
};

// How far a backup's files have gone up to iCloud.
struct Uploads {
    std::int64_t done = 0;
    std::vector<std::filesystem::path> waiting;
    std::optional<std::string> error;
    bool full = false;
    bool operator==(const Uploads&) const = default;
};
inline constexpr std::string_view kServerAwayText = "The sync folder isn't taking files right now";

// This machine's name, trimmed; "this computer" when it has none.
std::string macName();
// The name with "/" and ":" as "-", trimmed; "Roza" when nothing is left.
std::string safeName(std::string_view name);
// safeName with its leading dots turned to "-", so the folder it names never hides.
std::string visibleSafeName(std::string_view name);
// The base name of a library's backup folder: visibleSafeName of "<library> (<machine>)".
std::string backupBaseName(std::string_view libraryName, std::string_view mac);
// "<seconds>.<nanoseconds>/<size>" of "library.json", "files" and "canvas" ("-" for one that can't be
// examined), joined by "|".
std::string librarySignature(const std::filesystem::path& library);
// A refusal by the system's privacy guard: EPERM.
bool isPrivacyRefusal(int errorCode);
// Any refusal of permission: EPERM or EACCES.
bool isPermissionError(int errorCode);

// The standardized path: absolute, "." and ".." resolved, symbolic links kept, no trailing slash.
std::filesystem::path standardized(const std::filesystem::path& path);

// The backup's "library.json", then every entry of its "files" folder not beginning with ".".
std::vector<std::filesystem::path> uploadFiles(const std::filesystem::path& backup);
// The upload state of the files, looking at no more once `limit` wait; none when none is an iCloud
// item. An item's state is read from the attributes "roza.ubiquitous", "roza.uploaded" and
// "roza.upload-error" (a code: 4354 storage full, 4355 server away).
std::optional<Uploads> uploads(const std::vector<std::filesystem::path>& files, std::int64_t limit);
// The iCloud storage left; this computer has no tool that says, so none.
std::optional<std::int64_t> iCloudQuota();
// Reads "10686 bytes of quota remaining in personal account".
std::optional<std::int64_t> parseQuota(std::string_view answer);
// The sum of the files' sizes; an unreadable one adds 0.
std::int64_t totalSize(const std::vector<std::filesystem::path>& files);

} // namespace roza::CloudBackup
