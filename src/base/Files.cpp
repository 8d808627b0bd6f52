#include "base/Files.h"

#include "base/Digest.h"
#include "base/PagePrefault.h"
#include "base/SerialQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace roza {

namespace {

[[noreturn]] void fail(const std::string& action, const fs::path& path, int code) {
    throw FileError(action + " " + path.string() + ": " + std::strerror(code), path, code);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void writeAll(int fd, std::string_view data, const fs::path& path) {
    const char* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Writes and flushes a new file at `path`, made with O_CREAT | O_EXCL | O_NOFOLLOW, so that nothing
// that stood there is written through (see createFresh). A file the disk could not take whole is
// removed, so that it holds no space (and no half).
void writeFlushed(const fs::path& path, std::string_view data, mode_t mode = 0666) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    if (fd.get() < 0) fail("cannot create", path, errno);
    try {
        writeAll(fd.get(), data, path);
        if (::fsync(fd.get()) != 0) fail("cannot flush", path, errno);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    if (::close(fd.release()) != 0) {
        int code = errno;
        ::unlink(path.c_str());
        fail("cannot close", path, code);
    }
}

// The descriptor `opened` (opened without blocking) when it is of a regular file, its reads made to
// block again; else it is closed and -1 answered with errno set.
int keptWhenRegular(int opened) {
    Descriptor file(opened);
    if (file.get() < 0) return -1;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file.release();
}

fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

FileError::FileError(std::string what, fs::path path, int code)
    : std::runtime_error(std::move(what)), path_(std::move(path)), code_(code) {}

fs::path resolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

std::optional<fs::path> regularFileInside(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    if (error || !fs::is_regular_file(real, error)) return std::nullopt;
    const fs::path allowed = fs::canonical(folder, error);
    if (error) return std::nullopt;
    auto part = real.begin();
    for (auto wanted = allowed.begin(); wanted != allowed.end(); ++wanted, ++part)
        if (part == real.end() || *part != *wanted) return std::nullopt;
    if (part == real.end()) return std::nullopt;
    return real;
}

bool somethingAt(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

int openRegularFile(const fs::path& path) {
    // Not blocking, so that a FIFO or a device is refused instead of waiting for a writer.
    return keptWhenRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

std::uint64_t bytesHeld(int fd, std::uint64_t size) {
    // The question moves the descriptor's offset: it is put back.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    if (at >= 0) ::lseek(fd, at, SEEK_SET);
    // A file system that tells no holes answers the end of the file, or refuses the question.
    if (hole < 0) return size;
    return std::min<std::uint64_t>(size, std::uint64_t(hole));
}

bool readFileInto(const fs::path& path, std::string& out, std::size_t spareCapacity) {
    out.clear();
    Descriptor fd(openRegularFile(path));
    if (fd.get() < 0) return false;
    return readOpenedInto(fd.get(), out, spareCapacity);
}

bool readOpenedInto(int fd, std::string& out, std::size_t spareCapacity, std::optional<std::uint64_t> most) {
    out.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    // The room is what the file claims, or the most the caller takes of it.
    std::uint64_t claimed = std::uint64_t(std::max<off_t>(0, info.st_size));
    if (most) claimed = std::min(claimed, *most);
    const std::size_t room = out.capacity();
    try {
        out.reserve(static_cast<std::size_t>(claimed) + spareCapacity);
    } catch (const std::bad_alloc&) {
        // Longer than this process can hold: as unreadable as a damaged file.
        return false;
    }
    // A long file's fresh room is faulted in at once, in the kernel's large pages where it has them
    // free: one fault for each 2 MB rather than for each 4 KB as the reads below first write it, and
    // as few pages to give back when the text goes (a 71 MB list freed in 4 KB pages took some 10 ms
    // of processor time).
    constexpr std::size_t kLongFile = std::size_t(4) << 20;
    if (out.capacity() > room && out.capacity() >= kLongFile) populateInLargePages(out.data(), out.capacity());
    char buffer[1 << 16];
    for (;;) {
        std::size_t want = sizeof buffer;
        if (most) {
            if (out.size() >= *most) break;
            want = std::size_t(std::min<std::uint64_t>(want, *most - out.size()));
        }
        ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        if (got == 0) break;
        try {
            out.append(buffer, static_cast<std::size_t>(got));
        } catch (const std::bad_alloc&) {
            // A file that grows while it is read, past what this process can hold.
            std::string().swap(out);
            return false;
        }
    }
    return true;
}

std::optional<std::string> readFile(const fs::path& path, std::size_t spareCapacity) {
    std::string out;
    if (!readFileInto(path, out, spareCapacity)) return std::nullopt;
    return out;
}

std::string readFileOrThrow(const fs::path& path) {
    auto content = readFile(path);
    if (!content) fail("cannot read", path, errno ? errno : EIO);
    return std::move(*content);
}

void writeReplacing(const fs::path& destination, std::string_view data, const fs::path& temporary,
                    const std::function<void(const fs::path&)>& beforeRename) {
    // A temporary name is made fresh: a link or a second name of another file planted there is
    // removed, never written through.
    ::unlink(temporary.c_str());
    writeFlushed(temporary, data);
    try {
        if (beforeRename) beforeRename(temporary);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) fail("cannot rename into", destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folderOf(destination));
}

void writeReplacing(const fs::path& destination, std::string_view data) {
    writeReplacing(destination, data, hiddenBeside(destination, "writing"));
}

fs::path hiddenBeside(const fs::path& destination, std::string_view purpose) {
    return folderOf(destination) / ("." + uuidString() + "." + std::string(purpose));
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        HeldFile gone(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldFile::~HeldFile() {
    if (fd_ < 0) return;
    // A queue of its own, so that no other work keeps the freed space waiting.
    static SerialQueue* closing = new SerialQueue("roza.files.let-go");
    closing->async([fd = fd_] { ::close(fd); });
}

int renameHoldingReplaced(const fs::path& from, const fs::path& to, HeldFile& replaced) {
    // Not through a symbolic link (the rename replaces the link), nor waiting on a pipe.
    int held = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (held >= 0 && (::fstat(held, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(held);
        held = -1;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        replaced = HeldFile(held);
        return 0;
    }
    int code = errno;
    if (held >= 0) {
        // A file system that will not replace a file still open (a Windows share) gets a plain rename.
        ::close(held);
        code = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    return code;
}

void writeFresh(const fs::path& path, std::string_view data) {
    ::unlink(path.c_str());
    writeFlushed(path, data, 0644);
}

int createFresh(const fs::path& path, mode_t mode) {
    ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool createExclusive(const fs::path& destination, std::string_view data) {
    try {
        writeFlushed(destination, data);
    } catch (const FileError& error) {
        if (error.code() == EEXIST && error.path() == destination) return false;
        throw;
    }
    syncFolder(folderOf(destination));
    return true;
}

namespace {

// The parts of a relative path, or nothing when it is absolute, empty or holds a "." or ".." part.
std::optional<std::vector<std::string>> partsBelow(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        std::string part(relative.substr(start, slash - start));
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

void copyOpened(Descriptor& in, const fs::path& source, const fs::path& destination, bool flush);

// The folder `folder` opened, then the first `steps` of `parts` below it, each a real folder opened
// without following a symbolic link: the descriptor, or -1 with errno set (ELOOP for a link).
int openSteps(const fs::path& folder, const std::vector<std::string>& parts, std::size_t steps) {
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return -1;
    for (std::size_t i = 0; i < steps; ++i) {
        const int next = ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        at.reset(next);
    }
    return at.release();
}

} // namespace

int openRegularBelow(const fs::path& folder, std::string_view relative) {
    const auto parts = partsBelow(relative);
    if (!parts) {
        errno = EINVAL;
        return -1;
    }
    Descriptor at(openSteps(folder, *parts, parts->size() - 1));
    if (at.get() < 0) return -1;
    // Not blocking, so that a FIFO or a device is refused below instead of waiting for a writer.
    return keptWhenRegular(::openat(at.get(), parts->back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

std::optional<std::string> readRegularBelow(const fs::path& folder, std::string_view relative) {
    Descriptor in(openRegularBelow(folder, relative));
    if (in.get() < 0) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, std::size_t(got));
    }
    return bytes;
}

void copyExclusiveBelow(const fs::path& folder, std::string_view relative, const fs::path& destination, bool flush) {
    const fs::path source = folder / fs::path(std::string(relative));
    Descriptor in(openRegularBelow(folder, relative));
    if (in.get() < 0) fail("cannot open", source, errno);
    copyOpened(in, source, destination, flush);
}

void copyOpenedExclusive(int in, std::uint64_t length, const fs::path& destination) {
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) fail("cannot create", destination, errno);
    try {
        // In the kernel where it can (a shared extent on file systems that have them), else by hand.
        off_t from = 0, to = 0;
        while (std::uint64_t(from) < length) {
            const ssize_t copied =
                ::copy_file_range(in, &from, out.get(), &to, std::size_t(length - std::uint64_t(from)), 0);
            if (copied < 0 && errno == EINTR) continue;
            if (copied <= 0) break;
        }
        char buffer[1 << 16];
        while (std::uint64_t(from) < length) {
            const ssize_t got = ::pread(
                in, buffer, std::size_t(std::min<std::uint64_t>(sizeof buffer, length - std::uint64_t(from))), from);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail("cannot read for", destination, errno);
            if (got == 0) break;
            if (::lseek(out.get(), to, SEEK_SET) != to) fail("cannot write", destination, errno);
            writeAll(out.get(), std::string_view(buffer, std::size_t(got)), destination);
            from += got;
            to += got;
        }
        if (::fsync(out.get()) != 0) fail("cannot flush", destination, errno);
        if (::close(out.release()) != 0) fail("cannot close", destination, errno);
    } catch (...) {
        ::unlink(destination.c_str());
        throw;
    }
}

void copyExclusive(const fs::path& source, const fs::path& destination, bool flush) {
    // Not blocking: a FIFO named as the source is refused below instead of waiting for a writer.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) fail("cannot open", source, errno);
    copyOpened(in, source, destination, flush);
}

namespace {

// Checks that the opened source is a regular file, its facts in `info`, and lets its reads block again.
void readyForCopy(Descriptor& in, const fs::path& source, struct stat& info) {
    if (::fstat(in.get(), &info) != 0) fail("cannot read", source, errno);
    if (!S_ISREG(info.st_mode)) fail("cannot copy", source, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (const int flags = ::fcntl(in.get(), F_GETFL); flags >= 0) ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
}

// Fills the empty `out` with the bytes of `in` (cloned where the file system can) and gives it the
// source's access and modification times.
void copyContents(Descriptor& in, const struct stat& info, int out, const fs::path& source,
                  const fs::path& destination) {
    if (::ioctl(out, FICLONE, in.get()) != 0) {
        // No clone across file systems or on this one: copy_file_range, then plain reads and writes.
        bool ranged = true;
        for (off_t left = info.st_size; left > 0;) {
            const ssize_t copied = ::copy_file_range(in.get(), nullptr, out, nullptr, std::size_t(left), 0);
            if (copied < 0 && errno == EINTR) continue;
            if (copied <= 0) {
                ranged = false;
                break;
            }
            left -= copied;
        }
        if (!ranged) {
            if (::ftruncate(out, 0) != 0 || ::lseek(in.get(), 0, SEEK_SET) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
                fail("cannot copy to", destination, errno);
            char buffer[1 << 16];
            for (;;) {
                const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) fail("cannot read", source, errno);
                if (got == 0) break;
                writeAll(out, std::string_view(buffer, std::size_t(got)), destination);
            }
        }
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(out, times) != 0) fail("cannot date", destination, errno);
}

void copyOpened(Descriptor& in, const fs::path& source, const fs::path& destination, bool flush) {
    struct stat info {};
    readyForCopy(in, source, info);
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) fail("cannot create", destination, errno);
    try {
        copyContents(in, info, out.get(), source, destination);
        if (flush && ::fsync(out.get()) != 0) fail("cannot flush", destination, errno);
        if (::close(out.release()) != 0) fail("cannot close", destination, errno);
    } catch (...) {
        ::unlink(destination.c_str());
        throw;
    }
}

} // namespace

int copyUnnamed(const fs::path& source, const fs::path& folder) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) fail("cannot open", source, errno);
    struct stat info {};
    readyForCopy(in, source, info);
    Descriptor out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        // Kernels without unnamed files take the flag for O_DIRECTORY and answer EISDIR.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
        fail("cannot create in", folder, errno);
    }
    copyContents(in, info, out.get(), source, folder / source.filename());
    return out.release();
}

bool linkUnnamed(int fd, const fs::path& destination) {
    // Naming the descriptor itself spares a walk through /proc, but older kernels let only a
    // privileged caller do it; once refused, every later link goes through /proc.
    static std::atomic<bool> direct{true};
    if (direct.load()) {
        if (::linkat(fd, "", AT_FDCWD, destination.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
        direct = false;
    }
    const std::string named = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, named.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool writeOnceByLink(const fs::path& destination, std::string_view data, const fs::path& temporary) {
    ::unlink(temporary.c_str());
    writeFlushed(temporary, data);
    int result = ::link(temporary.c_str(), destination.c_str());
    int code = errno;
    ::unlink(temporary.c_str());
    if (result != 0) {
        if (code == EEXIST) return false;
        fail("cannot link", destination, code);
    }
    syncFolder(folderOf(destination));
    return true;
}

bool removeBelow(const fs::path& folder, std::string_view relative) {
    const auto below = partsBelow(relative);
    if (!below) return false;
    const std::vector<std::string>& parts = *below;
    Descriptor at(openSteps(folder, parts, parts.size() - 1));
    if (at.get() < 0) return false;
    const std::string& last = parts.back();
    if (::unlinkat(at.get(), last.c_str(), 0) == 0) return true;
    return errno == EISDIR && ::unlinkat(at.get(), last.c_str(), AT_REMOVEDIR) == 0;
}

int openFolderBelow(const fs::path& folder, std::string_view relative) {
    const auto parts = partsBelow(relative);
    if (!parts) {
        errno = EINVAL;
        return -1;
    }
    return openSteps(folder, *parts, parts->size());
}

void makeFoldersBelow(const fs::path& folder, std::string_view relative) {
    const auto parts = partsBelow(relative);
    if (!parts) fail("cannot make", folder / fs::path(std::string(relative)), EINVAL);
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) fail("cannot open", folder, errno);
    fs::path reached = folder;
    for (const std::string& part : *parts) {
        reached /= part;
        if (::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot make", reached, errno);
        const int next = ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat info {};
            if (::fstatat(at.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                throw FileError(reached.string() + " is a link, not a folder", reached, ELOOP);
            fail("cannot open", reached, error);
        }
        at.reset(next);
    }
}

bool makePrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || fs::is_symlink(folder, error) || !fs::is_directory(folder, error)) return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

void syncFolder(const fs::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

int openForAppend(const fs::path& path, mode_t mode, bool alsoRead) {
    for (int attempt = 0;; ++attempt) {
        // Not following a link at the name, and not waiting on a FIFO for a reader (it refuses at once).
        const int fd =
            ::open(path.c_str(),
                   (alsoRead ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        int code = errno;
        if (fd >= 0) {
            struct stat facts {};
            if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
                // Later writes block as writes to a file do.
                ::fcntl(fd, F_SETFL, O_APPEND);
                return fd;
            }
            ::close(fd);
            code = EINVAL;
        } else if (code != ELOOP && code != ENXIO) {
            return -1;
        }
        if (attempt > 0 || ::unlink(path.c_str()) != 0) {
            errno = code;
            return -1;
        }
    }
}

void appendToFile(const fs::path& path, std::string_view data) {
    Descriptor fd(openForAppend(path, 0666));
    if (fd.get() < 0) fail("cannot open", path, errno);
    writeAll(fd.get(), data, path);
}

bool appendWholeOrCutBack(int fd, std::string_view data, off_t before) {
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t written = ::write(fd, data.data() + at, data.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (before >= 0) {
                int cut;
                do {
                    cut = ::ftruncate(fd, before);
                } while (cut < 0 && errno == EINTR);
            }
            return false;
        }
        at += static_cast<std::size_t>(written);
    }
    return true;
}

std::string fileURLText(const fs::path& path, bool folder) {
    static constexpr std::string_view kept = "-._~/!$&'()*+,;=:@";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kept.find(static_cast<char>(c)) != std::string_view::npos) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 15]);
        }
    }
    if (folder && url.back() != '/') url.push_back('/');
    return url;
}

} // namespace roza
