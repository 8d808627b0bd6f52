#pragma once

// Where the library shell puts its regions: the sidebar column on the left, the toolbar column
// (the 64-point toolbar band over the page) in the middle and the right side (the inspector or the
// Ask AI rail). Plain arithmetic over the model's panel values, in points, y growing downwards.

#include <QRectF>

#include <optional>

namespace roza {

struct ShellLayout {
    static constexpr double toolbarHeight = 64;
    static constexpr double handleWidth = 12;
    static constexpr double handleReach = 4; // how far the sidebar's handle reaches past its edge

    // What the layout reads.
    struct Inputs {
        double width = 1280;
        double height = 800;
        bool sidebarCollapsed = false;
        double sidebarWidth = 200;
        double rightWidth = 0; // the right side's width as it is drawn now (it moves as it opens)
        bool fullScreen = false;
        double hiddenTop = 0;
        double menuBarDrop = 0; // how far down the bar that comes down in full screen reaches: the row lies below it
        // The sidebar column's width as it is drawn now, while it folds away or opens again; none:
        // settled, as `sidebarCollapsed` says.
        std::optional<double> sidebarShown = std::nullopt;
    };

    QRectF sidebarColumn; // the column as wide as the shown sidebar (0 when collapsed)
    QRectF sidebar;       // the sidebar itself, always its full width, at the column's leading edge
    QRectF handle;        // the sidebar's resize handle; empty when collapsed
    QRectF toolbar;       // the toolbar band, which also drags the window
    QRectF page;          // the page under the band: the header and the grid or a board's canvas
    QRectF rightSide;
    double bodyWidth = 0; // the window less the shown sidebar

    static ShellLayout compute(const Inputs& in);

    // The width the inspector takes on the right side while open: its stored width, but never more
    // than the body leaves beside a 480-point page and a 24-point margin, held between 240 and 420.
    static double inspectorShownWidth(double bodyWidth, double inspectorWidth);
};

} // namespace roza
