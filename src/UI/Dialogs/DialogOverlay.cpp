/*
 * Shows one dialog session as a veil with a centred card, both driven by a single animated phase
 * that runs from hidden to shown. The session's observer reports a coming change, the phase is
 * sent towards its new target, and a 16 ms timer repaints veil and card until the phase rests.
 * Opacity and scale are computed from the phase at each paint, so nothing else has to be kept in
 * step. Mouse and wheel events are accepted here, and a left click on the veil may cancel the
 * session.
 */
#include "UI/Dialogs/DialogOverlay.h"

#include "design/Colours.h"
#include "design/Illustration.h"
#include "UI/Dialogs/RozaDialog.h"
#include "UI/Kit/Kit.h"
#include "UI/Kit/Toasts.h"
#include "UI/Kit/ToastView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace roza {

// --- the frame ---

DialogOverlayFrame::DialogOverlayFrame(QWidget* contentView) : OverlayClickStop(contentView) {
    if (contentView) {
        setGeometry(contentView->rect());
        // The content view's resize events go to that view and not to its children, so the frame
        // has to filter them to follow its size.
        contentView->installEventFilter(this);
    }
}

bool DialogOverlayFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// --- the overlay ---

DialogOverlay::DialogOverlay(std::shared_ptr<DialogSession> session, QWidget* card, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), card_(card), phase_(session_->shown() ? 1 : 0) {
    setAttribute(Qt::WA_NoSystemBackground);
    card_->setParent(this);
    card_->show();
    // Notices raised while the dialog is open stay visible over the veil.
    new ToastView(Toasts::shared(), this);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        look();
        // The look is refreshed before this test, so the frame at the resting value is still
        // painted when the timer stops.
        if (!phase_.isMoving(FrameClock::now())) tick_.stop();
    });
    // The session is shared and can outlive the overlay, so its observer holds a guarded pointer
    // and does nothing once the overlay is gone.
    QPointer<DialogOverlay> self(this);
    if (auto* dialog = qobject_cast<RozaDialog*>(card_))
        dialog->effect()->follow([self] {
            return self ? DialogCardEffect::Look{self->veilOpacity(), self->cardScale()} : DialogCardEffect::Look{};
        });
    session_->observe([self](const std::optional<DialogSession::Motion>& motion) {
        if (self && motion) self->shownWillChange(*motion);
    });
    look();
}

DialogOverlay::~DialogOverlay() {
    tick_.stop();
    if (session_ && !session_->closed()) session_->cancel();
}

void DialogOverlay::shownWillChange(const DialogSession::Motion& motion) {
    // Told before the change: the session is about to turn the other way.
    const double target = session_->shown() ? 0 : 1;
    if (Kit::drawsStill()) {
        phase_.set(target);
    } else {
        phase_.tweenTo(target, motion.seconds, motion.curve, FrameClock::now());
        tick_.start();
    }
    look();
}

double DialogOverlay::phase() const { return phase_.value(FrameClock::now()); }

double DialogOverlay::veilOpacity() const { return std::clamp(phase(), 0.0, 1.0); }

double DialogOverlay::cardScale() const {
    if (IllustrationView::reduceMotion()) return 1;
    // Hidden gives 0.97, halfway 0.985 and shown 1. Unlike the veil's opacity the phase is not
    // clamped here, so an overshoot to 1.1 swells the card to 1.003.
    return 0.97 + 0.03 * phase();
}

void DialogOverlay::look() {
    update();
    card_->update();
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(veilOpacity());
    painter.fillRect(rect(), Colours::backgroundVeil.color());
}

void DialogOverlay::place() {
    const int w = std::min(card_->sizeHint().width(), std::max(0, width()));
    // The width is settled first because a wrapping card's height depends on it: a 400-point hint
    // in a 300-point overlay is laid out for 300.
    const int h = card_->hasHeightForWidth() ? card_->heightForWidth(w) : card_->sizeHint().height();
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void DialogOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool DialogOverlay::event(QEvent* event) {
    // The card asks again for its size when its content changes (a longer note, a new room).
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so a left release counts as a click only when the
    // latest press was a left one.
    veilPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DialogOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        veilPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    veilPressed_ = false;
    event->accept();
    // A veil click dismisses only a dialog that allows it.
    if (click && session_->dismissible) session_->cancel();
}

void DialogOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace roza
