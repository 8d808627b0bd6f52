/*
 * Runs keyboard focus for the main window from a table of registered stops. The application-wide
 * monitors feed handle, which turns a click into a remembered point and keys into move, press,
 * openMenu or dropping the ring. The first three ask orderedStops afresh for the live stops.
 * Landing on a take stop runs its action with no ring, while landing on a press stop puts the
 * keyboard on the window and shows the ring. The current stop, its last place and the clicked
 * point together tell the next Tab where to start.
 */
#include "kit/KeyFocus.h"

#include "desktop/MacKeyCodes.h"
#include "kit/KeyMonitors.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/ScreenSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace roza {

namespace {

// Compared with the code MacKeyCodes::fromEvent gives, not with Qt::Key values.
constexpr std::uint16_t keyReturn = 36, keySpace = 49, keyEnter = 76, keyTab = 48, keyEscape = 53;

// The Tab-order key of a frame within its area once rows are told apart: its vertical middle, or
// its left edge on a shared row.
bool sameRow(const QRectF& a, const QRectF& b) {
    // Frames share a row when they overlap by at least half the shorter height: y 0 to 20 and y 8
    // to 48 overlap by 12, which is at least 10.
    double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap >= 0.5 * std::min(a.height(), b.height());
}

// Passes presses and focus changes on widgets to KeyFocus and drops its answer, so they still
// reach the widget they were sent to.
class MouseMonitor : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType())
            KeyFocus::shared().handle(static_cast<QWidget*>(watched), *event);
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            KeyFocus::shared().handle(static_cast<QWidget*>(watched), *event);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The bounds are the first and last values of Area, so a new area has to widen them.
std::optional<KeyFocus::Area> KeyFocus::areaFromRaw(int raw) {
    if (raw < 0 || raw > 6) return {};
    return static_cast<Area>(raw);
}

// Made on first use and never deleted, so widgets destroyed late in shutdown can still reach it.
KeyFocus& KeyFocus::shared() {
    static KeyFocus* instance = new KeyFocus;
    return *instance;
}

QWidget* KeyFocus::mainWindow() const { return MainWindowSlot::window(); }

QWidget* KeyFocus::content() const { return MainWindowSlot::content(); }

// Worked out from the widgets at each call, so a stored stop carries no stale place. Visibility is
// asked relative to the window, so hiding the window itself does not empty the order.
QRectF KeyFocus::Stop::frame() const {
    auto& focus = shared();
    QWidget* window = focus.mainWindow();
    QWidget* content = focus.content();
    if (!anchor || !window || !content || anchor->window() != window) return {};
    if (!anchor->isVisibleTo(window)) return {};
    return QRectF(QPointF(anchor->mapTo(content, QPoint(0, 0))), QSizeF(anchor->size()));
}

void KeyFocus::installMonitor() {
    // Before the application object exists nothing is marked as installed, so a later call can
    // still do the work.
    if (monitor_ || !QCoreApplication::instance()) return;
    // Keys come through the kit's chain of key monitors, where this one is the oldest and so asked
    // last (a recorder or a menu sees its keys first); mouse presses through a filter of its own.
    monitor_ = KeyMonitors::add([this](const QKeyEvent& event) { return handle(QApplication::focusWidget(), event); });
    auto* mouse = new MouseMonitor;
    mouse->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(mouse);
    // A menu the ringed stop opened has closed, by Escape or a click elsewhere: once the closing has
    // run its course, the reader hears the stop again, unless a row gave the keyboard to something
    // else (a sheet's field).
    connect(&MenuController::shared(), &MenuController::allClosed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            QWidget* window = mainWindow();
            if (!MenuController::shared().isOpen() && window && window->focusWidget() == window) tellReader();
        });
    });
}

void KeyFocus::put(Stop stop) {
    for (auto& existing : stops_)
        if (existing.token == stop.token) {
            // Replacing in place keeps the stop's rank in the table, which breaks ties between
            // equal places in orderedStops.
            existing = std::move(stop);
            return;
        }
    stops_.push_back(std::move(stop));
}

void KeyFocus::remove(const QUuid& token) {
    std::erase_if(stops_, [&](const Stop& stop) { return stop.token == token; });
}

// The area's number decides first, so renumbering Area changes the Tab order. On a shared row the
// left edge wins even over a slightly higher neighbour: x 10, y 4 to 24 goes before x 50, y 0 to
// 20.
bool KeyFocus::inOrder(Area areaA, const QRectF& a, Area areaB, const QRectF& b) {
    if (areaA != areaB) return static_cast<int>(areaA) < static_cast<int>(areaB);
    if (!sameRow(a, b)) return a.center().y() < b.center().y();
    return a.left() < b.left();
}

