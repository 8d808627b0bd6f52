#pragma once

// Illustrations: the large single-colour pictures of the empty states and the opening note, drawn on
// a 160-unit square grid from path data like glyphs, painted with colour tokens or gradients, with
// optional clipping and looping motions described by keyframes of transform steps.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class QPainter;

namespace roza {

struct IllustrationMotion {
    enum class Curve { cssEaseInOut, cssLinear };

    struct Translate {
        double dx = 0, dy = 0;
    };
    struct Rotate {
        double degrees = 0;
    };
    struct Scale {
        double sx = 1, sy = 1;
    };
    using Step = std::variant<Translate, Rotate, Scale>;

    struct Key {
        double at = 0;
        std::vector<Step> steps;
    };

    double duration = 1; // seconds, above 0
    double delay = 0;    // at the moment `delay` the loop is at its start
    Curve curve = Curve::cssLinear;
    QTransform frame; // the frame the steps act in
    QPointF origin;   // pivot of rotations and scalings
    std::vector<Key> keys;

    // The loop's phase at time t, in [0, 1).
    double phase(double t) const;
    // The steps in force at phase p.
    std::vector<Step> pose(double p) const;
    // The transform the motion applies at time t (seconds).
    QTransform transform(double t) const;

    // The CSS ease-in-out of a fraction, by 24 halvings.
    static double eased(double f);
    // The fractional part of x in [0, 1).
    static double fraction(double x);
};

struct IllustrationLayer {
    struct Gradient {
        std::vector<std::pair<double, const ColourToken*>> stops;
        QPointF from, to;
    };
    using Ink = std::variant<const ColourToken*, Gradient>;

    IconLayer::Paint paint;
    Ink ink;
    double opacity = 1; // drawn unchanged
    std::vector<int> motions;
    std::optional<std::vector<double>> clipData;
    std::vector<double> data;
    QPainterPath path;
    std::optional<QPainterPath> clip;

    IllustrationLayer(IconLayer::Paint paint, Ink ink, double opacity, std::vector<int> motions,
                      std::optional<std::vector<double>> clipData, std::vector<double> data);
};

struct Illustration {
    std::string name;
    std::vector<IllustrationMotion> motions;
    std::vector<IllustrationLayer> layers;

    static const Illustration& chat();
    static const Illustration& chatSetup();
    static const Illustration& folder();
    static const Illustration& home();
    static const Illustration& inspect();
    static const Illustration& missing();
    static const Illustration& recent();
    static const Illustration& saved();
    static const Illustration& search();
    static const Illustration& trash();

    static const std::vector<const Illustration*>& catalogue();
    // The first illustration of the catalogue of that exact name, or none.
    static const Illustration* named(std::string_view name);

    // Draws the still picture into `rect` (the 160-unit square scaled to it), with every motion at
    // `time`, or at rest (identity) when there is none.
    void draw(QPainter& painter, const QRectF& rect, std::optional<double> time = std::nullopt) const;
};

// Tells of each change of the Reduce Motion option (see `IllustrationView::setReduceMotion`).
class ReduceMotionNotices : public QObject {
    Q_OBJECT
signals:
    void changed(bool reduce);
};

// The view the rest of the program places: the still canvas when Reduce Motion is on, in still
// pictures, or when the illustration does not move; otherwise the motions play, locked to the wall
// clock so every copy on screen moves in step.
class IllustrationView : public QWidget {
public:
    IllustrationView(const Illustration& illustration, double size, QWidget* parent = nullptr);

    void setIllustration(const Illustration& illustration);
    // Whether the view plays motions (false: it shows the rest pose).
    bool animates() const;
    // The side of the square it draws in, in points.
    double size() const { return size_; }
    // Holds the view at one moment of its motions (checks compare it with the canvas); none lets it
    // run again.
    void freezeAt(std::optional<double> time);

    // The system's Reduce Motion option, as the program has been told of it. A change is announced
    // once through `reduceMotionNotices` (on the main thread); setting it to what it is announces
    // nothing.
    static void setReduceMotion(bool on);
    static bool reduceMotion();
    // Where views that are already shown hear that the option changed, so moving parts stop or start
    // at once rather than at their next showing.
    static ReduceMotionNotices& reduceMotionNotices();

    // The motions' clock: seconds since 1 January 2001, 00:00 UTC, of a wall-clock time given in
    // milliseconds since 1970. Every motion's phase counts from that date.
    static double motionClock(qint64 millisecondsSince1970);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateTimer();

    const Illustration* illustration_;
    double size_;
    std::optional<double> frozenAt_;
    int timer_ = 0;
};

} // namespace roza
