/*
 * Draws and drives the inspector's basic pieces: heading and spacing sums, the divider, the button
 * fill and the button widget. `PanelButton` has no look of its own: `paintEvent` runs the owner's
 * painter, which reads the hover and the eased press back from the button it is handed. Pointer
 * events pass through `hits()` to `setHover` and `setPressed`, which repaint only on a change. A
 * click released inside and the accessibility action both end in `press()`, which runs the stored
 * action.
 */
#include "UI/Inspector/PanelBlocks.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/Kit.h"
#include "kit/TooltipAnchor.h"
#include "UI/Inspector/plain/PanelLayout.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace roza {

namespace PanelMetrics {

const TextStyle& fieldStyle() {
    static const TextStyle style = TextStyle::calloutEmphasis;
    return style;
}

double fieldInset() {
    // Half of what the text line leaves of 36 points: a line height of 16 would give 10. Worked
    // out once, on the first call, then kept.
    static const double inset = (36 - fieldStyle().lineHeight) / 2;
    return inset;
}

} // namespace PanelMetrics

double PanelSection::height(double contentHeight) const {
    // The part before `contentHeight` must stay equal to `contentTop()`, or content and section
    // height drift apart. With no label, the default bottom and content of 40 this is 8 + 40 = 48;
    // a label adds its line height and the gap.
    return above + (label ? TextStyle::sectionLabel.lineHeight + gap : 0) + contentHeight + bottom;
}

double PanelSection::contentTop() const { return above + (label ? TextStyle::sectionLabel.lineHeight + gap : 0); }

void PanelSection::paintLabel(QPainter& painter, QPointF origin, double width) const {
    if (!label) return;
    const TextStyle& style = TextStyle::sectionLabel;
    style.draw(painter, QRectF(origin.x(), origin.y() + above, width, style.lineHeight), *label,
               Colours::textTertiary.color());
}

void PanelRule::paint(QPainter& painter, const QRectF& row) {
    painter.fillRect(QRectF(row.left(), row.top(), row.width(), height), Colours::divider.color());
}

double PanelFillButtonStyle::radius() const { return panelFillCorner(height, corner); }

const ColourToken& PanelFillButtonStyle::fill(bool pressed, bool hover) const {
    return pressed ? Colours::fillPressed : hover ? Colours::fillHover : Colours::fillRest;
}

ColourToken PanelFillButtonStyle::blendedFill(double pressAmount, bool hover) const {
    // At 1 the result is the pressed fill whether or not the pointer is over the button, because
    // `fill(true, hover)` ignores the hover.
    return mixed(fill(false, hover), fill(true, hover), pressAmount);
}

void PanelFillButtonStyle::paintFill(QPainter& painter, const QRectF& rect, double pressAmount, bool hover) const {
    painter.fillPath(Shapes::continuousRect(rect, radius()), blendedFill(pressAmount, hover).color());
}

PanelButton::PanelButton(Painter painter, std::function<void()> action, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter)), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    AccessibleRole::set(this, QAccessible::Button, {[this] { press(); }});
    // The press eases its scale and fill under Reduce Motion too: the button shrinks in place,
    // travelling nowhere, and the fill is a fade, which stays.
}

PanelButton::~PanelButton() = default;

double PanelButton::pressAmount() const { return press_.value(); }

void PanelButton::press() {
    if (action_) action_();
}

void PanelButton::setStop(FocusStop::Settings settings) {
    // The first stop stays: later calls drop their settings. For still frames `stop_` remains
    // null, which `setPanelShown` checks for.
    if (stop_ || Kit::drawsStill()) return;
    stop_ = FocusStop::attach(this, std::move(settings));
}

void PanelButton::setPanelShown(bool shown) {
    if (stop_) stop_->setPanelShown(shown);
}

void PanelButton::setTooltip(const QString& text) {
    if (Kit::drawsStill()) return;
    // `tip_` turns null by itself if the anchor is destroyed, and the next call then makes a new
    // one.
    if (!tip_)
        tip_ = new TooltipAnchor(this, text, std::nullopt);
    else
        tip_->update(text, std::nullopt);
}

void PanelButton::paintEvent(QPaintEvent*) {
    if (!painter_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter_(painter, QRectF(rect()), *this);
}

void PanelButton::setHitCorner(double corner) {
    hitCorner_ = corner;
    // The pointer can cross the rounded corner without entering or leaving the widget, so hover
    // needs move events even with no mouse button held.
    setMouseTracking(true);
}

bool PanelButton::hits(QPointF point) const {
    if (!hitCorner_) return QRectF(rect()).contains(point);
    return Shapes::continuousRect(QRectF(rect()), *hitCorner_).contains(point);
}

void PanelButton::setHover(bool hover) {
    if (hover == hover_) return;
    hover_ = hover;
    update();
}

void PanelButton::enterEvent(QEnterEvent* event) { setHover(hits(event->position())); }

void PanelButton::leaveEvent(QEvent*) { setHover(false); }

void PanelButton::mouseMoveEvent(QMouseEvent* event) { setHover(hits(event->position())); }

void PanelButton::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    press_.setLit(pressed);
    update();
}

void PanelButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hits(event->position())) return event->ignore();
    event->accept();
    setPressed(true);
}

void PanelButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Read before `setPressed(false)` clears the flag. Dragging out leaves the button pressed
    // until release, and a release outside then ends the press without running the action.
    const bool inside = pressed_ && hits(event->position());
    setPressed(false);
    if (inside) press();
}

} // namespace roza
