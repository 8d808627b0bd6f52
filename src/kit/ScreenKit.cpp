/*
 * Draws the buttons, texts, link lines, fields and close mark that screens are put together from,
 * painting nearly all of them by hand over plain Qt widgets. Size hints and painting work from the
 * same numbers, so a gap or margin changed in one must be changed in the other. For the button,
 * pointer and press events set a hover fade and a lift, which a timer keeps repainting while they
 * move and which the paint and a graphics effect read back. The text keeps its measures between
 * calls, and whatever changes its wording or its way of measuring has to drop them. Link lines and
 * fields derive their state from the pointer and the focus at the time they are asked.
 */
#include "kit/ScreenKit.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/FieldInk.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"
#include "kit/OpenLink.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace roza {

// Walks the elements in order and replays each on the painter path. Each kind reads a fixed number
// of points (one for move and line, two for quad, three for cubic, the end point last), so an
// element must hold at least that many; close reads none.
QPainterPath toPainterPath(const SVGPath& path) {
    QPainterPath out;
    for (const SVGElement& e : path.elements) {
        const auto p = [&](std::size_t i) { return QPointF(e.points[i].x, e.points[i].y); };
        switch (e.kind) {
        case SVGElement::Kind::move:
            out.moveTo(p(0));
            break;
        case SVGElement::Kind::line:
            out.lineTo(p(0));
            break;
        case SVGElement::Kind::cubic:
            out.cubicTo(p(0), p(1), p(2));
            break;
        case SVGElement::Kind::quad:
            out.quadTo(p(0), p(1));
            break;
        case SVGElement::Kind::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

QPainterPath bottomRoundedRectangle(const QRectF& rect, double radius) {
    // The radius can't pass half the width or half the height: a 100 by 40 rectangle asked for 30
    // gets min(50, min(20, 30)) = 20. A radius of zero or less, or an empty rectangle, gives the
    // square outline back. With r = 20 the rounded shape starts 40 above the rectangle, so its top
    // curves fall outside and the intersection cuts them off.
    const double r = std::min(rect.width() / 2, std::min(rect.height() / 2, radius));
    QPainterPath square;
    square.addRect(rect);
    if (r <= 0) return square;
    // The foot of a card's continuous corners: the card's shape, its top corners raised out of reach.
    return Shapes::continuousRect(rect.adjusted(0, -2 * r, 0, 0), r).intersected(square);
}

// --- the button look -------------------------------------------------------------------------------

ScreenButtonStyle ScreenButtonStyle::primaryCapsule() { return {}; }

ScreenButtonStyle ScreenButtonStyle::secondaryCapsule() {
    ScreenButtonStyle style;
    style.kind = Kind::secondary;
    return style;
}

// A ghost has no fill at rest, so this one shows a shape behind its words under the pointer or a
// press alone. Its own ink pair takes the place of the ghost's usual greys in label().
ScreenButtonStyle ScreenButtonStyle::skipLink() {
    ScreenButtonStyle style;
    style.kind = Kind::ghost;
    style.height = 28;
    style.text = TextStyle::bodyLarge;
    style.text.weight = TextStyle::Weight::medium;
    style.sides = 10;
    style.ink = Ink{&Colours::gray10, &Colours::gray11};
    return style;
}

// A press wins over hover, and a disabled button gets its resting fill whatever the pointer does.
// Null means that nothing is to be filled, which callers must allow for.
const ColourToken* ScreenButtonStyle::fill(bool hovered, bool pressed, bool enabled) const {
    const bool isPressed = pressed && enabled;
    const bool isHovered = hovered && enabled;
    switch (kind) {
    case Kind::primary:
        return isPressed ? &Colours::blue11 : isHovered ? &Colours::blue10 : &Colours::blue9;
    case Kind::secondary:
        return isPressed ? &Colours::fillPressed : isHovered ? &Colours::fillHover : &Colours::fillRest;
    case Kind::ghost:
        // A bare ghost has no fill in any state, not even when pressed.
        if (bare) return nullptr;
        return isPressed ? &Colours::fillPressed : isHovered ? &Colours::fillHover : nullptr;
    }
    return nullptr;
}

// A press has no part in the label's colour, and hover counts for the ghost kind alone. Where an
// ink pair is set, both its pointers are taken to be valid.
const ColourToken& ScreenButtonStyle::label(bool hovered, bool enabled) const {
    switch (kind) {
    case Kind::primary:
        return Colours::onFill;
    case Kind::secondary:
        return Colours::gray12;
    case Kind::ghost: {
        const bool isHovered = hovered && enabled;
        if (ink) return isHovered ? *ink->hover : *ink->rest;
        return isHovered ? Colours::gray12 : Colours::gray11;
    }
    }
    return Colours::gray12;
}

// Hands over the two ends of the hover fade and the place between them, `lit`, with the pressed
// fill added only during a press. When the button is disabled both ends are the same fill, because
// fill() then ignores hover.
void ScreenButtonStyle::paintFill(QPainter& painter, const QPainterPath& outline, double lit, bool pressed,
                                  bool enabled) const {
    paintEasedFill(painter, outline, fill(false, false, enabled), fill(true, false, enabled),
                   pressed ? fill(true, true, enabled) : nullptr, lit);
}

// For the primary and secondary kinds both ends are the same token, so the fade shows in the label
// of a ghost alone.
ColourToken ScreenButtonStyle::labelAt(double lit, bool enabled) const {
    return mixed(label(false, enabled), label(true, enabled), lit);
}

// --- the button ------------------------------------------------------------------------------------

namespace {
constexpr double kArrowGap = 12;
// The side of the square CircleArrowGlyph draws in: its disc runs from 1 to 17. A new size here
// would move the layout without scaling the glyph.
constexpr double kArrowSize = 18;
constexpr double kLiftRoom = 4; // room around the face for the focus ring, and the lift's reach past it
} // namespace

// The font is built from style_ and not from the parameter, which has been moved from by then. So
// style_ has to stay declared ahead of font_ in the class.
ScreenButton::ScreenButton(QString title, ScreenButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)), font_(style_.text.font()), hoverFade_(this) {
    setText(std::move(title));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Read back from the button, since `title` was moved into it above.
    setAccessibleName(text());
    liftTick_.setInterval(16);
    // Repaints first and looks for rest afterwards, so the last position of a motion is painted
    // too before the timer stops itself.
    connect(&liftTick_, &QTimer::timeout, this, [this] {
        update();
        const double now = FrameClock::now();
        if (!liftHover_.isMoving(now) && !liftPress_.isMoving(now)) liftTick_.stop();
    });
    // Qt has already changed isDown() when it sends these two signals, and moveLift() takes its
    // press target from there.
    connect(this, &QAbstractButton::pressed, this, [this] { moveLift(); });
    connect(this, &QAbstractButton::released, this, [this] { moveLift(); });
    setSizePolicy(style_.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The shift moves the drawn arrow alone and isn't counted in labelWidth(), so a button doesn't
// change its size when its arrow is nudged.
void ScreenButton::setArrow(bool arrow, double shift) {
    arrow_ = arrow;
    arrowShift_ = shift;
    updateGeometry();
    update();
}

// The icon is held by pointer and must outlive the button, or be replaced here first. `pull` draws
// it that far to the left and takes the same amount off the room it uses.
void ScreenButton::setLeadingIcon(const IconDrawing* icon, double size, double pull) {
    icon_ = icon;
    iconSize_ = size;
    iconPull_ = pull;
    updateGeometry();
    update();
}

void ScreenButton::setLift(bool lift) {
    lift_ = lift;
    // The frame is the face: the lift's growth is drawn past it by an effect, in room the layout
    // does not give.
    if (lift) {
        auto* effect = new CardEffect(CardEffect::Surface::cardsOwn, this);
        effect->setReach(kLiftRoom);
        // The effect may ask for its look while the button is being destroyed; the guarded pointer
        // then reads null and a default look is returned.
        QPointer<ScreenButton> self(this);
        effect->follow([self] {
            CardEffect::Look look;
            if (self) std::tie(look.scale, look.shiftY) = self->liftNow();
            return look;
        });
        // The widget takes ownership of the effect and deletes the one it had before, so turning
        // the lift on twice leaves a single effect.
        setGraphicsEffect(effect);
    } else if (dynamic_cast<CardEffect*>(graphicsEffect())) {
        // Taken off only when it is the lift's kind of effect; one of another type set on the
        // button stays.
        setGraphicsEffect(nullptr);
    }
    updateGeometry();
    update();
}

// The width of the whole row: icon, text and arrow. The text is measured again only when it
// differs from the one last measured, which is enough because the font is set once, in the
// constructor. As a side effect measuredWidth_ holds the text's width alone, which paintEvent()
// uses. A text 50.2 wide with an arrow gives 50.2 + 12 + 18 - 4 = 76.2, rounded up to 77.
double ScreenButton::labelWidth() const {
    if (measured_.isNull() || measured_ != text()) {
        measured_ = text();
        measuredWidth_ = QFontMetricsF(font_).horizontalAdvance(measured_);
    }
    double width = measuredWidth_;
    // The arrow ends the row 4 points before its own right edge.
    if (arrow_) width += kArrowGap + kArrowSize - 4;
    if (icon_) width += iconRoom();
    return std::ceil(width);
}

double ScreenButton::iconRoom() const {
    // The gap of 6 is added only when a text or an arrow comes after the icon; an icon standing
    // alone would otherwise sit off centre. An icon of 16 pulled by 2 takes 14 alone and 20 before
    // a text.
    const bool followed = !text().isEmpty() || arrow_;
    return iconSize_ - iconPull_ + (followed ? 6 : 0);
}

// With sides of 10, a height of 28 and a label 60 wide, the hint is 80 by 28, or 88 by 36 with a
// ring, as long as the line is no taller than 28. A bare button drops its sides and its set height
// and is as tall as its line, or as the arrow if that is taller.
QSize ScreenButton::sizeHint() const {
    const double sides = style_.bare ? 0 : style_.sides;
    const double lineHeight = std::max(style_.text.lineHeight, arrow_ ? kArrowSize : 0.0);
    const double height = style_.bare ? lineHeight : std::max(style_.height, lineHeight);
    const double room = style_.ring ? kLiftRoom : 0;
    return {int(std::ceil(labelWidth() + 2 * sides + 2 * room)), int(std::ceil(height + 2 * room))};
}

// A full-width button may be squeezed to any width by its layout, while the others ask to keep
// their whole label.
QSize ScreenButton::minimumSizeHint() const { return style_.fullWidth ? QSize(0, sizeHint().height()) : sizeHint(); }

// Takes off the same room that sizeHint() added for the ring. Painting and hit testing both start
// from this rectangle, so what is seen and what can be clicked agree.
QRectF ScreenButton::face() const {
    const double room = style_.ring ? kLiftRoom : 0;
    return QRectF(rect()).adjusted(room, room, -room, -room);
}

// QAbstractButton asks this for presses and drags, and pointerAt() asks it for hover, so the
// ring's room and the cut corners count as outside. The corner is held to half the height, as it
// is in paintEvent().
bool ScreenButton::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(face(), std::min(style_.corner, face().height() / 2)).contains(pos);
}

// No position means that the pointer has left. Moves that don't cross the edge of the face end at
// the comparison, so they neither start the fade again nor repaint.
void ScreenButton::pointerAt(std::optional<QPointF> at) {
    const bool over = at && hitButton(at->toPoint());
    if (over == hover_) return;
    hover_ = over;
    hoverFade_.setLit(over);
    moveLift();
    update();
}

void ScreenButton::moveLift() {
    if (!lift_) return;
    const double now = FrameClock::now();
    const bool enabled = isEnabled();
    // With reduced motion the button doesn't rise under the pointer, but it still gives under a
    // press.
    const double lifted = hover_ && enabled && !IllustrationView::reduceMotion() ? 1 : 0;
    const double pressed = isDown() && enabled ? 1 : 0;
    const bool atOnce = Kit::drawsStill();
    // Compared with the target and not with the present value, so a motion already on its way
    // there isn't begun anew.
    if (liftHover_.target() != lifted) {
        if (atOnce)
            liftHover_.set(lifted);
        else
            liftHover_.springTo(lifted, SpringCurve{0.14, 1}, now);
    }
    if (liftPress_.target() != pressed) {
        if (atOnce)
            liftPress_.set(pressed);
        else
            liftPress_.tweenTo(pressed, Fade::kSeconds, Fade::curve(), now);
    }
    // Needed after an immediate change as well: the next tick repaints with the new values, then
    // stops the timer if neither is moving.
    liftTick_.start();
}

// Gives the scale and the vertical shift, with the press weighing the raised state against the
// pressed one. Hover alone gives 1.03 and -2, a full press 0.98 and 0. Halfway into a press under
// the pointer it is 0.5 * 1.03 + 0.5 * 0.98 = 1.005, shifted by -1.
std::pair<double, double> ScreenButton::liftNow() const {
    const double now = FrameClock::now();
    const double hover = liftHover_.value(now), press = std::clamp(liftPress_.value(now), 0.0, 1.0);
    return {(1 - press) * (1 + 0.03 * hover) + press * 0.98, -2 * hover * (1 - press)};
}

void ScreenButton::enterEvent(QEnterEvent* event) {
    pointerAt(event->position());
    QAbstractButton::enterEvent(event);
}

void ScreenButton::mouseMoveEvent(QMouseEvent* event) {
    // While the left button is held, hover keeps the value it had at the press; the base class
    // follows the drag itself and changes isDown().
    if (!(event->buttons() & Qt::LeftButton)) pointerAt(event->position());
    QAbstractButton::mouseMoveEvent(event);
}

void ScreenButton::leaveEvent(QEvent* event) {
    pointerAt(std::nullopt);
    QAbstractButton::leaveEvent(event);
}

void ScreenButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool pressed = isDown() && enabled;
    QRectF shape = face();
    // Set before anything is drawn, so fill, edge, icon, label and arrow are all dimmed alike.
    if (!enabled) painter.setOpacity(0.45);
    const double r = std::min(style_.corner, shape.height() * 0.5);
    // A button disabled under the pointer may still have a lit fade; it is passed over here so
    // that the resting look shows.
    const double lit = enabled ? hoverFade_.value() : 0;
    style_.paintFill(painter, Shapes::continuousRect(shape, r), lit, pressed, enabled);
    if (style_.edge) {
        painter.setBrush(Colours::border.color());
        painter.setPen(Qt::NoPen);
        QPainterPath ring = Shapes::hairlineRing(shape, r, 1);
        ring.setFillRule(Qt::OddEvenFill);
        painter.drawPath(ring);
    }
    if (style_.ring) {
        QPen pen(Colours::focusRing.color(), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The line is 2 wide and runs 3 outside the face, so it covers from 2 to 4 beyond it,
        // which is exactly the room kLiftRoom keeps. A wider or more distant ring would be clipped
        // by the widget.
        painter.drawPath(Shapes::continuousRect(shape.adjusted(-3, -3, 3, 3), r));
    }
    const QColor ink = style_.labelAt(lit, enabled).color();
    const double sides = style_.bare ? 0 : style_.sides;
    const double width = labelWidth();
    // A full-width button centres the whole row of icon, text and arrow, using the width
    // labelWidth() gives; the others begin at their left side.
    double x = style_.fullWidth ? shape.center().x() - width / 2 : shape.left() + sides;
    const double mid = shape.center().y();
    if (icon_) {
        icon_->draw(painter, QRectF(x - iconPull_, mid - iconSize_ / 2, iconSize_, iconSize_), ink, true);
        x += iconRoom();
    }
    painter.setFont(font_);
    painter.setPen(ink);
    labelWidth();
    // The text alone, without the icon and arrow that labelWidth() adds to what it returns.
    double textWidth = measuredWidth_;
    // What is left for the text between x and the right side, less the arrow's part. With a face
    // from 0 to 100, sides of 10, x at 10 and an arrow, it is 100 - 10 - 10 - 26 = 54. The half
    // point allowed in the comparison below keeps rounding from eliding a label that fits.
    const double room = shape.right() - sides - x - (arrow_ ? kArrowGap + kArrowSize - 4 : 0);
    QString shown = text();
    // A button given less than its label's width (a full-width one, or one a row squeezes) elides it.
    if (textWidth > room + 0.5) {
        const QFontMetricsF metrics(font_);
        shown = metrics.elidedText(text(), Qt::ElideRight, room);
        // Measured again because the arrow is placed after the text as shown, not after the full
        // title.
        textWidth = metrics.horizontalAdvance(shown);
    }
    label_.draw(painter, QRectF(x, shape.top(), textWidth + 1, shape.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shown);
    if (arrow_)
        CircleArrowGlyph::paint(painter, QPointF(x + textWidth + kArrowGap + arrowShift_, mid - kArrowSize / 2), ink);
}

// --- the circled arrow -----------------------------------------------------------------------------

const QPainterPath& CircleArrowGlyph::arrowPath() {
    // Parsed on the first call and kept for the life of the program, so the reference returned
    // stays valid. Its coordinates lie in the same square of 18 as the disc, with the shaft on the
    // middle line at 9.
    static const QPainterPath path = toPainterPath(pathFromSVG("M5.75 9h6.5m0 0-2.5-2.5M12.25 9l-2.5 2.5"));
    return path;
}

// The painter's state is saved and put back, so the caller's pen, brush and origin are as they
// were.
void CircleArrowGlyph::paint(QPainter& painter, const QPointF& topLeft, const QColor& ink) {
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor disc = ink;
    // A share of the ink's own alpha, so a half-transparent ink gives a disc of 0.15 and the two
    // fade together.
    disc.setAlphaF(ink.alphaF() * 0.3f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrowPath());
    painter.restore();
}

// --- texts -----------------------------------------------------------------------------------------

ScreenText::ScreenText(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), font_(style_.font()), colour_(colour) {
    // Clicks and hover go through to the widget the text lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells layouts to ask heightForWidth(), without which a wrapped text would be given the
    // height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    AccessibleRole::set(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

void ScreenText::setText(const QString& text) {
    if (text != text_) {
        // No widget has a width of -1, so the next shownLines() is sure to break the text again.
        // This mark is separate from forgetMeasures(), and a change to the text or its measuring
        // needs both.
        linesWidth_ = -1;
        forgetMeasures();
    }
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ScreenText::setCentred(bool centred) {
    centred_ = centred;
    // Centring changes where lines are drawn but not where they break, so no measure is dropped
    // and no layout is asked.
    update();
}

void ScreenText::setOneLine(bool oneLine) {
    oneLine_ = oneLine;
    linesWidth_ = -1;
    forgetMeasures();
    // An ignored width lets a layout make the line as narrow as it likes, since a single line is
    // elided to whatever it is given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(!oneLine);
    setSizePolicy(oneLine ? policy : sizePolicy());
    updateGeometry();
}

void ScreenText::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

// Digits set in equal cells take another width than the font's own, so line breaks, heights and
// the full advance are all measured afresh.
void ScreenText::setEqualDigits(bool equal) {
    if (equal == equalDigits_) return;
    equalDigits_ = equal;
    linesWidth_ = -1;
    forgetMeasures();
    updateGeometry();
    update();
}

// Has to match the way paintEvent() draws: in equal cells when equal digits are on, by the font's
// advances otherwise.
double ScreenText::lineWidth(const QString& line) const {
    return equalDigits_ ? style_.widthWithEqualDigits(line) : QFontMetricsF(font_).horizontalAdvance(line);
}

QStringList ScreenText::wrapped(int width) const {
    QStringList lines;
    if (equalDigits_) {
        // Digits drawn in cells of the widest's width: broken at spaces by that measure.
        QString line;
        // Fills each line with as many words as fit. At a width of 50, with words of 20 and spaces
        // of 5, two words take 45 and a third would make 70, so it starts the next line. A word is
        // put on an empty line unmeasured, so one that is too wide stands alone and the loop goes
        // on.
        for (const QString& word : text_.split(' ')) {
            const QString tried = line.isEmpty() ? word : line + ' ' + word;
            if (!line.isEmpty() && lineWidth(tried) > width) {
                lines << line;
                line = word;
            } else {
                line = tried;
            }
        }
        // The last line is added even when empty, so the result has at least one entry.
        lines << line;
        return lines;
    }
    // Broken as the toolkit's word wrap breaks it, the wrap its height is measured by: at word
    // boundaries (between the letters of scripts without spaces too) and at the text's own breaks; a
    // word wider than the width stands alone.
    QString shown = text_;
    // QTextLayout doesn't break at a newline, but it does at a line separator. One character
    // replaces one, so positions in `shown` and in the text are the same.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the line's
        // start and length are read. The spaces and the break that end a line count in its length
        // and are cut off below.
        line.setLineWidth(width);
        QString part = shown.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) part.chop(1);
        lines << part;
    }
    layout.endLayout();
    // An empty text gives one empty line, so callers may read the first entry.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

void ScreenText::forgetMeasures() {
    // Zero marks a free slot: heightForWidth() raises its width to at least 1 before the lookup,
    // so it can't match one.
    heights_.fill({0, 0});
    advance_ = -1;
    plainLine_ = -1;
}

// The width of the whole text on one line, measured once and kept until forgetMeasures(). With
// equal digits the first step has filled it in and the second is passed by.
double ScreenText::advance() const {
    if (advance_ < 0 && equalDigits_) advance_ = style_.widthWithEqualDigits(text_);
    if (advance_ < 0) {
        if (laidOut_.empty()) laidOut_.resize(1);
        advance_ = laidOut_.front().advance(font_, text_);
    }
    return advance_;
}

bool ScreenText::fitsOneLine(int width) const {
    // Wrapping breaks a line only where its glyphs' advances pass the width, so a text no wider than
    // the width, with no break of its own, is one line. That holds while the line is as tall as the
    // style's: only for letters the text's own faces carry (Latin and its punctuation), since a
    // fallback face can make a line taller. A pixel to spare covers rounding.
    if (plainLine_ < 0) {
        // -1 stands for not yet looked at, after which it is 0 or 1. The ranges leave out control
        // characters and the line separator, so a text with a break of its own fails here and goes
        // to the full wrapping.
        plainLine_ = std::all_of(text_.begin(), text_.end(), [](QChar c) {
            const char16_t code = c.unicode();
            return (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code < 0x180) || (code >= 0x2010 && code < 0x2028);
        });
    }
    // A text 99.4 wide needs 100.4, so it passes at a width of 101 and not at 100, where the
    // slower wrapping decides.
    return plainLine_ == 1 && advance() + 1 <= width;
}

// Tries the cheap answers first: one line, then a height remembered for this width, and only then
// a full wrap. Layouts ask the same few widths again and again, which the small store of heights
// serves.
int ScreenText::heightForWidth(int width) const {
    if (oneLine_ || text_.isEmpty()) return int(std::ceil(style_.lineHeight));
    width = std::max(1, width);
    if (fitsOneLine(width)) return int(std::ceil(style_.lineHeight));
    for (const auto& [known, height] : heights_)
        if (known == width) return height;
    const auto lineCount = [&] {
        if (equalDigits_) return int(wrapped(width).size());
        const QFontMetricsF metrics(font_);
        // The great height only keeps the box from limiting the text; the width is what wraps it.
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 100000), Qt::TextWordWrap, text_);
        // Turns the measured box into a number of lines, rounded because the box needn't be an
        // exact multiple of the spacing. A box 57.6 high at a spacing of 19.2 is 3 lines, and with
        // a style line of 24 the height returned is 72, not 57.6.
        return std::max(1, int(std::lround(bound.height() / metrics.lineSpacing())));
    };
    const int lines = lineCount();
    const int height = int(std::ceil(lines * style_.lineHeight));
    // The slots are filled in turn, so a new width overwrites the one stored longest ago.
    heights_[nextHeight_] = {width, height};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return height;
}

QSize ScreenText::sizeHint() const {
    // Before the first resize the widget's width says nothing about its place in a layout, so one
    // line is assumed; resizeEvent() corrects this.
    const int lines = sized_ ? heightForWidth(width()) : int(std::ceil(style_.lineHeight));
    return {int(std::ceil(advance())) + 1, lines};
}

void ScreenText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (oneLine_) return;
    // Compares the heights for the old and new widths, or on the first resize with the single line
    // that sizeHint() had promised. An unchanged height asks for no new layout, which would
    // otherwise run at each step of a window's resizing.
    const int before = sized_ ? heightForWidth(event->oldSize().width()) : int(std::ceil(style_.lineHeight));
    sized_ = true;
    // A width that takes another number of lines asks its layout for their height.
    if (heightForWidth(event->size().width()) != before) updateGeometry();
}

QSize ScreenText::minimumSizeHint() const { return {0, int(std::ceil(style_.lineHeight))}; }

// Gives at least one line in each case, which the painting of a single line relies on.
QStringList ScreenText::linesAt(int width) const {
    if (oneLine_) return {QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width)};
    // Every beginning of the text fits where the whole does: the wrapping would give it whole.
    if (fitsOneLine(width)) return {text_};
    // Each line takes the style's line height.
    return wrapped(width);
}

// Breaks the text again only when the width has changed or linesWidth_ was reset. It also keeps
// one laid-out entry for each line, so painting must go through here before it indexes laidOut_.
const QStringList& ScreenText::shownLines() {
    if (linesWidth_ == width()) return lines_;
    linesWidth_ = width();
    lines_ = linesAt(width());
    laidOut_.resize(std::size_t(lines_.size()));
    return lines_;
}

// Lists the lines that lie wholly in view, for a check of what a reader can see. It breaks the
// text by itself and leaves the lines kept for painting alone.
QStringList ScreenText::drawnLines() const {
    const QStringList lines = linesAt(width());
    // Where the text stands, the part of it that its parents leave in view: up to its window, or to
    // the content of the scroll view it is in, which shows it whole once scrolled to.
    QRectF room(rect());
    for (const QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (scroll && scroll->viewport() == parent) break;
        room = room.intersected(QRectF(parent->rect()).translated(-QPointF(mapTo(parent, QPoint(0, 0)))));
        if (parent->isWindow()) break;
    }
    QStringList drawn;
    // The same vertical placing as in paintEvent(); the two must change together for the answer to
    // match the picture.
    const double top = oneLine_ ? (height() - style_.lineHeight) / 2 : 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double inked = lineWidth(lines[i]);
        const QRectF line(centred_ ? (width() - inked) / 2 : 0, top + double(i) * style_.lineHeight, inked,
                          style_.lineHeight);
        // Half a pixel spares the rounding of a size to whole pixels.
        if (room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(line)) drawn << lines[i];
    }
    return drawn;
}

