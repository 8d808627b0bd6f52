#include "kit/DragSlideBack.h"

#include "desktop/OverlayPanel.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/KitTimers.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace roza::DragSlideBack {

namespace {

// A floating window of its own, above the others (shaped where the desktop does not composite, so
// only the picture shows), that takes no input.
class Glide : public OverlayPanel {
public:
    Glide(const QPixmap& picture, QPoint hotSpot, QPoint from, QPoint to)
        : OverlayPanel(picture.deviceIndependentSize().toSize().expandedTo(QSize(1, 1))), picture_(picture),
          hotSpot_(hotSpot), from_(from), to_(to) {
        setObjectName("drag-glide");
        setAttribute(Qt::WA_DeleteOnClose);
        AccessibleRole::hide(this); // the drag's picture going home: nothing to read
        travelled_.tweenTo(1, kSeconds, TimingCurve::dismiss(), FrameClock::now());
        tick_.setInterval(16);
        connect(&tick_, &QTimer::timeout, this, &Glide::place);
        place();
        tick_.start();
    }

    QPointF at() const {
        const double t = travelled_.value(FrameClock::now());
        return QPointF(from_) + (QPointF(to_) - QPointF(from_)) * t;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, 0), picture_);
    }

private:
    void place() { move((at() - QPointF(hotSpot_)).toPoint()); }

    QPixmap picture_;
    QPoint hotSpot_;
    QPoint from_;
    QPoint to_;
    MotionValue travelled_;
    QTimer tick_;
};

QPointer<Glide>& current() {
    static QPointer<Glide> glide;
    return glide;
}

} // namespace

void run(const QPixmap& picture, QPoint hotSpot, QPoint from, QPoint to) {
    if (current()) current()->close();
    // A glide is a movement: still pictures and Reduce Motion leave the picture where it went. Where the
    // desktop places windows itself, no window of ours stands at a point of the screen: the desktop draws
    // the drag, and its end, itself.
    if (picture.isNull() || Fade::goesAtOnce(true) || OverlayPanel::desktopPlacesWindows()) return;
    auto* glide = new Glide(picture, hotSpot, from, to);
    current() = glide;
    glide->show();
    QPointer<Glide> held(glide);
    KitTimers::after(kSeconds, [held] {
        if (held) held->close();
    });
}

QWidget* gliding() { return current(); }

QPointF glidingAt() { return current() ? current()->at() : QPointF(); }

} // namespace roza::DragSlideBack
