#pragma once

// The top line of a side panel: a 48-point band that drags the window like the toolbar band does,
// with its content laid 32 points high, 16 points below the band's top, across the band's width.

#include "kit/WindowDragArea.h"

namespace roza {

class PanelTopLine : public WindowDragArea {
public:
    static constexpr double bandHeight = 48;
    static constexpr double contentTop = 16;
    static constexpr double contentHeight = 32;

    // The band takes `content` as its child.
    explicit PanelTopLine(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override { return {280, int(bandHeight)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

} // namespace roza
