#pragma once

// Writing files so that a reader never sees half of one: whole to a temporary name, flushed, renamed
// into place, and the folder flushed, so the new file survives a power loss. A file someone reads
// later by its name is written by writeReplacing or writeOnceByLink, or placed and copied by
// platform/FilePlacing.h; the writers here that write straight at the name they are given
// (writeFresh, createFresh, createExclusive, copyExclusive, copyOpenedExclusive, copyExclusiveBelow)
// are for temporary names, since a process ended inside them leaves part of a file at that name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace roza {

// A failed file operation: the system's error number and the path it concerned.
class FileError : public std::runtime_error {
public:
    FileError(std::string what, std::filesystem::path path, int code);
    const std::filesystem::path& path() const { return path_; }
    int code() const { return code_; }

private:
    std::filesystem::path path_;
    int code_;
};

// The path made absolute, standardised and with its symbolic links resolved (as far as it exists),
// without a trailing slash: the one spelling under which the program keys a folder or a file.
std::filesystem::path resolvedPath(const std::filesystem::path& path);
// The file, its symbolic links resolved, when that is a regular file inside `folder` (itself resolved);
// none when it is missing, is no regular file, or leaves the folder through a link or "..".
std::optional<std::filesystem::path> regularFileInside(const std::filesystem::path& file,
                                                       const std::filesystem::path& folder);

// Whether anything is at the path, a symbolic link included (it is not followed, so a dangling one
// counts); false when the system can't say (no access on the way).
bool somethingAt(const std::filesystem::path& path);
// Opens the file at `path` (through symbolic links) for reading when it is a regular file, never
// blocking on a FIFO or a device: the descriptor (the caller closes it), or -1 with errno set.
int openRegularFile(const std::filesystem::path& path);

// The whole content of a regular file, or nothing when it cannot be read: a FIFO, a device or a file
// longer than this process can hold reads as nothing, at once. `spareCapacity` more bytes are
// reserved after the content (for readers that need room past the end).
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t spareCapacity = 0);
// The same into `out`, whose room is kept for the next read (a reader of long files one after the
// other writes into pages already there); false, and `out` empty, when the file cannot be read.
bool readFileInto(const std::filesystem::path& path, std::string& out, std::size_t spareCapacity = 0);
// The same from an open descriptor, from where it stands, taking at most `most` bytes when given:
// the room reserved is what the file claims, or `most` when that is less.
bool readOpenedInto(int fd, std::string& out, std::size_t spareCapacity = 0,
                    std::optional<std::uint64_t> most = std::nullopt);
// How much of the open file of `size` bytes, from its start, the disk holds: the bytes before its
// first hole (a stretch of a sparse file, which reads as zeros that cost no disk to plant), or `size`
// where the file system tells no holes.
std::uint64_t bytesHeld(int fd, std::uint64_t size);
// Creates `destination` holding the first `length` bytes of the open file `in`, flushed, only when
// nothing is there yet. Throws FileError (EEXIST when something is) and then leaves nothing behind.
void copyOpenedExclusive(int in, std::uint64_t length, const std::filesystem::path& destination);
// The whole content of a file; throws FileError when it cannot be read.
std::string readFileOrThrow(const std::filesystem::path& path);

// A hidden name beside `destination` for the file being made there: "." + a random text + "." +
// `purpose`. A write cut short there leaves nothing a reader of the folder takes for a file of its own.
std::filesystem::path hiddenBeside(const std::filesystem::path& destination, std::string_view purpose);

// Every temporary file is made fresh: what stands at its name (a symbolic link, or a second name of a
// file elsewhere, planted by whoever shares the folder) is removed first, and the file is created with
// O_CREAT | O_EXCL | O_NOFOLLOW, so a write never goes through to another file.

// Writes `data` to `temporary` (the caller's name for it, in the destination's folder), flushes it,
// calls `beforeRename` with the temporary path, renames it over `destination` and flushes the folder.
// On failure the temporary file is removed and FileError is thrown; the destination is untouched.
void writeReplacing(const std::filesystem::path& destination, std::string_view data,
                    const std::filesystem::path& temporary,
                    const std::function<void(const std::filesystem::path&)>& beforeRename = {});
// The same with a hidden temporary name of its own beside the destination.
void writeReplacing(const std::filesystem::path& destination, std::string_view data);

// A file that is held open so that the file system does not free its blocks yet: it does that when
// a file's last name and last descriptor are gone, and a rename that drops the last name of a file of
// many megabytes waits for it. Closed on a queue of its own when this is destroyed.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(int fd) : fd_(fd) {}
    HeldFile(HeldFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile();

private:
    int fd_ = -1;
};

// rename(2) of `from` over `to`, answering 0 or the rename's errno. The regular file it replaces is
// left in `replaced`, to be freed once that goes.
int renameHoldingReplaced(const std::filesystem::path& from, const std::filesystem::path& to, HeldFile& replaced);

// Writes `data` as a new file at `path`, flushed, in place of whatever stood there (a symbolic link
// is replaced, never written through). Throws FileError, and then leaves nothing at `path`.
void writeFresh(const std::filesystem::path& path, std::string_view data);

