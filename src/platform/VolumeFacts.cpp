#include "platform/VolumeFacts.h"

#include "base/Files.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace roza {

namespace {

namespace fs = std::filesystem;

// File systems whose inode numbers can change between mounts: network file systems (NFS, SMB), FUSE
// and overlay.
bool keepsNoPersistentIds(long type) {
    switch (static_cast<unsigned long>(type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0x794c7630: // overlay
    case 0xff534d42: // CIFS
    case 0xfe534d42: // SMB2
    case 0x517b:     // SMB
        return true;
    default:
        return false;
    }
}

// "\040" and the like in /proc/self/mountinfo fields.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The device a mount of the given number came from (its "mount source"), from the mount table.
std::optional<std::string> mountSource(dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) continue;
        std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        return unescapeMountField(source);
    }
    return std::nullopt;
}

// The UUID whose entry in /dev/disk/by-uuid names the block device `device`.
std::optional<std::string> uuidOfBlockDevice(dev_t device) {
    std::error_code error;
    for (fs::directory_iterator it("/dev/disk/by-uuid", error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::stat(it->path().c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device)
            return it->path().filename().string();
    }
    return std::nullopt;
}

} // namespace

bool VolumeFacts::keepsPersistentIds(long fileSystemType) { return !keepsNoPersistentIds(fileSystemType); }

VolumeFacts VolumeFacts::of(const fs::path& path) {
    VolumeFacts facts;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return facts;
    // A volume's facts do not change while it is mounted: look them up once per device.
    static std::mutex lock;
    static std::map<dev_t, VolumeFacts> known;
    {
        std::lock_guard guard(lock);
        if (auto found = known.find(info.st_dev); found != known.end()) return found->second;
    }
    struct statfs system {};
    if (::statfs(path.c_str(), &system) == 0) facts.persistentIds = keepsPersistentIds(system.f_type);
    // The folder's device number is the disk's own for most file systems; others (btrfs, for one)
    // number their mounts apart, so the disk is found through the mount table's source.
    facts.uuid = uuidOfBlockDevice(info.st_dev);
    if (!facts.uuid) {
        if (auto source = mountSource(info.st_dev); source && source->starts_with("/dev/")) {
            struct stat sourceInfo {};
            if (::stat(source->c_str(), &sourceInfo) == 0 && S_ISBLK(sourceInfo.st_mode))
                facts.uuid = uuidOfBlockDevice(sourceInfo.st_rdev);
        }
    }
    std::lock_guard guard(lock);
    known[info.st_dev] = facts;
    return facts;
}

} // namespace roza
