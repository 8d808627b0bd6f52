#pragma once

// Finding the backups in a set of places, and bringing one back (as of its latest run or one of its
// kept days) into a library through the merge and restore run, which only adds.

#include "cloud/ArchiveList.h"
#include "cloud/LibraryArchive.h"
#include "platform/CloudBackup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza::CloudBackup {

// Every marked backup with a "library.json" in the places' "Roza Backup" folders, newest first; one
// without a readable date last.
std::vector<Found> findBackups(const std::vector<Place>& places);

// The plan of restoring the backup (and day) into the library, as the archive job: ArchiveJob::stop
// stops it ("Stopped."). Writes nothing. Throws LibraryActionError.
LibraryArchive::MergePlan restoreSource(const std::filesystem::path& backup, const std::optional<std::string>& day,
                                        const std::filesystem::path& library);
// Restores it. Throws LibraryActionError.
LibraryArchive::ImportSummary restore(const std::filesystem::path& backup, const std::optional<std::string>& day,
                                      const std::filesystem::path& library, const LibraryArchive::Progress& progress);

} // namespace roza::CloudBackup
