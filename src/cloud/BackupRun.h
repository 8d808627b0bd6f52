#pragma once

// One backup run: copies a library's changed item files, link covers, item list and board canvases
// into its backup folder, keeps earlier days' lists by the keep rule and marks the folder. Files are
// written unnamed (or under ".roza-part-" names) and take their final names only once flushed, so no
// half-written file carries one, and the backup's "library.json" is replaced in one rename: it is
// never missing.

#include "library/CancelFlag.h"
#include "platform/CloudBackup.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace roza {

struct Manifest;

namespace CloudBackup {

// What a listing knows of one file.
struct FileFacts {
    std::int64_t size = 0;
    std::int64_t modified = 0; // whole seconds since 1970
    bool operator==(const FileFacts&) const = default;
};
// The regular files directly in one folder (links followed), hidden names left out.
using Listing = std::map<std::string, FileFacts>;

// Coarse file systems keep modification times to 2 seconds.
inline constexpr std::int64_t kTimeTolerance = 2;

// The folder's listing; empty when it is missing. Throws LibraryActionError when it can't be listed.
Listing filesIn(const std::filesystem::path& folder);
// The library's files without those only items in the Trash name.
Listing wantedFiles(Listing library, const Manifest& manifest);
// The wanted files the backup lacks or holds with another size or modification time. Size alone
// would keep an edit that leaves a file's size as it was out of the backup for good.
Listing filesToCopy(const Listing& wanted, const Listing& backup);
// Copies the link covers that are missing or changed; the names now in the backup's "covers".
std::set<std::string> copyCovers(const Manifest& manifest, const std::filesystem::path& library,
                                 const std::filesystem::path& backup);
// Brings the backup's "canvas" folder in line with the library's canvases. Throws LibraryActionError.
void copyCanvases(const std::filesystem::path& library, const std::filesystem::path& backup);

using StepReport = std::function<void(const Step&)>;

// The run. Throws LibraryActionError with the text the user reads.
Outcome backUp(const std::filesystem::path& library, const std::filesystem::path& placeRoot, Keep keep,
               const std::string& mac, double now, const std::optional<std::filesystem::path>& remembered,
               const CancelFlag& stop, const StepReport& progress = {});

// The folder whose space is asked: tests put their own answer in place (bytes free, or none).
std::function<std::optional<std::int64_t>(const std::filesystem::path&)>& freeRoomCheck();

} // namespace CloudBackup

} // namespace roza
