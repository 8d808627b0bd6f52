#include "intake/FilePrint.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "platform/FileHere.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace roza {

namespace {

// The print of an open file, which it closes.
std::optional<std::string> sha256HexOfDescriptor(int fd) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Left as it comes: the read fills what it gives, and a small file would otherwise pay for
    // clearing the whole piece.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kPiece);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        crypto_hash_sha256_update(&state, buffer.get(), std::size_t(got));
    }
    ::close(fd);
    Sha256 digest;
    crypto_hash_sha256_final(&state, digest.data());
    return hexLower(digest);
}

} // namespace

std::optional<std::string> sha256HexOfFile(const fs::path& file) {
    // Only a regular file is read: a list may name a FIFO or a device, which would never end.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return sha256HexOfDescriptor(fd);
}

std::optional<std::string> sha256HexOfFileBelow(const fs::path& folder, std::string_view relative) {
    const int fd = openRegularBelow(folder, relative);
    if (fd < 0) return std::nullopt;
    return sha256HexOfDescriptor(fd);
}

std::optional<FilePrint::Stamp> FilePrint::stampOf(const fs::path& file) {
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return Stamp{std::int64_t(info.st_dev), std::int64_t(info.st_ino), std::int64_t(info.st_size),
                 std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
}

bool FilePrint::matches(const fs::path& file) const { return stamp && stampOf(file) == stamp; }

std::map<std::string, FilePrint> FilePrint::printsConcurrently(const std::vector<std::string>& paths) {
    const std::set<std::string> distinct(paths.begin(), paths.end());
    const std::vector<std::string> list(distinct.begin(), distinct.end());
    std::vector<std::optional<FilePrint>> prints(list.size());
    ThreadPool::userInitiated().parallelFor(list.size(), [&](std::size_t i) {
        // The stamp is taken before and after the read: a file that changed meanwhile has no print.
        const auto before = stampOf(list[i]);
        auto hash = sha256HexOfFile(list[i]);
        if (!before || !hash || stampOf(list[i]) != before) return;
        prints[i] = FilePrint{std::move(*hash), before};
    });
    std::map<std::string, FilePrint> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (prints[i]) out.emplace(list[i], std::move(*prints[i]));
    return out;
}

bool FilePrint::fillMissing(const fs::path& filesFolder, Manifest& manifest) {
    // Read through the const list: taking an item for writing would copy every shared item.
    const ItemList& items = manifest.items;
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LibraryItem& item = items[i];
        if (wantsPrint(item)) wanted.push_back(i);
    }
    if (wanted.empty()) return false;
    std::vector<std::optional<std::string>> hashes(wanted.size());
    ThreadPool::userInitiated().parallelFor(wanted.size(), [&](std::size_t k) {
        const LibraryItem& item = items[wanted[k]];
        const fs::path file = item.file.front() == '/' ? fs::path(item.file.view()) : filesFolder / item.file;
        std::error_code error;
        // Only files whose data is here: reading one kept only in the cloud would bring it down.
        if (FileHere::state(file.string()) != FileHere::State::here || !fs::is_regular_file(file, error)) return;
        hashes[k] = sha256HexOfFile(file);
    });
    bool filled = false;
    for (std::size_t k = 0; k < wanted.size(); ++k)
        if (hashes[k]) {
            manifest.items.changing(wanted[k]).hash = std::move(*hashes[k]);
            filled = true;
        }
    return filled;
}

std::optional<std::size_t> FilePrint::firstItemWithPrint(const std::string& hash, const Manifest& manifest) {
    if (hash.empty()) return std::nullopt;
    for (std::size_t i = 0; i < manifest.items.size(); ++i)
        if (hasPrint(manifest.items[i], hash)) return i;
    return std::nullopt;
}

bool FilePrint::wantsPrint(const LibraryItem& item) {
    // Compared in place: reading the print would make a fresh text of it for every item of the list.
    // The print is asked first: it lies beside `deleted`, and most items have one, so a walk of a
    // long list reads that one part of them and not their file's name as well.
    return (!item.hash || item.hash == "") && !item.deleted && !item.file.empty();
}

bool FilePrint::hasPrint(const LibraryItem& item, const std::string& hash) {
    return !hash.empty() && !item.deleted && item.hash == hash;
}

} // namespace roza
