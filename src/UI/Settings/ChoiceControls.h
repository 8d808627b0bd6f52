#pragma once

// The controls that choose one value among a few: `PictureChoice`, a row of picture tiles with a
// caption, a border and a ring about the chosen one. Controls report a pick to their owner and
// write no preference themselves; a pick of the chosen id is ignored.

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
};

// Whether a click on `id` is a pick to report: never for the chosen one.
bool choiceIsPick(const std::string& id, const std::string& selected);

class PictureChoice : public QWidget {
public:
    using Picture = std::function<void(QPainter&, const QRectF&, const std::string& id)>;
    PictureChoice(std::vector<ChoiceOption> options, std::string selected, std::function<void(const std::string&)> pick,
                  QSizeF size, Picture picture, QWidget* parent = nullptr);

    void setSelected(const std::string& selected);
    const std::string& selected() const { return selected_; }
    const std::optional<std::string>& hover() const { return hover_; }
    // The picture frame of a tile.
    QRectF pictureRect(int index) const;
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

    std::vector<ChoiceOption> options_;
    std::string selected_;
    std::function<void(const std::string&)> pick_;
    QSizeF size_;
    Picture picture_;
    std::optional<std::string> hover_;
};

} // namespace roza