// Blanks are left out on both sides because wrapping drops the spaces at line ends: "Sign in now"
// broken after "in" still compares equal. An elided line differs by its ellipsis and its lost
// letters, and a line cut off by a parent is missing altogether.
bool ScreenText::drawnWhole() const {
    const auto letters = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    };
    return letters(drawnLines().join(QString())) == letters(text_);
}

void ScreenText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setFont(font_);
    painter.setPen(colour_.color());
    const Qt::Alignment align = centred_ ? Qt::AlignHCenter : Qt::AlignLeft;
    const QStringList& lines = shownLines();
    if (equalDigits_) {
        // This way of drawing takes a starting point and no alignment, so the centring that the
        // other branches leave to their flags is worked out by hand.
        const double top = oneLine_ ? (height() - style_.lineHeight) / 2 : 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double x = centred_ ? (width() - lineWidth(lines[i])) / 2 : 0;
            style_.drawWithEqualDigits(painter, QPointF(x, top + i * style_.lineHeight), lines[i], colour_.color());
        }
        return;
    }
    if (oneLine_) {
        laidOut_[0].draw(painter, QRectF(rect()), align | Qt::AlignVCenter, lines[0]);
        return;
    }
    double y = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        laidOut_[std::size_t(i)].draw(painter, QRectF(0, y, width(), style_.lineHeight), align | Qt::AlignVCenter,
                                      lines[i]);
        y += style_.lineHeight;
    }
}

