/*
 * Lays a given label inside a button and paints the fill behind it by hand. Entering and leaving
 * start one animation that moves the hover level between 0 and 1, and each step of it repaints the
 * row.
 */
#include "UI/Settings/AddLibraryRow.h"

#include "kit/design/Colours.h"
#include "kit/Fade.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>

namespace roza {

AddLibraryRowStyle::AddLibraryRowStyle(QWidget* label, QWidget* parent) : QAbstractButton(parent), label_(label) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(0);
    label_->setParent(this);
    // Without this the label would take the pointer's events itself, and clicks on the text would
    // miss the button.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    fade_.setEasingCurve(easingCurve(TimingCurve::settle()));
    fade_.setDuration(80);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover_ = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QSize AddLibraryRowStyle::sizeHint() const {
    const QSize inner = label_->sizeHint();
    // The 32 and 24 are the margins of both sides; a pull of 4 leaves 12 on the leading side and
    // adds 28 to the width.
    return {inner.width() + 32 - pull_, inner.height() + 24};
}

void AddLibraryRowStyle::setLeadingPull(int points) {
    pull_ = points;
    layout()->setContentsMargins(16 - pull_, 12, 16, 12);
    updateGeometry();
}

void AddLibraryRowStyle::fadeTo(double level) {
    fade_.stop();
    // Starts from the level reached so far: leaving at 0.4 fades from 0.4 to 0 without a jump.
    fade_.setStartValue(hover_);
    fade_.setEndValue(level);
    fade_.start();
}

void AddLibraryRowStyle::enterEvent(QEnterEvent* event) {
    fadeTo(1);
    QAbstractButton::enterEvent(event);
}

void AddLibraryRowStyle::leaveEvent(QEvent* event) {
    fadeTo(0);
    QAbstractButton::leaveEvent(event);
}

void AddLibraryRowStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A press wins over hover and is painted at full strength, whatever the fade has reached.
    if (isDown()) {
        painter.fillRect(rect(), Colours::fillPressed.color());
    } else if (hover_ > 0) {
        painter.setOpacity(hover_);
        painter.fillRect(rect(), Colours::fillHover.color());
    }
}

} // namespace roza
