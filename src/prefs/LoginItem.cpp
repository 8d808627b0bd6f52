/*
 * Switches opening at login on and off by writing or deleting one desktop entry; the file itself
 * is the only state. Turning it on finds the running executable, escapes its path for the Exec
 * line and replaces the file. A failure is logged and ends the attempt without telling the caller.
 */
#include "prefs/LoginItem.h"

#include "base/Files.h"
#include "platform/Places.h"
#include "platform/SystemLog.h"
#include "prefs/Channel.h"

#include <cstdio>
#include <system_error>

namespace roza::LoginItem {

namespace {

// One argument of an entry's Exec line: quoted, with the quoting rule's escapes, then the string
// rule's escape of every backslash, and "%" doubled so it is no field code.
std::optional<std::string> execArgument(const std::string& text) {
    // A reader undoes two layers, the string rule first and the quoting rule second. A $ is
    // written as two backslashes and $, which the first cuts to one backslash and the second to a
    // bare $; a backslash becomes four, and 50% becomes 50%%.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n' || c == '\r') return std::nullopt;
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '\\') out += "\\\\\\";
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// A plain string value of the entry: backslashes and line breaks escaped.
std::string entryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void logFailure(const std::string& reason) {
    std::fprintf(stderr, "open at login: %s\n", reason.c_str());
    SystemLog::notice("open at login: " + reason);
}

} // namespace

std::filesystem::path entryPath() { return Places::autostart() / (Channel::current().id + ".desktop"); }

std::optional<std::string> entryText(const std::filesystem::path& executable, const std::string& name,
                                     const std::string& bundleId) {
    auto exec = execArgument(executable.string());
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\nType=Application\nName=" + entryValue(name) + "\nExec=" + *exec +
           "\nIcon=" + entryValue(bundleId) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

void setOpenAtLogin(bool enabled) {
    const auto path = entryPath();
    if (!enabled) {
        std::error_code error;
        // Removing a file that is not there sets no error, so switching off twice logs nothing.
        std::filesystem::remove(path, error);
        if (error) logFailure(path.string() + ": " + error.message());
        return;
    }
    std::error_code error;
    // The kernel's link gives the absolute path of the running binary, however it was started.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        logFailure("cannot tell where the program is: " + error.message());
        return;
    }
    const Channel channel = Channel::current();
    const auto text = entryText(executable, channel.name, channel.id);
    if (!text) {
        logFailure("the program's path cannot be written in an autostart entry: " + executable.string());
        return;
    }
    try {
        std::filesystem::create_directories(path.parent_path());
        writeReplacing(path, *text);
    } catch (const std::exception& failure) {
        logFailure(failure.what());
    }
}

bool isOpenAtLogin() {
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no entry instead of throwing.
    return std::filesystem::is_regular_file(entryPath(), error);
}

} // namespace roza::LoginItem
