/*
 * Runs an overlay over a window from its first showing to the removal of its frame. The session
 * announces each change to its observers before making it; the overlay answers by tweening one
 * phase, from which the veil's opacity and the card's scale are both read at drawing time. Closing
 * drops the key handler and starts the way back, while the frame stays until a timer discards it.
 * The overlay shares ownership of the session; the frame, the key handler and the timers hold it
 * weakly, so none of them keeps it alive.
 */
#include "kit/KitOverlay.h"

#include "base/TellEach.h"
#include "kit/design/Blur.h"
#include "kit/Discard.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"
#include "kit/Toasts.h"
#include "kit/ToastView.h"
#include "kit/Tooltips.h"
#include "kit/WindowRoomReader.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace roza {

// --- the session ------------------------------------------------------------------------------------

OverlaySession::~OverlaySession() {
    // The monitor asks for the session weakly and lets every key through once it is gone; it is
    // dropped here as well so the chain does not keep dead handlers.
    if (monitor_) KeyMonitors::remove(*monitor_);
}

// Observers stay for the session's whole life, so what one captures must be guarded against going
// first, as KitOverlay does with a QPointer.
void OverlaySession::observe(std::function<void(const std::optional<Motion>&)> observer) {
    observers_.push_back(std::move(observer));
}

void OverlaySession::willChange(const std::optional<Motion>& motion) { tellEach(observers_, motion); }

OverlaySession::OverlaySession(bool shown) : shown_(shown), focusBefore_(QApplication::focusWidget()) {}

void OverlaySession::giveBackKeyboard() {
    QWidget* now = QApplication::focusWidget();
    QWidget* window = host_ ? host_->window() : nullptr;
    const bool inside = now && host_ && (now == host_ || host_->isAncestorOf(now));
    // Focus on the window itself counts as free, like no focus at all; focus on another widget
    // outside the overlay is left where it is.
    if (now && !inside && now != window) return; // something else took it meanwhile
    QWidget* before = focusBefore_.data();
    // The old widget may have been deleted (the QPointer is then null), moved to another window,
    // hidden or disabled since, and focus set on it would then be lost.
    if (before && window && before->window() == window && before->isVisible() && before->isEnabled() &&
        !(host_ && host_->isAncestorOf(before))) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Not left in the overlay as it goes, whence the keyboard would pass to whatever widget comes next.
    if (inside && window) window->setFocus(Qt::OtherFocusReason);
}

void OverlaySession::attach(QWidget* host) {
    // An overlay comes up over the window: the open menus and the tooltip would stand over the veil,
    // so they go at once, without their fade.
    MenuController::shared().closeAll(false);
    Tooltips::shared().hide();
    host_ = host;
    // The session must already be owned by a shared_ptr, so this cannot run from a constructor:
    // the weak pointer would be empty, the monitor would let every key through and the session
    // would not show.
    std::weak_ptr<OverlaySession> weak = weak_from_this();
    monitor_ = KeyMonitors::add([weak](const QKeyEvent& event) {
        auto session = weak.lock();
        return session && !session->closed_ && session->handleKey(event);
    });
    // When the frame is discarded after a normal close, closed_ is already true and lost is not
    // called.
    if (host)
        QObject::connect(host, &QObject::destroyed, [weak] {
            if (auto session = weak.lock(); session && !session->closed_) session->lost();
        });
    // The delay lets the caller finish setting up and gives the tween a hidden state to start
    // from. A session closed before then stays hidden, and one made already shown skips the
    // motion.
    KitTimers::after(0, [weak] {
        auto session = weak.lock();
        if (!session || session->closed_ || session->shown_) return;
        session->willChange(showMotion());
        session->shown_ = true;
    });
}

