#pragma once

// An on/off switch: a capsule track with a round knob that slides to the trailing end when on. The
// label is only what assistive tools read; the switch draws no text.

#include "kit/design/Spring.h"
#include "kit/dialogs/BoolBinding.h"

#include <QTimer>
#include <QWidget>

namespace roza {

class RozaSwitch : public QWidget {
    Q_OBJECT
public:
    RozaSwitch(BoolBinding isOn, QString label, bool small = false, QWidget* parent = nullptr);

    // 36 × 20 points, or 28 × 16 when small.
    static QSize trackSize(bool small);
    static double knobSide(bool small) { return small ? 12 : 16; }
    // How the knob moves when a click flips the switch.
    static TimingCurve slideCurve() { return {0.34, 1.36, 0.64, 1.0}; }
    static constexpr double slideSeconds = 0.14;

    bool isOn() const { return isOn_.get(); }
    bool isSmall() const { return small_; }
    bool hovered() const { return hover_; }
    // What a click does: the toggle sound, then the flip, sliding unless Reduce Motion is on.
    void toggle();
    // The assistive tools' action: the sound and the flip without motion.
    void press();
    // Where the knob is: 0 at the leading end, 1 at the trailing end (beyond while it overshoots).
    double knobPosition() const;
    QRectF knob() const;
    // Draws a switch in `track` (a track of trackSize) with its knob at `position` (0 off, 1 on): the
    // switch itself, and a still one drawn where no widget takes clicks (a menu row's end).
    static void paint(QPainter& painter, const QRectF& track, double position, bool hover, bool small);

    QSize sizeHint() const override { return trackSize(small_); }
    QSize minimumSizeHint() const override { return trackSize(small_); }

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool inside(QPointF point) const;
    void flip(bool animated);

    BoolBinding isOn_;
    QString label_;
    bool small_;
    bool hover_ = false;
    bool pressed_ = false;
    MotionValue knob_;
    QTimer tick_;
};

} // namespace roza
