/*
 * Converts scope codes and sort words, tells whether a filter narrows anything, and turns a date
 * word into a span of milliseconds. Unknown input raises no error: a code or sort word gives
 * nothing, a date word the span from 0 on.
 */
#include "library/LibraryFilter.h"

#include "base/Calendar.h"

#include <limits>

namespace roza {

std::optional<LibraryScope> libraryScopeFromCode(int code) {
    // The bound follows the last LibraryScope number and must grow with it, or the cast would
    // never give a new scope.
    if (code < 0 || code > 7) return std::nullopt;
    return static_cast<LibraryScope>(code);
}

bool scopeShowsUnnarrowed(std::string_view kind) { return kind == "image" || kind == "video" || kind == "link"; }

std::optional<LibrarySort> librarySortFromRaw(std::string_view raw) {
    if (raw == "newest") return LibrarySort::newest;
    if (raw == "oldest") return LibrarySort::oldest;
    if (raw == "name") return LibrarySort::name;
    return std::nullopt;
}

std::string_view menuTitle(LibrarySort sort) {
    switch (sort) {
    case LibrarySort::newest:
        return "Newest first";
    case LibrarySort::oldest:
        return "Oldest first";
    case LibrarySort::name:
        return "Name A\u2013Z";
    }
    return "Newest first";
}

// These words must match the ones librarySortFromRaw() reads, so that an order survives being
// written and read back.
std::string_view rawValue(LibrarySort sort) {
    switch (sort) {
    case LibrarySort::newest:
        return "newest";
    case LibrarySort::oldest:
        return "oldest";
    case LibrarySort::name:
        return "name";
    }
    return "newest";
}

bool LibraryFilter::isNarrowing() const {
    // An empty tag, board, date or colour counts as unset. The query is not trimmed, so a single
    // space narrows.
    auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
    if (!query.empty() || set(tag) || set(folder) || untagged || set(date) || set(color) || kind != "all") return true;
    return like.has_value();
}

std::pair<double, double> LibraryFilter::dateRange(std::string_view word, double now, const Calendar& calendar) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double today = calendar.startOfDay(now).value_or(now);
    auto dayStartBack = [&](int days) {
        double back = calendar.addingDays(today, -days).value_or(now);
        // Steps by calendar days and takes the start of the day again, since a day with a clock
        // change is not 24 hours long.
        return calendar.startOfDay(back).value_or(now);
    };
    if (word == "today") return {today, infinity};
    // Today is one of the seven days. On 15 May "week" starts on 9 May, and "last-week" runs from
    // 2 May up to that same start, so no moment falls in both or between them.
    if (word == "week") return {dayStartBack(6), infinity};
    if (word == "last-week") return {dayStartBack(13), dayStartBack(6)};
    if (word == "month" || word == "last-month") {
        const double month = calendar.startOfMonth(now).value_or(now);
        if (word == "month") return {month, infinity};
        return {calendar.addingMonths(month, -1).value_or(now), month};
    }
    return {0, infinity};
}

} // namespace roza
