#pragma once

// The area behind the toolbar band (and the sidebar's head) that makes the band behave like a title bar: dragging it
// moves the window, and a double-click whose two clicks both land on it does what a double-click on the desktop's own
// title bar does: maximises or restores the window, minimises it, or nothing, as the desktop is set. Presses that the
// band's own controls do not take reach it, since it is their parent.

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <string>

namespace roza {

class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    enum class Act { drag, zoom, nothing };

    // What the n-th click of a run does: the second one zooms only when the first landed here too;
    // any other click starts a window drag. `firstPressHere` is updated for the next click.
    static Act onPress(int clickCount, bool& firstPressHere);

    // A run of clicks counted as the desktop counts a double-click: a press of the same button within
    // the double-click interval (ms) and distance of the run's last press adds to the run; any other
    // starts a new one. Qt says only whether a press makes a double-click, and calls the fourth click
    // of a run one again.
    struct ClickRun {
        int count = 0;
        Qt::MouseButton button = Qt::NoButton;
        quint64 lastAt = 0;
        QPointF lastWhere;
        // The press's place in its run, 1 for a run's first.
        int add(Qt::MouseButton pressed, quint64 at, QPointF where, int interval, int distance);
    };

    explicit WindowDragArea(QWidget* parent = nullptr);

    // Maximises the window, or restores a maximised one (nothing in full screen).
    static void zoom(QWidget* window);
    // What a double-click does for the desktop's setting of the title bar's double-click: "minimize"
    // minimises, "none" does nothing, any other setting (or none) maximises or restores.
    enum class DoubleClick { zoom, minimize, nothing };
    static DoubleClick doubleClickFor(const std::optional<std::string>& setting);

    // A press in the window is being delivered (its window tells, see FirstClickWindow): it is
    // counted in the window's run of clicks and, unless it reaches this area, itself or handed on by a
    // child that did not take it, the double-click zoom is off once it has been handled.
    void pressLanding(const QMouseEvent& press);
    // Whether a double click here would zoom: the window's last press was a first press on this area.
    bool zoomsOnDoubleClick() const { return firstPressHere_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void press(QMouseEvent* event);
    int countClick(const QMouseEvent& press);

    bool firstPressHere_ = false;
    bool pressReached_ = true;
    ClickRun run_;
    bool mayDrag_ = false;
    QPoint pressAt_;
    QPoint pressOnScreen_;
};

} // namespace roza
