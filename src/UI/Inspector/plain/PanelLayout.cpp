/*
 * Works out panel geometry by plain arithmetic on its arguments, keeping no state between calls.
 * Measuring runs the same line-breaking pass as placing, so a height measured at one width matches
 * the rows later placed at that width.
 */
#include "UI/Inspector/plain/PanelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace roza {

FlowRow::Arrangement FlowRow::arrange(const std::vector<Size>& ideal, double width) const {
    const double lineGap = lineSpacing.value_or(spacing);
    Arrangement out;
    out.positions.reserve(ideal.size());
    out.sizes.reserve(ideal.size());
    double x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const Size& size : ideal) {
        const double clamped = std::min(width, size.width);
        // x already holds the gap after the previous child. With width 100, spacing 10 and
        // children 40, 50 and 30 wide, the second ends exactly at 100 and stays, while the third
        // would start at 110 and wraps.
        if (x > 0 && x + clamped > width) {
            y += lineHeight + lineGap;
            x = 0;
            lineHeight = 0;
        }
        out.positions.push_back({x, y});
        out.sizes.push_back({clamped, size.height});
        x += clamped + spacing;
        lineHeight = std::max(lineHeight, size.height);
        // Takes the trailing gap back off, so it never counts towards the row's width.
        widest = std::max(widest, x - spacing);
    }
    out.whole = {std::min(width, widest), y + lineHeight};
    return out;
}

FlowRow::Size FlowRow::sizeThatFits(const std::vector<Size>& ideal, std::optional<double> proposedWidth) const {
    return arrange(ideal, proposedWidth.value_or(std::numeric_limits<double>::infinity())).whole;
}

namespace PanelScrollRules {

std::optional<Anchor> snapshotAnchor(const char* value) {
    if (value == nullptr) return std::nullopt;
    if (std::strcmp(value, "foot") == 0) return Anchor::bottom;
    if (std::strcmp(value, "middle") == 0) return Anchor::centre;
    return std::nullopt;
}

} // namespace PanelScrollRules

namespace PictureWellSizes {

// A 280 wide well gives 146.6, rounded to 147.
double linkHeight(double width) { return std::round(width / 1.91); }

double height(std::string_view kind, double width) { return kind == "link" ? linkHeight(width) : otherHeight; }

double pictureAreaWidth(double width) { return std::max(width - 32, 0.0); }

double pictureContentWidth(double width) { return std::max(width - 32, 1.0); }

} // namespace PictureWellSizes

double panelFillCorner(double height, double corner) { return std::min(height * 0.5, corner); }

} // namespace roza
