/*
 * Fits the row-wrapping arithmetic of `rows_` to Qt's layout interface: item size hints go in as
 * plain sizes, and sizes and places come back to be rounded to whole points. Nothing is cached, so
 * each query measures the items anew. `heightForWidth` and `setGeometry` pass the same sizes and
 * width, so the height asked for belongs to the rows then placed.
 */
#include "kit/FlowRowsLayout.h"

#include <QWidget>

#include <cmath>

namespace roza {

FlowRowsLayout::FlowRowsLayout(double spacing, QWidget* parent) : QLayout(parent) {
    rows_.spacing = spacing;
    setContentsMargins(0, 0, 0, 0);
}

FlowRowsLayout::~FlowRowsLayout() {
    // The layout owns its items, but deleting an item does not delete the widget it holds.
    for (QLayoutItem* item : items_) delete item;
}

void FlowRowsLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowRowsLayout::itemAt(int index) const {
    // Qt walks a layout by index until it gets null, so an index past the end must be answered,
    // not asserted.
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* FlowRowsLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    // Later items move down by one, and the caller now owns the one taken.
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<FlowRows::Size> FlowRowsLayout::sizes() const {
    std::vector<FlowRows::Size> out;
    for (QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        out.push_back({double(hint.width()), double(hint.height())});
    }
    return out;
}

QSize FlowRowsLayout::sizeHint() const {
    // No width is proposed here. Sizes round up so that nothing is cut off: 120.2 becomes 121.
    const auto size = rows_.sizeThatFits(sizes(), std::nullopt);
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

QSize FlowRowsLayout::minimumSize() const {
    int widest = 0;
    // A row may hold a single item, so spacing does not count: widths 40, 90 and 60 give 90.
    for (const auto& size : sizes()) widest = std::max(widest, int(std::ceil(size.width)));
    return {widest, 0}; // the height follows the width the layout is given
}

int FlowRowsLayout::heightForWidth(int width) const {
    return int(std::ceil(rows_.sizeThatFits(sizes(), double(width)).height));
}

void FlowRowsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto all = sizes();
    // Places match the items by index and are relative to the layout's corner: with left 10, an x
    // of 48.5 rounds to 49 and lands at 59.
    const auto places = rows_.places(all, rect.width());
    // The rows are found unrounded; only the places are rounded, as a widget's geometry is whole points.
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(QRect(rect.left() + int(std::lround(places[i].x)),
                                     rect.top() + int(std::lround(places[i].y)), int(std::lround(all[i].width)),
                                     int(std::lround(all[i].height))));
}

} // namespace roza
