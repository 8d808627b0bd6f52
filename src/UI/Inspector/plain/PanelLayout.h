#pragma once

// The item panel's window-free rules: the wrapping row of chips, the scroll container's thumb and
// snapshot rules, the picture well's sizes and the filled button's corner. All lengths are points.

#include <optional>
#include <string_view>
#include <vector>

namespace roza {

// A wrapping row: children in order, aligned at the leading edge and at their tops. A child is
// never wider than the row; the first child of a line never breaks it, however wide.
struct FlowRow {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Arrangement {
        std::vector<Size> positions; // the top-leading corner of each child (x in width, y in height)
        std::vector<Size> sizes;     // the size each child is proposed: clamped width, ideal height
        Size whole;
    };

    double spacing = 0;
    std::optional<double> lineSpacing; // absent: `spacing` serves

    // The line breaking shared by measuring and placing, for children of these ideal sizes.
    Arrangement arrange(const std::vector<Size>& ideal, double width) const;
    // The size for a proposal; an open width puts every child on one line.
    Size sizeThatFits(const std::vector<Size>& ideal, std::optional<double> proposedWidth) const;
};

namespace PanelScrollRules {

enum class Anchor { top, centre, bottom };

// Where a snapshot run opens the panel, from ROZA_SNAPSHOT_PANEL's value: "foot" the bottom, "middle"
// the centre, anything else (compared exactly) nothing.
std::optional<Anchor> snapshotAnchor(const char* value);

} // namespace PanelScrollRules

namespace PictureWellSizes {

inline constexpr double otherHeight = 220;
inline constexpr double pictureHeight = 161;
inline constexpr double badgeMargin = 8;

// A link's well: its cover across the width at 1.91 to 1, rounded to the nearest point.
double linkHeight(double width);
// The well's height for an item of this kind.
double height(std::string_view kind, double width);
// The picture area inside the grey margin, and the size its content is built for (never 0 wide).
double pictureAreaWidth(double width);
double pictureContentWidth(double width);

} // namespace PictureWellSizes

// The corner radius of the panel's filled button: never more than half its height.
double panelFillCorner(double height, double corner);

} // namespace roza
