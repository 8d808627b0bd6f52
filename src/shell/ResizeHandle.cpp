/*
 * Turns pointer drags, double-clicks and assistive steps into widths passed through the binding,
 * so the width itself lives with the binding's owner. A press records the starting width and
 * pointer place, moves compute each width afresh from those two, and the release saves. One timer
 * drives two motions, the line's fade and the glide back to the default width, and stops once both
 * have ended.
 */
#include "shell/ResizeHandle.h"

#include "desktop/WheelDelivery.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/Kit.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr TimingCurve kLineCurve = TimingCurve::settle();
constexpr double kLineSeconds = 0.08;
constexpr double kResetSeconds = 0.14;

// std::clamp is undefined when the upper bound is under the lower, so the upper is raised first: a
// range of 260 to 200 gives 260.
double clampTo(double width, ResizeHandle::Range range) {
    return std::clamp(width, range.lower, std::max(range.lower, range.upper));
}

} // namespace

// For a panel that grows to the left, a start of 340 and a travel of -25.4 give 365.4, rounded to
// 365 and then clamped. Rounding comes before clamping, so a fractional bound is kept as it is.
double ResizeHandle::dragged(double start, double dx, Grows grows, Range range) {
    return clampTo(std::round(grows == Grows::right ? start + dx : start - dx), range);
}

// Does not round: 340.5 steps up to 348.5. Near an end the step is cut short, so 757 in a range up
// to 760 gives 760.
double ResizeHandle::adjusted(double current, bool up, Range range) {
    return clampTo(current + (up ? accessibleStep : -accessibleStep), range);
}

ResizeHandle::ResizeHandle(Binding width, Range range, double defaultWidth, QString label, Grows grows,
                           std::function<void()> save, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), range_(range), defaultWidth_(defaultWidth), label_(std::move(label)),
      grows_(grows), save_(std::move(save)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The strip takes drags only: a scroll over it goes to the view it lies over (the grid's edge).
    WheelDelivery::passThrough(this);
    setAccessibleName(label_);
    // To a reader one slider with the handle's label, moved only by its steps.
    AccessibleRole::slider(this, {[this] { return currentWidth(); },
                                  [this] { return range_.lower; },
                                  [this] { return range_.upper; },
                                  accessibleStep,
                                  {},
                                  [this](int direction) {
                                      if (direction > 0)
                                          increment();
                                      else
                                          decrement();
                                  }});
    setFixedWidth(int(stripWidth));
    // The timer is only set up here; setHovering() and the double-click start it when there is
    // something to move.
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] { animate(); });
}

double ResizeHandle::lineOpacity() const {
    if (dragging()) return 1;
    return line_.value(FrameClock::now());
}

// Each step counts as a finished change, so it saves at once, even when the width was already at
// its bound.
void ResizeHandle::increment() {
    width_.set(adjusted(width_.get(), true, range_));
    if (save_) save_();
}

void ResizeHandle::decrement() {
    width_.set(adjusted(width_.get(), false, range_));
    if (save_) save_();
}

void ResizeHandle::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    // The line only fades, so it eases under Reduce Motion too.
    if (Kit::drawsStill()) {
        line_.set(hovering ? 1 : 0);
    } else {
        line_.tweenTo(hovering ? 1 : 0, kLineSeconds, kLineCurve, FrameClock::now());
        tick_.start();
    }
    update();
}

void ResizeHandle::enterEvent(QEnterEvent*) {
    setCursor(Qt::SplitHCursor);
    setHovering(true);
}

void ResizeHandle::leaveEvent(QEvent*) {
    setHovering(false);
    // During a drag the pointer's grab keeps the resize cursor until the release.
    if (!dragging()) unsetCursor();
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = true;
    // Global coordinates, because the strip moves along with the panel's edge during the drag and
    // a local position would shift under the pointer.
    pressX_ = event->globalPosition().x();
    // The drag starts with the press, so a press without movement still finishes a change.
    start_ = width_.get();
    resetting_ = false;
    update();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // The start is empty here only after a double-click, which sets pressed_ without beginning a
    // drag. The first move then begins one from the width of that moment.
    if (!start_) start_ = width_.get();
    width_.set(dragged(*start_, event->globalPosition().x() - pressX_, grows_, range_));
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    start_.reset();
    if (!rect().contains(event->position().toPoint())) unsetCursor();
    update();
    // The double-click saves once its motion has ended.
    if (afterDoubleClick_) {
        // Cleared here so that the release of the next ordinary press saves again.
        afterDoubleClick_ = false;
        return;
    }
    if (save_) save_();
}

void ResizeHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressed_ = true;
    afterDoubleClick_ = true;
    start_.reset();
    const double from = width_.get();
    // The width eases back in its 0.14 s under Reduce Motion too, as the line's fade does.
    if (Kit::drawsStill() || from == defaultWidth_) {
        // With nothing to animate the change is finished already, so it is saved here and not in
        // animate().
        width_.set(defaultWidth_);
        if (save_) save_();
        return;
    }
    reset_.set(from);
    reset_.tweenTo(defaultWidth_, kResetSeconds, kLineCurve, FrameClock::now());
    resetting_ = true;
    tick_.start();
}

// The last tick writes defaultWidth_ itself rather than a sample of the curve, so the width lands
// exactly, and the save follows that write. Clearing resetting_ makes it a single save.
void ResizeHandle::animate() {
    const double now = FrameClock::now();
    if (resetting_) {
        const bool moving = reset_.isMoving(now);
        width_.set(moving ? reset_.value(now) : defaultWidth_);
        if (!moving) {
            resetting_ = false;
            if (save_) save_();
        }
    }
    // Both motions share the timer, so it runs on until neither needs it; stopping at the end of
    // the reset alone could freeze a half-faded line.
    if (!resetting_ && !line_.isMoving(now)) tick_.stop();
    update();
}

void ResizeHandle::paintEvent(QPaintEvent*) {
    const double opacity = lineOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.fillRect(QRectF(lineOffset(grows_), 0, lineWidth, height()), Colours::blue9.color());
}

} // namespace roza
