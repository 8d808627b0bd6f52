/*
 * Finds marked backups in the given places and hands one to the library archive code, either to
 * plan a restore or to carry it out. Both operations go through checkedSource first and only then
 * claim the archive job, so a refused request doesn't take the job. The job's cancel flag is what
 * lets a stop reach the running work.
 */
#include "cloud/BackupRestore.h"

#include "base/ThreadPool.h"
#include "cloud/ArchiveJob.h"
#include "cloud/ArchiveSource.h"
#include "cloud/BackupPlaces.h"
#include "library/LibraryActionError.h"
#include "library/MacPrivacy.h"
#include "library/PathTests.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

namespace roza::CloudBackup {

namespace fs = std::filesystem;

std::vector<Found> findBackups(const std::vector<Place>& places) {
    std::vector<Found> found;
    for (const Place& place : places) {
        std::vector<fs::path> entries;
        std::error_code error;
        // A place without a backup root sets `error`, so the loop doesn't run and the place simply
        // adds nothing.
        for (fs::directory_iterator entry(place.url / kBackupRootName, error), end; !error && entry != end;
             entry.increment(error))
            if (!entry->path().filename().string().starts_with('.')) entries.push_back(entry->path());
        // One slot for each entry keeps the results in listing order whichever thread ends first;
        // a slot left empty was no backup.
        std::vector<std::optional<Found>> slots(entries.size());
        std::mutex lock;
        ThreadPool::utility().parallelFor(entries.size(), [&](std::size_t at) {
            const fs::path& folder = entries[at];
            std::optional<Mark> mark = readMark(folder);
            // backUp writes the mark when it makes the folder but the list only near the end, so a
            // first run cut short leaves a mark without a list and isn't offered.
            if (!mark || !isRegularFile(folder / "library.json")) return;
            Found backup{folder, place, *mark, std::nullopt, historyDays(folder)};
            struct stat facts {};
            if (::stat((folder / "library.json").c_str(), &facts) == 0)
                backup.updated =
                    static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
            std::lock_guard<std::mutex> hold(lock);
            slots[at] = std::move(backup);
        });
        for (std::optional<Found>& slot : slots)
            if (slot) found.push_back(std::move(*slot));
    }
    // Equal times keep the order of the places, as the sort is stable. A missing time counts as
    // -1e300, which puts it after real ones.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.updated.value_or(-1e300) > b.updated.value_or(-1e300);
    });
    return found;
}

namespace {

// The checks both restore operations make before they take the archive job.
FolderSource checkedSource(const fs::path& backup, const std::optional<std::string>& day, const fs::path& library) {
    if (samePath(backup.string(), library.string())) throw LibraryActionError("Pick a backup, not the library itself");
    // The day becomes part of a file name below, so its form is checked before the path is built.
    if (day && !isDay(*day)) throw LibraryActionError("That day isn't in the backup");
    if (MacPrivacy::isFolderRefused(backup)) throw LibraryActionError(privacyText(backup));
    if (MacPrivacy::isFolderRefused(library)) throw LibraryActionError(privacyText(library));
    if (!day) return FolderSource(backup);
    // A kept day has only its own list under "history"; the item files are shared with the latest
    // run, so the backup folder is passed as well.
    return FolderSource(backup, backup / "history" / (*day + ".json"));
}

} // namespace

LibraryArchive::MergePlan restoreSource(const fs::path& backup, const std::optional<std::string>& day,
                                        const fs::path& library) {
    FolderSource source = checkedSource(backup, day, library);
    ArchiveJob::Claim job;
    return LibraryArchive::planFromSource(source, library, job.cancel());
}

LibraryArchive::ImportSummary restore(const fs::path& backup, const std::optional<std::string>& day,
                                      const fs::path& library, const LibraryArchive::Progress& progress) {
    FolderSource source = checkedSource(backup, day, library);
    // Held as a named local so that the claim lasts until importItems returns.
    ArchiveJob::Claim job;
    return LibraryArchive::importItems(library, source, false, job.cancel(), progress);
}

} // namespace roza::CloudBackup
