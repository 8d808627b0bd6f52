#pragma once

// The script every web page of the program runs in its main frame from the start of each document:
// slim, quiet scrollbars in the program's colours and, on YouTube watch pages, only the video,
// filling the view.

#include <string>
#include <string_view>

namespace roza::WebPageRules {

// An sRGB colour with alpha, each component 0 to 1.
struct CssColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// The id of the one style element the script adds.
inline constexpr std::string_view kStyleId = "roza-scrollbar";
// Host names the watch-page rules apply to (JavaScript syntax, anchored at both ends): YouTube's own
// name or any name under it.
inline constexpr std::string_view kWatchHostPattern = "^(.+\\.)?youtube\\.com$";

// "<n>px" for a length rounded to the nearest whole number, halves away from zero.
std::string cssPixels(double length);
// "rgba(r,g,b,a)": components times 255 rounded, alpha rounded to two decimals in its shortest form
// with at least one digit after the point ("0.35", "1.0").
std::string cssColour(const CssColour& colour);

// The style rules of every page, in order.
std::string scrollbarStyle(const CssColour& thumb, const CssColour& thumbHover);
// The rules added on a YouTube watch page.
std::string watchPageStyle(const CssColour& background);

// The whole script: adds the style element once per document, at once when the document has a
// place for it and again when its content has loaded.
std::string pageScript(const CssColour& thumb, const CssColour& thumbHover, const CssColour& watchBackground);

} // namespace roza::WebPageRules
