/*
 * Reads the live runs' settings, writes their log lines and works out their timing figures. A
 * setting that does not read falls back to the caller's value, so a run can start without any
 * variable set.
 */
#include "selftest/LiveRun.h"

#include "base/Environment.h"
#include "desktop/RunEnd.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace roza::SelfTest {

long long liveCount(std::string_view variable, long long fallback) {
    const auto value = integerIn(Environment::value(variable));
    // Zero is a setting of its own: "0" gives 0, while "-5" gives the fallback.
    return value && *value >= 0 ? *value : fallback;
}

double liveAmount(std::string_view variable, double fallback) {
    const auto value = numberIn(Environment::value(variable));
    return value && *value >= 0 ? *value : fallback;
}

bool liveSwitch(std::string_view variable) { return Environment::value(variable) == "1"; }

void liveLog(std::string_view run, std::string_view role, std::string_view text) {
    std::string line = "[";
    line.append(run).append(" ").append(role).append("] ").append(text);
    RunEnd::say(line);
}

std::string liveFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Measuring the text uses up the first argument list, so the second pass needs a copy taken
    // beforehand.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length means the format failed, and the result is then an empty string.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The size passed includes the terminating zero, which lands on the string's own terminator.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

RoundTrips roundTrips(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    RoundTrips trips;
    trips.count = seconds.size();
    if (seconds.empty()) return trips;
    // For 10, 70, 20 and 90 s the sorted entry at index 2 is 70, the slowest is 90 and two are
    // under 60.
    trips.median = seconds[seconds.size() / 2];
    trips.slowest = seconds.back();
    trips.under60 =
        static_cast<std::size_t>(std::count_if(seconds.begin(), seconds.end(), [](double s) { return s < 60; }));
    return trips;
}

std::string legSummary(std::vector<std::int64_t> millis) {
    if (millis.empty()) return "none";
    std::sort(millis.begin(), millis.end());
    return liveFormat("median %.1f s, slowest %.1f s", static_cast<double>(millis[millis.size() / 2]) / 1000,
                      static_cast<double>(millis.back()) / 1000);
}

} // namespace roza::SelfTest
