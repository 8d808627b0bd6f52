#pragma once

// Colours in words. Items carry their palette as "#rrggbb" texts; search speaks of colours as one of
// a few plain words ("red", "brown", "grey"), whether chosen on the hue bar, typed as a word or typed
// as a hexadecimal colour.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace roza {

// The words a typed text may name: "red", "orange", "yellow", "green", "blue", "purple", "pink",
// "brown", "black", "white", "grey" and "gray". Made once, safe from any thread.
const std::unordered_set<std::string>& colourWords();

struct ColourHSL {
    double hue = 0;        // degrees, 0 up to 360
    double saturation = 0; // 0 to 1
    double lightness = 0;  // 0 to 1; NaN for an unreadable colour
};

// Hue, saturation and lightness of a colour text such as "#ff8000" or "abc".
ColourHSL colourHSL(std::string_view colour);

// The one colour word of a colour text; an unreadable text is "grey". Never "gray".
std::string colourWord(std::string_view colour);

// The hexadecimal number at the start of some UTF-16 code units (after white space, a sign and an
// optional "0x"), or NaN when no digit comes.
double parseHexPrefix(std::u16string_view units);

// The colour a typed text names: a colour word in any case ("gray" gives "grey"), or a hexadecimal
// colour of three or six digits with or without one leading "#"; nothing otherwise.
std::optional<std::string> colourWordOf(std::string_view typed);

} // namespace roza
