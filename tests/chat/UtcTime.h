#pragma once

// A moment written as a UTC date and time, in milliseconds since 1970.

#include <ctime>

inline double utc(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<double>(timegm(&parts)) * 1000.0;
}