bool OverlaySession::closeOnce() {
    if (closed_) return false;
    // Set before anything else, so that an observer or a focus change that leads back here gets
    // false instead of closing twice.
    closed_ = true;
    if (monitor_) {
        KeyMonitors::remove(*monitor_);
        monitor_.reset();
    }
    if (shown_) {
        // The observers must hear of it while shown_ is still true, since the overlay picks its
        // target from it: shown means move to 0. A session closed before it showed has nothing to
        // animate.
        willChange(closeMotion());
        shown_ = false;
    }
    giveBackKeyboard();
    // The frame outlives this call by 0.14 seconds, so the close motion has something to draw on.
    OverlayFrame::leaveAfter(host_, closeMotion().seconds);
    return true;
}

// --- the frame --------------------------------------------------------------------------------------

OverlayFrame::OverlayFrame(QWidget* contentView, std::weak_ptr<OverlaySession> session)
    : OverlayClickStop(contentView), session_(std::move(session)) {
    if (contentView) {
        setGeometry(contentView->rect());
        contentView->installEventFilter(this);
    }
}

bool OverlayFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Qt keeps sibling widgets in stacking order, the last on top, so the frames after this one are
// those above it. With children page, A, B, frame A is not frontmost while B is visible. A closing
// frame still counts until it is discarded, whereas anyOpenIn passes over it. No frame or no
// parent gives false.
bool OverlayFrame::frontmost(const QWidget* frame) {
    const QWidget* parent = frame ? frame->parentWidget() : nullptr;
    if (!parent) return false;
    const QObjectList& children = parent->children();
    const auto at = std::find(children.begin(), children.end(), frame);
    for (auto above = at == children.end() ? at : at + 1; above != children.end(); ++above)
        if (qobject_cast<const OverlayFrame*>(*above) && static_cast<const QWidget*>(*above)->isVisible()) return false;
    return true;
}

bool OverlayFrame::anyOpenIn(const QWidget* contentView) {
    if (!contentView) return false;
    for (const QObject* child : contentView->children())
        if (const auto* frame = qobject_cast<const OverlayFrame*>(child))
            if (auto session = frame->session(); session && !session->closed()) return true;
    return false;
}

void OverlayFrame::leaveAfter(QWidget* frame, double seconds) {
    if (!frame) return;
    // The window may delete the frame during the wait; the QPointer is then null and nothing is
    // discarded.
    KitTimers::after(seconds, [frame = QPointer<QWidget>(frame)] {
        if (frame) discardWidget(nullptr, frame);
    });
}

// --- the card's look --------------------------------------------------------------------------------

void paintCardSurface(QPainter& painter, const QRectF& card, const std::function<void(QPainter&)>& content) {
    DesignSystem::surface(painter, card, Colours::popover, &ShadowStyle::modal(), 16, content);
}

CardEffect::CardEffect(Surface surface, QObject* parent) : QGraphicsEffect(parent), surface_(surface) {}

void CardEffect::follow(std::function<Look()> look) {
    look_ = std::move(look);
    update();
}

// Takes the largest reach among the outer layers, the same on all four sides; a negative spread
// counts as 0. A layer 8 down with blur 24 and spread -4 reaches 8 + 24 + 0 = 32, which gives 34
// with the margin of 2.
double CardEffect::shadowReach() {
    double reach = 0;
    for (const ShadowLayer& layer : ShadowStyle::modal().layers) {
        if (layer.inset) continue;
        reach = std::max(reach, std::max(std::abs(layer.x), std::abs(layer.y)) + std::max(0.0, layer.blur) +
                                    std::max(0.0, layer.spread));
    }
    return std::ceil(reach) + 2;
}

// Keeps the shadow by address, so it must outlive the effect.
CardEffect* CardEffect::glass(QWidget* card, const ShadowStyle& shadow, double cornerRadius) {
    auto* effect = new CardEffect(Surface::glass, card);
    effect->glassShadow_ = &shadow;
    effect->glassCorner_ = cornerRadius;
    card->setGraphicsEffect(effect);
    card->installEventFilter(effect);
    // A card that already has its size gets no resize event until the size changes, so one is
    // handed to the filter here to set the first mask.
    QResizeEvent sized(card->size(), card->size());
    effect->eventFilter(card, &sized);
    return effect;
}

