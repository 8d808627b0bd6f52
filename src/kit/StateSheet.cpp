#include "kit/StateSheet.h"

#include "kit/design/TextStyle.h"
#include "kit/OverlaySnapshot.h"

#include <QPainter>

#include <cmath>
#include <cstdio>

namespace roza {

StateSheet::StateSheet(Grid grid, std::vector<std::string> labels, PaintPicture paint)
    : grid_(grid), labels_(std::move(labels)), paint_(std::move(paint)) {
    const int rows = int((labels_.size() + std::size_t(grid_.perRow) - 1) / std::size_t(grid_.perRow));
    setFixedHeight(int(std::ceil(2 * grid_.margin + rows * grid_.cellHeight() + (rows - 1) * grid_.gap)));
}

void StateSheet::render(const QString& path, const char* what) {
    std::printf("[snapshot] %s, %zu states\n", what, labels_.size());
    std::fflush(stdout);
    OverlaySnapshot::renderView(*this, path, grid_.width());
}

void StateSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), grid_.background->color());
    const std::size_t perRow = std::size_t(grid_.perRow);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const double x = grid_.margin + double(i % perRow) * (grid_.cellWidth + grid_.gap);
        const double y = grid_.margin + double(i / perRow) * (grid_.cellHeight() + grid_.gap);
        painter.setFont(TextStyle::bodyEmphasis.font());
        painter.setPen(Colours::textPrimary.color());
        painter.drawText(QRectF(x, y, grid_.cellWidth, grid_.labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(labels_[i]));
        painter.save();
        paint_(painter, i, QRectF(x, y + grid_.labelHeight + grid_.labelGap, grid_.cellWidth, grid_.pictureHeight));
        painter.restore();
    }
}

} // namespace roza
