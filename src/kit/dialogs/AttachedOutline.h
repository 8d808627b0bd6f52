#pragma once

// A card that opens right under the button that opened it, drawn as one piece with that button: its
// outline grows a neck up to the button, joined to the card's top edge with small concave fillets.
// Coordinates are points from the top-left corner of the card body, y downwards; the neck lies at
// negative y.

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace roza {

struct AttachedOutline {
    double width = 0;  // the card body
    double height = 0; // the body's height now (smaller than the final one while the card opens)
    double left = 0;   // the neck's left side from the card's left edge (the button's left edge)
    double right = 0;  // the neck's right side (the button's right edge)
    double neck = 0;   // how far the neck reaches above the card's top edge
    double radius = 0; // corner radius of the body

    // The radii of the outline moved inwards by an inset: concave fillets grow by it, convex corners
    // shrink by it, so an inset outline runs parallel to the outer one.
    struct Radii {
        double leftFillet = 0;
        double rightFillet = 0;
        double topLeft = 0;
        double topRight = 0;
        double bottomCorners = 0;
        double bottom = 0; // y of the bottom edge
    };
    Radii radii(double inset) const;

    // The outline as a closed path, moved inwards by `inset` (the neck's top edge stays put).
    QPainterPath path(double inset) const;

    // Whether a card placed at `card` under the button at `button` may be drawn attached: it hangs
    // under the button, at least as wide as it, flush with its start or its end.
    static bool joins(const QRectF& button, const QRectF& card);

    bool operator==(const AttachedOutline&) const = default;
};

// The card's inside just within its 1-point edge, for clipping or filling its content.
struct AttachedInnerShape {
    AttachedOutline outline;
    QPainterPath path(const QRectF& rect) const;
};

// The drawn backdrop of an attached card: shadow, edge and face in one pass. Place it with
// `placeAt`; it reaches `room` points past the outline on every side so the shadow has space.
class AttachedCardBackdrop : public QWidget {
public:
    AttachedCardBackdrop(AttachedOutline outline, double room, std::function<void()> drawn = {},
                         QWidget* parent = nullptr);

    void setOutline(const AttachedOutline& outline);
    const AttachedOutline& outline() const { return outline_; }
    double room() const { return room_; }
    // Frames the backdrop so the outline's origin lies at `origin` in the parent.
    void placeAt(QPointF origin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttachedOutline outline_;
    double room_;
    std::function<void()> drawn_;
    QPointF origin_;
};

} // namespace roza
