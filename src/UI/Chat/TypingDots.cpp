/*
 * Shows three dots in one of two ways: a child view that repaints itself on a timer, or a still
 * drawing by the parent. follow() chooses by showing or hiding the child, and the parent's
 * paintEvent() draws only while the child is hidden. Both end in drawDot(), so a dot has the same
 * shape and colour either way.
 */
#include "UI/Chat/TypingDots.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/Kit.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace roza {

using namespace TypingDotsMotion;

TypingDots::TypingDots(QWidget* parent) : QWidget(parent) {
    setObjectName("typingDots");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Answering"));
    setFixedSize(sizeHint());
    loop_ = new DotsLoopView(std::nullopt, this);
    // The view starts at 8 - 4 = 4 and draws its dots 4 further down, at 8, just where the still
    // dots are drawn.
    loop_->move(0, int(kPadding - DotsLoopView::kHeadroom));
    // A reader meets one element, "Answering", with nothing inside it.
    AccessibleRole::merge(this, QAccessible::StaticText);
    follow();
    connect(&IllustrationView::reduceMotionNotices(), &ReduceMotionNotices::changed, this, [this] {
        follow();
        update();
    });
}

bool TypingDots::moves() { return !Kit::drawsStill() && !IllustrationView::reduceMotion(); }

QSize TypingDots::sizeHint() const { return {int(kWidth), int(kHeight)}; }

void TypingDots::drawDot(QPainter& painter, QPointF origin, Look look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Multiplied, so a fade already set on the painter holds: 0.5 with a look of 0.6 draws at 0.3.
    painter.setOpacity(painter.opacity() * look.opacity);
    painter.setBrush(Colours::textTertiary.color());
    painter.drawEllipse(QRectF(origin.x(), origin.y() - look.rise, kDotSize, kDotSize));
    painter.restore();
}

void TypingDots::waitingDot(QPainter& painter, QPointF origin, int index, std::optional<double> t) {
    drawDot(painter, origin, look(index, t));
}

void TypingDots::drawDots(QPainter& painter, QPointF origin, std::optional<double> t) {
    for (int i = 0; i < kDots; ++i) waitingDot(painter, origin + QPointF(kDotStep * i, 0), i, t);
}

void TypingDots::follow() { loop_->setVisible(moves()); }

// Only Reduce Motion is listened to for changes, so the choice is made again at each show.
void TypingDots::showEvent(QShowEvent*) { follow(); }

void TypingDots::paintEvent(QPaintEvent*) {
    // Without this the still dots would show beneath the moving ones.
    if (loop_->isVisible()) return;
    QPainter painter(this);
    drawDots(painter, QPointF(0, kPadding), std::nullopt);
}

DotsLoopView::DotsLoopView(std::optional<double> frozenAt, QWidget* parent) : QWidget(parent), frozenAt_(frozenAt) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    AccessibleRole::hide(this);
    resize(sizeHint());
}

QSize DotsLoopView::sizeHint() const { return {int(kWidth), int(DotsLoopView::kHeight)}; }

Look DotsLoopView::lookAt(int index, double t) const {
    return frozenAt_ ? look(index, *frozenAt_) : keyFramedLook(index, t);
}

void DotsLoopView::showEvent(QShowEvent*) {
    // Repainted by the program each frame while shown: this desktop has no render server to hand a
    // looping animation to.
    if (!frozenAt_ && !timer_) timer_ = startTimer(16, Qt::PreciseTimer);
}

void DotsLoopView::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    // Zero marks the timer as stopped, which lets the next show start a new one.
    timer_ = 0;
}

void DotsLoopView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) update();
}

void DotsLoopView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Read once, so the three dots of a frame share one moment.
    const double t = TypingDotsMotion::now();
    for (int i = 0; i < kDots; ++i) TypingDots::drawDot(painter, QPointF(kDotStep * i, kHeadroom), lookAt(i, t));
}

} // namespace roza
