/*
 * Both writers take one path: make the parent folder, fill the part file, then hand it to
 * moveIntoPlace. Their failures are thrown as FileError, while clean-up, listing and reading
 * answer with a count or an empty optional. The writer and the clean-up share pieceWritePause, so
 * that a slow write still running is not taken for one left behind.
 */
#include "sync/SyncFolderFiles.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza {

std::atomic<double> pieceWritePause{0.0};
std::atomic<bool> stopHalfway{false};

namespace {

constexpr std::size_t kPiece = 1024;

// A write may take fewer bytes than asked: if 1000 of 1024 go, the loop comes round for the other
// 24. A signal that interrupts it before any byte is written only repeats the call.
void writeAll(int fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw FileError("could not write", path, errno);
        data += written;
        size -= std::size_t(written);
    }
}

void moveIntoPlace(const fs::path& part, const fs::path& target) {
    if (::rename(part.c_str(), target.c_str()) != 0) {
        ::unlink(part.c_str());
        throw FileError("could not be moved into place", target, EIO);
    }
    // The rename changes the folder, not the file, so the folder needs its own flush for the new
    // name to outlast a power cut.
    syncFolder(target.parent_path());
}

} // namespace

void makeFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw FileError("could not make the folder", folder, error.value());
}

double pieceWritePauseFromEnvironment() {
    auto seconds = numberIn(Environment::value("ROZA_SYNC_SLOW"));
    return seconds && *seconds > 0 ? *seconds : 0.0;
}

// Staying in the target's folder keeps the rename within one directory. "a.json" is written as
// ".roza-part-a.json", the same name each time, so a later write of that target meets the part
// file of an earlier one.
fs::path partFileOf(const fs::path& target) {
    return target.parent_path() / (std::string(kPartPrefix) + target.filename().string());
}

std::chrono::seconds partFileStaleAfter() {
    const auto pauses = std::chrono::duration<double>(4 * pieceWritePause.load());
    // A pause of 30 s gives 120 s, so ten minutes hold; one of 200 s gives 800 s. Rounding up
    // keeps a fraction of a second from shortening the wait.
    return std::max<std::chrono::seconds>(std::chrono::minutes(10), std::chrono::ceil<std::chrono::seconds>(pauses));
}

std::size_t removeStalePartFiles(const fs::path& root, std::string_view relative, fs::file_time_type now) {
    const auto staleBefore = now - partFileStaleAfter();
    // Listed and removed through the folder itself, opened without following a link on the way: what
    // a link leads to is never removed.
    const int fd = openFolderBelow(root, relative);
    if (fd < 0) return 0;
    // On success the stream owns the descriptor and closedir closes it; only on failure is it
    // closed by hand.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kPartPrefix)) continue;
        struct stat info {};
        // The entry itself is examined, so a link or folder that bears the prefix is passed over.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // The file's time is brought to the file clock first, as the two clocks may count from
        // different starts. A file exactly at the limit stays.
        if (std::chrono::file_clock::from_sys(modified) >= staleBefore) continue;
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(folder);
    return removed;
}

void writeFileInPieces(std::string_view bytes, const fs::path& target) {
    makeFolders(target.parent_path());
    const fs::path part = partFileOf(target);
    const double pause = pieceWritePause.load();
    const int fd = createFresh(part);
    if (fd < 0) throw FileError("could not open", part, errno);
    try {
        if (pause > 0) {
            for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
                const std::size_t end = std::min(offset + kPiece, bytes.size());
                writeAll(fd, bytes.data() + offset, end - offset, part);
                // With 4096 bytes this strikes after the second piece, when 2048 are written.
                // SIGKILL lets no clean-up run, so the part file stays behind.
                if (stopHalfway.load() && end >= bytes.size() / 2) ::kill(::getpid(), SIGKILL);
                std::this_thread::sleep_for(std::chrono::duration<double>(pause));
            }
        } else {
            writeAll(fd, bytes.data(), bytes.size(), part);
        }
        // Flushed before the rename, or a crash could leave the final name on contents that never
        // reached the disk.
        if (::fsync(fd) != 0) throw FileError("could not flush", part, errno);
    } catch (...) {
        // A write the disk could not take whole leaves no part file holding the space left.
        ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Kept before the unlink, which may overwrite errno.
        const int code = errno;
        ::unlink(part.c_str());
        throw FileError("could not close", part, code);
    }
    moveIntoPlace(part, target);
}

void cloneFileIntoPlace(const fs::path& source, const fs::path& target) {
    makeFolders(target.parent_path());
    const fs::path part = partFileOf(target);
    ::unlink(part.c_str());
    try {
        copyExclusive(source, part);
    } catch (const FileError&) {
        ::unlink(part.c_str());
        // The copy's own error code is not passed on: callers get EIO, as for a failed rename.
        throw FileError("could not be copied into place", target, EIO);
    }
    moveIntoPlace(part, target);
}

std::optional<std::vector<std::string>> namesInFolder(const fs::path& folder) {
    std::vector<std::string> names;
    // Read entry by entry, no path made of each: a folder of a hundred thousand cards is listed at
    // every pass.
    DIR* const listing = ::opendir(folder.c_str());
    if (!listing) {
        std::error_code existence;
        if (fs::symlink_status(folder, existence).type() != fs::file_type::not_found && !existence) return std::nullopt;
        return names;
    }
    int failure = 0;
    while (true) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart. A listing cut short by an error is dropped whole.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            failure = errno;
            break;
        }
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    if (failure != 0) return std::nullopt;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return canonicalOrder(a, b) < 0; });
    return names;
}

std::optional<std::string> readCloudFile(const fs::path& file, std::uint64_t limit) {
    return CloudFileStatus::shared()->read(file, limit);
}

bool evictIfUploaded(const fs::path& file) {
    auto status = CloudFileStatus::shared();
    if (!status->isUploaded(file)) return false;
    // The result speaks of the upload alone: an uploaded file with no copy here still gives true.
    if (status->isDownloaded(file)) status->evict(file);
    return true;
}

std::string freeFileName(std::string_view base, std::string_view extension, const fs::path& folder, int last) {
    const std::string stem = base.empty() ? std::string("Untitled") : std::string(base);
    const std::string ending = extension.empty() ? std::string() : "." + std::string(extension);
    for (int n = 1; n <= last; ++n) {
        std::string candidate = n == 1 ? stem + ending : stem + " " + std::to_string(n) + ending;
        std::error_code error;
        // The link itself is looked at, so a name held by a dangling link counts as taken. With
        // "Photo.jpg" present, "Photo 2.jpg" is tried next.
        if (fs::symlink_status(folder / candidate, error).type() == fs::file_type::not_found) return candidate;
    }
    return stem + " " + uuidString() + ending;
}

} // namespace roza
