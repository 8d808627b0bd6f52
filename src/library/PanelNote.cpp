#include "library/PanelNote.h"

#include "base/Text.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace roza {

namespace {

constexpr std::int64_t kHourMillis = 3'600'000;

// A finite number truncated towards zero, when the result fits a signed 64-bit integer.
std::optional<std::int64_t> truncatedMillis(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // 2^63 is exact as a double; every double below it and at or above -2^63 converts.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// The formatters of one locale and time zone, made once on each thread that asks (ICU's formatters
// keep state while they format, so a thread has its own).
struct DateWords {
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> weekday;
    std::unique_ptr<icu::SimpleDateFormat> monthDay;
    std::unique_ptr<icu::SimpleDateFormat> monthDayYear;
};

std::unique_ptr<icu::SimpleDateFormat> skeletonFormat(icu::DateTimePatternGenerator* generator, const char* skeleton,
                                                      const icu::Locale& locale, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern =
        generator ? generator->getBestPattern(icu::UnicodeString(skeleton), status) : icu::UnicodeString(skeleton);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        pattern = icu::UnicodeString(skeleton);
    }
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    format->setTimeZone(zone);
    return format;
}

const DateWords& dateWords(const PanelNote::Where& where) {
    thread_local std::map<std::pair<std::string, std::string>, DateWords> made;
    auto key = std::make_pair(where.locale, where.timeZone);
    if (auto found = made.find(key); found != made.end()) return found->second;

    const icu::Locale locale = where.locale.empty() ? icu::Locale::getDefault() : icu::Locale(where.locale.c_str());
    std::unique_ptr<icu::TimeZone> zone(
        where.timeZone.empty() ? icu::TimeZone::createDefault()
                               : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(where.timeZone)));
    DateWords words;
    UErrorCode status = U_ZERO_ERROR;
    words.calendar.reset(icu::Calendar::createInstance(zone->clone(), locale, status));
    if (U_FAILURE(status)) words.calendar.reset();
    if (words.calendar) words.calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    words.time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (words.time) words.time->setTimeZone(*zone);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) generator.reset();
    words.weekday = skeletonFormat(generator.get(), "EEE", locale, *zone);
    words.monthDay = skeletonFormat(generator.get(), "MMMd", locale, *zone);
    words.monthDayYear = skeletonFormat(generator.get(), "yMMMd", locale, *zone);
    return made.emplace(std::move(key), std::move(words)).first->second;
}

std::string formatted(const icu::DateFormat* format, double millis) {
    if (!format) return {};
    icu::UnicodeString text;
    format->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The calendar set to midnight of the day that holds the time, and that moment; none when it cannot
// tell.
std::optional<double> startOfDay(icu::Calendar& calendar, double millis) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(millis, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const double start = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return start;
}

bool isSpaceOrTab(Scalar c) { return c == ' ' || c == '\t'; }

} // namespace

std::optional<PanelNote> PanelNote::decodeOne(const JSONValue& element) {
    if (const std::string* text = element.stringValue()) return PanelNote{*text, std::nullopt};
    const JSONObject* object = element.objectValue();
    if (!object) return std::nullopt;
    PanelNote note;
    if (const JSONValue* text = object->find("text"); text && text->stringValue()) note.text = *text->stringValue();
    if (const JSONValue* at = object->find("at")) {
        if (auto whole = at->integerValue())
            note.at = whole;
        else if (const JSONValue::Number* number = at->numberValue())
            note.at = truncatedMillis(number->value);
    }
    return note;
}

std::vector<PanelNote> PanelNote::decode(const std::vector<JSONValue>& stored) {
    std::vector<PanelNote> notes;
    notes.reserve(stored.size());
    for (const JSONValue& element : stored)
        if (auto note = decodeOne(element)) notes.push_back(std::move(*note));
    return notes;
}

