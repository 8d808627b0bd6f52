#include "shell/ShellLayout.h"

#include <algorithm>

namespace roza {

ShellLayout ShellLayout::compute(const Inputs& in) {
    ShellLayout out;
    const double settled = in.sidebarCollapsed ? 0 : in.sidebarWidth;
    const double shown = std::clamp(in.sidebarShown.value_or(settled), 0.0, std::max(0.0, in.sidebarWidth));
    out.bodyWidth = in.width - shown;
    // The row sits below what hides above the screen. The bar's drop only moves it down while the bar
    // shows, keeping its height: its bottom band passes under the screen's edge until the bar goes up.
    const double top = std::max(0.0, in.hiddenTop) + std::max(0.0, in.menuBarDrop);
    const double height = std::max(0.0, in.height - std::max(0.0, in.hiddenTop));

    out.sidebarColumn = QRectF(0, top, shown, height);
    // Folding, the sidebar keeps its place and its width: the column's edge clips it away.
    out.sidebar = QRectF(0, top, in.sidebarWidth, height);
    if (!in.sidebarCollapsed) out.handle = QRectF(shown + handleReach - handleWidth, top, handleWidth, height);

    const double right = std::clamp(in.rightWidth, 0.0, std::max(0.0, out.bodyWidth));
    const double middle = std::max(0.0, out.bodyWidth - right);
    out.toolbar = QRectF(shown, top, middle, std::min(toolbarHeight, height));
    out.page = QRectF(shown, top + out.toolbar.height(), middle, height - out.toolbar.height());
    out.rightSide = QRectF(shown + middle, top, right, height);
    return out;
}

double ShellLayout::inspectorShownWidth(double bodyWidth, double inspectorWidth) {
    const double most = std::clamp(bodyWidth - 480 - 24, 240.0, 420.0);
    return std::min(most, inspectorWidth);
}

} // namespace roza
