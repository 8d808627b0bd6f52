#pragma once

// A dialog's head, middle and foot stacked 16 points apart. When the window is short only the middle
// shrinks, and scrolls (without scroll bars) inside a view that reaches 12 points past the column on
// every side; the head and the foot keep their full height.

#include "kit/WindowFit.h"

#include <QWidget>

class QScrollArea;

namespace roza {

class DialogColumn : public QWidget {
    Q_OBJECT
public:
    // `middle` may be null: the column then stacks only the head and the foot.
    DialogColumn(QWidget* head, QWidget* middle, QWidget* foot, double inset, bool pinsFoot, QWidget* parent = nullptr);

    // The property (an int, points) by which a middle reaches above its place into the gap over it.
    static constexpr const char* pullUpProperty = "dialogPullUp";

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The layout values for the room this column sees now.
    DialogColumnLayout layoutNow() const;
    QScrollArea* scroller() const { return scroller_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QWidget*> parts() const;
    std::vector<double> ownHeights(int width) const;

    QWidget* head_;
    QWidget* middle_;
    QWidget* foot_;
    QScrollArea* scroller_ = nullptr;
    double inset_;
    bool pinsFoot_;
};

} // namespace roza
