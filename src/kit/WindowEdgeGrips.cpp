/*
 * Lays eight child widgets over a window's border, one for each side and corner; each paints its
 * stretch of the outline and starts a system resize on a left press. The owner object filters the
 * window's events: a resize, state change or show runs arrange(), which places every grip and
 * shows or hides it, while a widget child added later only causes a restack. The grips belong to
 * the window as Qt children, so the list here holds plain pointers and deletes nothing.
 */
#include "kit/WindowEdgeGrips.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/OverlayStack.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace roza {

namespace {

class Grip : public QWidget {
public:
    Grip(Qt::Edges edges, QWidget* window) : QWidget(window), edges_(edges) {
        setCursor(WindowEdgeGrips::cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
        AccessibleRole::hide(this);
        if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge))) {
            // A corner takes only its two edges' depth, so the content inside the corner keeps its pointer.
            using G = WindowEdgeGrips;
            // The square cut out of the mask lies away from the grip's own edges: for the top left
            // corner it is 8 by 8 at (4, 4), leaving an L 4 deep. The mask limits both painting
            // and mouse input, so presses in the square go to what lies beneath.
            const QRect inner(edges & Qt::LeftEdge ? G::depth : 0, edges & Qt::TopEdge ? G::depth : 0,
                              G::corner - G::depth, G::corner - G::depth);
            setMask(QRegion(0, 0, G::corner, G::corner).subtracted(QRegion(inner)));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The window's edge: the outermost point of each side this grip lies along.
        QPainter painter(this);
        const QColor edge = Colours::glassEdge.color();
        const QRect shown = rect();
        // A corner passes two of these tests and draws both its lines, which continue those of the
        // side grips next to it.
        if (edges_ & Qt::TopEdge) painter.fillRect(QRect(0, 0, shown.width(), 1), edge);
        if (edges_ & Qt::BottomEdge) painter.fillRect(QRect(0, shown.height() - 1, shown.width(), 1), edge);
        if (edges_ & Qt::LeftEdge) painter.fillRect(QRect(0, 0, 1, shown.height()), edge);
        if (edges_ & Qt::RightEdge) painter.fillRect(QRect(shown.width() - 1, 0, 1, shown.height()), edge);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return event->ignore();
        // The handle is null until the window has a native one, and the press then starts nothing.
        if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(edges_);
    }

private:
    Qt::Edges edges_;
};

} // namespace

WindowEdgeGrips::WindowEdgeGrips(QWidget* window) : QObject(window), window_(window) {
    for (const Qt::Edges edges : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
                                  Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                                  Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        auto* grip = new Grip(edges, window);
        OverlayStack::place(grip, window, OverlayStack::Level::edges);
        grips_.emplace_back(edges, grip);
    }
    // Installed after the loop, so adding the grips themselves does not run the filter. The
    // arrange() that follows is needed because a window already shown and sized may send no event
    // soon.
    window->installEventFilter(this);
    arrange();
}

QWidget* WindowEdgeGrips::grip(Qt::Edges edges) const {
    for (const auto& [at, grip] : grips_)
        if (at == edges) return grip;
    return nullptr;
}

bool WindowEdgeGrips::holds(const QWidget* widget) const {
    return std::any_of(grips_.begin(), grips_.end(), [widget](const auto& entry) { return entry.second == widget; });
}

Qt::CursorShape WindowEdgeGrips::cursorFor(Qt::Edges edges) {
    // Corners are compared whole and first, since a corner would also pass the single-edge test
    // below and get the horizontal cursor.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

bool WindowEdgeGrips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            arrange();
            break;
        // The child may still be under construction when this event arrives, so it is asked only
        // whether it is a widget.
        case QEvent::ChildAdded:
            // A child put in later would lie over the grips, and over the window's other layers.
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType()) OverlayStack::restack(window_);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowEdgeGrips::arrange() {
    const bool resizable = !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const int w = window_->width(), h = window_->height();
    for (const auto& [edges, grip] : grips_) {
        QRect frame;
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        // In a window of 800 by 600 the bottom right corner is 12 by 12 at (788, 588), the left
        // side 4 by 576 at (0, 12) and the top 776 by 4 at (12, 0): the sides stop where the
        // corners begin.
        if (horizontal && vertical) {
            frame = QRect(edges & Qt::LeftEdge ? 0 : w - corner, edges & Qt::TopEdge ? 0 : h - corner, corner, corner);
        } else if (horizontal) {
            frame = QRect(edges & Qt::LeftEdge ? 0 : w - depth, corner, depth, h - 2 * corner);
        } else {
            frame = QRect(corner, edges & Qt::TopEdge ? 0 : h - depth, w - 2 * corner, depth);
        }
        grip->setGeometry(frame);
        grip->setVisible(resizable);
    }
    OverlayStack::restack(window_);
}

} // namespace roza
