#pragma once

// The toolbar's look: its shapes (the capsule-or-rounded `ToolbarShape`, the `TabShape` whose bottom
// corners square off as it turns into a tab, and the `TabFace` drawn with it), and its button styles
// as plain functions from a button's state to its colours, scale and insets. A style's optional
// `hovered` and `held` replace the pointer and the pressed state (stills use them); absent, the real
// input decides.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "UI/Toolbar/plain/ToolbarLayout.h"

#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <optional>

class QPainter;

namespace roza {

struct ToolbarShape {
    double corner = 999;
    double inset = 0;
    // A capsule when the corner reaches half the short side, else a continuous rounded rectangle of
    // radius corner − inset (not below 0), inside the rectangle inset on every side.
    QPainterPath path(const QRectF& rect) const;
    // The radius it draws with in `rect`, and whether that makes a capsule.
    double radius(const QRectF& rect) const;
    bool isCapsule(const QRectF& rect) const;
    ToolbarShape insetBy(double amount) const { return {corner, inset + amount}; }
};

struct TabShape {
    double corner = 16;
    double tab = 0; // 0 a rounded rectangle … 1 a tab, square at the bottom and reaching the bottom edge
    double inset = 0;
    QPainterPath path(const QRectF& rect) const;
    // The rectangle the shape fills, its top radius and its bottom radius.
    QRectF innerRect(const QRectF& rect) const;
    double topRadius(const QRectF& rect) const;
    double bottomRadius(const QRectF& rect) const;
    // Bottom corners are arcs while their radius is above this, else straight corners.
    static constexpr double arcLimit = 0.01;
};

// A face of `fill` inside a one-point rim of `edge`.
void paintTabFace(QPainter& painter, const QRectF& rect, double corner, double tab, const QColor& fill,
                  const QColor& edge);

// The glyph colour of a tool label: white on an applied filter, primary ink when on, else secondary.
const ColourToken& toolLabelInk(bool on, bool filterOn);

// What a button looks like in one state.
struct ButtonLook {
    const ColourToken* fill = nullptr; // none: nothing drawn
    const ColourToken* rim = nullptr;
    const ColourToken* ink = nullptr;   // words, and the glyph unless it has its own
    const ColourToken* glyph = nullptr; // a tool label's glyph ink, when it differs from the words'
    double scale = 1;
    double tab = 0;
    double semibold = 0; // 0 the style's own weight, 1 semibold; part-way while easing
    bool operator==(const ButtonLook&) const = default;
};

// A button's look easing from one state's look to the next (pointer, press, open, applied) by the
// kit's `Fade`: its colours mix in both appearances (a clear fill as its colour at no opacity), its
// scale and its weight move between over 0.08 s, and the face turns into a tab over 0.14 s and back
// over 0.08 s. A look changed mid-way eases on from what was drawn. The first look, and every look
// while the kit draws still or under Reduce Motion, shows at once.
class LookFade {
public:
    LookFade() = default;
    LookFade(const LookFade&) = delete; // the look it hands out points into it
    LookFade& operator=(const LookFade&) = delete;

    // The look to draw at `now` for a button whose state gives `target`. The result stays valid until
    // the next call.
    const ButtonLook& follow(const ButtonLook& target, double now, bool atOnce);
    bool isMoving(double now) const { return progress_.isMoving(now) || tab_.isMoving(now); }

    static constexpr double kIntoTabSeconds = 0.14;

private:
    struct Mix {
        std::optional<ColourToken> fill, rim, ink, glyph;
        double scale = 1;
        double semibold = 0;
    };
    static Mix resolved(const ButtonLook& look);
    Mix at(double now) const;

