#pragma once

// Where the toolbar's controls sit, from the widths the view measured: on the left, while the sidebar
// is folded away, room for the window's buttons and the expand button, then the title and the count;
// on the right the cluster of Search, Sort, Filter and Add, which is never squeezed (the title gives
// way). Also the insets of the button styles, which decide the buttons' widths, and the header's
// left inset, which lines its words up under the title.

#include "UI/Toolbar/plain/ToolbarPlaces.h"

namespace roza::ToolbarLayout {

// Compact below 792 points: 791 is compact, 792 is not.
bool isCompact(double width);

// The label insets of a tool button (Search, Sort, Filter): 7 on the left when compact, else 10; on
// the right `trailing`, except that a compact button with the usual 12 takes 7.
struct Insets {
    double leading = 0;
    double trailing = 0;
};
Insets toolButtonInsets(bool compact, double trailing);
// The Add button's: 7 and 7 when compact, else `leading` and 12.
Insets accentButtonInsets(bool compact, double leading);
// The width of a tool label: the 18-point glyph, and unless compact 6 points and the words.
double toolLabelWidth(bool compact, double wordsWidth);
// The width of the Add label: the glyph, and unless compact 2 points and "Add".
double addLabelWidth(bool compact, double wordsWidth);
inline constexpr double buttonHeight = 32;
inline constexpr double expandSide = 28;
// The clear cross: a 12-point glyph 12 points in from the Filter button's trailing edge, clickable
// 4 points beyond it.
inline constexpr double crossSide = 12;
inline constexpr double crossInset = 12;
inline constexpr double crossHitOutset = 4;
// Between the applied Filter button's words and its cross.
inline constexpr double crossGap = 8;
// The trailing inset of the Filter button: room for its cross when a filter is applied, else 12.
double filterTrailing(bool applied);

struct Input {
    double width = 0;
    double height = 0;
    bool sidebarCollapsed = false;
    bool showCount = true;
    double titleWidth = 0; // ideal
    double countWidth = 0;
    double searchWidth = 0;
    double sortWidth = 0;
    double filterWidth = 0;
    double addWidth = 0;
    bool filterApplied = false;
};

struct Frames {
    bool compact = false;
    GridRect windowButtons; // the empty area, while the sidebar is folded away
    GridRect expand;        // zero while the sidebar is shown
    GridRect title;         // as wide as it may be drawn (it truncates)
    GridRect count;         // zero while hidden
    GridRect search, sort, filter, add;
    GridRect filterClear; // zero unless the filter is applied
    double clusterWidth = 0;
};
// Text frames span the toolbar's height; the caller sets their baseline.
Frames compute(const Input& in);

// The header's left inset: 134 while the sidebar is folded away (12 + 80 + 6 + 28 + 8), else 16.
double headerInset(bool sidebarCollapsed);

} // namespace roza::ToolbarLayout