// Removes what is at `path` and creates a new empty file there for writing, as above: the descriptor
// (the caller closes it), or -1 with errno set.
int createFresh(const std::filesystem::path& path, mode_t mode = 0644);

// Creates `destination` holding `data`, flushed, only when nothing is there yet. Returns false when
// something already is; throws FileError on any other failure (and leaves nothing behind).
bool createExclusive(const std::filesystem::path& destination, std::string_view data);

// Creates `destination` as a flushed copy of the regular file `source` (cloned where the file system
// can) with the source's access and modification times, only when nothing is there yet. Throws FileError (EEXIST when
// something is) and then leaves nothing behind. Without `flush` the caller flushes the copies itself
// (many at once, with syncfs).
void copyExclusive(const std::filesystem::path& source, const std::filesystem::path& destination, bool flush = true);
// A copy of the regular file `source` made as an unnamed file in `folder`, with the source's times
// and not flushed: it takes a name only through linkUnnamed, so a copy never named leaves nothing
// behind, even after a crash. The open descriptor (the caller closes it), or -1 where the file system
// makes no unnamed files. Throws FileError.
int copyUnnamed(const std::filesystem::path& source, const std::filesystem::path& folder);
// Gives the unnamed file open as `fd` the name `destination`; false with errno set (EEXIST when
// something has that name).
bool linkUnnamed(int fd, const std::filesystem::path& destination);

// Opens the regular file at `relative` below `folder` for reading, never through a symbolic link (on
// the way or at the end) and never blocking on a FIFO or a device: the descriptor (the caller closes
// it), or -1 with errno set. `relative` must be a relative path without "." or ".." parts.
int openRegularBelow(const std::filesystem::path& folder, std::string_view relative);
// The whole content of that file, or nothing when it cannot be opened so or read.
std::optional<std::string> readRegularBelow(const std::filesystem::path& folder, std::string_view relative);
// copyExclusive of that file; without `flush` the copy is not forced to the disk (a copy that lives
// only as long as the work that made it). Throws FileError.
void copyExclusiveBelow(const std::filesystem::path& folder, std::string_view relative,
                        const std::filesystem::path& destination, bool flush = true);

// Writes `data` once: whole to `temporary`, flushed, then hard-linked to `destination`, which appears
// complete or not at all. Returns false when `destination` already exists. The temporary is removed.
bool writeOnceByLink(const std::filesystem::path& destination, std::string_view data,
                     const std::filesystem::path& temporary);

// Removes the file (or empty folder) at `relative` below `folder`, never outside it: `relative` must
// be a relative path without "." or ".." parts, and no folder on the way is followed through a
// symbolic link (a link itself is removed, not what it points to). False when nothing was removed.
bool removeBelow(const std::filesystem::path& folder, std::string_view relative);

// Opens the folder at `relative` below `folder` (as for removeBelow), never through a symbolic link on
// the way or at the end: the descriptor (the caller closes it), or -1 with errno set (ELOOP for a link).
int openFolderBelow(const std::filesystem::path& folder, std::string_view relative);
// Makes the folder at `relative` below `folder` with every folder on the way, each a real folder: a
// symbolic link in the place of one is refused, never followed. `folder` itself is taken as it is.
// Throws FileError: "<path> is a link, not a folder" (ELOOP), or the file system's error.
void makeFoldersBelow(const std::filesystem::path& folder, std::string_view relative);

// Makes the folder (and its missing parents) and holds it to its owner alone (mode 0700); false when
// it cannot, or when a symbolic link or a file stands where the folder goes.
bool makePrivateFolder(const std::filesystem::path& folder);
// Whether `folder` is this user's alone: a real folder (not a symbolic link), owned by this user and
// open to no one else (no rights for the group or others), so nobody else can plant a file, a link
// or a socket in it.
bool isPrivateFolder(const std::filesystem::path& folder);

// Flushes a folder's entries to the disk; ignores a folder that cannot be opened.
void syncFolder(const std::filesystem::path& folder);

// The "file://" URL text of an absolute path, percent-encoded as URL paths are; a folder's ends in "/".
std::string fileURLText(const std::filesystem::path& path, bool folder);

// Opens a file for appending, creating it when missing, never through what stands at its name if that
// is not a regular file: a symbolic link (planted by whoever shares the folder), a FIFO or a device is
// removed and a new file made, so an append never writes another file nor waits for a reader. The
// descriptor (the caller closes it), or -1 with errno set. With `alsoRead` the descriptor reads too.
int openForAppend(const std::filesystem::path& path, mode_t mode = 0644, bool alsoRead = false);
// Appends bytes to a file opened so; throws FileError.
void appendToFile(const std::filesystem::path& path, std::string_view data);
// Appends every byte of `data` to `fd`, a file open for appending whose size before the write is
// `before`: true when all of it went in; otherwise (a full disk, a file size limit) the file is cut
// back to `before`, so that no part of the write stays, and false. A negative `before` cuts nothing.
bool appendWholeOrCutBack(int fd, std::string_view data, off_t before);

} // namespace roza
