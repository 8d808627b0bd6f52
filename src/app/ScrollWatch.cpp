/*
 * Listens to the application's events and logs wheel scrolls that were aimed at the library grid
 * but did not move it. eventFilter() hands each wheel event on a window to handle(), which drops
 * it unless the pointer is over a shown grid with no overlay up, then checks the receiving window,
 * the view under the event and the grid's movement, in that order. A finding goes to report(),
 * which throttles it by key, with context() at its end. Show, activation and stacking events feed
 * WindowStacking, from which windowsOver() takes its front-to-back order. The still run lasts from
 * event to event, until the pointer leaves the grid or a gesture ends.
 */
#include "app/ScrollWatch.h"

#include "base/Clock.h"
#include "desktop/PointerState.h"
#include "desktop/WheelDelivery.h"
#include "desktop/WheelInfo.h"
#include "desktop/WindowStacking.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuController.h"
#include "kit/ScreenSheet.h"
#include "platform/CrashLog.h"
#include "platform/SystemLog.h"
#include "shell/OverlayHostingView.h"
#include "UI/Grid/GridContainer.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace roza {

namespace {

// The fraction is cut off towards zero: 99.9 gives "99".
std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

// The overlays that take the content's clicks before anything under them: an overlay's hosting view
// and an in-window dialog's frame (a sheet's is left to the report, which names the open sheets).
bool hostsOverlay(const QWidget* view) {
    if (qobject_cast<const OverlayHostingView*>(view)) return true;
    const auto* frame = qobject_cast<const OverlayFrame*>(view);
    return frame && !std::dynamic_pointer_cast<ScreenSheet>(frame->session());
}

struct GridMeasure {
    double offset = 0;  // the scroll offset, growing as the grid scrolls down
    double whole = 0;   // the height of the whole grid; 0 without a document
    double visible = 0; // the height of the visible part
};

// scroll() must not be null here; only the document inside it may be missing.
GridMeasure measure(const GridContainer& grid) {
    QScrollArea* scroll = grid.scroll();
    GridMeasure measured;
    measured.offset = scroll->verticalScrollBar()->value();
    measured.whole = scroll->widget() ? scroll->widget()->height() : 0;
    measured.visible = scroll->viewport()->height();
    return measured;
}

QWidget* widgetOf(QWindow* window) {
    // A top-level widget without a native window yet has a null handle too, so a null `window`
    // would match it in the loop below.
    if (!window) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) return top;
    return nullptr;
}

// The vertical delta in points, positive towards the start of the grid.
double verticalDelta(const QWheelEvent& event) {
    // The angle comes in eighths of a degree, so a usual wheel notch of 120 gives 15. A purely
    // sideways pixel delta is not null and gives 0 here, which handle() then ignores.
    if (!event.pixelDelta().isNull()) return event.pixelDelta().y();
    return event.angleDelta().y() / 8.0;
}

} // namespace

ScrollWatch::ScrollWatch()
    : wallClock(&wallSeconds), uptime(&monotonicSeconds), pointer(&PointerState::location),
      write([](const std::string& message) {
          SystemLog::notice("scroll watch: " + message);
          CrashLog::note(message, CrashLog::url(), std::time(nullptr));
      }) {}

ScrollWatch::~ScrollWatch() = default;

ScrollWatch& ScrollWatch::shared() {
    static auto* watch = new ScrollWatch; // lives as long as the process, like its filter
    return *watch;
}

void ScrollWatch::install(QWidget* window) {
    ScrollWatch& watch = shared();
    // Set before the early return, so that a later call still changes the window.
    watch.watch(window);
    static bool installed = false;
    // Without an application the flag stays false, and a later call can still install the filter.
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(&watch);
}

bool ScrollWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        // The window system hands a wheel event to a window first; the window passes it to its widget.
        if (watched->isWindowType()) {
            // Taking the event again at the widget would count it twice in the still run. The
            // position is in the window's coordinates, as handle() expects.
            const auto& wheel = *static_cast<const QWheelEvent*>(event);
            handle(wheel, static_cast<QWindow*>(watched), wheel.position());
        }
        break;
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::ZOrderChange:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Child widgets get Show as well, and a widget may have no native window yet: neither
            // has a place in the stacking order.
            if (widget->isWindow() && widget->windowHandle()) WindowStacking::noteRaised(widget->windowHandle());
        }
        break;
    default:
        break;
    }
    return false;
}

