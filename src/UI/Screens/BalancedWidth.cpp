#include "UI/Screens/BalancedWidth.h"

#include <cmath>

namespace roza {

namespace {

TextStyle measuringFace(const TextStyle& style) {
    TextStyle face;
    face.size = style.size;
    using Weight = TextStyle::Weight;
    const bool kept =
        style.weight == Weight::medium || style.weight == Weight::semibold || style.weight == Weight::bold;
    face.weight = kept ? style.weight : Weight::regular;
    return face;
}

} // namespace

int balancedLineCount(const QString& text, const TextStyle& style, double width) {
    return measuringFace(style).lineCount(text, width);
}

double balancedWidth(const QString& text, const TextStyle& style, double fullWidth) {
    const int lines = balancedLineCount(text, style, fullWidth);
    if (lines <= 1) return fullWidth;
    double lo = fullWidth / lines, hi = fullWidth;
    while (hi - lo > 1) {
        const double mid = (lo + hi) / 2;
        if (balancedLineCount(text, style, mid) <= lines)
            hi = mid;
        else
            lo = mid;
    }
    return std::ceil(hi);
}

} // namespace roza
