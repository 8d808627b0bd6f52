#pragma once

// The program's dates, backed by ICU: every date it writes or reads is written or read here, and the
// calendar of date words ("today", "last month"): days and months as the user's time zone and
// calendar count them. Times are milliseconds since 1970 unless said. A Calendar is a value; copies
// share an immutable prototype and each call works on its own clone, so one calendar serves any
// thread. A format is costly to make and keeps state while it formats, so each thread makes the ones
// it uses once.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// A time (seconds since 1970) written by an ICU date pattern ("MMM d, yyyy") in the "en_US_POSIX"
// locale and `timeZone` (the machine's when empty).
std::string formattedDate(double seconds, const char* pattern, const std::string& timeZone = "");
// The forms a date is written in for a person: in their locale's own order and words.
enum class DateForm {
    weekday,      // "Tue"
    monthDay,     // "Jan 5"
    monthDayYear, // "Jan 5, 2025"
    hourMinute,   // "14:03", "2:03 PM": the locale's hours
    shortTime,    // the locale's short time style
};
// A time in `form`, as `locale` ("en_US"; the default when empty) writes it in `timeZone` (the
// machine's when empty).
std::string localDate(double millis, DateForm form, const std::string& locale = "", const std::string& timeZone = "");
// The time a whole text reads as by a strict English date pattern ("MMM d, yyyy") in UTC; nothing
// when it does not read, all of it, as one.
std::optional<double> readDate(std::string_view text, const char* pattern);
// "2025-01-05 14:03:22": a time (seconds since 1970) as a title shows it, in the "en_US_POSIX"
// locale and `timeZone` (the machine's when empty).
std::string localTimestampText(double seconds, const std::string& timeZone = "");
// ISO 8601 in UTC to the second, e.g. "2025-01-31T12:34:56Z".
std::string iso8601(std::time_t seconds);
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
    // The moment of the day that holds the time at the clock's hour and minute, second 0; nothing when
    // the calendar cannot tell, or when the clock skips that time that day (a change to summer time).
    std::optional<double> atTime(double millis, int hour, int minute) const;
    // The year that holds the time, counted on from the calendar's epoch (an era's years run on).
    std::optional<int> year(double millis) const;

    std::string timeZoneId() const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

} // namespace roza
