#include "kit/DragSlideBack.h"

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

class Glide : public QWidget {
public:
    Glide(const QPixmap& picture, QPoint hotSpot, QPoint from, QPoint to, QWidget* over)
        : QWidget(over ? over->window() : nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
          picture_(picture), hotSpot_(hotSpot), from_(from), to_(to) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        AccessibleRole::hide(this); // the drag's picture going home: nothing to read
        resize(picture_.deviceIndependentSize().toSize());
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

void run(const QPixmap& picture, QPoint hotSpot, QPoint from, QPoint to, QWidget* over) {
    if (current()) current()->close();
    // A glide is a movement: still pictures and Reduce Motion leave the picture where it went.
    if (picture.isNull() || Fade::goesAtOnce(true)) return;
    auto* glide = new Glide(picture, hotSpot, from, to, over);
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
