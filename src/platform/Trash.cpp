#include "platform/Trash.h"

#include "base/Calendar.h"
#include "base/Files.h"
#include "platform/Places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace roza::Trash {

namespace fs = std::filesystem;

namespace {

bool sameDevice(const fs::path& item, const fs::path& trash) {
    struct stat a {
    }, b{};
    if (::lstat(item.c_str(), &a) != 0) return false;
    // The home Trash may not exist yet: its nearest existing folder stands for it.
    fs::path probe = trash;
    while (::stat(probe.c_str(), &b) != 0) {
        if (!probe.has_parent_path() || probe.parent_path() == probe) return false;
        probe = probe.parent_path();
    }
    return a.st_dev == b.st_dev;
}

// The top of the disk: the last folder up from the item that is still on the item's device.
fs::path topOfDisk(const fs::path& item) {
    struct stat self {};
    if (::lstat(item.c_str(), &self) != 0) return {};
    fs::path top = fs::absolute(item).lexically_normal();
    if (top.filename().empty()) top = top.parent_path();
    for (fs::path up = top.parent_path(); !up.empty(); up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != self.st_dev) break;
        top = up;
        if (up == up.root_path()) break;
    }
    return top;
}

// "<top>/.Trash/<uid>" when the disk's shared Trash is a real, sticky folder; else "<top>/.Trash-<uid>".
fs::path trashOnDisk(const fs::path& top) {
    const fs::path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        return shared / std::to_string(::getuid());
    return Places::mountTrash(top);
}

void makeTrash(const fs::path& trash) {
    std::error_code error;
    fs::create_directories(trash / "files", error);
    fs::create_directories(trash / "info", error);
    ::chmod(trash.c_str(), 0700);
    struct stat st {};
    if (::lstat((trash / "files").c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::lstat((trash / "info").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Refused("no usable Trash at " + trash.string());
}

// Writes the record under a free name, exclusively, and answers that name (without ".trashinfo").
std::string claimInfo(const fs::path& trash, const std::string& name, const std::string& text) {
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = name;
        if (n > 1) {
            const std::string ext = fs::path(name).extension().string();
            const std::string stem = name.substr(0, name.size() - ext.size());
            candidate = stem + " " + std::to_string(n) + ext;
        }
        const fs::path info = trash / "info" / (candidate + ".trashinfo");
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw Refused("can't write to the Trash");
        }
        std::error_code gone;
        if (fs::exists(trash / "files" / candidate, gone) || fs::is_symlink(trash / "files" / candidate, gone)) {
            // A file without its record holds the name: keep the record claimed and move on.
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (wrote != ssize_t(text.size()) || !synced) {
            ::unlink(info.c_str());
            throw Refused("can't write to the Trash");
        }
        return candidate;
    }
    throw Refused("the Trash has no free name");
}

} // namespace

Setup Setup::standard() { return Setup{Places::homeTrash(), sameDevice, topOfDisk}; }

std::string infoText(const std::string& path, long long seconds) {
    // The deletion date in local time, as the freedesktop Trash writes it; the path escaped as a URL
    // path is: a file URL without its "file://".
    const std::string date = formattedDate(static_cast<double>(seconds), "yyyy-MM-dd'T'HH:mm:ss");
    return "[Trash Info]\nPath=" + fileURLText(path, false).substr(7) + "\nDeletionDate=" + date + "\n";
}

fs::path moveToTrash(const fs::path& given, const Setup& setup) {
    fs::path item = fs::absolute(given).lexically_normal();
    if (item.filename().empty()) item = item.parent_path();
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) throw Refused("nothing at " + item.string());
    fs::path trash;
    std::string recorded;
    if (setup.onHomeDisk(item, setup.homeTrash)) {
        trash = setup.homeTrash;
        recorded = item.string();
    } else {
        const fs::path top = setup.diskTop(item);
        if (top.empty()) throw Refused("no Trash on the disk of " + item.string());
        trash = trashOnDisk(top);
        // On another disk the record names the item from the disk's top, so the disk can move.
        recorded = item.lexically_relative(top).string();
    }
    makeTrash(trash);
    const std::string name = claimInfo(trash, item.filename().string(), infoText(recorded, std::time(nullptr)));
    const fs::path target = trash / "files" / name;
    if (::rename(item.c_str(), target.c_str()) != 0) {
        ::unlink((trash / "info" / (name + ".trashinfo")).c_str());
        throw Refused("couldn't move " + item.string() + " to the Trash");
    }
    return target;
}

} // namespace roza::Trash
