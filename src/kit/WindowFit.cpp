/*
 * Computes dialog sizes by plain arithmetic, without touching a widget. Both the column's total
 * height and the tops of its parts start from heights(), so they agree on how far the middle has
 * shrunk.
 */
#include "kit/WindowFit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace roza {

double WindowFit::Rule::width(double roomWidth) const { return std::max(0.0, std::min(fixed, roomWidth - sideMargin)); }

double DialogColumnLayout::mostFor(double roomHeight, double inset) {
    return std::max(0.0, std::max(roomHeight - 64, 160.0) - inset);
}

std::vector<double> DialogColumnLayout::heights(const std::vector<double>& own) const {
    std::vector<double> out = own;
    if (out.size() == 3) {
        // With most 400, spacing 16, a head of 50 and a foot of 60, 258 is left: a middle of 500
        // is cut to 258, one of 200 stays.
        const double left = std::max(80.0, most - out[0] - out[2] - 2 * spacing);
        out[1] = std::min(out[1], left);
    }
    return out;
}

DialogColumnLayout::Size DialogColumnLayout::sizeFor(const std::vector<double>& own, std::optional<double> width,
                                                     std::optional<double> height) const {
    const auto parts = heights(own);
    double total = std::accumulate(parts.begin(), parts.end(), 0.0);
    if (parts.size() > 1) total += spacing * static_cast<double>(parts.size() - 1);
    Size size{width.value_or(0), total};
    // A proposed height below the total, or an infinite one, is passed over and the total stands.
    if (pinsFoot && height && std::isfinite(*height) && *height >= total) size.height = *height;
    return size;
}

std::vector<double> DialogColumnLayout::tops(const std::vector<double>& own, double top, double boundsHeight) const {
    const auto parts = heights(own);
    std::vector<double> out;
    out.reserve(parts.size());
    double y = top;
    for (double h : parts) {
        out.push_back(y);
        y += h + spacing;
    }
    if (pinsFoot && !out.empty()) out.back() = top + boundsHeight - parts.back();
    return out;
}

} // namespace roza
