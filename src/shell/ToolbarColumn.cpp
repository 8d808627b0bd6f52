/*
 * Stacks a toolbar band over a page and shares out the column's height between them at each
 * resize.
 */
#include "shell/ToolbarColumn.h"

#include "kit/WindowDragArea.h"
#include "shell/ShellLayout.h"
#include "shell/ShellRegion.h"

#include <algorithm>

namespace roza {

ToolbarColumn::ToolbarColumn(QWidget* parent)
    : QWidget(parent), page_(shellRegion(this, "page")),
      bar_(shellRegion<WindowDragArea>(this, "toolbar")) { // made last, the band lies above the page
    setObjectName("toolbarColumn");
}

void ToolbarColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a column 40 high the band takes all 40 and the page gets 0, never a negative height.
    const int band = std::min(int(ShellLayout::toolbarHeight), height());
    bar_->setGeometry(0, 0, width(), band);
    page_->setGeometry(0, band, width(), height() - band);
}

} // namespace roza
