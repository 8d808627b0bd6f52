/*
 * Flips a bound on/off value and draws the knob sliding to its new end. The value lives in the
 * binding, while the knob has a motion of its own that a timer repaints until it settles;
 * knobPosition() reconciles the two when the owner changes the value directly. Mouse clicks and
 * the assistive action both end in flip(), differing only in whether the knob slides.
 */
#include "kit/dialogs/RozaSwitch.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/dialogs/DialogAccessibility.h"
#include "kit/Kit.h"
#include "kit/Sounds.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace roza {

namespace {

// The clamp matters because the knob's position can pass 1 while it overshoots; the colour then
// stays at the end colour.
QColor mix(const QColor& from, const QColor& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The knob in a track, at `position` from its leading end (0) to its trailing end (1).
QRectF knobIn(const QRectF& track, double position, bool small) {
    // Keeps 2 points free around the knob at both ends. In the 36-point track the 16-point knob
    // travels 36 - 16 - 4 = 16, so its left edge goes from 2 to 18.
    const double side = RozaSwitch::knobSide(small);
    return {track.left() + 2 + position * (track.width() - side - 4), track.top() + 2, side, side};
}

} // namespace

// The knob starts at the bound value, so a switch that is on at first appears without sliding.
RozaSwitch::RozaSwitch(BoolBinding isOn, QString label, bool small, QWidget* parent)
    : QWidget(parent), isOn_(std::move(isOn)), label_(std::move(label)), small_(small), knob_(isOn_.get() ? 1 : 0) {
    setFixedSize(trackSize(small_));
    setAttribute(Qt::WA_Hover);
    // Without tracking, Qt sends moves only while a button is held, and the hover could not follow
    // the capsule's edge.
    setMouseTracking(true);
    // The factory first: naming the switch makes its element when a screen reader listens.
    DialogAccessibility::install();
    setAccessibleName(label_);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        // Repaints before testing for the end, so the resting position is drawn too before the
        // timer stops.
        update();
        if (!knob_.isMoving(FrameClock::now())) tick_.stop();
    });
}

QSize RozaSwitch::trackSize(bool small) { return small ? QSize(28, 16) : QSize(36, 20); }

// A running slide is followed to its end even if the owner changes the value meanwhile; the jump
// to the bound value comes only once the knob rests.
double RozaSwitch::knobPosition() const {
    const double now = FrameClock::now();
    const double target = isOn_.get() ? 1 : 0;
    // A value changed by the owner moves the knob at once.
    if (!knob_.isMoving(now) && knob_.target() != target) return target;
    return knob_.value(now);
}

QRectF RozaSwitch::knob() const { return knobIn(QRectF(QPointF(0, 0), trackSize(small_)), knobPosition(), small_); }

void RozaSwitch::flip(bool animated) {
    Sounds::onMain([](Sounds& sounds) { sounds.playSound(Sounds::Sound::toggle, 1.0); });
    const bool on = !isOn_.get();
    // Starts from where the knob is seen now, so a click in mid-slide turns it round without a
    // jump. This has to be read before the knob or the value changes.
    const double from = knobPosition();
    knob_.set(from);
    if (animated && !IllustrationView::reduceMotion() && !Kit::drawsStill()) {
        knob_.tweenTo(on ? 1 : 0, slideSeconds, slideCurve(), FrameClock::now());
        tick_.start();
    } else {
        knob_.set(on ? 1 : 0);
    }
    // The knob already heads for the new end when the owner hears of the change, and toggled()
    // goes out last, when isOn() gives the new value.
    isOn_.set(on);
    update();
    emit toggled(on);
}

void RozaSwitch::toggle() { flip(true); }

void RozaSwitch::press() { flip(false); }

// Tests the capsule rather than the widget's rectangle, so the empty corners take neither clicks
// nor hover.
bool RozaSwitch::inside(QPointF point) const { return Shapes::continuousRect(QRectF(rect()), 999).contains(point); }

void RozaSwitch::paint(QPainter& painter, const QRectF& track, double position, bool hover, bool small) {
    const QColor off = (hover ? Colours::gray8 : Colours::gray6).color();
    const QColor on = (hover ? Colours::blue10 : Colours::blue9).color();
    painter.fillPath(Shapes::continuousRect(track, 999), mix(off, on, position));
    DesignSystem::surface(painter, knobIn(track, position, small), Colours::onFill, &ShadowStyle::card(), 999);
}

void RozaSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A switch that cannot be changed here is drawn faint, as the settings' other controls are.
    if (!isEnabled()) painter.setOpacity(0.45);
    paint(painter, QRectF(rect()), knobPosition(), hover_ && isEnabled(), small_);
}

void RozaSwitch::mousePressEvent(QMouseEvent* event) {
    // Other buttons and corner presses go to the base class, which lets the parent have them.
    if (event->button() != Qt::LeftButton || !inside(event->position())) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void RozaSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the capsule cancels the click. The press is forgotten whichever button was
    // released.
    const bool click = pressed_ && event->button() == Qt::LeftButton && inside(event->position());
    pressed_ = false;
    event->accept();
    if (click) toggle();
}

void RozaSwitch::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_ = inside(event->position());
    update();
}

void RozaSwitch::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    update();
}

// The pointer can cross the capsule's edge without leaving the widget, so hover is checked on each
// move and repainted only when it changes.
void RozaSwitch::mouseMoveEvent(QMouseEvent* event) {
    const bool over = inside(event->position());
    if (over != hover_) {
        hover_ = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace roza