std::optional<std::string> PanelNote::textToSend(std::string_view typed) {
    std::string text = trimmed(typed);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<PanelNote::DateLine> PanelNote::dateLine(std::optional<std::int64_t> at, double nowMillis,
                                                       const Where& where) {
    if (!at || *at < 1) return std::nullopt;
    const DateWords& words = dateWords(where);
    const double then = static_cast<double>(*at);

    // Whole days from the start of that day to the start of today (a day of a clock change is 23 or
    // 25 hours, so the count is rounded); unknown counts as today. The thread's own calendar is used
    // in place: it is set afresh on every use.
    std::optional<long long> days;
    int thenYear = 0;
    int nowYear = 0;
    if (icu::Calendar* calendar = words.calendar.get()) {
        UErrorCode status = U_ZERO_ERROR;
        std::optional<double> today = startOfDay(*calendar, nowMillis);
        if (today) nowYear = calendar->get(UCAL_EXTENDED_YEAR, status);
        std::optional<double> thatDay = today ? startOfDay(*calendar, then) : std::nullopt;
        if (thatDay) thenYear = calendar->get(UCAL_EXTENDED_YEAR, status);
        if (thatDay && U_SUCCESS(status)) days = std::llround((*today - *thatDay) / 86'400'000.0);
    }

    DateLine line;
    if (!days || *days < 1)
        line.day = "Today";
    else if (*days == 1)
        line.day = "Yesterday";
    else if (*days < 7)
        line.day = formatted(words.weekday.get(), then);
    else
        line.day = formatted(thenYear == nowYear ? words.monthDay.get() : words.monthDayYear.get(), then);
    line.time = formatted(words.time.get(), then);
    return line;
}

std::vector<PanelNote::Group> PanelNote::groups(const std::vector<PanelNote>& notes, const std::string& timeZone) {
    std::vector<Group> out;
    if (notes.empty()) return out;
    icu::Calendar* calendar = dateWords({"", timeZone}).calendar.get();
    // The day of the last timed note looked at, as [start, next start); worked out once per day.
    std::optional<std::pair<double, double>> day;
    auto sameDay = [&](std::int64_t a, std::int64_t b) {
        const double first = static_cast<double>(a);
        if (!day || first < day->first || first >= day->second) {
            if (!calendar) return false;
            std::optional<double> start = startOfDay(*calendar, first);
            if (!start) return false;
            UErrorCode status = U_ZERO_ERROR;
            calendar->add(UCAL_DATE, 1, status);
            const double next = calendar->getTime(status);
            if (U_FAILURE(status)) return false;
            day = std::make_pair(*start, next);
        }
        const double second = static_cast<double>(b);
        return second >= day->first && second < day->second;
    };

    std::size_t begin = 0;
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const std::optional<std::int64_t>& before = notes[i - 1].at;
        const std::optional<std::int64_t>& here = notes[i].at;
        bool together = false;
        if (!before && !here) {
            together = true;
        } else if (before && here) {
            // Compared without overflow: a difference that does not fit is over an hour.
            const std::int64_t low = std::min(*before, *here);
            const std::int64_t high = std::max(*before, *here);
            together = high - kHourMillis < low && sameDay(*before, *here);
        }
        if (!together) {
            out.push_back({begin, i});
            begin = i;
        }
    }
    out.push_back({begin, notes.size()});
    return out;
}

std::optional<WebAddress> PanelNote::onlyLink(std::string_view text) {
    const std::string address = trimmed(text);
    for (Scalar c : decodeUtf8(address))
        if (isWhiteSpace(c)) return std::nullopt;
    std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed) return std::nullopt;
    const std::string scheme = fullLowercased(parsed->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!parsed->host || parsed->host->empty()) return std::nullopt;
    return parsed;
}

std::string PanelNote::titleGuess(const WebAddress& address) {
    std::vector<std::string> pieces = address.pathPieces();
    if (!pieces.empty()) {
        std::string title = replacingAll(replacingAll(pieces.back(), "-", " "), "_", " ");
        title = trimmedWhere(title, isSpaceOrTab);
        if (!title.empty()) return title;
    }
    std::string_view host = address.host ? std::string_view(*address.host) : std::string_view();
    std::string whole;
    if (!address.host) {
        whole = address.text();
        host = whole;
    }
    if (host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

std::optional<std::vector<JSONValue>> PanelNote::removing(std::ptrdiff_t index, std::string_view text,
                                                          std::optional<std::int64_t> at,
                                                          const std::vector<JSONValue>& stored) {
    if (index < 0 || static_cast<std::size_t>(index) >= stored.size()) return std::nullopt;
    std::optional<PanelNote> there = decodeOne(stored[static_cast<std::size_t>(index)]);
    if (!there || there->text != text || there->at != at) return std::nullopt;
    std::vector<JSONValue> without;
    without.reserve(stored.size() - 1);
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (i != static_cast<std::size_t>(index)) without.push_back(stored[i]);
    return without;
}

std::vector<JSONValue> PanelNote::appending(std::string text, std::int64_t at, std::vector<JSONValue> stored) {
    JSONObject note;
    note.set("text", JSONValue::string(std::move(text)));
    note.set("at", JSONValue::integer(at));
    stored.push_back(JSONValue::object(std::move(note)));
    return stored;
}

} // namespace roza
