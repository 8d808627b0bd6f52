/*
 * Writes and reads dates and does calendar arithmetic through ICU. Formats are made once per
 * thread and found again by a text key, while Calendar works on a fresh clone of one prototype for
 * each question, leaving the prototype unchanged. formattedDate and the two functions built on it
 * take seconds; localDate, readDate and the Calendar methods use ICU's milliseconds since 1970. A
 * failure in ICU comes back as empty text or no value.
 */
#include "base/Calendar.h"

#include "base/Clock.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>

namespace roza {

double nowToTheMillisecond() { return static_cast<double>(wallMillis()) / 1000.0; }

std::string localTimestampText(double seconds, const std::string& timeZone) {
    return formattedDate(seconds, "yyyy-MM-dd HH:mm:ss", timeZone);
}

// The quoted Z is a plain letter to ICU, true only because the zone passed is UTC. 0 gives
// 1970-01-01T00:00:00Z.
std::string iso8601(std::time_t seconds) {
    return formattedDate(static_cast<double>(seconds), "yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC");
}

namespace {

// The formats this thread made, by what they write; none where ICU could make none.
template <class Make> icu::DateFormat* threadFormat(const std::string& key, Make&& make) {
    // An ICU format changes its own state as it works, so threads must not share one. Entries stay
    // until the thread ends, which keeps the returned pointer good. The key has to name everything
    // that `make` depends on, or a format made for something else is returned.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formats;
    auto found = formats.find(key);
    // A null result is stored as well, so a format that could not be made is not tried again on
    // this thread.
    if (found == formats.end()) found = formats.emplace(key, make()).first;
    return found->second.get();
}

std::string written(const icu::DateFormat* format, double millis) {
    if (!format) return {};
    icu::UnicodeString text;
    format->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The fixed locale keeps the machine's language and clock settings out of the text. The zone is
// left for the caller to set.
std::unique_ptr<icu::SimpleDateFormat> englishFormat(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                          icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// A skeleton names the fields wanted, not their order or punctuation, which the locale's pattern
// supplies.
const char* skeletonOf(DateForm form) {
    switch (form) {
    case DateForm::weekday:
        return "EEE";
    case DateForm::monthDay:
        return "MMMd";
    case DateForm::monthDayYear:
        return "yMMMd";
    case DateForm::hourMinute:
    case DateForm::shortTime:
        break;
    }
    // The j stands for the hour as the locale prefers it: 2:05 PM in one, 14:05 in another.
    return "jmm";
}

std::unique_ptr<icu::DateFormat> localFormat(DateForm form, const std::string& locale, const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    std::unique_ptr<icu::DateFormat> format;
    if (form == DateForm::shortTime) {
        // The locale's own short time style, taken without the pattern generator.
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
    } else {
        // The locale's best pattern for the fields; the fields themselves when it has none.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        const icu::UnicodeString skeleton(skeletonOf(form));
        icu::UnicodeString pattern = skeleton;
        if (U_SUCCESS(status) && generator) {
            pattern = generator->getBestPattern(skeleton, status);
            if (U_FAILURE(status)) pattern = skeleton;
        }
        // ICU calls do nothing when handed a failed status, so without this reset a failed
        // generator would also stop the fallback to the bare skeleton.
        status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
        if (U_FAILURE(status)) format.reset();
    }
    // setTimeZone copies the zone, so `zone` still owns and frees its own.
    if (format) format->setTimeZone(*zone);
    return format;
}

} // namespace

std::string formattedDate(double seconds, const char* pattern, const std::string& timeZone) {
    // The machine's zone is the one it has now: a format kept for it is kept under its name.
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString id;
    std::string key = std::string("en\n") + pattern + '\n';
    // toUTF8String appends, so the key is "en", the pattern and the zone's name on three lines.
    // When the machine moves to another zone the name differs and a new format is made.
    zone->getID(id).toUTF8String(key);
    icu::DateFormat* format = threadFormat(key, [&] {
        std::unique_ptr<icu::DateFormat> made = englishFormat(pattern);
        if (made) made->setTimeZone(*zone);
        return made;
    });
    return written(format, seconds * 1000.0);
}

std::string localDate(double millis, DateForm form, const std::string& locale, const std::string& timeZone) {
    const std::string key = locale + '\n' + std::to_string(static_cast<int>(form)) + '\n' + timeZone;
    return written(threadFormat(key, [&] { return localFormat(form, locale, timeZone); }), millis);
}

// Accepts the text only if all of it fits the pattern, and reads it as UTC where it names no zone
// itself.
std::optional<double> readDate(std::string_view text, const char* pattern) {
    icu::DateFormat* format = threadFormat(std::string("read\n") + pattern, [&] {
        std::unique_ptr<icu::DateFormat> made = englishFormat(pattern);
        if (made) {
            made->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
            // Strict, so February 30 is refused instead of becoming a day in March.
            made->setLenient(false);
        }
        return made;
    });
    if (!format) return std::nullopt;
    const icu::UnicodeString units =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate date = format->parse(units, position);
    // Parsing may stop early without an error: "2024-01-05x" under yyyy-MM-dd ends at 10 of 11.
    // ICU counts in UTF-16 units, so the end is compared with `units`, not with the bytes of
    // `text`.
    if (position.getErrorIndex() >= 0 || position.getIndex() != units.length()) return std::nullopt;
    return date;
}

// Holds the zone, the locale's week rules and the options that every clone starts from.
struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> prototype;
};

Calendar Calendar::current() { return Calendar(""); }

// Empty names mean the machine's own zone and locale. A zone name that ICU does not know is no
// failure: it gives the unknown zone, which runs as GMT. If no calendar can be made impl_ stays
// empty, and every question is then answered with nothing.
Calendar::Calendar(const std::string& timeZone, const std::string& locale) {
    icu::TimeZone* zone = timeZone.empty() ? icu::TimeZone::createDefault()
                                           : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone));
    icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of `zone` even when it fails, so it must not be deleted here.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, where, status));
    if (U_FAILURE(status) || !calendar) return;
    // A midnight that a clock change skips starts the day at the first moment that exists.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    auto impl = std::make_shared<Impl>();
    impl->prototype = std::move(calendar);
    impl_ = std::move(impl);
}