bool CardEffect::eventFilter(QObject* watched, QEvent* event) {
    if (surface_ == Surface::glass && event->type() == QEvent::Resize)
        if (auto* card = qobject_cast<QWidget*>(watched); card && card->graphicsEffect() == this) {
            // The card's shape takes the pointer, grown by a point so that its drawing keeps the
            // smoothed pixels of its outline (the mask cuts the card's own drawing too).
            const QPainterPath shape = Shapes::grownRect(QRectF(card->rect()), glassCorner_, 1);
            card->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    return QGraphicsEffect::eventFilter(watched, event);
}

void CardEffect::setReach(double reach) {
    if (reach == reach_) return;
    reach_ = reach;
    // Qt has to be told that boundingRectFor now answers differently; otherwise drawing in the new
    // room could be cut at the old bounds.
    updateBoundingRect();
}

void CardEffect::paintOver(std::function<void(QPainter&)> over) {
    over_ = std::move(over);
    update();
}

QRectF CardEffect::boundingRectFor(const QRectF& rect) const {
    // The reach has to cover the look's growth: a card 200 wide at scale 1.04 about its centre
    // draws 4 past each side, so it needs at least 4.
    if (surface_ == Surface::cardsOwn) return rect.adjusted(-reach_, -reach_, reach_, reach_);
    // Reads glassShadow_, which glass() sets; a glass effect has to be made through it.
    if (surface_ == Surface::glass) return rect.marginsAdded(DesignSystem::glassReach(*glassShadow_));
    const double reach = shadowReach();
    return rect.adjusted(-reach, -reach, reach, reach);
}

void CardEffect::draw(QPainter* painter) {
    // Read once, so that opacity, shift and scale in one drawing belong to the same moment of the
    // motion.
    const Look now = look();
    if (now.opacity <= 0) return;
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    if (surface_ == Surface::drawn) painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied into the painter's own opacity, so a fade already set on it still holds.
    painter->setOpacity(painter->opacity() * now.opacity);
    painter->translate(0, now.shiftY);
    if (now.scale != 1) {
        // Moving the origin to the pivot and back keeps that point still: at scale 0.97 with the
        // pivot at x 100, the edge at x 0 lands on 3.
        const QPointF pivot = now.pivot.value_or(bounds.center());
        painter->translate(pivot);
        painter->scale(now.scale, now.scale);
        painter->translate(-pivot);
    }
    if (surface_ == Surface::drawn) {
        paintCardSurface(*painter, bounds, [&](QPainter& p) { p.drawPixmap(offset, content); });
    } else if (surface_ == Surface::glass) {
        // The glass's outer rings and shadows go down first, so that the card's face lies over
        // them.
        DesignSystem::glassOutside(*painter, bounds, *glassShadow_, glassCorner_);
        painter->drawPixmap(offset, content);
    } else if (now.blur > 0) {
        QImage blurred = content.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The look gives its radius in points while the image is in device pixels: radius 4 at a
        // ratio of 2 becomes 8.
        Blur::gaussian(blurred, now.blur * content.devicePixelRatio());
        painter->drawImage(offset, blurred);
    } else {
        painter->drawPixmap(offset, content);
    }
    // Comes after the blur, so it stays sharp, but still under the look's opacity, shift and
    // scale.
    if (over_ && surface_ == Surface::cardsOwn) over_(*painter);
    painter->restore();
}

// --- the overlay ------------------------------------------------------------------------------------

OverlayFrame* KitOverlay::frameOver(QWidget* contentView, int level, std::shared_ptr<OverlaySession> session,
                                    QWidget* card, CardHeight height) {
    // The frame takes its weak reference before the session is moved into the overlay below; the
    // other way round it would hold an empty one.
    auto* frame = new OverlayFrame(contentView, session);
    auto* room = new WindowRoomReader(frame);
    room->setContent(new KitOverlay(std::move(session), card, height));
    OverlayStack::place(frame, contentView, level);
    OverlayStack::show(frame);
    return frame;
}

// phase_ is set from the member session_, which is declared before it, since the parameter has
// been moved from by then. A session already shown starts at phase 1 without a motion.
KitOverlay::KitOverlay(std::shared_ptr<OverlaySession> session, QWidget* card, CardHeight height, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), card_(card), height_(height), phase_(session_->shown() ? 1 : 0) {
    setAttribute(Qt::WA_NoSystemBackground);
    card_->setParent(this);
    // Reparenting hides a widget, so the card has to be shown again.
    card_->show();
    // Notices raised while the overlay is up stay visible over the veil.
    new ToastView(Toasts::shared(), this);
    tick_.setInterval(16);
    // Draws before asking whether to stop, so the resting value reaches the screen too; the timer
    // then sleeps until the next moveTo.
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        look();
        if (!phase_.isMoving(FrameClock::now())) tick_.stop();
    });
    auto* effect = dynamic_cast<CardEffect*>(card_->graphicsEffect());
    if (!effect) {
        effect = new CardEffect(CardEffect::Surface::cardsOwn);
        card_->setGraphicsEffect(effect);
    }
    // The effect belongs to the card and the observer to the session, and either may outlast this
    // overlay, so both hold it through a QPointer. Without it the card is drawn at rest.
    QPointer<KitOverlay> self(this);
    effect->follow([self] {
        CardEffect::Look look;
        if (self) {
            look.opacity = self->veilOpacity();
            look.scale = self->cardScale();
        }
        return look;
    });
    session_->observe([self](const std::optional<OverlaySession::Motion>& motion) {
        // Told before the change: the session is about to turn the other way.
        if (self && motion) self->moveTo(self->session_->shown() ? 0 : 1, motion->seconds, motion->curve);
    });
    look();
}

