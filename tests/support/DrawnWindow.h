#pragma once

// A window drawn as it stands, for checks of what shows around a card: the ring and shadows its glass
// draws in the room past it. Offscreen runs draw one pixel a point.

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace roza::test {

class DrawnWindow {
public:
    explicit DrawnWindow(QWidget& window) : picture_(window.size(), QImage::Format_ARGB32_Premultiplied) {
        picture_.fill(Qt::white);
        window.render(&picture_);
    }
    // The grey at a point of the window.
    int grey(QPointF at) const { return qGray(picture_.pixel(int(at.x()), int(at.y()))); }
    // The grey `by` points under the middle of a card's bottom edge.
    int under(const QRectF& card, double by) const { return grey({card.center().x(), card.bottom() + by}); }
    const QImage& picture() const { return picture_; }

private:
    QImage picture_;
};

} // namespace roza::test
