#include "shell/FullScreenWindowButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace roza {

QRect FullScreenWindowButtons::buttonFrame(int index, int height) {
    const int y = int(std::lround((height - buttonSize) * 0.5));
    return QRect(step * index, y, buttonSize, buttonSize);
}

FullScreenWindowButtons::FullScreenWindowButtons(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setAccessibleName("Window buttons");
}

int FullScreenWindowButtons::buttonAt(const QPoint& point) const {
    for (int i = 0; i < count; ++i)
        if (buttonFrame(i, height()).contains(point)) return i;
    return -1;
}

void FullScreenWindowButtons::enterEvent(QEnterEvent*) {
    inside_ = true;
    update();
}

void FullScreenWindowButtons::leaveEvent(QEvent*) {
    inside_ = false;
    update();
}

void FullScreenWindowButtons::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    if (pressed_ == int(Button::minimize)) pressed_ = -1; // shown, but a full-screen window cannot be minimised
    update();
}

void FullScreenWindowButtons::mouseReleaseEvent(QMouseEvent* event) {
    const int at = buttonAt(event->position().toPoint());
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    if (at != pressed || at < 0) return;
    if (at == int(Button::close)) window()->close();
    if (at == int(Button::zoom)) window()->showNormal(); // leaves full screen
}

void FullScreenWindowButtons::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fills[count] = {QColor(0xff, 0x5f, 0x57), QColor(0x8e, 0x8e, 0x93, 0x80), QColor(0x28, 0xc8, 0x40)};
    for (int i = 0; i < count; ++i) {
        const QRectF frame = QRectF(buttonFrame(i, height())).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = fills[i];
        if (pressed_ == i) fill = fill.darker(120);
        painter.setPen(QPen(fill.darker(115), 0.5));
        painter.setBrush(fill);
        painter.drawEllipse(frame);
        if (!inside_ || i == int(Button::minimize)) continue;
        // The symbols show while the pointer is over the group.
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = frame.center();
        const double r = 3;
        if (i == int(Button::close)) {
            painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        } else {
            // Two corners pointing inwards: leaving full screen.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 150));
            QPainterPath corners;
            corners.moveTo(c.x() - 0.5, c.y() - 0.5);
            corners.lineTo(c.x() - 0.5, c.y() - r - 0.5);
            corners.lineTo(c.x() - r - 0.5, c.y() - 0.5);
            corners.closeSubpath();
            corners.moveTo(c.x() + 0.5, c.y() + 0.5);
            corners.lineTo(c.x() + 0.5, c.y() + r + 0.5);
            corners.lineTo(c.x() + r + 0.5, c.y() + 0.5);
            corners.closeSubpath();
            painter.drawPath(corners);
        }
    }
}

} // namespace roza
