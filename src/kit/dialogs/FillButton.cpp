/*
 * Paints a filled capsule and turns it into a clickable Qt button. The paint routine takes all the
 * state it draws as arguments, apart from the ring flag held in the style, and the button passes
 * its own pressed, hover and enabled state at each repaint. One capsule rectangle, the frame less
 * the ring's room, serves painting, hit testing and hover alike, so what looks clickable is what
 * takes the click. The ring is switched from outside: directly, or by the shared keyboard focus
 * once the button stands as a stop.
 */
#include "kit/dialogs/FillButton.h"

#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FocusStop.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

namespace {

constexpr double iconSize = 16;
constexpr double iconPull = 4; // the glyph sits this much closer to the button's edge
constexpr double iconGap = 6;

// The taller of the two heights, so a style whose set line height is tighter than its font still
// gets a box the glyphs fit in.
double lineBox(const TextStyle& style) { return std::max(style.lineHeight, style.naturalLineHeight()); }

} // namespace

const ColourToken& FillButtonStyle::fill(DialogButton::Style style, bool hovered, bool pressed) {
    switch (style) {
    case DialogButton::Style::secondary:
        return pressed ? Colours::fillPressed : hovered ? Colours::fillHover : Colours::fillRest;
    case DialogButton::Style::primary:
        return pressed ? Colours::blue11 : hovered ? Colours::blue10 : Colours::blue9;
    case DialogButton::Style::destructive:
        return pressed ? Colours::red11 : hovered ? Colours::red10 : Colours::red9;
    }
    // Reached only by a value outside the three looks; the switch has no default.
    return Colours::fillRest;
}

const ColourToken& FillButtonStyle::foreground(DialogButton::Style style) {
    return style == DialogButton::Style::secondary ? Colours::gray12 : Colours::onFill;
}

double FillButtonStyle::width(const QString& title, bool icon) {
    // A title 50.2 wide rounds up to 51; with an icon the label is 16 - 4 + 6 + 51 = 69 and the
    // capsule 16 + 69 + 16 = 101. The same sums place the glyph and title in paint, so the two
    // must change together.
    const double label = (icon ? iconSize - iconPull + iconGap : 0) + std::ceil(TextStyle::headline.width(title));
    return sidePadding + label + sidePadding;
}

void FillButtonStyle::paint(QPainter& painter, const QRectF& capsule, const QString& title,
                            const std::optional<IconDrawing>& icon, bool pressed, bool hovered, bool enabled) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a button drawn inside something already faded
    // fades with it.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : disabledOpacity));
    painter.fillPath(Shapes::continuousRect(capsule, 999), fill(style, hovered, pressed).color());
    const QColor ink = foreground(style).color();
    double x = capsule.left() + sidePadding;
    if (icon) {
        // With the capsule's left at 0 the glyph spans 12 to 28 and the title starts at 34.
        const QRectF glyph(x - iconPull, capsule.center().y() - iconSize / 2, iconSize, iconSize);
        Icon{*icon, iconSize, true}.paint(painter, glyph, ink);
        x += iconSize - iconPull + iconGap;
    }
    const double box = lineBox(TextStyle::headline);
    TextStyle::headline.draw(painter, QRectF(x, capsule.center().y() - box / 2, capsule.right() - x + 1, box), title,
                             ink);
    if (ring) {
        // Stroked inside a capsule 4 points larger all round: from 4 to 2 points outside the edge.
        QPen pen(Colours::focusRing.color(), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The centre line lies 3 points out and the pen is 2 wide, so the ring ends exactly at
        // ringOutset; a wider one would be cut off by the widget's edge.
        painter.drawPath(Shapes::continuousRect(capsule.adjusted(-3, -3, 3, 3), 999));
    }
    painter.restore();
}

FillButton::FillButton(QString title, DialogButton::Style style, std::optional<IconDrawing> icon, QWidget* parent)
    : QAbstractButton(parent), style_{style, false}, icon_(std::move(icon)) {
    setText(title);
    setAccessibleName(title);
    // Without tracking, moves arrive only while a mouse button is held, and hover would not follow
    // the pointer between capsule and ring room.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // the dialog's own keys move between its buttons
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void FillButton::setRing(bool ring) {
    if (ring == style_.ring) return;
    style_.ring = ring;
    update();
}

void FillButton::standAsStop(const std::string& id, KeyFocus::Area area) {
    // The press closure is handed to the focus stop, so it holds a guarded pointer: once the
    // button is gone, a press does nothing.
    QPointer<FillButton> self(this);
    FocusStop::attach(this, {id, area, KeyFocus::Kind::press([self] {
                                 if (self) self->click();
                             }),
                             std::nullopt, true, false});
    connect(&KeyFocus::shared(), &KeyFocus::changed, this, [this, id] { setRing(KeyFocus::shared().showsRing(id)); });
}

QRectF FillButton::capsule() const {
    const double o = FillButtonStyle::ringOutset;
    return QRectF(rect()).adjusted(o, o, -o, -o);
}

// A capsule 101 wide gives a frame of 109 by 44, the ring's 4 points added on both sides.
QSize FillButton::sizeHint() const {
    const double o = 2 * FillButtonStyle::ringOutset;
    return {static_cast<int>(std::ceil(FillButtonStyle::width(text(), icon_.has_value()) + o)),
            static_cast<int>(FillButtonStyle::height + o)};
}

void FillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style_.paint(painter, capsule(), text(), icon_, isDown(), hover_, isEnabled());
}

bool FillButton::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(capsule(), 999).contains(QPointF(pos));
}

void FillButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Entering the frame is not yet entering the capsule, so the position is tested here too.
    hover_ = hitButton(event->position().toPoint());
    update();
}

void FillButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    update();
}

void FillButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // Only the capsule counts, not the ring's room around it.
    const bool over = hitButton(event->position().toPoint());
    // Repaints only when the pointer crosses the capsule's edge, not at every move.
    if (over != hover_) {
        hover_ = over;
        update();
    }
}

} // namespace roza
