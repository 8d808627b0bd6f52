#pragma once

// The viewer's small controls: the quiet ghost button style and the stroked marks of the zoom bar,
// the press-scale of the back button, the zoom bar itself (over any `ZoomBarModel`) and the back
// button. Each is one widget painting itself; the bar forces the dark appearance so its marks read
// light on either ground.

#include "kit/design/Colours.h"
#include "UI/FullView/ZoomBarModel.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <optional>

namespace roza {

class TooltipAnchor;

// The look of a quiet button: nothing at rest, a soft rounded fill on hover and press, a slight shrink
// while pressed, and a fill for toggles that are on.
struct GhostButtonStyle {
    QSizeF size{28, 28};
    double corner = 999;
    double press = 0.92;
    bool on = false;
    bool hoverFill = true;
    const ColourToken* restFill = nullptr;

    // The smaller of half the height and `corner` (999 gives a capsule).
    double radius() const;
    // The fill, first match wins: on, pressed, hovered with hover fill, else the rest fill (none).
    const ColourToken* fill(bool pressed, bool hover) const;
    // The scale while pressed, else 1.
    double scale(bool pressed) const { return pressed ? press : 1; }
    static constexpr double disabledOpacity = 0.45;
};

// The three line marks of the zoom bar, drawn in an 18 × 18 design square scaled to their rectangle.
struct StrokeMark {
    enum class Kind { minus, plus, corners };
    static QPainterPath path(Kind kind, const QRectF& rect);
    // Stroked 1.5 wide with round caps and joins, in the colour given.
    static void paint(QPainter& painter, Kind kind, const QRectF& rect, const QColor& colour);
    static constexpr double lineWidth = 1.5;
};

// A button's pressed state, eased over 0.08 s along the motion curve (at once with reduce motion):
// how far the press has come, which the pressed fill follows, and the scale the label takes with it.
// A button whose pressed scale is 1 still eases its fill.
class PressScale : public QObject {
    Q_OBJECT
public:
    PressScale(double scale, QWidget* owner);
    void setPressed(bool pressed);
    double current() const { return 1 + (scale_ - 1) * amount_; }
    double scale() const { return scale_; }
    // How far the press has come: 0 at rest, 1 pressed.
    double pressAmount() const { return amount_; }

private:
    double scale_;
    double amount_ = 0;
    QVariantAnimation motion_;
};

// A button in the ghost style whose label is painted by a function given the label's rectangle.
class GhostButton : public QAbstractButton {
    Q_OBJECT
public:
    using Label = std::function<void(QPainter&, const QRectF&)>;
    GhostButton(GhostButtonStyle style, Label label, QWidget* parent = nullptr);
    const GhostButtonStyle& style() const { return style_; }
    void setOn(bool on);
    bool hovered() const { return hover_; }
    QSize sizeHint() const override;
    // The button's shape: the style's rounded rectangle at its height, centred, as wide as the button.
    QRectF shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Clicks land on the shape, not in the corners outside it.
    bool hitButton(const QPoint& pos) const override;

private:
    GhostButtonStyle style_;
    Label label_;
    bool hover_ = false;
    PressScale pressScale_;
};

// The dark capsule at the bottom of the full view: zoom out, the percentage (fit ↔ actual size),
// zoom in, a divider and fit to window.
class ZoomBar : public QWidget {
    Q_OBJECT
public:
    explicit ZoomBar(ZoomBarModel& model, QWidget* parent = nullptr);
    GhostButton* zoomOutButton() const { return out_; }
    GhostButton* percentButton() const { return percent_; }
    GhostButton* zoomInButton() const { return in_; }
    GhostButton* fitButton() const { return fit_; }
    QString percentText() const;
    QSize sizeHint() const override;
    // What the frosted capsule blurs: a widget under the bar that does not hold it (none: its fill).
    void setBackdrop(QWidget* source) { backdrop_ = source; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    ZoomBarModel& model_;
    GhostButton* out_;
    GhostButton* percent_;
    GhostButton* in_;
    GhostButton* fit_;
    TooltipAnchor* percentTip_ = nullptr;
    QPointer<QWidget> backdrop_;
};

// The round back button in the top leading corner of the full view.
class BackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);
    bool hovered() const { return hover_; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool hover_ = false;
    PressScale pressScale_;
};

} // namespace roza