    std::optional<ButtonLook> target_;
    Mix from_;
    Mix to_;
    Fade progress_{1};
    Fade tab_;
    Mix shownMix_;
    ButtonLook shown_;
};

struct ToolButtonStyle {
    bool open = false;
    bool attached = false;
    bool applied = false;
    bool compact = false;
    double trailing = 12;
    std::optional<bool> hovered;
    std::optional<bool> held;
    ButtonLook look(bool pressed, bool pointer) const;
    ToolbarLayout::Insets insets() const { return ToolbarLayout::toolButtonInsets(compact, trailing); }
};

// The words of a tool button: body emphasis, semibold when the look asks.
TextStyle toolWordsStyle(bool semibold);
// A tool button in `look`: scaled about its centre, its tab face, the glyph at 18 points after the
// leading inset in the look's glyph ink (else `glyphInk`), and unless compact its words 6 points after
// the glyph; words part-way to semibold are both weights, each at its share of opacity.
void paintToolButton(QPainter& painter, const QRectF& frame, const ToolButtonStyle& style, const ButtonLook& look,
                     const IconDrawing& glyph, const QString& words, const ColourToken& glyphInk);

// The label of a tool button: its glyph and words, lit while its card is open (`on`) and white on
// an applied filter (`filterOn`); compact labels show the glyph alone.
struct ToolLabel {
    IconDrawing icon;
    QString title;
    bool compact = false;
    bool on = false;
    bool filterOn = false;
    const ColourToken& ink() const { return toolLabelInk(on, filterOn); }
    // The style's look with this label's glyph ink, the look a fade follows.
    ButtonLook look(const ToolButtonStyle& style, bool pressed, bool pointer) const {
        ButtonLook look = style.look(pressed, pointer);
        look.glyph = &ink();
        return look;
    }
    // The whole button's width in `style`: its insets around the label.
    double buttonWidth(const ToolButtonStyle& style) const;
    void paint(QPainter& painter, const QRectF& frame, const ToolButtonStyle& style, const ButtonLook& look) const {
        paintToolButton(painter, frame, style, look, icon, compact ? QString() : title, ink());
    }
};

struct ToolbarIconButtonStyle {
    bool on = false;
    std::optional<bool> hovered;
    bool filled = false;
    double side = 28;
    ButtonLook look(bool pressed, bool pointer) const;
    // 32 points when filled, whatever `side`.
    double size() const { return filled ? 32 : side; }
};

// A round icon button in `look`: scaled about its centre, its circle when the look fills, and `icon` at
// `iconSize` points in `iconRect` in the look's ink.
void paintRoundIconButton(QPainter& painter, const QRectF& rect, const ButtonLook& look, const IconDrawing& icon,
                          const QRectF& iconRect, double iconSize = 18);

struct AccentButtonStyle {
    bool compact = false;
    double leading = 8;
    ButtonLook look(bool pressed, bool hover) const;
    ToolbarLayout::Insets insets() const { return ToolbarLayout::accentButtonInsets(compact, leading); }
};

struct ClearCrossStyle {
    std::optional<bool> hovered;
    bool attached = false;
    ButtonLook look(bool pressed, bool pointer) const;
    // The glyph's 12-point frame: the circle behind it is 2 larger on every side, the hit area 4.
    static QRectF circle(const QRectF& glyph) { return glyph.adjusted(-2, -2, 2, 2); }
    static QRectF hitArea(const QRectF& glyph) { return glyph.adjusted(-4, -4, 4, 4); }
};
// The clear cross in `look` on its 12-point glyph frame: scaled about its centre, its circle when the
// look fills, the circled cross in the look's ink.
void paintClearCross(QPainter& painter, const QRectF& glyph, const ButtonLook& look);

// How a view that is not shown is drawn: faded, shrunk to 60 % and blurred by 2 points.
struct Dissolve {
    bool shown = true;
    double opacity() const { return shown ? 1 : 0; }
    double scale() const { return shown ? 1 : 0.6; }
    double blur() const { return shown ? 0 : 2; }
    // On the way in, `share` of it shown (0 to 1, a little past 1 as the curve overshoots): the
    // opacity, scale and blur between the two ends.
    static double opacityAt(double share) { return std::clamp(share, 0.0, 1.0); }
    static double scaleAt(double share) { return Dissolve{false}.scale() + (1 - Dissolve{false}.scale()) * share; }
    static double blurAt(double share) { return Dissolve{false}.blur() * (1 - std::clamp(share, 0.0, 1.0)); }
};

} // namespace roza
