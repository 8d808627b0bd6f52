#pragma once

// The scroll watch: in every run, it notes each way a scroll over the main window's library grid
// gets lost, so that a user's crash log can explain it. One application-wide event filter looks at
// the wheel events the window system delivers (it never takes or changes one) and reports, at most
// once a minute for each kind:
//   "window": a gesture's start (or a plain wheel notch) over the grid went to another window;
//   "view":   it went to a view of the main window that is not the grid or inside it;
//   "still":  the grid took a run of scroll events at one offset although it had room that way.
// Each report names the grid's surroundings (offset and room, open menus and sheets, the key window,
// whether the program is active, the windows over the pointer) and goes to the system log and the
// crash log. Nothing is ever shown. Main thread only.
//
// It also holds the lookups the scroll probe shares: the grid of a window, the windows over a point
// and the one-line description of a window.

#include "prefs/ScrollWatchRules.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QWheelEvent;
class QWidget;
class QWindow;

namespace roza {

class GridContainer;

class ScrollWatch : public QObject {
    Q_OBJECT
public:
    // The process's watch: watches `window` from now on (a second call only replaces the window);
    // its filter is installed on the application once and never removed.
    static void install(QWidget* window);
    static ScrollWatch& shared();

    ScrollWatch();
    ~ScrollWatch() override;

    void watch(QWidget* window) { window_ = window; }
    QWidget* watched() const { return window_; }

    // One wheel event as the window system delivered it, to `eventWindow` (none: to no window of ours),
    // at `position` in that window's coordinates.
    void handle(const QWheelEvent& event, QWindow* eventWindow, QPointF position);

    // Logs a message under a key, at most once a minute per key.
    void report(const std::string& key, const std::string& message);
    // The description of the grid's surroundings that every report ends with.
    std::string context(QWidget* window, GridContainer* grid, QPoint pointer) const;

    // The view itself when it is a grid container, else the first found depth first among its children.
    static GridContainer* findGridContainer(QWidget* view);
    // The window's grid when it and every widget above it are shown.
    static GridContainer* shownGridContainer(QWidget* window);
    // The descriptions of the program's windows, other than `window`, that cover `point` (global
    // coordinates) and stand above `window`: before it front to back, or on a higher level.
    static std::vector<std::string> windowsOver(QWidget* window, QPoint point);
    // "MenuPanel (level 101, alpha 1.00, 240×300 at 500,220)"; "no window" for none.
    static std::string describeWindow(QWidget* window);
    static std::string describeWindow(QWindow* window);
    // The class names of the view and its ancestors, nearest first, at most four, joined by " in ";
    // "nothing" for none.
    static std::string viewChain(QWidget* view);
    // The window level the covering test compares: 0 for an ordinary window, 3 for one that stays on
    // top, 101 for pop-ups and tooltips.
    static int windowLevel(QWidget* window);
    // The class name without its namespace.
    static std::string className(const QObject* object);

    // What the watch reads and writes, replaced by tests: the wall clock and the system uptime in
    // seconds, the pointer in global coordinates, and the writer of a report's message.
    std::function<double()> wallClock;
    std::function<double()> uptime;
    std::function<QPoint()> pointer;
    std::function<void(const std::string& message)> write;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    ReportThrottle throttle_;
    StillRun run_;
};

} // namespace roza
