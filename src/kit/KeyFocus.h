#pragma once

// The program's own keyboard focus in the main window. Views reachable from the keyboard register
// as stops (FocusStop); Tab and Shift-Tab move between them in an order worked out afresh from
// where they are on screen. A `press` stop shows a ring and is pressed with Return, Space or keypad
// Enter; a `take` stop hands the keyboard to a control of its own. A click in the window drops the
// ring, and the next Tab starts from the stop clicked.
//
// Frames are in the main window's content coordinates (top-left origin, y down). Everything runs on
// the main thread.

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QEvent;
class QKeyEvent;

namespace roza {

// A text field whose editor keeps the Tab key while it is being edited.
class KeepsTab {
public:
    virtual ~KeepsTab() = default;
};
// A multi-line text editor in which Tab moves the focus on instead of typing.
class TabMoves {
public:
    virtual ~TabMoves() = default;
};
// The property (true) of a view that takes Alt with a letter itself, where the window's menu row
// would otherwise open the menu of that letter (the board canvas aligns with them).
inline constexpr const char* ownsAltLetters = "roza.ownsAltLetters";

class KeyFocus : public QObject {
    Q_OBJECT

public:
    enum class Area : int {
        sidebarHead = 0,
        sidebar = 1,
        sidebarFoot = 2,
        toolbar = 3,
        grid = 4,
        panel = 5,
        panelFoot = 6
    };
    static std::optional<Area> areaFromRaw(int raw);

    struct Kind {
        enum class Tag { press, take };
        Tag tag = Tag::press;
        std::function<void()> action;
        // A press stop's right-click menu, opened by the Menu key or Shift+F10 while the ring is on it;
        // none where a right click there opens nothing.
        std::function<void()> menu;
        static Kind press(std::function<void()> action) { return {Tag::press, std::move(action), {}}; }
        static Kind take(std::function<void()> action) { return {Tag::take, std::move(action), {}}; }
    };

    struct Stop {
        std::string id;
        Area area = Area::toolbar;
        QPointer<QWidget> anchor;
        QUuid token;
        Kind kind;
        bool enabled = true;

        // The anchor's rectangle in the main window's content; empty when the anchor is gone, in
        // another window or hidden.
        QRectF frame() const;
    };

    // What the focus needs of the window around it. Each is asked afresh at every key.
    struct Surroundings {
        std::function<bool()> sidebarCollapsed;
        // True while something of the window's areas over it owns the keys: quick look, the welcome
        // flow, an item open in the full view. An open menu and a sheet are the kit's own and always
        // count.
        std::function<bool()> somethingOver;
    };

    static KeyFocus& shared();

    // The main window (MainWindowSlot); none means no focus work at all.
    QWidget* mainWindow() const;
    QWidget* content() const;
    void setSurroundings(Surroundings surroundings) { surroundings_ = std::move(surroundings); }
    const Surroundings& surroundings() const { return surroundings_; }

    // Installs the one event monitor (mouse presses and key presses of the application), once.
    void installMonitor();
    bool monitorInstalled() const { return monitor_.has_value(); }

    const std::optional<std::string>& current() const { return current_; }
    bool visible() const { return visible_; }
    const std::optional<std::pair<Area, QRectF>>& lastPlace() const { return lastPlace_; }
    const std::optional<QPointF>& clickedAt() const { return clickedAt_; }

    // The stop table, in the order the stops first registered.
    const std::vector<Stop>& stops() const { return stops_; }
    // Stores the stop under its token, in place when the token is already there.
    void put(Stop stop);
    void remove(const QUuid& token);

    // The monitor's handler: true when the event was used and is swallowed. `receiver` is the
    // widget the event was sent to (a key press goes to the active window's focus).
    bool handle(QWidget* receiver, const QEvent& event);
    bool handleKey(const QKeyEvent& event, QWidget* window);
    // +1 for Tab, -1 for Shift-Tab.
    bool move(int direction, QWidget* window);
    void focus(const std::string& id);
    // Gives the keyboard to an area's own control, as a click there would: the area's first live
    // take stop in Tab order (the grid's area: the grid, or the open item's picture or saved link's
    // key holder). False when the area has none now.
    bool takeArea(Area area);
    // How a take stop's control is being given the keyboard: Tab or Shift-Tab while the walk lands on
    // it, any other reason while the program gives it (as Escape in a field gives it back).
    Qt::FocusReason landingReason() const { return landingReason_; }
    // A take stop's own control took the keyboard some other way (the program gave it, as the full
    // view gives its picture): the stop is the current one, with no ring, and Tab moves on from it.
    void took(const std::string& id);
    // A view that goes away while it or a view inside it holds the keyboard (a name field ended with
    // Return, a tag entry closed) hands it back to the middle of the window, the grid or the open
    // item, as Escape in the comment field does; where the middle has no control of its own
    // to take it, the window keeps it. Otherwise Qt would pass it on to the next widget of its focus
    // chain, a field the person never chose. A view without the keyboard changes nothing.
    static void keysBackFrom(QWidget& leaving);
    bool press();
    // Opens the ringed press stop's menu; false when it has none.
    bool openMenu();
    // The keys that open a right-click menu from the keyboard: the Menu key, and Shift+F10.
    static bool opensMenu(const QKeyEvent& event);
    bool showsRing(const std::string& id) const { return visible_ && current_ == id; }
    // The view of the press stop the ring stands on, which a screen reader is told has the keyboard.
    QWidget* ringed() const { return ringed_.data(); }
    // Tells a screen reader that the keyboard is on the ringed stop: its view's element, or the part
    // of it that says it has the keyboard (a row the view paints). Each landing tells it, and so do
    // the window getting the keyboard back (a sheet or another window closed) and the menus closing,
    // after whatever the window itself said. Nothing while no ring shows.
    void tellReader();
    std::vector<Stop> orderedStops() const;

    // Whether a goes before b in the Tab order.
    static bool inOrder(Area areaA, const QRectF& a, Area areaB, const QRectF& b);
    // Whether a stop at (area, frame) comes after the place (the vanished stop's area and frame).
    static bool comesAfter(Area area, const QRectF& frame, Area placeArea, const QRectF& place);

    // Between tests: forgets the stops, the surroundings and the state.
    void reset();

signals:
    void changed(); // current or visible changed

private:
    KeyFocus() = default;
    void land(const Stop& stop, QWidget* window);
    void setCurrent(std::optional<std::string> id);
    void setVisible(bool visible);
    // Tells assistive technology where the ring stands: on `host`, the view of the press stop it
    // landed on, or (none) back on the window.
    void ring(QWidget* host);

    std::optional<std::string> current_;
    bool visible_ = false;
    std::vector<Stop> stops_;
    std::optional<unsigned long long> monitor_;
    std::optional<std::pair<Area, QRectF>> lastPlace_;
    std::optional<QPointF> clickedAt_;
    QPointer<QWidget> ringed_;
    bool landing_ = false; // a landing is giving the window the keyboard; it tells the reader itself
    Qt::FocusReason landingReason_ = Qt::OtherFocusReason;

    Surroundings surroundings_;
};

} // namespace roza
