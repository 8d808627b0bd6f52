#pragma once

// Files of folders that other processes watch and copy (a mailbox in a cloud drive, originals
// fetched from it): a file shows under its final name only when it is whole, since it is written
// under ".roza-part-" + its name and moved into place by one rename; listings leave out every name
// that begins with "."; reads go through the cloud drive's status layer. Free functions without
// state, but for two process-wide switches that the live sync run sets before any write.

#include "platform/CloudFileStatus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

inline constexpr std::string_view kPartPrefix = ".roza-part-";

// Seconds to sleep after each piece of 1024 bytes; 0 (the default) writes a file in one go.
// ROZA_SYNC_SLOW as a number, read by the live run.
extern std::atomic<double> pieceWritePause;
// When on, a write in pieces ends the process with SIGKILL after the piece that brings the bytes
// written to at least half the total.
extern std::atomic<bool> stopHalfway;
// ROZA_SYNC_SLOW read as a number of seconds: 0 when unset or not a finite number of 0 or more.
double pieceWritePauseFromEnvironment();

// Makes the folder with its parents. Throws FileError ("could not make the folder").
void makeFolders(const std::filesystem::path& folder);

// The part file beside a target.
std::filesystem::path partFileOf(const std::filesystem::path& target);

// How long a part file stays unwritten at most while its write runs: a write touches it at least once
// a piece (pieceWritePause apart), so one untouched this long was left by a write that ended, killed
// or failed. Ten minutes, or four pauses where that is longer.
std::chrono::seconds partFileStaleAfter();
// Removes the part files in the folder `relative` below `root` last written longer than
// partFileStaleAfter() before `now`, which no later write takes over where their names are new each
// time (notes, snapshots): the number removed. Nothing is removed through a symbolic link, on the way
// to the folder or in it. A folder that is not there, or a file that cannot be removed, is no error.
std::size_t removeStalePartFiles(const std::filesystem::path& root, std::string_view relative,
                                 std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// Makes the target's folder with its parents, writes the bytes under the part name (in pieces while
// pieceWritePause is above 0), flushes it, renames it over the target and flushes the folder.
// Throws FileError: the file system's, or EIO ("could not be moved into place") when the rename
// fails, after the part file was removed. The target is untouched on failure.
void writeFileInPieces(std::string_view bytes, const std::filesystem::path& target);

// The same for a copy of a regular file (cloned where the file system can), flushed.
void cloneFileIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target);

// The names of the folder's entries, those beginning with "." left out, in ascending order; an
// empty list when nothing is at the path; nothing when something is there but cannot be listed.
std::optional<std::vector<std::string>> namesInFolder(const std::filesystem::path& folder);

// The file's bytes through the cloud drive's status layer (which brings down a file held only in
// the cloud), or nothing when it cannot be read or is larger than `limit` bytes.
std::optional<std::string> readCloudFile(const std::filesystem::path& file, std::uint64_t limit);
// True when the drive reports the file uploaded; its copy here is then freed when it is current.
bool evictIfUploaded(const std::filesystem::path& file);

// A file name free in the folder: base ("Untitled" when empty) with ".ext" when the extension is not
// empty, else "base 2", "base 3", ... up to "base <last>", then base and a new UUID, unchecked.
std::string freeFileName(std::string_view base, std::string_view extension, const std::filesystem::path& folder,
                         int last = 9999);

} // namespace roza
