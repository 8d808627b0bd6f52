#pragma once

// The controls that choose one value among a few: `PictureChoice`, a row of picture tiles with a
// caption, a border and a ring about the chosen one. Controls report a pick to their owner and
// write no preference themselves; a pick of the chosen id is ignored.

#include "kit/design/Spring.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace roza {

struct ChoiceOption {
    std::string id;
    std::string title;
    bool operator==(const ChoiceOption&) const = default;
};

// Whether a click on `id` is a pick to report: never for the chosen one.
bool choiceIsPick(const std::string& id, const std::string& selected);

class PictureChoice : public QWidget {
public:
    using Picture = std::function<void(QPainter&, const QRectF&, const std::string& id)>;
    PictureChoice(std::vector<ChoiceOption> options, std::string selected, std::function<void(const std::string&)> pick,
                  QSizeF size, Picture picture, QWidget* parent = nullptr);

    void setSelected(const std::string& selected);
    // The tiles are drawn as one group at this opacity (a choice that does not apply yet is dimmed).
    void setOpacity(double opacity);
    const std::string& selected() const { return selected_; }
    const std::vector<ChoiceOption>& options() const { return options_; }
    const std::optional<std::string>& hover() const { return hover_; }
    // The picture frame of a tile, and the whole tile a click picks it in (its caption below).
    QRectF pictureRect(int index) const;
    QRectF partRect(int index) const;
    QSize sizeHint() const override;
    // What a click at a point does (the test's way in as well as the mouse's).
    void clickAt(const QPointF& point);

protected:
    void paintEvent(QPaintEvent*) override;

    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::optional<int> tileAt(const QPointF& point) const;
    // Each picture's border and ring, just outside it (and past the frame at the row's ends).
    void paintEdges(QPainter& painter) const;

    std::vector<ChoiceOption> options_;
    std::string selected_;
    std::function<void(const std::string&)> pick_;
    QSizeF size_;
    Picture picture_;
    std::optional<std::string> hover_;
    double opacity_ = 1;
};

// The segmented choice of a settings row: segments of equal width (the widest title's, in its bold
// form, plus 24), the chosen one on the blue pill. A screen reader finds it, as the tiles above, as a
// group of radio buttons named by their options, the chosen one checked; pressing one picks it.
class SettingsSegmented : public QWidget {
public:
    SettingsSegmented(std::vector<ChoiceOption> options, std::string selected, QString label,
                      std::function<void(const std::string&)> pick, QWidget* parent = nullptr);
    void setSelected(const std::string& selected);
    const std::string& selected() const { return selected_; }
    const std::vector<ChoiceOption>& options() const { return options_; }
    // The frame of a segment.
    QRectF partRect(int index) const;
    // The word the pointer is on, until the pointer itself moves (stills hand it in).
    void setHover(std::optional<std::string> hover);
    // The width every segment takes.
    double partWidth() const;
    QSize sizeHint() const override;
    void clickAt(const QPointF& point);
    // Where the pill stands, in segments from the first: it slides to a segment picked by a click over
    // 0.08 s (at once under Reduce Motion, or when the choice changes from elsewhere).
    double pillPlace() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::optional<int> segmentAt(const QPointF& point) const;

    int indexOf(const std::string& id) const;

    std::vector<ChoiceOption> options_;
    std::string selected_;
    std::function<void(const std::string&)> pick_;
    std::optional<std::string> hover_;
    MotionValue pill_;
    bool slideNext_ = false; // the choice comes from a click: the pill slides to it
    QTimer pillTick_;
};

// The interface sound level: 148 × 28, a track, its blue fill and a knob; a drag anywhere sets the
// level in steps of 0.05 with a step sound for each step crossed. A screen reader finds the slider
// "Volume", its value from 0 to 1.
class VolumeSlider : public QWidget {
public:
    VolumeSlider(double level, std::function<void(double)> setLevel, QWidget* parent = nullptr);
    double level() const { return level_; }
    void setLevel(double level);
    // The drag's and the click's way in: the level at the point, when it is a step.
    void commitAt(double x);
    void commit(double next);
    QSize sizeHint() const override { return {148, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    double level_;
    std::function<void(double)> setLevel_;
};

} // namespace roza