// The mirror of inOrder, under the same row rule. A stop exactly at the place does not come after
// it.
bool KeyFocus::comesAfter(Area area, const QRectF& frame, Area placeArea, const QRectF& place) {
    if (area != placeArea) return static_cast<int>(area) > static_cast<int>(placeArea);
    if (!sameRow(frame, place)) return frame.center().y() > place.center().y();
    return frame.left() > place.left();
}

std::vector<KeyFocus::Stop> KeyFocus::orderedStops() const {
    bool collapsed = mainWindow() && surroundings_.sidebarCollapsed && surroundings_.sidebarCollapsed();
    struct Entry {
        Stop stop;
        QRectF frame;
    };
    std::vector<Entry> live;
    for (const auto& stop : stops_) {
        if (!stop.enabled) continue;
        QRectF frame = stop.frame();
        // Also drops stops whose frame came back empty because the anchor is gone, hidden or in
        // another window.
        if (!(frame.width() > 1 && frame.height() > 1)) continue;
        if (collapsed &&
            (stop.area == Area::sidebarHead || stop.area == Area::sidebar || stop.area == Area::sidebarFoot))
            continue;
        // The first live stop with an id wins. A disabled or hidden one registered earlier was
        // skipped above, so it does not block a later one with the same id.
        bool seen = std::any_of(live.begin(), live.end(), [&](const Entry& e) { return e.stop.id == stop.id; });
        if (!seen) live.push_back({stop, frame});
    }
    // Stable, so stops with equal places keep the order they registered in.
    std::stable_sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
        return inOrder(a.stop.area, a.frame, b.stop.area, b.frame);
    });
    std::vector<Stop> out;
    out.reserve(live.size());
    for (auto& entry : live) out.push_back(std::move(entry.stop));
    return out;
}

void KeyFocus::setCurrent(std::optional<std::string> id) {
    if (current_ == id) return;
    current_ = std::move(id);
    emit changed();
}

void KeyFocus::setVisible(bool visible) {
    // Runs before the early return and before the signal, so listeners to changed find the ring's
    // host already cleared.
    if (!visible) ring(nullptr);
    if (visible_ == visible) return;
    visible_ = visible;
    emit changed();
}

