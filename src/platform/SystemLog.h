#pragma once

// The system log under the build's bundle identifier ("com.gantrelle.roza") in the user facility
// (syslog(3), which the journal takes in: `journalctl -t com.gantrelle.roza`). A notice is a
// diagnostic worth finding later; an info line, under its category, traces what the program did (the
// journal keeps it with the rest, and shows it when asked for); an error line, under its category,
// tells of work that failed (the journal shows it with the errors: `journalctl -p err`).

#include <functional>
#include <string_view>

namespace roza::SystemLog {

void notice(std::string_view text);
// "<category>: <text>" at the info level.
void info(std::string_view category, std::string_view text);
// "<category>: <text>" at the error level.
void error(std::string_view category, std::string_view text);

// Where a check hears the lines in place of the system log (its syslog(3) level and the line); when
// empty, the lines go to the system log.
std::function<void(int level, std::string_view line)>& heard();

} // namespace roza::SystemLog