void ScrollWatch::handle(const QWheelEvent& event, QWindow* eventWindow, QPointF position) {
    QWidget* window = window_;
    if (!window || !window->isVisible() || window->isMinimized()) return;
    GridContainer* grid = shownGridContainer(window);
    if (!grid) return;
    // The global pointer, not the event's position: the event may have gone to another window,
    // whose coordinates say nothing about the grid.
    const QPoint at = pointer();
    const WheelInfo info = WheelInfo::of(event);
    // Clearing the run here keeps the events of two separate gestures from adding up to one still
    // run.
    if (!QRect(grid->mapToGlobal(QPoint(0, 0)), grid->size()).contains(at) || info.endsGesture()) {
        run_.clear();
        return;
    }
    // Only direct children of the content view are looked at, and one shown overlay is enough to
    // stop, wherever the pointer is.
    QWidget* content = Dialogs::contentView(window);
    if (content)
        for (QObject* child : content->children())
            if (child->isWidgetType() && hostsOverlay(static_cast<QWidget*>(child)) &&
                !static_cast<QWidget*>(child)->isHidden())
                return;
    const bool starts = info.startsGesture();
    const bool toWatched = eventWindow && eventWindow == window->windowHandle();
    // Tested at a gesture's start only, so the rest of a gesture that went elsewhere is passed
    // over in silence below. A null event window counts as elsewhere.
    if (starts && !toWatched) {
        report("window",
               "a scroll over the grid went to " + describeWindow(eventWindow) + "; " + context(window, grid, at));
        return;
    }
    if (!toWatched || !content) return;
    if (starts) {
        QWidget* hit = WheelDelivery::scrollTarget(window, position.toPoint());
        // A null hit is a lost scroll as well; viewChain() then writes "nothing".
        if (!hit || (hit != grid && !grid->isAncestorOf(hit))) {
            report("view", "a scroll over the grid went to " + viewChain(hit) + "; " + context(window, grid, at));
            return;
        }
    }
    const double delta = verticalDelta(event);
    // The scroll bar's value is a whole number, so a delta of half a point or less can leave it
    // unchanged without the scroll being lost.
    if (info.isMomentum() || std::abs(delta) <= 0.5) return;
    // The filter runs before the window gets the event, so this offset is what the earlier events
    // left, not the effect of this one.
    const GridMeasure now = measure(*grid);
    if (const auto still = run_.count(delta, now.offset, now.whole, now.visible, uptime()))
        report("still", "the grid took " + std::to_string(still->events) + " scroll events over " +
                            whole(still->seconds * 1000) + " ms and did not move, " + whole(still->room) +
                            " pt of room that way; " + context(window, grid, at));
}

void ScrollWatch::report(const std::string& key, const std::string& message) {
    // Throttling goes by the wall clock, the still run by the uptime. The caller has built the
    // whole message by now, even when it is dropped here.
    if (!throttle_.take(key, wallClock())) return;
    if (write) write(message);
}