void KeyFocus::ring(QWidget* host) {
    if (ringed_ == host) return;
    QWidget* window = mainWindow();
    // A press stop keeps the keyboard on the window, so Qt's focus says nothing of it: its view stands
    // for the window's focus while the ring is on it (a view that never takes the keyboard itself),
    // and a screen reader is told the keyboard moved there, with the view's name and role.
    if (ringed_ && window && ringed_->focusProxy() == window) ringed_->setFocusProxy(nullptr);
    // Only a host that takes no focus and has no proxy of its own gets one; the line above takes
    // off only a proxy that points at the window.
    ringed_ = host;
    if (host && window && host->window() == window && host->focusPolicy() == Qt::NoFocus && !host->focusProxy())
        host->setFocusProxy(window);
    // Just the ring's removal is reported here, as focus back on the window. A landing is reported
    // by tellReader once the ring is on its host.
    if (host || !QAccessible::isActive() || !window || !window->hasFocus()) return;
    QAccessibleEvent event(window, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void KeyFocus::tellReader() {
    if (!visible_ || !ringed_ || !QAccessible::isActive()) return;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(ringed_.data());
    if (!element) return;
    // A view that paints several stops (the sidebar's rows) names the one the ring is on.
    if (QAccessibleInterface* part = element->focusChild(); part && part != element && part->isValid()) element = part;
    QAccessibleEvent event(element, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// Looks for a starting point in turn: the current stop, the stop under the last click, the place
// of a current stop that has vanished, and last the near end of the list. A click clears the
// current stop, which is why the clicked point then gets its chance.
bool KeyFocus::move(int direction, QWidget* window) {
    auto list = orderedStops();
    const long n = static_cast<long>(list.size());
    if (n == 0) return false;
    std::optional<long> target;
    if (current_) {
        for (long j = 0; j < n && !target; ++j)
            if (list[j].id == *current_) target = j + direction;
    }
    if (!target && clickedAt_) {
        for (long i = 0; i < n && !target; ++i) {
            QRectF f = list[i].frame();
            // The minimum edges belong to the frame, the maximum edges do not.
            if (clickedAt_->x() >= f.left() && clickedAt_->x() < f.right() && clickedAt_->y() >= f.top() &&
                clickedAt_->y() < f.bottom())
                target = direction > 0 ? i + 1 : i - 1;
        }
    }
    // The current stop is no longer live. Here c is the first stop after its old place, or n when
    // none is: with c at 2, Tab lands on 2 and Shift-Tab on 1.
    if (!target && lastPlace_ && current_) {
        long c = n;
        for (long i = 0; i < n; ++i)
            if (comesAfter(list[i].area, list[i].frame(), lastPlace_->first, lastPlace_->second)) {
                c = i;
                break;
            }
        target = direction > 0 ? c : c - 1;
    }
    if (!target) target = direction > 0 ? 0 : n - 1;
    clickedAt_.reset();
    // Wraps both ways, as % keeps the sign of a negative number: with 5 stops, 5 becomes 0 and -1
    // becomes 4.
    long k = ((*target % n) + n) % n;
    // Set only around the landing, so a take stop's action can read the direction, and focus given
    // outside the walk reads as some other reason.
    landingReason_ = direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    land(list[static_cast<std::size_t>(k)], window);
    landingReason_ = Qt::OtherFocusReason;
    return true;
}

// The current stop and its place are stored before any action runs, so the action already finds
// this stop current.
void KeyFocus::land(const Stop& stop, QWidget* window) {
    setCurrent(stop.id);
    lastPlace_ = std::pair{stop.area, stop.frame()};
    if (stop.anchor) {
        for (QWidget* up = stop.anchor->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                // ensureWidgetVisible works only for descendants of the scrolled widget. The
                // margin keeps 16 points clear above and below.
                if (scroll->widget() && scroll->widget()->isAncestorOf(stop.anchor))
                    scroll->ensureWidgetVisible(stop.anchor, 0, 16);
                // Only the nearest scroll area is scrolled, not those around it.
                break;
            }
    }
    if (stop.kind.tag == Kind::Tag::take) {
        setVisible(false);
        if (stop.kind.action) stop.kind.action();
    } else {
        // setFocus delivers FocusIn before it returns. The flag keeps handle from queuing a second
        // announcement beside the one made below.
        landing_ = true;
        if (window) window->setFocus(Qt::OtherFocusReason);
        landing_ = false;
        // tellReader needs both the visible flag and the ring's host, so it comes last.
        setVisible(true);
        ring(stop.anchor ? stop.anchor->parentWidget() : nullptr);
        tellReader();
    }
}

bool KeyFocus::press() {
    if (!current_) return false;
    // Searching the live stops means one disabled or hidden since the landing is not pressed. The
    // list holds copies, so an action may change the stop table while it runs.
    for (const auto& stop : orderedStops()) {
        if (stop.id != *current_) continue;
        if (stop.kind.tag == Kind::Tag::take) return false;
        if (stop.kind.action) stop.kind.action();
        return true;
    }
    return false;
}

bool KeyFocus::openMenu() {
    if (!current_) return false;
    for (const auto& stop : orderedStops()) {
        if (stop.id != *current_) continue;
        // Returning false leaves the key unused, so it travels on to the focused widget.
        if (stop.kind.tag == Kind::Tag::take || !stop.kind.menu) return false;
        stop.kind.menu();
        return true;
    }
    return false;
}

// Apart from the keypad flag, Shift must be the only modifier: Ctrl+Shift+F10 does not count.
bool KeyFocus::opensMenu(const QKeyEvent& event) {
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

void KeyFocus::focus(const std::string& id) {
    QWidget* window = mainWindow();
    if (!window) return;
    // An id without a live stop changes nothing.
    for (const auto& stop : orderedStops())
        if (stop.id == id) {
            land(stop, window);
            return;
        }
}

bool KeyFocus::takeArea(Area area) {
    QWidget* window = mainWindow();
    if (!window) return false;
    for (const auto& stop : orderedStops())
        if (stop.area == area && stop.kind.tag == Kind::Tag::take) {
            land(stop, window);
            return true;
        }
    return false;
}

// Records the same state as a landing but does not run the stop's action, since its control
// already has the keyboard.
void KeyFocus::took(const std::string& id) {
    for (const auto& stop : orderedStops())
        if (stop.id == id) {
            setCurrent(stop.id);
            lastPlace_ = std::pair{stop.area, stop.frame()};
            clickedAt_.reset();
            setVisible(false);
            return;
        }
}

void KeyFocus::keysBackFrom(QWidget& leaving) {
    QWidget* focused = QApplication::focusWidget();
    // isAncestorOf does not count the widget itself, hence the separate comparison.
    if (!focused || (focused != &leaving && !leaving.isAncestorOf(focused))) return;
    // The stops belong to the main window, so a view in any other window hands the keyboard to
    // that window.
    if (leaving.window() == shared().mainWindow() && shared().takeArea(Area::grid)) return;
    if (QWidget* window = leaving.window()) window->setFocus(Qt::OtherFocusReason);
}

bool KeyFocus::handle(QWidget* receiver, const QEvent& event) {
    QWidget* window = mainWindow();
    if (!window) return false;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!receiver || receiver->window() != window) return false;
        auto& mouse = static_cast<const QMouseEvent&>(event);
        if (mouse.button() != Qt::LeftButton && mouse.button() != Qt::RightButton) return false;
        setVisible(false);
        // With no current stop, the next Tab starts from the point stored below.
        setCurrent(std::nullopt);
        QWidget* area = content();
        // Taken from the global position, so it does not depend on which widget received the
        // press. The same press seen again on a parent stores the same point.
        clickedAt_ = area ? QPointF(area->mapFromGlobal(mouse.globalPosition())) : mouse.globalPosition();
        return false;
    }
    case QEvent::FocusIn:
        // The window has the keyboard back with the ring still shown (a sheet over it closed, or
        // another window): once the window has said so itself, the reader hears the ringed stop.
        if (receiver == window && visible_ && ringed_ && !landing_)
            QTimer::singleShot(0, this, [this] { tellReader(); });
        return false;
    case QEvent::KeyPress:
        // Keys typed while another window is active, a dialog for instance, are left alone.
        if (QApplication::activeWindow() != window) return false;
        if (receiver && receiver->window() != window) return false;
        return handleKey(static_cast<const QKeyEvent&>(event), window);
    default:
        return false;
    }
}

bool KeyFocus::handleKey(const QKeyEvent& event, QWidget* window) {
    // An open menu or a sheet over the window owns the keys, as whatever the window's areas name does.
    if (MenuController::shared().isOpen() || ScreenSheet::anyOpen(window)) return false;
    if (surroundings_.somethingOver && surroundings_.somethingOver()) return false;
    // Shift is not refused, as Shift-Tab needs it.
    auto modifiers = MacKeyCodes::modifiers(event.modifiers());
    if (modifiers.contains(Modifier::control) || modifiers.contains(Modifier::option) ||
        modifiers.contains(Modifier::command))
        return false;

    QWidget* responder = window ? window->focusWidget() : nullptr;
    if (!responder) responder = QApplication::focusWidget();
    // Free means that no control holds the keyboard, only the window or its content. Return,
    // Space, Escape and the menu keys act on the ring only then.
    const bool free = !responder || responder == window || responder == content();
    // A key pressed while a control has the keyboard drops the ring, whichever key it is.
    if (!free) setVisible(false);

    if (opensMenu(event)) {
        if (!free || !visible_) return false;
        // A held key is swallowed without opening the menu again.
        if (event.isAutoRepeat()) return true;
        return openMenu();
    }
    auto key = MacKeyCodes::fromEvent(event);
    if (!key) return false;
    switch (key->code) {
    case keyReturn:
    case keySpace:
    case keyEnter:
        if (!free || !visible_) return false;
        // Swallowed too, so holding Return presses the stop once.
        if (event.isAutoRepeat()) return true;
        return press();
    case keyTab: {
        // The two kinds of editor have opposite defaults: a one-line field gives Tab up unless it
        // is a KeepsTab, a multi-line editor keeps it unless it is a TabMoves.
        if (auto* field = qobject_cast<QLineEdit*>(responder)) {
            if (dynamic_cast<KeepsTab*>(field)) return false;
        } else if (qobject_cast<QTextEdit*>(responder) || qobject_cast<QPlainTextEdit*>(responder)) {
            if (!dynamic_cast<TabMoves*>(responder)) return false;
        }
        // Shift-Tab can arrive as Key_Backtab or as Tab with Shift, so both count as backwards.
        int direction = event.modifiers().testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab ? -1 : 1;
        if (!mainWindow()) return false;
        return move(direction, window);
    }
    case keyEscape:
        if (!free || !visible_) return false;
        // Only the ring goes. The current stop stays, so the next Tab moves on from it.
        setVisible(false);
        return true;
    default:
        return false;
    }
}

// The installed monitors stay, so installMonitor is not needed again afterwards.
void KeyFocus::reset() {
    stops_.clear();
    setCurrent(std::nullopt);
    setVisible(false);
    lastPlace_.reset();
    clickedAt_.reset();
    surroundings_ = {};
}

} // namespace roza
