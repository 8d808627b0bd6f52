#include "kit/KitOverlay.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/Toasts.h"
#include "kit/ToastView.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace roza {

// --- the frame --------------------------------------------------------------------------------------

OverlayFrame::OverlayFrame(QWidget* contentView) : OverlayClickStop(contentView) {
    if (contentView) {
        setGeometry(contentView->rect());
        contentView->installEventFilter(this);
    }
}

bool OverlayFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool OverlayFrame::frontmost(const QWidget* frame) {
    const QWidget* parent = frame ? frame->parentWidget() : nullptr;
    if (!parent) return false;
    const QObjectList& children = parent->children();
    const auto at = std::find(children.begin(), children.end(), frame);
    for (auto above = at == children.end() ? at : at + 1; above != children.end(); ++above)
        if (qobject_cast<const OverlayFrame*>(*above) && static_cast<const QWidget*>(*above)->isVisible()) return false;
    return true;
}

void OverlayFrame::leaveAfter(QWidget* frame, double seconds) {
    if (!frame) return;
    KitTimers::after(seconds, [frame = QPointer<QWidget>(frame)] {
        if (!frame) return;
        frame->hide();
        frame->deleteLater();
    });
}

// --- the overlay ------------------------------------------------------------------------------------

KitOverlay::KitOverlay(QWidget* card, double phase, CardHeight height, QWidget* parent)
    : QWidget(parent), card_(card), height_(height), phase_(phase) {
    setAttribute(Qt::WA_NoSystemBackground);
    card_->setParent(this);
    card_->show();
    // Notices raised while the overlay is up stay visible over the veil.
    new ToastView(Toasts::shared(), this);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        look();
        if (!phase_.isMoving(FrameClock::now())) tick_.stop();
    });
}

KitOverlay::~KitOverlay() { tick_.stop(); }

void KitOverlay::moveTo(double target, double seconds, const TimingCurve& curve) {
    if (Kit::drawsStill()) {
        phase_.set(target);
    } else {
        phase_.tweenTo(target, seconds, curve, FrameClock::now());
        tick_.start();
    }
    look();
}

double KitOverlay::phase() const { return phase_.value(FrameClock::now()); }

double KitOverlay::veilOpacity() const { return std::clamp(phase(), 0.0, 1.0); }

double KitOverlay::cardScale() const { return IllustrationView::reduceMotion() ? 1 : 0.97 + 0.03 * phase(); }

void KitOverlay::look() {
    update();
    if (QGraphicsEffect* effect = card_->graphicsEffect()) effect->update();
    card_->update();
}

void KitOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(veilOpacity());
    painter.fillRect(rect(), Colours::backgroundVeil.color());
}

void KitOverlay::place() {
    const QSize hint = card_->sizeHint();
    const int w = std::min(hint.width(), std::max(0, width()));
    int h = hint.height();
    if (card_->hasHeightForWidth())
        h = card_->heightForWidth(w);
    else if (height_ == CardHeight::withinOverlay)
        h = std::min(h, std::max(0, height()));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void KitOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool KitOverlay::event(QEvent* event) {
    // The card asks again for its size when its content changes (a longer note, a new room).
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
}

void KitOverlay::mousePressEvent(QMouseEvent* event) {
    veilPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void KitOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        veilPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    veilPressed_ = false;
    event->accept();
    if (click) veilClicked();
}

void KitOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace roza
