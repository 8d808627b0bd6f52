#pragma once

// A layout that flows its widgets into left-aligned rows that wrap at its width (FlowRows), each
// widget at its own size hint.

#include "kit/plain/FlowRows.h"

#include <QLayout>

#include <vector>

namespace roza {

class FlowRowsLayout : public QLayout {
public:
    explicit FlowRowsLayout(double spacing, QWidget* parent = nullptr);
    ~FlowRowsLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<FlowRows::Size> sizes() const;

    FlowRows rows_;
    std::vector<QLayoutItem*> items_;
};

} // namespace roza