std::string ScrollWatch::context(QWidget* window, GridContainer* grid, QPoint pointer) const {
    const GridMeasure measured = measure(*grid);
    // The second number is the furthest offset, not the grid's height: 2000 high with 600 visible
    // gives 1400, and a grid shorter than its view gives 0.
    std::string text =
        "grid at " + whole(measured.offset) + " of " + whole(std::max(0.0, measured.whole - measured.visible)) + "; ";
    text += "menus open " + std::to_string(MenuController::shared().levels().size()) + "; sheets [";
    bool first = true;
    for (const auto& [id, sheet] : ScreenSheet::openSheets()) { // a map: sorted ascending
        text += (first ? "\"" : ", \"") + id + "\"";
        first = false;
    }
    text += "]; ";
    QWidget* key = QApplication::activeWindow();
    text += "key window " + (key ? className(key) : std::string("none")) + "; Roza active " +
            (QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false") + "; ";
    const std::vector<std::string> over = windowsOver(window, pointer);
    text += "windows over it ";
    if (over.empty()) text += "none";
    for (std::size_t i = 0; i < over.size(); ++i) text += (i ? ", " : "") + over[i];
    return text;
}

GridContainer* ScrollWatch::findGridContainer(QWidget* view) {
    if (!view) return nullptr;
    if (auto* grid = qobject_cast<GridContainer*>(view)) return grid;
    // children() also holds layouts and other plain objects, so the type is tested before the
    // cast.
    for (QObject* child : view->children())
        if (child->isWidgetType())
            if (GridContainer* grid = findGridContainer(static_cast<QWidget*>(child))) return grid;
    return nullptr;
}

GridContainer* ScrollWatch::shownGridContainer(QWidget* window) {
    if (!window) return nullptr;
    GridContainer* grid = findGridContainer(window);
    if (!grid || !grid->window()->windowHandle()) return nullptr;
    // isHidden() is false for a widget that is out of sight only because an ancestor is hidden, so
    // each ancestor is asked in turn.
    for (QWidget* view = grid; view; view = view->parentWidget())
        if (view->isHidden()) return nullptr;
    return grid;
}

int ScrollWatch::windowLevel(QWidget* window) {
    if (!window) return 0;
    const Qt::WindowType type = window->windowType();
    // Tested before the stay-on-top hint, so a pop-up that also has the hint is still 101.
    if (type == Qt::Popup || type == Qt::ToolTip) return 101;
    if (window->windowFlags() & Qt::WindowStaysOnTopHint) return 3;
    return 0;
}

std::vector<std::string> ScrollWatch::windowsOver(QWidget* window, QPoint point) {
    std::vector<QWidget*> shown;
    std::vector<QWindow*> handles;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowHandle()) {
            shown.push_back(top);
            handles.push_back(top->windowHandle());
        }
    const std::vector<QWindow*> order = WindowStacking::frontToBack(handles);
    // A window missing from the order gets the largest place, as if behind all the others.
    const auto placeOf = [&order](QWidget* top) -> std::size_t {
        const auto found = top ? std::find(order.begin(), order.end(), top->windowHandle()) : order.end();
        return found == order.end() ? std::numeric_limits<std::size_t>::max() : std::size_t(found - order.begin());
    };
    const std::size_t place = placeOf(window);
    const int level = windowLevel(window);
    std::vector<std::string> over;
    for (QWidget* top : shown) {
        // Windows that let the mouse through cannot have taken the scroll, so they are left out.
        if (top == window || top->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            (top->windowFlags() & Qt::WindowTransparentForInput) || !top->frameGeometry().contains(point))
            continue;
        const std::size_t its = placeOf(top);
        // With the order A, main, B the places are 0, 1 and 2: A is over main, while B is only if
        // its level is higher. A window without a place can count by level alone. The list keeps
        // the order of topLevelWidgets(), not the stacking.
        if ((its != std::numeric_limits<std::size_t>::max() && its < place) || windowLevel(top) > level)
            over.push_back(describeWindow(top));
    }
    return over;
}

std::string ScrollWatch::className(const QObject* object) {
    std::string name = object ? object->metaObject()->className() : "";
    // "roza::GridContainer" has its last "::" at 4, so the name is taken from 6: "GridContainer".
    // A null object gives an empty name.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The numbers in the C locale's form whatever the user's is.
static std::string described(const std::string& name, int level, double alpha, const QRect& frame) {
    return name + " (level " + std::to_string(level) + ", alpha " + QString::number(alpha, 'f', 2).toStdString() +
           ", " + std::to_string(frame.width()) + "\u00d7" + std::to_string(frame.height()) + " at " +
           std::to_string(frame.x()) + "," + std::to_string(frame.y()) + ")";
}

std::string ScrollWatch::describeWindow(QWidget* window) {
    if (!window) return "no window";
    return described(className(window), windowLevel(window), window->windowOpacity(), window->frameGeometry());
}

std::string ScrollWatch::describeWindow(QWindow* window) {
    if (!window) return "no window";
    // The widget's description is preferred, as it names the widget's own class and knows the
    // pop-up level; the fallback below gives only 3 or 0.
    if (QWidget* widget = widgetOf(window)) return describeWindow(widget);
    const int level = (window->flags() & Qt::WindowStaysOnTopHint) ? 3 : 0;
    return described(className(window), level, window->opacity(), window->frameGeometry());
}

std::string ScrollWatch::viewChain(QWidget* view) {
    if (!view) return "nothing";
    std::string chain;
    int names = 0;
    // `names` counts those already written, so the view and up to three ancestors appear, and " in
    // " goes before each but the first.
    for (QWidget* at = view; at && names < 4; at = at->parentWidget(), ++names)
        chain += (names ? " in " : "") + className(at);
    return chain;
}

} // namespace roza
