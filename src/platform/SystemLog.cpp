/*
 * Builds each message as one string and passes it to a single writer, which gives it to the
 * listener when one is set and to syslog(3) otherwise.
 */
#include "platform/SystemLog.h"

#include <string>

#include <syslog.h>

namespace roza::SystemLog {

namespace {

void write(int level, const std::string& line) {
    if (const auto& listener = heard()) return listener(level, line);
    // A static's initializer runs once even when several threads arrive together, so openlog is
    // called a single time, before the first syslog call here.
    static const bool opened = [] {
        openlog(ROZA_BUNDLE_ID, LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    // The line is an argument and not the format, so a percent sign in it is written as it stands.
    syslog(LOG_USER | level, "%s", line.c_str());
}

} // namespace

std::function<void(int, std::string_view)>& heard() {
    static std::function<void(int, std::string_view)> listener;
    return listener;
}

void notice(std::string_view text) { write(LOG_NOTICE, std::string(text)); }

void info(std::string_view category, std::string_view text) {
    write(LOG_INFO, std::string(category) + ": " + std::string(text));
}

void error(std::string_view category, std::string_view text) {
    write(LOG_ERR, std::string(category) + ": " + std::string(text));
}

} // namespace roza::SystemLog
