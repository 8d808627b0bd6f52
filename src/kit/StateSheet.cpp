/*
 * Lays out labelled cells in a grid, paints them and describes them to screen readers. Painting
 * and the accessible parts both take their rectangles from labelFrame and pictureFrame, so what is
 * read out stays where it is drawn. The constructor fixes the height from the number of labels,
 * while the width comes from the grid when the sheet is rendered.
 */
#include "kit/StateSheet.h"

#include "desktop/RunEnd.h"
#include "kit/design/TextStyle.h"
#include "kit/OverlaySnapshot.h"

#include <QPainter>

#include <cmath>

namespace roza {

StateSheet::StateSheet(Grid grid, std::vector<std::string> labels, PaintPicture paint, PictureParts parts)
    : grid_(grid), labels_(std::move(labels)), paint_(std::move(paint)), parts_(std::move(parts)) {
    // Rounds up, so a part-filled last row counts: 5 labels at 4 per row give (5 + 3) / 4 = 2
    // rows. `perRow` must be at least 1, as it is the divisor.
    const int rows = int((labels_.size() + std::size_t(grid_.perRow) - 1) / std::size_t(grid_.perRow));
    setFixedHeight(int(std::ceil(2 * grid_.margin + rows * grid_.cellHeight() + (rows - 1) * grid_.gap)));
    PaintedParts::expose(this, QAccessible::Pane, QString(), [this] {
        std::vector<PaintedPart> all;
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            PaintedPart label;
            label.id = std::to_string(i);
            label.name = QString::fromStdString(labels_[i]);
            label.role = QAccessible::StaticText;
            label.frame = labelFrame(i);
            all.push_back(std::move(label));
            if (!parts_) continue;
            std::size_t place = 0;
            for (PaintedPart& part : parts_(i, pictureFrame(i))) {
                // Known by its place in its cell: a cell's parts may be made afresh at each reading.
                part.id = std::to_string(i) + "/" + std::to_string(place++);
                // Clearing the handler leaves the part readable but with nothing to press, since
                // the cell only holds a picture of the control.
                part.press = {};
                all.push_back(std::move(part));
            }
        }
        return all;
    });
}

void StateSheet::render(const QString& path, const char* what) {
    // Said before rendering, because renderView ends the application.
    RunEnd::say(std::string("[snapshot] ") + what + ", " + std::to_string(labels_.size()) + " states");
    OverlaySnapshot::renderView(*this, path, grid_.width(), grid_.appearance);
}

QImage StateSheet::picture() { return OverlaySnapshot::renderImage(*this, grid_.width(), grid_.appearance); }

// Cells fill row by row. With 4 per row, a margin and gap of 20 and cells 200 wide, index 5 is
// column 1 of row 1 and starts at x = 20 + 1 * 220 = 240.
QRectF StateSheet::labelFrame(std::size_t index) const {
    const std::size_t perRow = std::size_t(grid_.perRow);
    const double x = grid_.margin + double(index % perRow) * (grid_.cellWidth + grid_.gap);
    const double y = grid_.margin + double(index / perRow) * (grid_.cellHeight() + grid_.gap);
    return {x, y, grid_.cellWidth, grid_.labelHeight};
}

QRectF StateSheet::pictureFrame(std::size_t index) const {
    const QRectF label = labelFrame(index);
    return {label.left(), label.bottom() + grid_.labelGap, grid_.cellWidth, grid_.pictureHeight};
}

void StateSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (grid_.backdrop)
        grid_.backdrop(painter, QRectF(rect()));
    else
        painter.fillRect(rect(), grid_.background->color());
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        painter.setFont(TextStyle::bodyEmphasis.font());
        painter.setPen(grid_.labelColour->color());
        painter.drawText(labelFrame(i), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(labels_[i]));
        // The save and restore keep a cell's transform, clip and pen from leaking into the cells
        // after it.
        painter.save();
        paint_(painter, i, pictureFrame(i));
        painter.restore();
    }
}

} // namespace roza
