/*
 * Values go first into an extended attribute and only on a refusal into a sidecar file, and the
 * two must not drift apart. Writing the attribute deletes the sidecar, reading asks the attribute
 * before the sidecar, and removing clears both. The OnFile pair and copyAll work on attributes
 * alone and leave sidecars untouched. No state is kept between calls; results rest on errno, which
 * has to be read before another system call overwrites it.
 */
#include "platform/ExtendedAttributes.h"

#include "base/Files.h"

#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>

namespace roza::ExtendedAttributes {

namespace {

std::string attributeName(std::string_view name) { return "user." + std::string(name); }

// The errors that mean "this file system keeps no user attributes", as opposed to a missing file.
bool refusesAttributes(int code) {
    // ENOSPC and E2BIG concern room for the value rather than support for attributes. They count
    // too, so that set() puts a value too big for an attribute into the sidecar.
    return code == ENOTSUP || code == EPERM || code == EACCES || code == ENOSPC || code == E2BIG;
}

} // namespace

std::filesystem::path sidecarFor(const std::filesystem::path& file, std::string_view name) {
    // For "/films/a.mkv" and the name "seen" this gives "/films/.a.mkv.seen.xattr". It stays in
    // the same folder, and the leading dot keeps it out of plain listings.
    return file.parent_path() / ("." + file.filename().string() + "." + std::string(name) + ".xattr");
}

bool set(const std::filesystem::path& file, std::string_view name, std::string_view value) {
    std::string attribute = attributeName(name);
    if (::setxattr(file.c_str(), attribute.c_str(), value.data(), value.size(), 0) == 0) {
        std::error_code ignored;
        std::filesystem::remove(sidecarFor(file, name), ignored); // the attribute is the truth now
        return true;
    }
    if (!refusesAttributes(errno)) return false;
    // EACCES can also mean that the path cannot be reached, so the file is looked for before a
    // sidecar is written beside it.
    if (::access(file.c_str(), F_OK) != 0) return false;
    try {
        writeReplacing(sidecarFor(file, name), value);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

std::optional<std::string> get(const std::filesystem::path& file, std::string_view name) {
    // The first call asks for the size and the second fetches the value. When the attribute cannot
    // be read, or outgrows the buffer three times, the sidecar is tried.
    std::string attribute = attributeName(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t size = ::getxattr(file.c_str(), attribute.c_str(), nullptr, 0);
        if (size < 0) break;
        std::string value(static_cast<std::size_t>(size), '\0');
        ssize_t got = ::getxattr(file.c_str(), attribute.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) break; // ERANGE: it grew between the two calls; ask again
    }
    if (::access(file.c_str(), F_OK) != 0) return std::nullopt;
    return readFile(sidecarFor(file, name));
}

// Both places are cleared whatever the first call answers: a sidecar left behind would make get()
// return the removed value.
void remove(const std::filesystem::path& file, std::string_view name) {
    std::string attribute = attributeName(name);
    ::removexattr(file.c_str(), attribute.c_str());
    std::error_code ignored;
    std::filesystem::remove(sidecarFor(file, name), ignored);
}

Outcome setOnFile(const std::filesystem::path& file, std::string_view name, std::string_view value) {
    std::string attribute = attributeName(name);
    if (::setxattr(file.c_str(), attribute.c_str(), value.data(), value.size(), 0) == 0) return Outcome::set;
    // The order of the two tests matters: access() may change errno, so the code of setxattr is
    // judged first.
    if (refusesAttributes(errno) && ::access(file.c_str(), F_OK) == 0) return Outcome::refused;
    return Outcome::failed;
}

std::optional<std::string> getOnFile(const std::filesystem::path& file, std::string_view name, std::size_t limit) {
    std::string attribute = attributeName(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t size = ::getxattr(file.c_str(), attribute.c_str(), nullptr, 0);
        // The limit is tested on the reported size, before a buffer of that size is allocated.
        if (size < 0 || static_cast<std::size_t>(size) > limit) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        ssize_t got = ::getxattr(file.c_str(), attribute.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

bool copyAll(const std::filesystem::path& from, const std::filesystem::path& to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    // An empty list, or a source file system without attributes, leaves nothing to copy and counts
    // as success.
    if (size <= 0) return size == 0 || errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    bool all = true;
    // The list is names that each end in a zero byte. "user.a" and "user.bc" take 15 bytes: the
    // first ends at 6, the next starts at 7 and ends at 14, and start becomes 15, which ends the
    // loop.
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find('\0', start);
        if (end == std::string::npos) end = names.size();
        std::string attribute = names.substr(start, end - start);
        start = end + 1;
        if (attribute.rfind("user.", 0) != 0) continue;
        // getOnFile() adds "user." again, so the five characters of the prefix come off first. A
        // failure is remembered but does not keep the remaining attributes from being copied.
        auto value = getOnFile(from, std::string_view(attribute).substr(5));
        if (!value || ::setxattr(to.c_str(), attribute.c_str(), value->data(), value->size(), 0) != 0) all = false;
    }
    return all;
}

} // namespace roza::ExtendedAttributes
