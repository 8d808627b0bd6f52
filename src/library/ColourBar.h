#pragma once

// The colour half of the filter panel without a window: a colour pick (a family word that narrows,
// and optionally the exact code that was dragged to), the hue bar's tables, the blend that turns a
// place on the bar into a colour, the code of a colour, and where the bar's thumb stands for a pick.
// The bar's stop colours and the swatches are the design system's; callers pass them in.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// What the colour part of the filter panel holds: a family word ("red", "grey"), none for any colour,
// and the exact code ("#" and six upper-case hexadecimal digits), none when the pick came without one.
struct ColourPick {
    std::optional<std::string> color;
    std::optional<std::string> hex;
    bool operator==(const ColourPick&) const = default;
};

// A colour's sRGB components, 0 to 1, without alpha.
struct ColourRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const ColourRGB&) const = default;
};

// "#" and two upper-case hexadecimal digits a component: each clamped to 0…1, times 255, rounded
// to the nearest whole number with halves away from zero.
std::string hexCode(const ColourRGB& colour);

namespace ColourBar {

// The bar's nine stops, evenly spaced: red, orange, yellow, green, cyan, blue, purple, pink, red.
using Stops = std::array<ColourRGB, 9>;
// The last place on the bar (0 to 1) that produced each code; only grows.
using Spots = std::map<std::string, double>;

// The eight families with a place on the bar, family k at k / 8.
const std::vector<std::string_view>& familyStops();
// The seven families the arrow keys and accessibility step through (no cyan).
const std::vector<std::string_view>& hueFamilies();
// The families that never show a thumb.
const std::vector<std::string_view>& neutralFamilies();

// The colour at a place on the bar: the fractional part of `position` (so 1 is the first stop
// again) blended linearly between its two stops.
ColourRGB colourAt(double position, const Stops& stops);
// The place of a press at `x` in the bar's 284-wide layer, clamped to 0…1.
double positionAt(double x);

// A press or drag at `position`: remembers the place of the code it gives, and answers the pick it
// makes, or none when the current pick already has that family and code.
std::optional<ColourPick> pickAt(double position, const Stops& stops, Spots& spots, const ColourPick& current);
// Where the thumb stands for a pick: none without a colour or for a neutral family; the remembered
// place of its code when the code is of its family; else its family's place.
std::optional<double> thumbPosition(const ColourPick& pick, const Spots& spots);
// The family's index among `familyStops` over 8; none for a family with no place (white, grey).
std::optional<double> familyPosition(std::string_view family);

// The code shown beside the neutral buttons: the pick's code when it is of the pick's family, else
// the code of the family's swatch, else none.
std::optional<std::string> readout(const ColourPick& pick,
                                   const std::map<std::string, ColourRGB, std::less<>>& swatches);

// One step along `hueFamilies`: from no colour or one off the list, a step up picks red and a step
// down pink; at either end nothing moves (none). The new pick has no code.
std::optional<ColourPick> stepped(const ColourPick& pick, int step);

} // namespace ColourBar

} // namespace roza
