#pragma once

// The thin strip at the edge of a side panel that the user drags to change the panel's width. It
// shows a blue line while hovered or dragged, sets the resize cursor, rounds and clamps the width as
// it follows the pointer, puts the default width back on a double-click, can be adjusted by
// assistive tools in steps of 8, and saves only when a change is finished. A scroll over the strip
// goes to the view it lies over.

#include "kit/design/Spring.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace roza {

class ResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum class Grows { left, right }; // right: dragging to the right widens (a panel on the left)
    struct Range {
        double lower = 0, upper = 0;
    };
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    static constexpr double stripWidth = 12;
    static constexpr double lineWidth = 2;
    static constexpr double accessibleStep = 8;

    // The width a drag gives: the width at the drag's start moved by the pointer's travel `dx`,
    // rounded to a whole point (halves away from zero) and held in `range`.
    static double dragged(double start, double dx, Grows grows, Range range);
    // One step of assistive adjustment (`up` widens), held in `range`.
    static double adjusted(double current, bool up, Range range);
    // Where the line lies from the handle's leading edge: on the panel's edge.
    static double lineOffset(Grows grows) { return grows == Grows::right ? 7 : 4; }

    ResizeHandle(Binding width, Range range, double defaultWidth, QString label, Grows grows,
                 std::function<void()> save, QWidget* parent = nullptr);

    Range range() const { return range_; }
    void setRange(Range range) { range_ = range; }
    Grows grows() const { return grows_; }
    QString label() const { return label_; }
    bool hovering() const { return hovering_; }
    bool dragging() const { return start_.has_value(); }
    // The line's opacity now.
    double lineOpacity() const;

    // What assistive tools call.
    void increment();
    void decrement();
    double currentWidth() const { return width_.get(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    void animate();

    Binding width_;
    Range range_;
    double defaultWidth_;
    QString label_;
    Grows grows_;
    std::function<void()> save_;
    bool hovering_ = false;
    std::optional<double> start_; // the width when the drag began
    double pressX_ = 0;
    bool pressed_ = false;
    bool afterDoubleClick_ = false;
    MotionValue line_{0};
    MotionValue reset_{0};
    bool resetting_ = false;
    QTimer tick_;
};

} // namespace roza
