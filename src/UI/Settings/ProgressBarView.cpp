#include "UI/Settings/ProgressBarView.h"

#include "UI/Sidebar/BackupButton.h"

#include <QPainter>

namespace roza {

ProgressBarView::ProgressBarView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBarView::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

void ProgressBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    BackupButton::paintBar(painter, QRectF(rect()), ease_.at(fraction_, painter));
}

} // namespace roza
