/*
 * Turns a button's state into a look, eases from one look to the next, and paints the result. A
 * style's `look` picks colour tokens, scale and tab share; `LookFade::follow` takes that as its
 * target and returns what to draw at a given time; the paint functions then draw the returned
 * look. Looks carry pointers to colours, and while a fade runs these point into the fade itself,
 * so a look must be painted before the same fade is followed again.
 */
#include "UI/Toolbar/ToolbarStyles.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

// The smaller of half the inner short side and the corner less the inset. In a rectangle 100 by 32
// with inset 1 the inner side is 30: a corner of 999 gives 15, a corner of 8 gives 7.
double ToolbarShape::radius(const QRectF& rect) const {
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    const double half = std::min(inner.width(), inner.height()) / 2;
    return std::max(0.0, std::min(half, corner - inset));
}

bool ToolbarShape::isCapsule(const QRectF& rect) const {
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    // `radius` is capped at this half, so the test holds when the corner reaches it: 15 <= 15 for
    // a corner of 999 in a 32-point height with inset 1, but not 15 <= 7 for a corner of 8.
    return std::min(inner.width(), inner.height()) / 2 <= radius(rect);
}

QPainterPath ToolbarShape::path(const QRectF& rect) const {
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    const double r = radius(rect);
    if (isCapsule(rect)) {
        QPainterPath capsule;
        capsule.addRoundedRect(inner, r, r);
        return capsule;
    }
    return Shapes::continuousRect(inner, r);
}

QRectF TabShape::innerRect(const QRectF& rect) const {
    // The bottom inset shrinks as the tab grows, so a full tab touches the bottom edge. With inset
    // 1 in a height of 32 the shape is 30 high at tab 0 and 31 at tab 1.
    const double bottomInset = inset * (1 - tab);
    return QRectF(rect.left() + inset, rect.top() + inset, rect.width() - 2 * inset,
                  rect.height() - inset - bottomInset);
}

double TabShape::topRadius(const QRectF& rect) const {
    const QRectF inner = innerRect(rect);
    return std::max(0.0, std::min({inner.height() / 2, inner.width() / 2, corner - inset}));
}

// Falls in step with the tab share: a top radius of 16 at tab 0.25 leaves 12 at the bottom, and at
// tab 1 nothing.
double TabShape::bottomRadius(const QRectF& rect) const { return (1 - tab) * topRadius(rect); }

