/*
 * Gathers the facts of a support request into one plain text: a heading from the channel, version
 * and update track, then the system, build and library lines, and last the tail of the crash log.
 * A fact that cannot be had leaves a word such as "?" or "unavailable", so the report still comes
 * out whole.
 */
#include "updates/Diagnostics.h"

#include "base/Files.h"
#include "platform/CrashLog.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "updates/UpdateFeed.h"

#include <sys/utsname.h>

#include <sstream>

namespace roza::Diagnostics {

namespace {

std::string prettyName() {
    const auto release = readFile("/etc/os-release");
    if (!release) return "Linux";
    std::istringstream lines(*release);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        // The prefix is 12 characters long, so PRETTY_NAME="Debian 12" leaves "Debian 12" still in
        // its quotes for the next step.
        std::string value = line.substr(12);
        // A lone quote is its own front and back; the size check keeps it from counting as a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty name does not end the search; with no later one the answer is "Linux".
        if (!value.empty()) return value;
    }
    return "Linux";
}

std::string buildLine() {
    utsname names{};
    const std::string machine = uname(&names) == 0 ? names.machine : "unknown";
#if defined(__clang__)
    const std::string compiler = "Clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "GCC " __VERSION__;
#else
    const std::string compiler = "C++";
#endif
    return "Build " + compiler + ", " + machine;
}

} // namespace

std::string systemLine() {
    utsname names{};
    const std::string kernel = uname(&names) == 0 ? names.release : "?";
    return prettyName() + ", Linux " + kernel;
}

std::string text(std::optional<std::size_t> items, const std::filesystem::path& log) {
    const Channel channel = Channel::current();
    const std::string version = UpdateFeed::installedVersion();
    // The track as the preferences on disk hold it now.
    const std::shared_ptr<Prefs> prefs = Prefs::open(Prefs::fileURL(channel));
    const bool beta = UpdateFeed::track(prefs.get(), version) == UpdateTrack::beta;
    std::string out = "Roza " + (version.empty() ? std::string("?") : version) + " (" + channel.name + ", " +
                      (beta ? "Beta" : "Stable") + " updates)\n";
    out += systemLine() + "\n";
    out += buildLine() + "\n";
    out += items ? "Library items: " + std::to_string(*items) + "\n" : std::string("Library items: unavailable\n");
    out += "--- roza-crash.log (last " + std::to_string(kLogLines) + " lines) ---\n";
    const auto lines = CrashLog::lastLines(log, kLogLines);
    if (lines.empty()) out += "(no crashes logged)\n";
    for (const auto& line : lines) out += line + "\n";
    // Runs over the finished text, so home paths inside crash lines are shortened too.
    return CrashLog::homeAsTilde(out);
}

} // namespace roza::Diagnostics
