#include "library/PanelNote.h"

#include "base/Calendar.h"
#include "base/Text.h"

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

// The calendar of one locale and time zone, made once on each thread that asks (making one costs far
// more than asking it).
const Calendar& calendarOf(const PanelNote::Where& where) {
    thread_local std::map<std::pair<std::string, std::string>, Calendar> made;
    auto key = std::make_pair(where.locale, where.timeZone);
    if (auto found = made.find(key); found != made.end()) return found->second;
    return made.emplace(key, Calendar(where.timeZone, where.locale)).first->second;
}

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
    const Calendar& calendar = calendarOf(where);
    const double then = static_cast<double>(*at);

    // Whole days from the start of that day to the start of today (a day of a clock change is 23 or
    // 25 hours, so the count is rounded); unknown counts as today.
    std::optional<long long> days;
    const std::optional<double> today = calendar.startOfDay(nowMillis);
    const std::optional<double> thatDay = today ? calendar.startOfDay(then) : std::nullopt;
    if (thatDay) days = std::llround((*today - *thatDay) / 86'400'000.0);

    DateLine line;
    if (!days || *days < 1)
        line.day = "Today";
    else if (*days == 1)
        line.day = "Yesterday";
    else if (*days < 7)
        line.day = localDate(then, DateForm::weekday, where.locale, where.timeZone);
    else
        line.day = localDate(
            then, calendar.year(then) == calendar.year(nowMillis) ? DateForm::monthDay : DateForm::monthDayYear,
            where.locale, where.timeZone);
    line.time = localDate(then, DateForm::shortTime, where.locale, where.timeZone);
    return line;
}

std::vector<PanelNote::Group> PanelNote::groups(const std::vector<PanelNote>& notes, const std::string& timeZone) {
    std::vector<Group> out;
    if (notes.empty()) return out;
    const Calendar& calendar = calendarOf({"", timeZone});
    // The day of the last timed note looked at, as [start, next start); worked out once per day.
    std::optional<std::pair<double, double>> day;
    auto sameDay = [&](std::int64_t a, std::int64_t b) {
        const double first = static_cast<double>(a);
        if (!day || first < day->first || first >= day->second) {
            const std::optional<double> start = calendar.startOfDay(first);
            const std::optional<double> next = start ? calendar.addingDays(*start, 1) : std::nullopt;
            if (!next) return false;
            day = std::make_pair(*start, *next);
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
    if (index < 0) return std::nullopt;
    // The panel counts only the elements that read as notes, so the index is found among those; an
    // element another program stored before a comment must not shift the delete onto its neighbour.
    std::ptrdiff_t seen = -1;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::optional<PanelNote> there = decodeOne(stored[i]);
        if (!there || ++seen != index) continue;
        if (there->text != text || there->at != at) return std::nullopt;
        std::vector<JSONValue> without;
        without.reserve(stored.size() - 1);
        for (std::size_t j = 0; j < stored.size(); ++j)
            if (j != i) without.push_back(stored[j]);
        return without;
    }
    return std::nullopt;
}

std::vector<JSONValue> PanelNote::appending(std::string text, std::int64_t at, std::vector<JSONValue> stored) {
    JSONObject note;
    note.set("text", JSONValue::string(std::move(text)));
    note.set("at", JSONValue::integer(at));
    stored.push_back(JSONValue::object(std::move(note)));
    return stored;
}

} // namespace roza
