/*
 * Turns measured widths into frames by spending the bar from both ends: the cluster is taken from
 * the right edge first, then the leading row grows from the left, and the title gets what remains
 * between them. The inset and label helpers are separate pure functions that compute does not
 * call; it takes finished widths in its input. Nothing is kept between calls.
 */
#include "UI/Toolbar/plain/ToolbarLayout.h"

#include <algorithm>

namespace roza::ToolbarLayout {

namespace {

constexpr double leftInset = 12;
constexpr double rightInset = 16;
constexpr double spacing = 8;
constexpr double windowButtonsWidth = 80;
constexpr double windowButtonsHeight = 36;
constexpr double expandSpacing = 6;
constexpr double titleInsetWithSidebar = 4;
constexpr double clusterClearance = 24;

} // namespace

bool isCompact(double width) { return width - 24 < 768; }

Insets toolButtonInsets(bool compact, double trailing) {
    // A trailing of 32, as filterTrailing gives for an applied filter (8 + 12 + 12), is kept even
    // when compact, so the cross has its room.
    return {compact ? 7.0 : 10.0, compact && trailing == 12 ? 7.0 : trailing};
}

Insets accentButtonInsets(bool compact, double leading) { return compact ? Insets{7, 7} : Insets{leading, 12}; }

double filterTrailing(bool applied) { return applied ? crossGap + crossSide + crossInset : 12; }

double toolLabelWidth(bool compact, double wordsWidth) { return compact ? 18 : 18 + 6 + wordsWidth; }

double addLabelWidth(bool compact, double wordsWidth) { return compact ? 18 : 18 + 2 + wordsWidth; }

Frames compute(const Input& in) {
    Frames out;
    out.compact = isCompact(in.width);
    const double midY = in.height / 2;
    const auto centred = [midY](double x, double width, double height) {
        return GridRect{x, midY - height / 2, width, height};
    };

    // The cluster, from the right.
    double x = in.width - rightInset;
    // Each call moves x left by the width and a gap, so the calls run from the rightmost button to
    // the leftmost.
    const auto take = [&](double width) {
        x -= width;
        const GridRect frame = centred(x, width, buttonHeight);
        x -= spacing;
        return frame;
    };
    out.add = take(in.addWidth);
    out.filter = take(in.filterWidth);
    out.sort = take(in.sortWidth);
    out.search = take(in.searchWidth);
    out.clusterWidth = in.searchWidth + in.sortWidth + in.filterWidth + in.addWidth + 3 * spacing;
    if (in.filterApplied) out.filterClear = centred(out.filter.maxX() - crossInset - crossSide, crossSide, crossSide);

    // The leading row.
    double lead = leftInset;
    if (in.sidebarCollapsed) {
        out.windowButtons = centred(lead, windowButtonsWidth, windowButtonsHeight);
        lead += windowButtonsWidth + expandSpacing;
        out.expand = centred(lead, expandSide, expandSide);
        lead += expandSide + spacing;
    } else {
        lead += titleInsetWithSidebar;
    }
    // The clearance counts from the bar's right edge and includes the 16-point inset, so the row
    // ends 24 - 16 = 8 points before Search.
    const double end = in.width - (out.clusterWidth + clusterClearance);
    const double countRoom = in.showCount ? spacing + in.countWidth : 0;
    const double titleWidth = std::max(0.0, std::min(in.titleWidth, end - lead - countRoom));
    out.title = {lead, 0, titleWidth, in.height};
    if (in.showCount) out.count = {lead + titleWidth + spacing, 0, in.countWidth, in.height};
    return out;
}

// Must match where compute starts the title: 12 + 4 = 16 with the sidebar shown.
double headerInset(bool sidebarCollapsed) { return sidebarCollapsed ? 134 : 16; }

} // namespace roza::ToolbarLayout
