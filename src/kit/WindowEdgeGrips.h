#pragma once

// The grips along the edges and in the corners of a window that draws its own title bar: the pointer
// over one shows the resize cursor of its edge, and a press there hands the resize to the window
// manager (QWindow::startSystemResize), which follows the pointer, snaps the window and keeps its
// least size. They lie over the window's content, a few pixels deep, above everything inside it, and
// go while the window is maximised or in full screen, where it is not resized by its edges.
//
// They also draw the window's edge, which the desktop's frame would: a one-point line along its
// outside, so the window's bounds show over a window or a desktop of its own colour (and on a desktop
// without a compositor, where no shadow can). It goes with them while the window fills the screen.
// A screen reader does not read them: the desktop's own keys move and resize a window.

#include <QObject>
#include <Qt>

#include <utility>
#include <vector>

class QWidget;

namespace roza {

class WindowEdgeGrips : public QObject {
    Q_OBJECT
public:
    static constexpr int depth = 4;   // how far an edge's grip reaches into the window
    static constexpr int corner = 12; // a corner grip's side

    // Gives `window` (a top-level widget) its grips; they live as long as it does.
    explicit WindowEdgeGrips(QWidget* window);

    // The grip that resizes the window by `edges` (one edge, or two for a corner), if there is one.
    QWidget* grip(Qt::Edges edges) const;
    // Whether `widget` is one of the grips.
    bool holds(const QWidget* widget) const;
    // The cursor a grip shows.
    static Qt::CursorShape cursorFor(Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();

    QWidget* window_;
    std::vector<std::pair<Qt::Edges, QWidget*>> grips_;
};

} // namespace roza
