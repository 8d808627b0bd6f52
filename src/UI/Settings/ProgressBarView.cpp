/*
 * Keeps a clamped target fraction and asks the ease, at each paint, for the value to show, so the
 * bar glides there while fraction() already gives the target.
 */
#include "UI/Settings/ProgressBarView.h"

#include "kit/design/Colours.h"
#include "UI/Sidebar/BackupButton.h"

#include <QPainter>

#include <algorithm>

namespace roza {

ProgressBarView::ProgressBarView(QWidget* parent) : ProgressBarView(Colours::blue9, parent) {}

ProgressBarView::ProgressBarView(const ColourToken& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBarView::setFraction(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Clamping comes first, so 1.2 after 1.0 is the same full bar and asks for no repaint.
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

void ProgressBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    BackupButton::paintBar(painter, QRectF(rect()), ease_.at(fraction_, painter), fill_);
}

} // namespace roza
