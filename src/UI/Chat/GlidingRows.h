#pragma once

// A column of titled groups of rows with one shared hover highlight that glides from row to row
// (RowGlide), knowing rows only by their ids: the caller makes each row's view. Each row hears
// whether it is lit (so it can swap its contents while lit), a click between rows goes to the lit
// row, and the plate fades out as it reaches the selected row, which draws its own selection, and in
// again as it leaves it. A held row is lit at once, without any pointer (the still pictures). The
// frames come from the layout itself. Main thread only.

#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/RowGlide.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// One titled group: its title is its identity within the list.
struct RowGroup {
    std::string title;
    std::vector<std::string> ids;
    bool operator==(const RowGroup&) const = default;
};

// A row of the list: told when it is lit, and whether to swap its contents at once or fade them in
// step with the plate (at once only where the plate itself jumps).
class GlidingRow : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setLit(bool lit, bool atOnce) = 0;
    // The row's height at the list's width.
    virtual double rowHeight(double width) const = 0;
};

class GlidingRows : public QWidget {
public:
    static constexpr double kRowGap = 2;
    static constexpr double kHeaderSide = 6, kHeaderTop = 12, kHeaderBottom = 4;
    using Glide = RowGlide<std::string>;
    // Makes the row of an id (none when there is no such row), a child of `parent`.
    using RowMaker = std::function<GlidingRow*(const std::string& id, QWidget* parent)>;

    GlidingRows(RowMaker row, std::function<void(const std::string&)> onGapTap, QWidget* parent = nullptr);

    // The groups, the selected row and the held row; the rows are made again for them.
    void show(std::vector<RowGroup> groups, std::optional<std::string> selected, std::optional<std::string> held);

    const std::vector<RowGroup>& groups() const { return groups_; }
    const Glide& glide() const { return glide_; }
    // The row shown lit: the held one, else the one the pointer lit while the plate shows.
    std::optional<std::string> shownId() const;
    bool shown() const { return held_ || glide_.visible(); }
    // The rows by id, and each group header's frame.
    GlidingRow* row(const std::string& id) const;
    const std::vector<std::pair<std::string, GlidingRow*>>& rows() const { return rows_; }
    // The plate as drawn now: its rectangle and opacity (none when it draws nothing).
    std::optional<std::pair<QRectF, double>> plate() const;

    // The pointer moved to `y` inside the list, or left it; a click on no row.
    void hoverMoved(double y);
    void pointerLeft();
    void gapTap();

    // The height of the list laid out at a width.
    double heightAt(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void relight(bool atOnce);
    // The plate's fade over the lit row: out as it reaches the selected row, in as it leaves it.
    void followSelected(bool atOnce);
    void animate(bool atOnce);
    void updatePlate();

    RowMaker makeRow_;
    std::function<void(const std::string&)> onGapTap_;
    std::vector<RowGroup> groups_;
    std::optional<std::string> selected_, held_;
    std::vector<std::pair<std::string, GlidingRow*>> rows_;
    struct Header {
        QRectF frame;
        TextStyle::Line title; // laid out once, drawn on every paint that reaches it
    };
    std::vector<Header> headers_;
    Glide glide_;
    // 1 while the plate may show over the lit row, 0 over the selected one.
    Fade overRow_{1};
    std::optional<std::string> litShown_; // the row last told it is lit
    QTimer tick_;
    QRectF drawnPlate_; // where the plate was last drawn: a move repaints only there and where it goes
    bool pressedOnGap_ = false;
};

} // namespace roza
