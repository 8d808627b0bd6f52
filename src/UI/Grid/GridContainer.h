#pragma once

// The grid's native view: the scroll view with its quiet clip view and thin overlay scroller, the
// grid canvas as its document, and the band along the top edge where the blur fades in with the
// scroll offset. It tells the canvas when the grid scrolls or its width changes, keeps its
// background in the card colour, and runs the start-up switches of the checks and snapshots.
// Main thread only.

#include "prefs/WidthMotion.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>

namespace roza {

class GridCanvas;
class GridController;
class ProgressiveBlur;

// The scroll view: no system scroll bars (the thin scroller overlays it) and no background.
class GridScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit GridScrollView(QWidget* parent = nullptr);
};

// The vertical scroller: a 4-point knob in a 12-point column, shown while the grid moves and faded
// 0.8 s after it stops (or after the knob is let go).
class ThinScroller : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    static constexpr double kWidth = 12;
    static constexpr int kShowMs = 250;

    explicit ThinScroller(QScrollArea* scroll, QWidget* parent);

    // The knob's rectangle for a slot and the proportional knob the platform would give.
    static QRectF knobRect(const QRectF& slot, const QRectF& knob, double boundsMaxX);
    // The proportional knob for the scroll view's state now, in this widget's coordinates.
    QRectF platformKnob() const;

    void wake();
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool dragging() const { return dragging_; }
    bool fadePending() const { return settle_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fade();
    QPointer<QScrollArea> scroll_;
    QTimer settle_;
    QPropertyAnimation animation_;
    double alpha_ = 0;
    bool dragging_ = false;
    double grabOffset_ = 0;
};

// What the container keeps of the blur along its top edge; the blur draws from it.
struct TopBlurState {
    QRectF frame;
    bool isHidden = true;
    bool resting = true;
    bool lightly = false;
    double alphaValue = 0;

    // The frame for a container size: the width less the scroller's column, kept 240 wider during
    // a width drag; the top 32 points.
    QRectF frameFor(double width, double height) const;
    // Hidden at the top, fading in over the first 32 points of scroll.
    void followOffset(double y);
};

class GridContainer : public QWidget {
    Q_OBJECT
public:
    explicit GridContainer(GridController* controller, QWidget* parent = nullptr);
    ~GridContainer() override;

    GridScrollView* scroll() const { return scroll_; }
    GridCanvas* canvas() const { return canvas_; }
    ThinScroller* scroller() const { return scroller_; }
    const TopBlurState& topBlur() const { return topBlur_; }
    // The blur band that draws the top edge from that state.
    ProgressiveBlur* blurBand() const { return blur_.get(); }
    bool demoDone() const { return demoDone_; }

    // The start-up switches, tried at every layout and canvas reload.
    void tryStartupSwitches();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutNow();
    void applyBlurFrame();
    void scrolledBy();
    void startAutoscroll();
    void startScrollRecorder();
    // The blur band takes the container's state of it; `strength` also its radii and tint.
    void syncBlur(bool strength);
    WidthMotion& pageMotion();

    QPointer<GridController> controller_;
    GridScrollView* scroll_ = nullptr;
    GridCanvas* canvas_ = nullptr;
    ThinScroller* scroller_ = nullptr;
    TopBlurState topBlur_;
    std::unique_ptr<ProgressiveBlur> blur_;
    std::unique_ptr<QTimer> autoscroll_;
    bool demoDone_ = false;
    double widthSeen_ = -1;
    std::unique_ptr<WidthMotion> pageMotion_;
    bool shownOnce_ = false;
};

} // namespace roza
