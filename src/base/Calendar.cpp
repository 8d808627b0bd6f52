#include "base/Calendar.h"

#include "base/Clock.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace roza {

double nowToTheMillisecond() { return static_cast<double>(wallMillis()) / 1000.0; }

std::string localTimestampText(double seconds, const std::string& timeZone) {
    return formattedDate(seconds, "yyyy-MM-dd HH:mm:ss", timeZone);
}

std::string formattedDate(double seconds, const char* pattern, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    if (!timeZone.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    format.format(seconds * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> prototype;
};

Calendar Calendar::current() { return Calendar(""); }

Calendar::Calendar(const std::string& timeZone, const std::string& locale) {
    icu::TimeZone* zone = timeZone.empty() ? icu::TimeZone::createDefault()
                                           : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone));
    icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, where, status));
    if (U_FAILURE(status) || !calendar) return;
    // A midnight that a clock change skips starts the day at the first moment that exists.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    auto impl = std::make_shared<Impl>();
    impl->prototype = std::move(calendar);
    impl_ = std::move(impl);
}

namespace {

template <class Change> std::optional<double> withClone(const icu::Calendar* prototype, double millis, Change change) {
    if (!prototype) return std::nullopt;
    std::unique_ptr<icu::Calendar> calendar(prototype->clone());
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(millis, status);
    if (U_FAILURE(status)) return std::nullopt;
    change(*calendar, status);
    if (U_FAILURE(status)) return std::nullopt;
    double result = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

void toMidnight(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

} // namespace

std::optional<double> Calendar::startOfDay(double millis) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis,
                     [](icu::Calendar& calendar, UErrorCode&) { toMidnight(calendar); });
}

std::optional<double> Calendar::startOfMonth(double millis) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis, [](icu::Calendar& calendar, UErrorCode&) {
        calendar.set(UCAL_DATE, 1);
        toMidnight(calendar);
    });
}

std::optional<double> Calendar::startOfWeek(double millis) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis, [](icu::Calendar& calendar, UErrorCode& status) {
        const int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status)) return;
        const int back = (weekday - static_cast<int>(calendar.getFirstDayOfWeek(status)) + 7) % 7;
        if (U_FAILURE(status)) return;
        calendar.add(UCAL_DATE, -back, status);
        toMidnight(calendar);
    });
}

std::optional<double> Calendar::addingDays(double millis, int days) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis,
                     [days](icu::Calendar& calendar, UErrorCode& status) { calendar.add(UCAL_DATE, days, status); });
}

std::optional<double> Calendar::addingMonths(double millis, int months) const {
    return withClone(
        impl_ ? impl_->prototype.get() : nullptr, millis,
        [months](icu::Calendar& calendar, UErrorCode& status) { calendar.add(UCAL_MONTH, months, status); });
}

std::string Calendar::timeZoneId() const {
    if (!impl_) return {};
    icu::UnicodeString id;
    impl_->prototype->getTimeZone().getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

} // namespace roza
