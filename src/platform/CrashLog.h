#pragma once

// The crash log: a small plain-text log of what went wrong (uncaught exceptions, and notes other parts
// write about events worth knowing later), in the user's logs folder, cut back to about its newer half
// whenever it passes 256 KiB. It never reports its own failures: a line that cannot be written is lost.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace roza::CrashLog {

inline constexpr std::size_t kTrimThreshold = 262144;

// The running flavour's log: "roza-crash.log" in its logs folder.
std::filesystem::path url();
// Appends "[time] note: text" with the home folder shown as "~".
void note(std::string_view text, const std::filesystem::path& log, std::time_t date);
// Appends the text unchanged (the caller supplies the line end), then trims.
void append(const std::filesystem::path& log, std::string_view text);
// Appends "[now] crash at <location>: <reason>" to url().
void recordException(std::string_view location, std::string_view reason);
// Cuts the file to the whole lines after its middle when it holds more than kTrimThreshold bytes.
void trim(const std::filesystem::path& log);
// The last `count` lines of the file, or nothing when it cannot be read as UTF-8.
std::vector<std::string> lastLines(const std::filesystem::path& file, std::size_t count);
// What the exception being handled says: its what() text, else its type's name; "unknown exception"
// for one that is no std::exception, "terminate called without an exception" outside a catch.
std::string currentExceptionReason();
// Makes recordException the handler of exceptions that nothing caught.
void installUncaughtExceptionHandler();

// The text with every occurrence of the home folder's path shown as "~" (left alone when the home
// path is empty or "/").
std::string homeAsTilde(std::string_view text);

} // namespace roza::CrashLog
