/*
 * Reduces colour texts to one of a few plain words. colourWord has colourHSL split the text into
 * three channels, each read by parseHexPrefix, then picks a word by lightness, saturation and hue,
 * in that order. Unreadable text travels through as NaN rather than as an error and comes out as
 * "grey". colourWordOf is the strict way in for typed text: it refuses what is neither a known
 * word nor made of digits before colourWord sees it.
 */
#include "library/ColourWords.h"

#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace roza {

namespace {

int hexValue(char16_t u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool skippedBeforeNumber(char16_t u) {
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680) return true;
    if ((u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F) return true;
    if (u == 0x3000 || u == 0xFEFF) return true;
    // Surrogate halves are skipped too, so a character outside the basic plane before the number
    // is passed over whole.
    return u >= 0xD800 && u <= 0xDFFF;
}

struct HueRow {
    double low;
    double high;
    const char* word;
};

// Each range includes low and excludes high, so 15 is orange. Red needs two rows because it wraps
// round 0.
constexpr HueRow kHues[] = {
    {345, 360, "red"},  {0, 15, "red"},     {15, 45, "orange"},   {45, 70, "yellow"},
    {70, 165, "green"}, {165, 255, "blue"}, {255, 300, "purple"}, {300, 345, "pink"},
};

} // namespace

const std::unordered_set<std::string>& colourWords() {
    static const std::unordered_set<std::string> words{"red",  "orange", "yellow", "green", "blue", "purple",
                                                       "pink", "brown",  "black",  "white", "grey", "gray"};
    return words;
}

double parseHexPrefix(std::u16string_view units) {
    std::size_t at = 0;
    while (at < units.size() && skippedBeforeNumber(units[at])) ++at;
    double sign = 1;
    if (at < units.size() && (units[at] == '-' || units[at] == '+')) {
        if (units[at] == '-') sign = -1;
        ++at;
    }
    if (at + 1 < units.size() && units[at] == '0' && (units[at + 1] == 'x' || units[at + 1] == 'X')) at += 2;
    double value = 0;
    bool any = false;
    for (; at < units.size(); ++at) {
        int digit = hexValue(units[at]);
        if (digit < 0) break;
        value = value * 16 + digit;
        any = true;
    }
    // "fz" gives 15, while "0x" alone gives NaN, because the prefix is skipped and no digit
    // follows.
    return any ? sign * value : std::numeric_limits<double>::quiet_NaN();
}

ColourHSL colourHSL(std::string_view colour) {
    std::u16string units = utf16Units(colour);
    if (auto hash = units.find(u'#'); hash != std::u16string::npos) units.erase(hash, 1);
    if (units.size() == 3) units = {units[0], units[0], units[1], units[1], units[2], units[2]};
    const std::size_t n = units.size();
    auto channel = [&](std::size_t from, std::size_t to) {
        // A short text leaves its later channels empty instead of running past the end: "ff80" has
        // no blue, so the whole colour counts as unreadable.
        from = std::min(from, n);
        to = std::min(to, n);
        return parseHexPrefix(std::u16string_view(units).substr(from, to - from)) / 255.0;
    };
    const double r = channel(0, 2), g = channel(2, 4), b = channel(4, 6);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bool unreadable = std::isnan(r) || std::isnan(g) || std::isnan(b);
    const double max = unreadable ? nan : std::max({r, g, b});
    const double min = unreadable ? nan : std::min({r, g, b});
    const double l = (max + min) / 2;
    const double d = max - min;
    if (d == 0 || std::isnan(d)) return {0, 0, l};
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    // For "#ff8000" r is the maximum and (0.502 - 0) / 1 is about 0.5, so the hue is about 30
    // degrees. When g < b, adding 6 keeps the hue from going negative.
    if (r == max)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (g != max)
        h = (r - g) / d + 4;
    else
        h = (b - r) / d + 2;
    return {h * 60, s, l};
}

std::string colourWord(std::string_view colour) {
    const ColourHSL c = colourHSL(colour);
    if (c.lightness <= 0.12) return "black";
    if (c.lightness >= 0.92) return "white";
    // A NaN lightness fails both comparisons above and arrives here with saturation 0, which makes
    // it grey.
    if (c.saturation <= 0.12) return "grey";
    std::string word = "red";
    for (const HueRow& row : kHues) {
        if (row.low <= c.hue && c.hue < row.high) {
            word = row.word;
            break;
        }
    }
    // "#804000" has hue 30 and lightness about 0.25, so it is brown.
    if (word == "orange" && c.lightness < 0.35) return "brown";
    return word;
}

std::optional<std::string> colourWordOf(std::string_view typed) {
    std::string t = fullLowercased(typed);
    if (colourWords().contains(t)) return t == "gray" ? std::string("grey") : t;
    std::u16string units = utf16Units(t);
    std::u16string_view digits = units;
    const bool hashed = !digits.empty() && digits.front() == u'#';
    if (hashed) digits.remove_prefix(1);
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    // Checked digit by digit because parseHexPrefix stops quietly at the first other character and
    // would read "1z" as 1.
    if (!std::all_of(digits.begin(), digits.end(), [](char16_t u) { return hexValue(u) >= 0; })) return std::nullopt;
    return colourWord(hashed ? t : "#" + t);
}

} // namespace roza
