/*
 * Paints a capsule button whose colours blend between an off and an on set. A click only runs the
 * owner's callback; on_ changes through setOn() alone, which tells assistive technologies and
 * starts the fade that paintEvent() reads. Hover is kept by the enter and leave handlers, and
 * press comes from the base button.
 */
#include "kit/ChoiceChip.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"

#include <QPainter>

#include <cmath>

namespace roza {

ChoiceChip::ChoiceChip(QString title, double sides, std::function<void()> toggle, QWidget* parent)
    : QAbstractButton(parent), sides_(sides) {
    setText(std::move(title));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text());
    // A chip that is on is selected to assistive technologies; it is no check box.
    AccessibleRole::selectable(this, [this] { return on_; });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle) toggle();
    });
}

void ChoiceChip::setOn(bool on) {
    // An unchanged value stops here, so the owner may call this freely without a repeated
    // announcement.
    if (on_ == on) return;
    on_ = on;
    AccessibleRole::selectionChanged(this);
    // The colours of on and off fade into each other; hover and press change at once.
    onLook_.setLit(on);
}

// On has two steps, so press and hover share one blue; off has three, and a press wins over hover.
const ColourToken& ChoiceChip::fill(bool on, bool pressed, bool hovered) {
    if (on) return pressed || hovered ? Colours::blue10 : Colours::blue9;
    return pressed ? Colours::fillPressed : hovered ? Colours::fillHover : Colours::fillRest;
}

const ColourToken& ChoiceChip::ink(bool on) { return on ? Colours::onFill : Colours::gray12; }

QSize ChoiceChip::sizeHint() const {
    const double title = QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance(text());
    // Rounded up so the title keeps its full width: 40.3 with sides of 10 needs 60.3 and gets 61.
    return {int(std::ceil(title + 2 * sides_)), int(height)};
}

bool ChoiceChip::hitButton(const QPoint& pos) const {
    // The half point tests the pixel's centre; a click in a corner outside the capsule misses.
    return Shapes::continuousRect(QRectF(rect()), height / 2).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ChoiceChip::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChoiceChip::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    const double look = onLook_.value();
    // Both ends take the same press and hover state, so only the step between off and on fades.
    const QColor face = mixed(fill(false, pressed, hover_), fill(true, pressed, hover_), look).color();
    const QColor ink = mixed(ChoiceChip::ink(false), ChoiceChip::ink(true), look).color();
    const QRectF shape(rect());
    painter.fillPath(Shapes::continuousRect(shape, shape.height() / 2), face);
    painter.setFont(TextStyle::bodyEmphasis.font());
    painter.setPen(ink);
    painter.drawText(shape.adjusted(sides_, 0, -sides_, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace roza