KitOverlay::~KitOverlay() {
    tick_.stop();
    // A session that went through closeOnce is already closed here and is not told a second time.
    if (session_ && !session_->closed()) session_->lost();
}

// Draws at once in both cases instead of waiting for the first tick; in still runs that is the one
// drawing and the timer is not started.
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

// The show curve overshoots past 1, which an opacity cannot follow, hence the clamp.
double KitOverlay::veilOpacity() const { return std::clamp(phase(), 0.0, 1.0); }

// Not clamped, so the overshoot shows as a small bounce: phase 0 gives 0.97, phase 1 gives 1,
// phase 1.1 gives 1.003. With reduced motion the scale stays 1 and the fade alone remains.
double KitOverlay::cardScale() const { return IllustrationView::reduceMotion() ? 1 : 0.97 + 0.03 * phase(); }

// The effect reads its look only while drawing and cannot tell that the phase has moved, so it is
// marked for redrawing along with the veil.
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

// Width is the card's hint, cut to the overlay's. A card with a height for its width gets that
// height uncut, whatever height_ says. For a hint of 480 by 600 in an overlay of 400 by 500,
// withinOverlay gives 400 by 500 at 0, 0; own gives 400 by 600 at y -50, running past both edges
// alike.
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

// Accepted so that the press goes no further up the parents. Pressing another button before the
// release clears the flag, and the click no longer counts.
void KitOverlay::mousePressEvent(QMouseEvent* event) {
    veilPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void KitOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is checked: dragging off the overlay cancels the click.
    const bool click =
        veilPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    veilPressed_ = false;
    event->accept();
    // Comes last, with the flag already cleared, because the handler may close the session.
    if (click && !session_->closed()) session_->veilClicked();
}

// Taken here so that views behind the veil do not scroll.
void KitOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace roza
