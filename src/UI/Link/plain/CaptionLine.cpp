#include "UI/Link/plain/CaptionLine.h"

#include "base/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

constexpr std::size_t kPassageLength = 219;

std::optional<double> timePart(std::string_view part) {
    if (part.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (!std::isfinite(value) || value < 0 || std::signbit(value)) return std::nullopt;
    return value;
}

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
        from = colon + 1;
    }
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    double total = 0;
    for (std::string_view part : parts) {
        const std::optional<double> value = timePart(part);
        if (!value) return std::nullopt;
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
        const std::vector<std::string> pieces = words(segment.text);
        if (pieces.empty()) continue;
        if (!begun) {
            begun = true;
            passage.time = segment.time;
        }
        for (const std::string& piece : pieces) {
            if (!passage.text.empty()) {
                passage.text += ' ';
                ++length;
            }
            passage.text += piece;
            length += characterCount(piece);
        }
        if (length > kPassageLength || endsSentence(passage.text)) {
            result.push_back(std::move(passage));
            passage = {};
            length = 0;
            begun = false;
        }
    }
    if (begun && !passage.text.empty()) result.push_back(std::move(passage));
    return result;
}

std::string CaptionLine::timeLabel(double seconds) {
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    char label[32];
    if (whole < 3600)
        std::snprintf(label, sizeof label, "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf(label, sizeof label, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return label;
}

} // namespace roza
