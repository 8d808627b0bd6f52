#pragma once

// The backup button's running cloud: the glyph "cloud-upload" with its arrow rising through the
// cloud, cut out of it as it fades in and closing again, once every 1.2 s, every running cloud in step
// with the wall clock. Drawn two ways that give one picture at every phase: `CloudUpload::paint`
// draws a frame (the outline filled, the arrow cut out of it), and `CloudLoopView` is the running view,
// the outline seen through a mask of everything but the arrow and the arrow itself at the loop's
// opacity. Under Reduce Motion the arrow stays cut out in place and the whole cloud pulses instead.
// Main thread only.

#include "kit/design/Colours.h"
#include "kit/Fade.h"

#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

namespace roza {

namespace CloudUpload {

// The glyph split at its second move: the cloud's outline, and the arrow after it.
struct Parts {
    QPainterPath outline;
    QPainterPath arrow;
};
const Parts& parts();

// The loop's length, in seconds.
inline constexpr double loopSeconds = 1.2;
// The phase (0 to 1) every running cloud shows now: seconds since 1 January 2001, modulo the loop.
double wallClockPhase();

// Draws the frame at `phase` in `rect` (the glyph's 18-unit square scaled to it), in `ink`.
void paint(QPainter& painter, const QRectF& rect, const QColor& ink, double phase, bool reduceMotion);

} // namespace CloudUpload

class CloudLoopView : public QWidget {
    Q_OBJECT

public:
    // A view frozen at a phase never moves; `reduce` is the Reduce Motion setting it keeps.
    CloudLoopView(const ColourToken& ink, std::optional<double> frozenAt, bool reduce, QWidget* parent = nullptr);

    std::optional<double> frozenAt() const { return frozenAt_; }
    // Takes a new ink: the cloud turns to it from the colour it shows over 0.08 s on the glide curve,
    // under Reduce Motion too (at once in still pictures). An appearance change recolours at once.
    void setInk(const ColourToken& ink);
    // The colour the cloud shows now.
    ColourToken shownInk() const;
    // Draws the cloud at an opacity (its button coming or going), 1 unless set.
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ColourToken from_; // the colour the ink turns from
    ColourToken ink_;
    Fade turn_{1}; // how far the cloud has turned from `from_` to `ink_`
    std::optional<double> frozenAt_;
    bool reduce_;
    double opacity_ = 1;
    QTimer tick_;
};

} // namespace roza
