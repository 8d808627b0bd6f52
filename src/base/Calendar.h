#pragma once

// The calendar of date words ("today", "last month"): days and months as the user's time zone and
// calendar count them, backed by ICU. Times are milliseconds since 1970. A value; copies share an
// immutable prototype and each call works on its own clone, so one calendar serves any thread.

#include <memory>
#include <optional>
#include <string>

namespace roza {

// A time (seconds since 1970) written by an ICU date pattern ("MMM d, yyyy") in the "en_US_POSIX"
// locale and `timeZone` (the machine's when empty).
std::string formattedDate(double seconds, const char* pattern, const std::string& timeZone = "");
// "2025-01-05 14:03:22": a time (seconds since 1970) as a title shows it, in the "en_US_POSIX"
// locale and `timeZone` (the machine's when empty).
std::string localTimestampText(double seconds, const std::string& timeZone = "");
// Now in seconds since 1970, cut to whole milliseconds.
double nowToTheMillisecond();

class Calendar {
public:
    // The machine's time zone and the default locale's calendar.
    static Calendar current();
    // A named time zone ("Europe/Paris"; the machine's when empty) and a locale ("en_US"; the default
    // when empty).
    explicit Calendar(const std::string& timeZone, const std::string& locale = "");

    // The first moment of the day that holds the time; nothing when the calendar cannot tell.
    std::optional<double> startOfDay(double millis) const;
    // The first moment of the month that holds the time (year and month of it, day 1, midnight).
    std::optional<double> startOfMonth(double millis) const;
    // The first moment of the week that holds the time; the week begins on the calendar's first
    // weekday (Monday in most of Europe, Sunday in the United States).
    std::optional<double> startOfWeek(double millis) const;
    // The time moved by whole days or months, with the calendar's own arithmetic (a month back from
    // March 31 is the last day of February).
    std::optional<double> addingDays(double millis, int days) const;
    std::optional<double> addingMonths(double millis, int months) const;

    std::string timeZoneId() const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

} // namespace roza
