/*
 * Converts between places on the hue bar, colours, codes and family words. An x becomes a position
 * in positionAt, and pickAt takes a position through colourAt, hexCode and colourWord to a pick.
 * On the way pickAt records the position in the caller's Spots map, which thumbPosition later
 * reads to put the thumb back where the drag left it. Nothing is kept here but constant tables.
 */
#include "library/ColourBar.h"

#include "library/ColourWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace roza {

std::string hexCode(const ColourRGB& colour) {
    auto byte = [](double component) {
        // NaN is caught first because std::clamp would hand it back, and converting it to int is
        // undefined.
        const double clamped = std::isnan(component) ? 0 : std::clamp(component, 0.0, 1.0);
        return int(std::round(clamped * 255)); // std::round takes halves away from zero
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(colour.red), byte(colour.green), byte(colour.blue));
    return text;
}

namespace ColourBar {

const std::vector<std::string_view>& familyStops() {
    static const std::vector<std::string_view> families{"red",  "orange", "yellow", "green",
                                                        "cyan", "blue",   "purple", "pink"};
    return families;
}

const std::vector<std::string_view>& hueFamilies() {
    static const std::vector<std::string_view> families{"red", "orange", "yellow", "green", "blue", "purple", "pink"};
    return families;
}

const std::vector<std::string_view>& neutralFamilies() {
    static const std::vector<std::string_view> families{"brown", "grey", "black"};
    return families;
}

ColourRGB colourAt(double position, const Stops& stops) {
    if (!std::isfinite(position)) position = 0;
    const double f = (position - std::floor(position)) * double(stops.size() - 1);
    // Position 0.3 gives f = 2.4, so i = 2 and t = 0.4, between yellow and green. A tiny negative
    // position can round to f = 8; the cap at 7 keeps stops[i + 1] inside the array, with t = 1.
    const std::size_t i = std::min<std::size_t>(stops.size() - 2, std::size_t(std::max(0.0, std::floor(f))));
    const double t = f - double(i);
    const ColourRGB& a = stops[i];
    const ColourRGB& b = stops[i + 1];
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

double positionAt(double x) {
    if (std::isnan(x)) return 0;
    // Ten units at each end lie outside the range: x = 10 gives 0, 142 gives 0.5 and 274 gives 1.
    return std::clamp((x - 2 - 8) / 264, 0.0, 1.0);
}

std::optional<ColourPick> pickAt(double position, const Stops& stops, Spots& spots, const ColourPick& current) {
    const std::string code = hexCode(colourAt(position, stops));
    // Recorded before the comparison, so the thumb's place follows a drag even while the code
    // stays the same and none is returned.
    spots[code] = position;
    ColourPick next{colourWord(code), code};
    if (next == current) return std::nullopt;
    return next;
}

std::optional<double> familyPosition(std::string_view family) {
    const auto& stops = familyStops();
    const auto found = std::find(stops.begin(), stops.end(), family);
    if (found == stops.end()) return std::nullopt;
    // Nine stops leave eight gaps: cyan, index 4, stands at 0.5, and red at 0 although it is also
    // the last stop.
    return double(found - stops.begin()) / 8;
}

std::optional<double> thumbPosition(const ColourPick& pick, const Spots& spots) {
    if (!pick.color) return std::nullopt;
    const auto& neutrals = neutralFamilies();
    if (std::find(neutrals.begin(), neutrals.end(), *pick.color) != neutrals.end()) return std::nullopt;
    if (pick.hex && colourWord(*pick.hex) == *pick.color)
        if (const auto spot = spots.find(*pick.hex); spot != spots.end()) return spot->second;
    return familyPosition(*pick.color);
}

std::optional<std::string> readout(const ColourPick& pick,
                                   const std::map<std::string, ColourRGB, std::less<>>& swatches) {
    if (!pick.color) return std::nullopt;
    if (pick.hex && colourWord(*pick.hex) == *pick.color) return pick.hex;
    if (const auto swatch = swatches.find(*pick.color); swatch != swatches.end()) return hexCode(swatch->second);
    return std::nullopt;
}

std::optional<ColourPick> stepped(const ColourPick& pick, int step) {
    if (step == 0) return std::nullopt;
    const auto& hues = hueFamilies();
    const auto found = pick.color ? std::find(hues.begin(), hues.end(), *pick.color) : hues.end();
    // Step is not 0 here, so below 1 means down.
    if (found == hues.end()) return ColourPick{std::string(step < 1 ? hues.back() : hues.front()), std::nullopt};
    const long index = long(found - hues.begin()) + step;
    if (index < 0 || index >= long(hues.size())) return std::nullopt;
    return ColourPick{std::string(hues[std::size_t(index)]), std::nullopt};
}

} // namespace ColourBar

} // namespace roza
