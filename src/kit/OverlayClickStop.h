#pragma once

// A see-through layer that swallows every press, drag, scroll and context click reaching it, so that
// nothing beneath an overlay can be clicked.

#include <QWidget>

namespace roza {

class OverlayClickStop : public QWidget {
    Q_OBJECT
public:
    explicit OverlayClickStop(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace roza
