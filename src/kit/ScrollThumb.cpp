#include "kit/ScrollThumb.h"

#include "base/Environment.h"
#include "base/TellEach.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/Discard.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace roza {

ScrollThumbFlash::~ScrollThumbFlash() { settle_.cancel(); }

bool ScrollThumbFlash::stillThumb() {
    static const bool still = Environment::value("ROZA_SNAPSHOT_THUMB").value_or("") == "1";
    return still;
}

void ScrollThumbFlash::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    tellEach(observers_, shown_);
}

void ScrollThumbFlash::flash() {
    setShown(true);
    settle_.cancel();
    std::weak_ptr<ScrollThumbFlash> weak = weak_from_this();
    if (weak.expired()) {
        // Not owned by a shared pointer: the settle is called off when the object goes.
        settle_ = KitTimers::after(settleSeconds, [this] { setShown(false); });
        return;
    }
    settle_ = KitTimers::after(settleSeconds, [weak] {
        if (auto self = weak.lock()) self->setShown(false);
    });
}

std::optional<ScrollThumbBar::Thumb> ScrollThumbBar::thumb() const {
    if (!(view > 16) || !(view + 0.5 < content)) return std::nullopt;
    const double track = view - 16;
    const double length = std::min(std::max(view * track / content, 24.0), track);
    double fraction = offset / (content - view);
    if (!std::isfinite(fraction) || fraction < 0) fraction = 0;
    fraction = std::min(fraction, 1.0);
    return Thumb{fraction * (track - length) + 8, length};
}

TimingCurve ScrollThumbBar::curve(bool appearing) { return appearing ? TimingCurve::settle() : TimingCurve::dismiss(); }

bool ThumbTrack::track(double frameTop, double frameHeight) {
    const double old = top;
    if (top != -frameTop) top = -frameTop;
    if (height != frameHeight) height = frameHeight;
    return std::abs(old + frameTop) > 0.5;
}

// The thumb painted over the viewport; it lets every click and hover through.
ThumbOverlay::ThumbOverlay(QWidget* viewport, std::function<ScrollThumbBar()> bar)
    : QWidget(viewport), bar_(std::move(bar)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        if (!opacity_.isMoving(FrameClock::now())) tick_.stop();
    });
}

void ThumbOverlay::showing(bool shown) {
    const double now = FrameClock::now();
    opacity_.tweenTo(shown ? 1 : 0, ScrollThumbBar::duration(shown), ScrollThumbBar::curve(shown), now);
    tick_.start();
    update();
}

void ThumbOverlay::place() {
    // The overlay covers only the thumb's column, so a change of the thumb repaints that column and
    // not the content under the whole view.
    const int column = int(std::ceil(ScrollThumbBar::rightClear + ScrollThumbBar::width)) + 1;
    const QRect view = parentWidget()->rect();
    setGeometry(
        QRect(view.right() + 1 - std::min(column, view.width()), 0, std::min(column, view.width()), view.height()));
    raise();
}

void ThumbOverlay::paintEvent(QPaintEvent*) {
    const ScrollThumbBar bar = bar_();
    const auto thumb = bar.thumb();
    if (!thumb) return;
    const double alpha = ScrollThumbFlash::stillThumb() ? 1 : opacity_.value(FrameClock::now());
    if (alpha <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    const QRectF rect(width() - ScrollThumbBar::rightClear - ScrollThumbBar::width, thumb->top, ScrollThumbBar::width,
                      thumb->length);
    painter.fillPath(Shapes::continuousRect(rect, 999), Colours::scrollThumb.color());
}

ThumbScroll::ThumbScroll(std::optional<double> hugging, QWidget* parent)
    : QScrollArea(parent), hugging_(hugging), flash_(std::make_shared<ScrollThumbFlash>()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    overlay_ = new ThumbOverlay(viewport(), [this] { return bar(); });
    flash_->observe([this](bool shown) { overlay_->showing(shown); });
}

ThumbScroll::~ThumbScroll() = default;

void ThumbScroll::setContent(QWidget* content) {
    // The content it replaces may hold the control whose click or key brought the change (a pane
    // walked to from one of its own controls): that goes once the event has returned.
    if (widget() && widget() != content) discardWidget(nullptr, takeWidget(), this);
    setWidget(content);
    // QScrollArea turns its widget's fill on, in the style's light window colour whatever the
    // appearance: the content draws over what lies under the scroll instead.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    report();
    updateGeometry();
}

ScrollThumbBar ThumbScroll::bar() const {
    return {static_cast<double>(viewport()->height()), track_.height, track_.top,
            flash_->shown() || ScrollThumbFlash::stillThumb()};
}

QSize ThumbScroll::sizeHint() const {
    QSize hint = QScrollArea::sizeHint();
    if (hugging_) hint.setHeight(static_cast<int>(std::ceil(std::min(*hugging_, track_.height))));
    return hint;
}

void ThumbScroll::report() {
    if (!widget()) return;
    const QRect frame = widget()->geometry();
    if (track_.track(frame.top(), frame.height())) flash_->flash();
    overlay_->update();
    if (hugging_) updateGeometry();
}

bool ThumbScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) report();
    return QScrollArea::eventFilter(watched, event);
}

void ThumbScroll::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    report();
}

void ThumbScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    overlay_->place();
}

} // namespace roza