LinkedLine::LinkedLine(std::vector<Part> parts, const TextStyle& style, const ColourToken& colour,
                       const ColourToken& linkInk, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), style_(style), colour_(colour), linkInk_(linkInk) {
    // Without tracking, moves would arrive only while a button is held, and the cursor wouldn't
    // change over a link.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QString all;
    for (const Part& part : parts_) all += part.text;
    setAccessibleName(all);
}

// One rectangle for each part, in the order of the parts, so the same index serves both lists. In
// a width of 200, parts of 60 and 40 start at 50 and 110. A line wider than the widget starts at a
// negative x and runs over equally on both sides.
std::vector<QRectF> LinkedLine::partRects() const {
    const QFontMetricsF metrics(style_.font());
    double total = 0;
    for (const Part& part : parts_) total += metrics.horizontalAdvance(part.text);
    double x = (width() - total) / 2;
    std::vector<QRectF> out;
    for (const Part& part : parts_) {
        const double w = metrics.horizontalAdvance(part.text);
        out.emplace_back(x, 0, w, height());
        x += w;
    }
    return out;
}

QSize LinkedLine::sizeHint() const {
    const QFontMetricsF metrics(style_.font());
    double total = 0;
    for (const Part& part : parts_) total += metrics.horizontalAdvance(part.text);
    return {int(std::ceil(total)) + 1, int(std::ceil(style_.lineHeight))};
}

