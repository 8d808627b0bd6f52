#pragma once

// The drop shelf's floating panel: the 232 × 276 card inside a 312 × 360 window that leaves room
// for its shadow, with the toast under the card. It takes drops from other programs (a drag out of
// this program is refused), lights up while one is over it, draws the fanned pile of what it holds
// with the count of the rest, the caption, the close and send controls and the progress ring, all
// read from the shelf's model. Clicks on the controls call the model.

#include "desktop/OverlayPanel.h"

#include <QImage>

#include <functional>

class QPainter;

namespace roza {

class ShelfModel;

class ShelfPanel : public OverlayPanel {
public:
    // `clear` empties and hides the shelf (the close button).
    ShelfPanel(ShelfModel& model, std::function<void()> clear);

    // The card's rectangle inside the panel.
    static QRectF cardRect();
    // Draws the card and its toast as they stand, the panel's top left at the origin; `standIn`
    // paints the card's own backdrop (renders outside the panel).
    static void paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, bool hoverSend = false);
    // The send pill's and the close button's rectangles inside the panel.
    static QRectF sendPillRect();
    static QRectF closeRect();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ShelfModel& model_;
    std::function<void()> clear_;
    bool hoverSend_ = false;
};

} // namespace roza
