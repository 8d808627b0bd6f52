/*
 * Tells network volumes from local ones by the file system type statfs reports, and lists the
 * folders volumes are mounted under, two of them named after the user running the process.
 */
#include "platform/Volumes.h"

#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace roza::Volumes {

namespace {

// The file system types of the kernel whose files live on another machine.
constexpr std::array<std::uint32_t, 10> kNetworkTypes = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x5346414F, // AFS
    0x73757245, // CODA
    0x564C,     // NCP
    0x01021997, // 9P
    0x00C36400, // Ceph
    0x47504653, // GPFS
};

std::string userName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
    // The name points into buffer, so it is copied into the returned string before buffer goes.
    return found->pw_name;
}

} // namespace

std::optional<bool> isLocal(const std::filesystem::path& path) {
    struct statfs facts {};
    if (statfs(path.c_str(), &facts) != 0) return std::nullopt;
    // f_type can be a signed, wider number; cut to 32 unsigned bits, a sign-extended 0xFF534D42
    // still equals its entry in the table.
    auto type = static_cast<std::uint32_t>(facts.f_type);
    for (std::uint32_t network : kNetworkTypes) {
        if (type == network) return false;
    }
    // A type outside the table counts as local.
    return true;
}

std::vector<std::string> mountRoots() {
    std::vector<std::string> roots{"/Volumes/"};
    std::string user = userName();
    // An empty name or one with a slash would give a wrong folder, so only "/Volumes/" and "/mnt/"
    // are then listed.
    if (!user.empty() && user.find('/') == std::string::npos) {
        roots.push_back("/run/media/" + user + "/");
        roots.push_back("/media/" + user + "/");
    }
    roots.push_back("/mnt/");
    return roots;
}

} // namespace roza::Volumes