// Painting, the cursor and clicks all ask here, so a part whose address is malformed or has no
// scheme, such as "help/page", looks and acts like plain text.
bool LinkedLine::isLink(std::size_t part) const {
    if (part >= parts_.size() || !parts_[part].url) return false;
    const QUrl url(*parts_[part].url, QUrl::StrictMode);
    return url.isValid() && !url.isRelative();
}

// Takes the full height of the line, not just the letters. On an edge shared by two links the
// earlier one is found.
std::optional<int> LinkedLine::linkAt(const QPointF& point) const {
    const auto rects = partRects();
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (isLink(i) && rects[i].contains(point)) return int(i);
    return std::nullopt;
}

void LinkedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(style_.font());
    const auto rects = partRects();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        painter.setPen((isLink(i) ? linkInk_ : colour_).color());
        painter.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, parts_[i].text);
    }
}

void LinkedLine::mouseMoveEvent(QMouseEvent* event) {
    setCursor(linkAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LinkedLine::mouseReleaseEvent(QMouseEvent* event) {
    // A link opens in the desktop's browser, or says where it leads when none takes it.
    if (auto index = linkAt(event->position()))
        OpenLink::open(parts_[std::size_t(*index)].url->toStdString(), window());
}

// --- fields and the close mark ------------------------------------------------------------------

PlaceholderField::PlaceholderField(const QString& placeholder, const TextStyle& style, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder); // what the field asks for is its name
    setFrame(false);
    setFont(style.font());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Leaves the box clear, so the fill painted by the widget around it shows behind the text.
    setStyleSheet("QLineEdit { background: transparent; border: none; padding: 0; }");
}

void PlaceholderField::paintEvent(QPaintEvent* event) {
    // The colours follow the appearance in force at each paint.
    FieldInk::apply(*this, Colours::gray12, &Colours::gray10);
    QLineEdit::paintEvent(event);
}

FillField::FillField(const QString& placeholder, double height, const TextStyle& style, Fills fills, double corner,
                     bool focusOnAppear, const IconDrawing* icon, std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent), fills_(fills), corner_(corner), focusOnAppear_(focusOnAppear), hoverFade_(this) {
    setFixedHeight(int(height));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    // An icon brings its own white space, so the sides are tighter with one than without.
    row->setContentsMargins(icon ? 8 : 12, 0, icon ? 8 : 12, 0);
    row->setSpacing(6);
    if (icon) {
        auto* glyph = new QWidget(this);
        glyph->setFixedSize(14, 14);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The glyph is a plain widget without a paint of its own; eventFilter() draws it.
        glyph->installEventFilter(this);
        // Carries the icon's address, not a copy, so the icon must outlive the field. The
        // property's name must be the same here and in eventFilter().
        glyph->setProperty("roza.fieldGlyph", QVariant::fromValue(static_cast<const void*>(icon)));
        row->addWidget(glyph);
    }
    field_ = new PlaceholderField(placeholder, style, this);
    row->addWidget(field_, 1);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] {
        if (onSubmit) onSubmit();
    });
}

