#pragma once

// A scroll view over a tall column, shown in its parent: for the tests of what follows a widget that
// a scroll moves with its column (a card hanging from a field of the item panel).

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace roza::test {

struct ScrollColumn {
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    // Scrolls the column up by `by` points.
    void scrollTo(int by) const { scroll->verticalScrollBar()->setValue(by); }
};

inline ScrollColumn scrollColumn(QWidget* parent, const QRect& frame, const QSize& column) {
    ScrollColumn made{new QScrollArea(parent), new QWidget};
    made.scroll->setGeometry(frame);
    made.column->resize(column);
    made.scroll->setWidget(made.column);
    made.scroll->show();
    return made;
}

} // namespace roza::test
