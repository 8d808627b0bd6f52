#pragma once

// The view-mode pill floating over the bottom of the library: Responsive (masonry) and Fixed
// (uniform tiles), and on a board whose canvas model is given, Canvas. The lit segment wears a blue
// highlight that slides to the next one; the track is frosted, or the solid card surface while the
// board shows its canvas. The pill comes and goes with a fade and a scale from 90 %. Main thread only.

#include "boards/BoardCanvas.h"
#include "kit/design/Colours.h"
#include "model/plain/LibraryViewState.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace roza {

class AppModel;
class FitSegment;

class FitPill : public QWidget {
    Q_OBJECT
public:
    // The board's canvas model as the pill sees it: its mode, and how to switch it.
    struct Canvas {
        BoardCanvas::Mode mode = BoardCanvas::Mode::grid;
        std::function<void(BoardCanvas::Mode)> setMode;
    };

    explicit FitPill(AppModel& model, QWidget* parent = nullptr);
    ~FitPill() override;

    // The current board's canvas model, or none off a board (two segments).
    void setCanvas(std::optional<Canvas> canvas);
    // What the frost blurs: the view under the pill.
    void setBackdrop(QWidget* source) { backdrop_ = source; }
    std::string_view selected() const;
    // Sets a grid layout (switching a board's canvas back to its grid first) and saves the view when
    // its saved form changed.
    void pickLayout(LibraryViewState::Fit layout);
    void pickCanvas();
    // Comes or goes with the fade; hidden once gone.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    const std::vector<FitSegment*>& segments() const { return segments_; }

    // The frost's blur of what lies under the pill. While the size of what it blurs changes frame
    // after frame (a new size within kRunSeconds of the last: an edge dragged, the window resized),
    // the blur last taken stands in, and it is taken again once the size has held kSettleSeconds;
    // a blur of 15 points hides how stale it is, and taking it each frame stalled the drag.
    QImage frostOver(QWidget* source, const QRectF& under, double scale);
    static constexpr double kRunSeconds = 0.5;
    static constexpr double kSettleSeconds = 0.2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refresh();
    void tick();
    double highlightX(double now) const;

    QPointer<AppModel> model_;
    std::optional<Canvas> canvas_;
    QPointer<QWidget> backdrop_;
    QImage frost_;
    QSize frostSourceSize_;
    double frostResizedAt_ = -1;
    bool frostRunning_ = false;
    std::vector<FitSegment*> segments_;
    std::string_view lit_;
    // The highlight's slide and the pill's reveal.
    double slideFrom_ = 0;
    double slideTo_ = 0;
    double slideStart_ = -1;
    bool shown_ = true;
    double revealStart_ = -1;
    int timer_ = 0;
    // Each segment's glyph colour on its way to the one its state asks for: 0.08 s for the pointer,
    // 0.3 s for the lit segment changing.
    struct Ink {
        const ColourToken* target = nullptr;
        QColor from;
        double start = -1;
        double seconds = 0;
    };
    std::vector<Ink> inks_;
    QColor inkAt(std::size_t index, const ColourToken& target, bool litChange, double now);

protected:
    void timerEvent(QTimerEvent* event) override;
};

// One segment's host: its clicks, hover, focus stop, tooltip and accessibility (a button, selected
// while lit); the pill draws it.
class FitSegment : public QAbstractButton {
    Q_OBJECT
public:
    FitSegment(const char* key, const QString& label, std::function<void()> action, FitPill& pill);
    const char* key() const { return key_; }
    bool hovered() const { return hover_; }
    // Marks the segment lit or not, as the pill's selection says, without choosing it.
    void follow(bool on);
    bool lit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const char* key_;
    bool hover_ = false;
    bool lit_ = false;
};

} // namespace roza