QString FillField::text() const { return field_->text(); }
void FillField::setText(const QString& text) { field_->setText(text); }

// Focus shows at once and hides hover, while hover is blended in by its fade.
ColourToken FillField::fillFor(const Fills& fills, bool focused, double hovered) {
    return focused ? *fills.focus : mixed(*fills.rest, *fills.hover, hovered);
}

bool FillField::eventFilter(QObject* watched, QEvent* event) {
    // The box is filled by this widget according to the field's focus, so a change there has to
    // repaint the parent as well.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    // Whatever is watched besides the field is taken to be the glyph, so a filter put on another
    // child would have its painting swallowed here. Returning true ends the event, as the glyph is
    // then fully drawn.
    if (watched != field_ && event->type() == QEvent::Paint) {
        auto* glyph = static_cast<QWidget*>(watched);
        const auto* icon = static_cast<const IconDrawing*>(glyph->property("roza.fieldGlyph").value<const void*>());
        QPainter painter(glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        if (icon) icon->draw(painter, QRectF(glyph->rect()), Colours::secondaryInk.color(), true);
        return true;
    }
    return false;
}

void FillField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), corner_),
                     fillFor(fills_, field_->hasFocus(), hoverFade_.value()).color());
}

void FillField::enterEvent(QEnterEvent*) { hoverFade_.setLit(true); }

