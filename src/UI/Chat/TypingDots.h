#pragma once

// The three dots of the Ask AI thread that say an answer is on its way. One drawing of a dot at a
// moment serves both forms: the moving dots (`DotsLoopView`, repainted from the frame clock and read
// from the pulse's key frames) and the still ones (reduced motion and still pictures, at opacity
// 0.6). A moving view frozen at a moment draws exactly what `waitingDot` draws for that moment.
// Every moment is wall-clock seconds since 1 January 2001, so all the dots in the program pulse in
// step. Main thread only.

#include "UI/Chat/plain/TypingDotsMotion.h"

#include <QWidget>

#include <optional>

namespace roza {

class DotsLoopView;

class TypingDots : public QWidget {
public:
    // The dots' 26 × 6 points with 8 points above and below.
    static constexpr double kPadding = 8;
    static constexpr double kHeight = TypingDotsMotion::kHeight + 2 * kPadding;

    explicit TypingDots(QWidget* parent = nullptr);

    // Whether the dots move: not while views draw still frames, nor under Reduce Motion (a change of
    // which the shown dots follow at once).
    static bool moves();

    // One dot drawn in its look, its 6 × 6 square's top left at `origin` before the rise; in the
    // tertiary text colour of the appearance being drawn.
    static void drawDot(QPainter& painter, QPointF origin, TypingDotsMotion::Look look);
    // The drawn waiting dot `index` at moment t (none: the still dot).
    static void waitingDot(QPainter& painter, QPointF origin, int index, std::optional<double> t);
    // The three drawn dots from the top left of their 26 × 6 footprint.
    static void drawDots(QPainter& painter, QPointF origin, std::optional<double> t);

    // The moving view while the dots move; hidden otherwise.
    DotsLoopView* loop() const { return loop_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    DotsLoopView* loop_;
};

// The moving dots, or the dots held at one moment: 26 × 10 points, the dots in the lower 26 × 6 and
// the 4 points above them the room their rise takes. Clicks pass through it and it is no
// accessibility element of its own.
class DotsLoopView : public QWidget {
public:
    static constexpr double kHeadroom = 4;
    static constexpr double kHeight = TypingDotsMotion::kHeight + kHeadroom;

    explicit DotsLoopView(std::optional<double> frozenAt, QWidget* parent = nullptr);

    const std::optional<double>& frozenAt() const { return frozenAt_; }
    // How dot `index` looks at moment t: from the key frames while it moves, exactly at its frozen
    // moment when it is frozen.
    TypingDotsMotion::Look lookAt(int index, double t) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::optional<double> frozenAt_;
    int timer_ = 0;
};

} // namespace roza