namespace {

// Setting a time or a field alters an ICU calendar, hence the clone for each call.
template <class Change> std::optional<double> withClone(const icu::Calendar* prototype, double millis, Change change) {
    if (!prototype) return std::nullopt;
    std::unique_ptr<icu::Calendar> calendar(prototype->clone());
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(millis, status);
    if (U_FAILURE(status)) return std::nullopt;
    change(*calendar, status);
    if (U_FAILURE(status)) return std::nullopt;
    // Fields set by `change` are worked out only here, so a wall time that a strict calendar
    // refuses shows up as a failed status at this call.
    double result = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

// Sets the fields instead of subtracting hours, since a day with a clock change has 23 or 25 of
// them.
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
        // Days since the week began, with Sunday as 1. In a week that starts on Monday (2),
        // Wednesday (4) gives (4 - 2 + 7) % 7 = 2 and Sunday gives (1 - 2 + 7) % 7 = 6; the 7
        // added keeps the remainder from being negative.
        const int back = (weekday - static_cast<int>(calendar.getFirstDayOfWeek(status)) + 7) % 7;
        if (U_FAILURE(status)) return;
        calendar.add(UCAL_DATE, -back, status);
        toMidnight(calendar);
    });
}

// Moves by calendar days, not by 24 hours: 09:00 stays 09:00 across a clock change. Negative
// counts go back.
std::optional<double> Calendar::addingDays(double millis, int days) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis,
                     [days](icu::Calendar& calendar, UErrorCode& status) { calendar.add(UCAL_DATE, days, status); });
}

// A day that the new month lacks becomes its last one: January 31 plus one month is February 28 or
// 29.
std::optional<double> Calendar::addingMonths(double millis, int months) const {
    return withClone(
        impl_ ? impl_->prototype.get() : nullptr, millis,
        [months](icu::Calendar& calendar, UErrorCode& status) { calendar.add(UCAL_MONTH, months, status); });
}

std::optional<double> Calendar::atTime(double millis, int hour, int minute) const {
    return withClone(impl_ ? impl_->prototype.get() : nullptr, millis,
                     [hour, minute](icu::Calendar& calendar, UErrorCode&) {
                         // Strict, so a wall time the day skips fails instead of rolling on to the next one.
                         calendar.setLenient(false);
                         // Where clocks jump from 02:00 to 03:00, asking for 02:30 gives no value,
                         // and so does an hour of 24. The strictness ends with the clone.
                         calendar.set(UCAL_HOUR_OF_DAY, hour);
                         calendar.set(UCAL_MINUTE, minute);
                         calendar.set(UCAL_SECOND, 0);
                         calendar.set(UCAL_MILLISECOND, 0);
                     });
}

std::optional<int> Calendar::year(double millis) const {
    if (!impl_) return std::nullopt;
    std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(millis, status);
    // The extended year counts on through eras instead of starting again in each. A failed setTime
    // is caught by the check below too, as the status is carried through.
    const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) return std::nullopt;
    return year;
}

// For a calendar made with an empty zone name, this is the name of the machine's zone at that
// moment.
std::string Calendar::timeZoneId() const {
    if (!impl_) return {};
    icu::UnicodeString id;
    impl_->prototype->getTimeZone().getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

} // namespace roza
