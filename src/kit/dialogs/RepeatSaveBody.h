#pragma once

// The middle of the repeat-save dialog: for each of the first three repeats the copy already saved
// and the new one side by side, and the one pick that answers for all of them. Clicking a side picks
// it for every row.

#include "kit/design/IconDrawing.h"
#include "kit/WindowFit.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

enum class RepeatSaveChoice { keep, replace };

class RepeatSavePick : public QObject {
    Q_OBJECT
public:
    explicit RepeatSavePick(RepeatSaveChoice choice = RepeatSaveChoice::replace) : choice_(choice) {}
    RepeatSaveChoice choice() const { return choice_; }
    void setChoice(RepeatSaveChoice choice);

signals:
    void changed();

private:
    RepeatSaveChoice choice_;
};

struct RepeatSavePair {
    std::optional<QImage> saved;
    std::optional<QImage> new_; // the picture being saved ("new" is a word of the language)
    std::optional<std::chrono::system_clock::time_point> savedAt;
    IconDrawing kindIcon;
};

class RepeatSaveBody : public QWidget {
    Q_OBJECT
public:
    RepeatSaveBody(std::vector<RepeatSavePair> pairs, std::shared_ptr<RepeatSavePick> pick, QWidget* parent = nullptr);

    // The saved card's second line for a saved date, seen at `now`.
    static std::string whenLine(std::optional<std::chrono::system_clock::time_point> savedAt,
                                std::chrono::system_clock::time_point now);
    // The height budget of the picture boxes.
    static double pictureHeight(std::size_t pairs, const WindowRoom& room);
    // The height of every picture box: the budget, held to 15/16 of the box's width; never below 0.
    static double boxHeight(std::size_t pairs, const WindowRoom& room);
    // A click on a side: nothing when it is picked already, else the toggle sound and the pick.
    static void choose(RepeatSavePick& pick, RepeatSaveChoice side);

    // How many rows and whether the "and N more" line shows.
    std::size_t rows() const;
    // The frame of a side card of a row.
    QRectF sideCard(std::size_t row, RepeatSaveChoice side) const;
    const std::shared_ptr<RepeatSavePick>& pick() const { return pick_; }
    // What assistive tools read for a side card: its title, a comma, then its second line.
    QString cardLabel(std::size_t row, RepeatSaveChoice side) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double box() const;
    std::optional<std::pair<std::size_t, RepeatSaveChoice>> cardAt(QPointF point) const;
    void paintCard(QPainter& painter, const QRectF& card, const RepeatSavePair& pair, RepeatSaveChoice side) const;

    std::vector<RepeatSavePair> pairs_;
    std::shared_ptr<RepeatSavePick> pick_;
    std::optional<RepeatSaveChoice> pressed_;
};

} // namespace roza
