/*
 * Turns transcript segments into passages and converts between time text and seconds. Segment text
 * first has its white space collapsed, and the character count found on the way decides, with the
 * closing punctuation, where a passage ends. Time text is split at its colons and each part is
 * checked strictly, so one bad part refuses the whole. Nothing is kept between calls.
 */
#include "UI/Link/plain/CaptionLine.h"

#include "base/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

// The limit must be passed, not met: 219 characters still take another segment, 220 end the
// passage.
constexpr std::size_t kPassageLength = 219;

std::optional<double> timePart(std::string_view part) {
    if (part.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The number has to use up the whole part, so "12s" is refused.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // from_chars also reads "inf", "nan" and "-0"; the first two fall to isfinite, the last to
    // signbit, because -0 < 0 is false.
    if (!std::isfinite(value) || value < 0 || std::signbit(value)) return std::nullopt;
    return value;
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The segment's words joined with one space, and their length in characters.
std::pair<std::string, std::size_t> collapsedWords(std::string_view text) {
    std::string joined;
    if (!hasNonAscii(text)) {
        // Most transcripts: every byte a character.
        for (std::size_t at = 0; at < text.size();) {
            while (at < text.size() && isAsciiSpace(text[at])) ++at;
            const std::size_t start = at;
            while (at < text.size() && !isAsciiSpace(text[at])) ++at;
            // Only white space was left, so there is no word to add.
            if (at == start) break;
            if (!joined.empty()) joined += ' ';
            joined.append(text.substr(start, at - start));
        }
        return {joined, joined.size()};
    }
    for (const std::string& piece : words(text)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return {joined, characterCount(joined)};
}

// Needs a non-empty text, since back() on an empty string is undefined; passages() calls it only
// after adding words. Only the last byte counts, so a closing quote after the full stop keeps the
// passage open.
bool endsSentence(const std::string& text) {
    const char last = text.back();
    return last == '.' || last == '!' || last == '?';
}

} // namespace

std::optional<double> CaptionLine::seconds(std::string_view timeText) {
    const std::string text = trimmed(timeText);
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        parts.emplace_back(std::string_view(text).substr(from, colon == std::string::npos ? colon : colon - from));
        if (colon == std::string::npos) break;
        // May equal the text's length after a trailing colon; the part is then empty and timePart
        // refuses it, so "1:" gives none.
        from = colon + 1;
    }
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    double total = 0;
    for (std::string_view part : parts) {
        const std::optional<double> value = timePart(part);
        if (!value) return std::nullopt;
        // Each step moves the earlier parts up by a factor of 60: "1:02:03" runs 1, 62, 3723. No
        // part is held below 60, so "1:75" is 135.
        total = total * 60 + *value;
    }
    return total;
}

std::vector<CaptionLine> CaptionLine::passages(const std::vector<CaptionLine>& segments) {
    std::vector<CaptionLine> result;
    CaptionLine passage;
    std::size_t length = 0; // characters of passage.text
    bool begun = false;
    for (const CaptionLine& segment : segments) {
        auto [joined, size] = collapsedWords(segment.text);
        // Skipped before the time is taken, so a passage starts at its first segment that has
        // words.
        if (joined.empty()) continue;
        if (!begun) {
            begun = true;
            passage.time = segment.time;
        }
        if (!passage.text.empty()) {
            passage.text += ' ';
            // The joining space counts too: 100 characters, a space and 119 more make 220 and end
            // the passage.
            ++length;
        }
        passage.text += joined;
        length += size;
        if (length > kPassageLength || endsSentence(passage.text)) {
            result.push_back(std::move(passage));
            passage = {};
            length = 0;
            begun = false;
        }
    }
    // Keeps the last passage when the segments run out before a sentence end or the limit.
    if (begun && !passage.text.empty()) result.push_back(std::move(passage));
    return result;
}

std::string CaptionLine::timeLabel(double seconds) {
    // Negative, infinite and not-a-number values become 0 before the cast and read "0:00"; 62.9 is
    // cut to 62.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    char label[32];
    if (whole < 3600)
        std::snprintf(label, sizeof label, "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf(label, sizeof label, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return label;
}

} // namespace roza