QPainterPath TabShape::path(const QRectF& rect) const {
    const QRectF i = innerRect(rect);
    const double r = topRadius(rect), b = bottomRadius(rect);
    QPainterPath path;
    // Runs clockwise from the foot of the left edge. Qt measures arc angles counter-clockwise from
    // three o'clock, so each sweep is -90, and `arcTo` first draws a line from the current point
    // to the arc's start, which supplies the straight top and side edges.
    path.moveTo(i.left(), i.bottom() - b);
    path.lineTo(i.left(), i.top() + r);
    path.arcTo(QRectF(i.left(), i.top(), 2 * r, 2 * r), 180, -90);
    path.arcTo(QRectF(i.right() - 2 * r, i.top(), 2 * r, 2 * r), 90, -90);
    if (b > arcLimit) {
        path.arcTo(QRectF(i.right() - 2 * b, i.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
        path.arcTo(QRectF(i.left(), i.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    } else {
        path.lineTo(i.right(), i.bottom());
        path.lineTo(i.left(), i.bottom());
    }
    path.closeSubpath();
    return path;
}

void paintRoundIconButton(QPainter& painter, const QRectF& rect, const ButtonLook& look, const IconDrawing& icon,
                          const QRectF& iconRect, double iconSize) {
    painter.save();
    // Moving the origin to the centre, scaling and moving back keeps the centre in place: a
    // 28-point circle at 0.97 is drawn 27.16 wide, drawn in equally from all sides.
    painter.translate(rect.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-rect.center());
    if (look.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill->color());
        painter.drawEllipse(rect);
    }
    Icon{icon, iconSize, true}.paint(painter, iconRect, look.ink->color());
    painter.restore();
}

void paintTabFace(QPainter& painter, const QRectF& rect, double corner, double tab, const QColor& fill,
                  const QColor& edge) {
    // The edge colour fills the whole shape and the face goes over it one point further in, so the
    // ring left uncovered is the rim. At tab 1 the face has no bottom inset, so no rim runs along
    // the foot where the card joins. A translucent face lets the edge colour through.
    painter.fillPath(TabShape{corner, tab, 0}.path(rect), edge);
    painter.fillPath(TabShape{corner, tab, 1}.path(rect), fill);
}

const ColourToken& toolLabelInk(bool on, bool filterOn) {
    // An applied filter wins over `on`, so a label with both set is white.
    if (filterOn) return Colours::white;
    return on ? Colours::primaryInk : Colours::secondaryInk;
}

TextStyle toolWordsStyle(bool semibold) {
    TextStyle style = TextStyle::bodyEmphasis;
    if (semibold) style.weight = TextStyle::Weight::semibold;
    return style;
}

// The look must carry a fill, a rim and an ink, which are read without a test; only its glyph ink
// may be missing.
void paintToolButton(QPainter& painter, const QRectF& frame, const ToolButtonStyle& style, const ButtonLook& look,
                     const IconDrawing& glyph, const QString& words, const ColourToken& glyphInk) {
    painter.save();
    painter.translate(frame.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-frame.center());
    // A corner of 999 is cut down to half the short side by `topRadius`, which makes the capsule
    // ends.
    paintTabFace(painter, frame, 999, look.tab, look.fill->color(), look.rim->color());
    const auto insets = style.insets();
    const QRectF glyphBox(frame.left() + insets.leading, frame.center().y() - 9, 18, 18);
    Icon{glyph, 18, true}.paint(painter, glyphBox, (look.glyph ? *look.glyph : glyphInk).color());
    if (!style.compact && !words.isEmpty()) {
        const double bold = std::clamp(look.semibold, 0.0, 1.0);
        const auto drawWords = [&](bool semibold, double opacity) {
            const QFont font = toolWordsStyle(semibold).font();
            const QFontMetricsF metrics(font);
            painter.setOpacity(opacity);
            painter.setFont(font);
            painter.setPen(look.ink->color());
            // `drawText` takes the baseline, which lies half of ascent less descent below the
            // middle when the text is centred: with ascent 12 and descent 4, 4 points below. Both
            // weights start at the same x, so they overlap as they cross over.
            painter.drawText(
                QPointF(glyphBox.right() + 6, frame.center().y() + (metrics.ascent() - metrics.descent()) / 2), words);
        };
        // Read before drawing because `setOpacity` replaces the painter's opacity rather than
        // multiplying it. At 0.25 semibold the plain words are drawn at 0.75 of this and the
        // semibold ones at 0.25.
        const double opacity = painter.opacity();
        if (bold < 1) drawWords(false, opacity * (1 - bold));
        if (bold > 0) drawWords(true, opacity * bold);
    }
    painter.restore();
}

// Measures the title in the weight of the settled state, not the eased one, so the width does not
// creep while a fade runs. The sum is rounded up to a whole point so the words are not cut short.
double ToolLabel::buttonWidth(const ToolButtonStyle& style) const {
    const auto insets = style.insets();
    return std::ceil(
        insets.leading +
        ToolbarLayout::toolLabelWidth(compact || style.compact, toolWordsStyle(style.applied).width(title)) +
        insets.trailing);
}

void paintClearCross(QPainter& painter, const QRectF& glyph, const ButtonLook& look) {
    painter.save();
    painter.translate(glyph.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-glyph.center());
    if (look.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill->color());
        painter.drawEllipse(ClearCrossStyle::circle(glyph));
    }
    Icon{IconDrawing::circleXmark(), 12, true}.paint(painter, glyph, look.ink->color());
    painter.restore();
}

namespace {

// Keeps the colour channels and clears only the opacity, so a fade from or to nothing changes
// strength without passing through another hue.
SRGB unseen(SRGB colour) {
    colour.alpha = 0;
    return colour;
}

// Two colours part of the way from one to the other in each appearance; a missing end is the other
// end's colour at no opacity, and both missing is none.
std::optional<ColourToken> mixed(const std::optional<ColourToken>& from, const std::optional<ColourToken>& to,
                                 double t) {
    if (!from && !to) return std::nullopt;
    const ColourToken a = from ? *from : ColourToken(unseen(to->light()), unseen(to->dark()));
    const ColourToken b = to ? *to : ColourToken(unseen(from->light()), unseen(from->dark()));
    return roza::mixed(a, b, t);
}

} // namespace

// Copies the tokens out of the look, so a fade's two ends do not depend on what the look's
// pointers refer to later.
LookFade::Mix LookFade::resolved(const ButtonLook& look) {
    const auto token = [](const ColourToken* colour) {
        return colour ? std::optional<ColourToken>(*colour) : std::nullopt;
    };
    return {token(look.fill), token(look.rim), token(look.ink), token(look.glyph), look.scale, look.semibold};
}

// The colours, scale and weight share one progress. The tab share is left out because it runs on a
// clock of its own, `tab_`.
LookFade::Mix LookFade::at(double now) const {
    const double t = progress_.value(now);
    const auto between = [t](double from, double to) { return from + (to - from) * t; };
    return {mixed(from_.fill, to_.fill, t),   mixed(from_.rim, to_.rim, t),    mixed(from_.ink, to_.ink, t),
            mixed(from_.glyph, to_.glyph, t), between(from_.scale, to_.scale), between(from_.semibold, to_.semibold)};
}

const ButtonLook& LookFade::follow(const ButtonLook& target, double now, bool atOnce) {
    if (target_ != target) {
        const bool fades = target_ && !atOnce;
        // `at` reads `from_`, `to_` and `progress_`, so it has to run before any of them is
        // changed below; otherwise a look changed mid-way would jump instead of going on from what
        // was drawn.
        from_ = fades ? at(now) : resolved(target);
        to_ = resolved(target);
        if (!fades)
            tab_.set(target.tab);
        else if (target.tab != tab_.target()) // into a tab slower than out of it
            tab_.to(target.tab, now, false, target.tab > tab_.value(now) ? kIntoTabSeconds : Fade::kSeconds);
        target_ = target;
        // Starting at 0 runs the whole fade; starting at 1 leaves nothing to move, so the new look
        // shows at once.
        progress_.set(fades ? 0 : 1);
        progress_.to(1, now, false);
    }
    shown_ = target;
    if (!isMoving(now)) return shown_; // settled: the state's own tokens
    // Stored in a member because the pointers set below refer to its colours and must outlive this
    // call.
    shownMix_ = at(now);
    // A colour missing at both ends stays null, so the painters still draw nothing for it. One
    // missing at a single end is present while the fade runs, only fainter.
    const auto pointer = [](const std::optional<ColourToken>& colour) { return colour ? &*colour : nullptr; };
    shown_.fill = pointer(shownMix_.fill);
    shown_.rim = pointer(shownMix_.rim);
    shown_.ink = pointer(shownMix_.ink);
    shown_.glyph = pointer(shownMix_.glyph);
    shown_.scale = shownMix_.scale;
    shown_.semibold = shownMix_.semibold;
    shown_.tab = tab_.value(now);
    return shown_;
}

ButtonLook ToolButtonStyle::look(bool pressedNow, bool pointer) const {
    // A set `held` or `hovered` overrides the real input.
    const bool pressed = held.value_or(pressedNow);
    const bool over = hovered.value_or(pointer);
    ButtonLook look;
    look.semibold = applied;
    look.ink = open ? &Colours::gray12 : applied ? &Colours::white : &Colours::gray11;
    // The order of the cases is the precedence: open, applied, pressed, hovered, rest. An open
    // button therefore ignores press and hover, and an applied one ignores hover.
    if (open) {
        look.fill = &Colours::popover;
        look.rim = &Colours::glassEdge;
    } else if (applied && !pressed) {
        look.fill = look.rim = &Colours::blue9;
    } else if (applied) {
        look.fill = &Colours::fillSelected;
        look.rim = &Colours::glassStroke;
    } else if (pressed) {
        look.fill = look.rim = &Colours::fillPressed;
    } else if (over) {
        look.fill = look.rim = &Colours::fillHover;
    } else {
        look.fill = look.rim = &Colours::fillRest;
    }
    // `attached` counts only together with `open`, so it may be passed for a button whose card is
    // closed.
    look.tab = open && attached ? 1 : 0;
    look.scale = pressed && !open ? 0.97 : 1;
    return look;
}

ButtonLook ToolbarIconButtonStyle::look(bool pressedNow, bool pointer) const {
    const bool over = hovered.value_or(pointer);
    const bool pressed = pressedNow;
    ButtonLook look;
    look.ink = filled                    ? &Colours::secondaryInk
               : (over || pressed || on) ? &Colours::primaryInk
                                         : &Colours::secondaryInk;
    if (filled) {
        if (on) {
            look.fill = &Colours::fillSelected;
            look.rim = &Colours::glassStroke;
        } else {
            look.fill = look.rim = pressed ? &Colours::fillPressed : over ? &Colours::fillHover : &Colours::fillRest;
        }
    } else {
        // Pressed wins over on, and on over hover. At rest there is no fill at all, so the painter
        // must test for one; the filled variant always has one.
        look.fill = pressed ? &Colours::fillPressed
                    : on    ? &Colours::fillSelected
                    : over  ? &Colours::fillHover
                            : nullptr;
    }
    look.scale = pressed ? 0.97 : 1;
    return look;
}

// Fill, ink and weight are the whole look: there is no rim, and the scale stays 1 even when
// pressed.
ButtonLook AccentButtonStyle::look(bool pressed, bool hover) const {
    ButtonLook look;
    look.ink = &Colours::onFill;
    look.semibold = true;
    look.fill = pressed ? &Colours::blue11 : hover ? &Colours::blue10 : &Colours::blue9;
    return look;
}

ButtonLook ClearCrossStyle::look(bool pressed, bool pointer) const {
    const bool over = hovered.value_or(pointer);
    ButtonLook look;
    // `attached` means the cross sits on the open button's popover-coloured face, so it takes
    // dark-on-light style tokens there and white on the applied filter's blue.
    look.ink = attached ? &Colours::gray12 : &Colours::white;
    if (pressed)
        look.fill = attached ? &Colours::fillPressed : &Colours::blue11;
    else if (over)
        look.fill = attached ? &Colours::fillHover : &Colours::blue10;
    // Only hover enlarges the cross; a press seen without hover fills the circle at normal size.
    look.scale = over ? 1.15 : 1;
    return look;
}

} // namespace roza
