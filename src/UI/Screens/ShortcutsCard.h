#pragma once

// The keyboard shortcuts sheet's card: every shortcut in its groups, split into two columns of
// near-equal height, each row its label, an optional note and the key caps to press, under the
// heading "Keyboard shortcuts" and over the footnote about the capture keys. The card takes the
// whole room of its sheet and stands in its middle, min(width − 64, 720) wide and as tall as its
// content up to max(height − 64, 160); a longer list scrolls inside it. Main thread only.

#include "kit/PaintedParts.h"
#include "UI/Screens/plain/Shortcuts.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

namespace roza {

class SheetCloseMark;
class ThumbScroll;

// The scrolled content: the heading, the two columns and the footnote, drawn in one piece.
class ShortcutsList : public QWidget {
public:
    static constexpr double kPadding = 24, kRowHeight = 36, kColumnGap = 24;

    explicit ShortcutsList(std::vector<ShortcutGroup> groups, QWidget* parent = nullptr);

    const std::vector<ShortcutGroup>& groups() const { return groups_; }
    int split() const { return split_; }
    // The content's height at a card width.
    double contentHeight(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The width a row's keys take, the words "or" included.
    static double keysWidth(const Shortcut& item);
    // A row's height in a column `width` wide.
    static double rowHeight(const Shortcut& item, double width);
    // A row as a screen reader reads it: its label, its note and its keys ("Search, Ctrl+K").
    static QString spoken(const Shortcut& item);

    // One line of a column at the list's width: a group's title (no item) or one of its rows.
    struct Line {
        const ShortcutGroup* group;
        const Shortcut* item;
        QRectF frame;
    };
    // Both columns' lines, the left one first.
    std::vector<Line> lines() const;
    // The heading, each group's title and row, and the footnote, in reading order.
    std::vector<PaintedPart> accessibleParts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double columnHeight(int from, int to, double width) const;
    std::vector<Line> columnLines(int from, int to, double x, double y, double width) const;
    void paintLine(QPainter& painter, const Line& line) const;

    std::vector<ShortcutGroup> groups_;
    int split_ = 0;
};

class ShortcutsCard : public QWidget {
    Q_OBJECT
public:
    ShortcutsCard(std::vector<ShortcutGroup> groups, std::function<void()> close, QWidget* parent = nullptr);

    ShortcutsList& list() const { return *list_; }
    ThumbScroll& scroll() const { return *scroll_; }
    // The card's rectangle in the room it has now.
    QRectF cardRect() const;

    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The card holds the keyboard as one stop: the arrows and the page keys scroll its list, and Tab
    // stays on it.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    ShortcutsList* list_;
    ThumbScroll* scroll_;
    SheetCloseMark* closeMark_;
};

} // namespace roza
