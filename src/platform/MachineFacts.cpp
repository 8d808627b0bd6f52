/*
 * Finds the machine's id and its display name from system files, with the host name as the last
 * resort. An id set by setHardwareId is looked for first on each call, so it wins even after the
 * machine's own id has been read. The name is read afresh each time.
 */
#include "platform/MachineFacts.h"

#include "base/Files.h"
#include "base/Text.h"

#include <mutex>
#include <sstream>
#include <unistd.h>

namespace roza::MachineFacts {

namespace {

std::mutex standInLock;
std::optional<std::string>& standIn() {
    static std::optional<std::string> id;
    return id;
}

} // namespace

void setHardwareId(std::string id) {
    std::lock_guard guard(standInLock);
    standIn() = std::move(id);
}

std::optional<std::string> hardwareId() {
    {
        std::lock_guard guard(standInLock);
        if (standIn()) return standIn();
    }
    // The outcome is kept for the process, a failure included. A missing or blank first file leads
    // to the second.
    static const std::optional<std::string> id = []() -> std::optional<std::string> {
        for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            auto text = readFile(file);
            if (!text) continue;
            std::string value = trimmed(*text);
            if (!value.empty()) return value;
        }
        return std::nullopt;
    }();
    return id;
}

namespace {

// The value of one KEY=value line of an environment-style file, quotes taken off.
std::optional<std::string> shellValue(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The '=' must follow the key at once, so a longer key that begins with this one is passed
        // over.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        // Only a matching pair comes off: "Desk" in quotes gives Desk, while a lone quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

std::string computerName() {
    if (auto info = readFile("/etc/machine-info"))
        if (auto pretty = shellValue(*info, "PRETTY_HOSTNAME"); pretty && !trimmed(*pretty).empty()) return *pretty;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) return name;
    return {};
}

} // namespace roza::MachineFacts
