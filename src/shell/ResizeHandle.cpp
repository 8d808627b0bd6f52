#include "shell/ResizeHandle.h"

#include "desktop/AccessibleFactories.h"
#include "desktop/WheelDelivery.h"
#include "kit/design/Colours.h"
#include "kit/Kit.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

double clampTo(double width, ResizeHandle::Range range) {
    return std::clamp(width, range.lower, std::max(range.lower, range.upper));
}

// The handle as assistive tools see it: one adjustable element with the handle's label.
class AccessibleHandle : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleHandle(ResizeHandle* handle) : QAccessibleWidget(handle, QAccessible::Slider) {}
    ResizeHandle* handle() const { return static_cast<ResizeHandle*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return handle()->label();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) handle()->increment();
        if (name == decreaseAction()) handle()->decrement();
    }
    QVariant currentValue() const override { return handle()->currentWidth(); }
    void setCurrentValue(const QVariant&) override {} // the width moves only in steps
    QVariant maximumValue() const override { return handle()->range().upper; }
    QVariant minimumValue() const override { return handle()->range().lower; }
    QVariant minimumStepSize() const override { return ResizeHandle::accessibleStep; }
};

QAccessibleInterface* accessibleHandle(const QString& className, QObject* object) {
    if (className == QLatin1String("roza::ResizeHandle") && object && object->isWidgetType())
        return new AccessibleHandle(static_cast<ResizeHandle*>(object));
    return nullptr;
}

} // namespace

double ResizeHandle::dragged(double start, double dx, Grows grows, Range range) {
    return clampTo(std::round(grows == Grows::right ? start + dx : start - dx), range);
}

double ResizeHandle::adjusted(double current, bool up, Range range) {
    return clampTo(current + (up ? accessibleStep : -accessibleStep), range);
}

ResizeHandle::ResizeHandle(Binding width, Range range, double defaultWidth, QString label, Grows grows,
                           std::function<void()> save, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), range_(range), defaultWidth_(defaultWidth), label_(std::move(label)),
      grows_(grows), save_(std::move(save)) {
    installAccessibleFactory(accessibleHandle);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The strip takes drags only: a scroll over it goes to the view it lies over (the grid's edge).
    WheelDelivery::passThrough(this);
    setAccessibleName(label_);
    setFixedWidth(int(stripWidth));
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] { animate(); });
}

double ResizeHandle::lineOpacity() const {
    if (dragging()) return 1;
    return line_.value(FrameClock::now());
}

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
    pressX_ = event->globalPosition().x();
    // The drag starts with the press, so a press without movement still finishes a change.
    start_ = width_.get();
    resetting_ = false;
    update();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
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
        width_.set(defaultWidth_);
        if (save_) save_();
        return;
    }
    reset_.set(from);
    reset_.tweenTo(defaultWidth_, kResetSeconds, kLineCurve, FrameClock::now());
    resetting_ = true;
    tick_.start();
}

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