void FillField::leaveEvent(QEvent*) { hoverFade_.setLit(false); }

// A press on the margins or on the glyph, which lets the mouse through, puts the caret in the
// field as well.
void FillField::mousePressEvent(QMouseEvent*) { field_->setFocus(Qt::MouseFocusReason); }

// Runs at each showing, not just the first. The field is the timer's context, so the call is
// dropped if the field is destroyed before the next turn.
void FillField::showEvent(QShowEvent*) {
    // On the next turn, not within the showing itself.
    if (focusOnAppear_) QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

SheetCloseMark::SheetCloseMark(std::function<void()> close, QWidget* parent) : QAbstractButton(parent) {
    // A click on the mark leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName("Close");
    setAttribute(Qt::WA_Hover);
    // The mark is drawn 16 wide in the middle, which leaves 2 on each side that can be clicked
    // too.
    setFixedSize(20, 20);
    connect(this, &QAbstractButton::clicked, this, [close = std::move(close)] {
        if (close) close();
    });
}

void SheetCloseMark::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void SheetCloseMark::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void SheetCloseMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    IconDrawing::close().draw(painter, QRectF(2, 2, 16, 16),
                              (hover_ ? Colours::primaryInk : Colours::secondaryInk).color(), true);
}

} // namespace roza
