#include "platform/Places.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"

#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace roza::Places {

namespace {

// An XDG variable counts only when it holds an absolute path.
fs::path xdgFolder(std::string_view variable, const fs::path& fallback) {
    auto value = Environment::value(variable);
    if (value && !value->empty() && (*value)[0] == '/') return fs::path(*value);
    return fallback;
}

} // namespace

fs::path config() { return xdgFolder("XDG_CONFIG_HOME", home() / ".config"); }

fs::path runtime() { return xdgFolder("XDG_RUNTIME_DIR", fs::path()); }

fs::path home() {
    auto value = Environment::value("HOME");
    if (value && !value->empty()) return fs::path(*value);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return fs::path(found->pw_dir);
    return fs::path("/");
}

fs::path homeFollowingOverride() {
    auto value = Environment::value("ROZA_HOME");
    if (value && !value->empty()) return fs::path(*value);
    return home();
}

fs::path applicationSupport() { return xdgFolder("XDG_DATA_HOME", home() / ".local" / "share"); }

fs::path homeTrash() { return applicationSupport() / "Trash"; }

fs::path mountTrash(const fs::path& top) { return top / (".Trash-" + std::to_string(::getuid())); }

fs::path supportFolder(std::string_view bundleId) { return applicationSupport() / std::string(bundleId); }

fs::path sharedSupport() { return supportFolder(kSharedSupportName); }

fs::path logs() { return xdgFolder("XDG_STATE_HOME", home() / ".local" / "state"); }

fs::path logsFolder(std::string_view bundleId) { return logs() / std::string(bundleId); }

fs::path autostart() { return config() / "autostart"; }

fs::path caches() { return xdgFolder("XDG_CACHE_HOME", home() / ".cache"); }

namespace {

// A home folder as written, without a trailing separator, so two spellings of it compare equal.
fs::path plainFolder(const fs::path& folder) {
    fs::path plain = folder.lexically_normal();
    if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
    return plain;
}

// A folder of a home's user-dirs.dirs, which holds lines such as XDG_PICTURES_DIR="$HOME/Pictures".
// The user's own home keeps the file in the desktop's settings folder; any other home (a check's)
// in its own ".config", so it never reads the user's folders.
fs::path userFolder(std::string_view key, const fs::path& home, const fs::path& fallback) {
    const fs::path settings = plainFolder(home) == plainFolder(Places::home()) ? config() : home / ".config";
    if (auto text = readFile(settings / "user-dirs.dirs")) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            std::string entry = trimmed(line);
            if (!entry.starts_with(key)) continue;
            std::string value = entry.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.starts_with("$HOME/")) return home / value.substr(6);
            if (value == "$HOME") break; // the desktop turned the folder off: fall back
            if (!value.empty() && value[0] == '/') return fs::path(value);
        }
    }
    return fallback;
}

} // namespace

fs::path pictures() { return pictures(home()); }

fs::path pictures(const fs::path& home) { return userFolder("XDG_PICTURES_DIR=", home, home / "Pictures"); }

fs::path downloads() { return userFolder("XDG_DOWNLOAD_DIR=", home(), home() / "Downloads"); }

fs::path captureInbox() { return downloads() / "Roza Inbox"; }

fs::path temporary() {
    auto value = Environment::value("TMPDIR");
    if (value && !value->empty()) return fs::path(*value);
    return fs::path("/tmp");
}

} // namespace roza::Places
