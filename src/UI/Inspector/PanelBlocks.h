#pragma once

// The item panel's building blocks, painted by the panel's own views: a labelled section's heading
// and spacing (`PanelSection`), the hairline between groups (`PanelRule`), the filled button's look
// (`PanelFillButtonStyle`), the shared field metrics (`PanelMetrics`), and `PanelButton`, the one
// painted control the panel's buttons are made of (hover, press, keyboard stop, tooltip). The
// wrapping row of chips is `FlowRow` (plain/PanelLayout.h). Main thread only.

#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace roza {

class ColourToken;
class TooltipAnchor;

namespace PanelMetrics {
// The style of field values: a copy of "callout-emphasis".
const TextStyle& fieldStyle();
// The space above and below a one-line field so that it stands 36 points tall.
double fieldInset();
} // namespace PanelMetrics

// A section of the column: an optional heading ("section-label" in "text-tertiary"), `gap` between
// it and the content, 8 points above and `bottom` below.
struct PanelSection {
    std::optional<QString> label;
    double gap = 8;
    double bottom = 0;

    static constexpr double above = 8;
    // The whole section's height around a content of this height.
    double height(double contentHeight) const;
    // Where the content starts below the section's top.
    double contentTop() const;
    // Paints the heading of a section whose top-leading corner is at `origin`.
    void paintLabel(QPainter& painter, QPointF origin, double width) const;
};

// The 0.5-point hairline between the panel's groups, across the whole width.
struct PanelRule {
    static constexpr double height = 0.5;
    static void paint(QPainter& painter, const QRectF& row);
};

// The panel's filled button: a continuous rounded rectangle of "fill-rest", "fill-hover" while the
// pointer is over it and "fill-pressed" while pressed (pressed wins), shrunk to `press` while pressed.
struct PanelFillButtonStyle {
    double height = 28;
    double corner = 8;
    double press = 0.94;

    double radius() const;
    const ColourToken& fill(bool pressed, bool hover) const;
    double scale(bool pressed) const { return pressed ? press : 1; }
    // The fill part of the way (`pressAmount`, 0 to 1) from the hover or rest fill to the pressed one,
    // as the pressed flag's change eases; hover switches at once.
    ColourToken blendedFill(double pressAmount, bool hover) const;
    void paintFill(QPainter& painter, const QRectF& rect, double pressAmount, bool hover) const;
};

// A painted button of the panel. It follows the pointer (hover), presses on a left click released
// inside it, runs `action`, can be a keyboard stop of the window's focus model and can carry a
// tooltip (neither while views draw still frames). `pressAmount` eases between 0 and 1 over 0.08 s.
class PanelButton : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const PanelButton&)>;

    PanelButton(Painter painter, std::function<void()> action, QWidget* parent = nullptr);
    ~PanelButton() override;

    bool hovering() const { return hover_; }
    bool pressed() const { return pressed_; }
    // The eased press, 0 at rest and 1 fully pressed.
    double pressAmount() const;
    void setPainter(Painter painter) { painter_ = std::move(painter); }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The press as the keyboard or a check gives it.
    void press();

    void setStop(FocusStop::Settings settings);
    FocusStop* stop() const { return stop_; }
    void setPanelShown(bool shown);
    void setTooltip(const QString& text);
    // Takes the pointer only on its rounded rectangle of this corner radius (999: a capsule), not in
    // the corners outside it; by default the whole rectangle.
    void setHitCorner(double corner);
    bool hits(QPointF point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool pressed);
    void setHover(bool hover);

    Painter painter_;
    std::function<void()> action_;
    bool hover_ = false;
    bool pressed_ = false;
    std::optional<double> hitCorner_;
    WidgetFade press_{this};
    FocusStop* stop_ = nullptr;
    QPointer<TooltipAnchor> tip_; // its own child
};

} // namespace roza
