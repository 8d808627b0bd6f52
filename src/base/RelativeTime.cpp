#include "base/RelativeTime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace roza {

namespace {

struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
};

// Largest first; a span takes the first unit of which it holds at least one whole.
constexpr Unit kUnits[] = {
    {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
    {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
};

} // namespace

std::string relativeTimeText(double date, double now) {
    const double span = date - now;
    const double length = std::fabs(span);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double whole = std::floor(length);
    for (const Unit& candidate : kUnits) {
        if (length >= candidate.seconds) {
            unit = candidate.unit;
            whole = std::floor(length / candidate.seconds);
            break;
        }
    }
    // The formatter is made once; it is not safe from several threads at once, hence the lock.
    static std::mutex lock;
    static std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    std::lock_guard guard(lock);
    UErrorCode status = U_ZERO_ERROR;
    if (!formatter) {
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) return {};
        formatter = std::move(made);
    }
    icu::UnicodeString text;
    // A future moment counts forward; the present and the past count back.
    const double offset = span > 0 && whole > 0 ? whole : -whole;
    formatter->formatNumeric(offset == 0 ? -0.0 : offset, unit, text, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace roza
