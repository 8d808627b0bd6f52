#pragma once

// The one controller of the window's drawn menus. It opens a root card at a point (right-click
// menus) or under a control, opens and closes flyouts, owns the event filters that exist only while
// a menu is open, routes keys and pointer events to the cards, runs the chosen row, and closes
// everything when the user clicks elsewhere, switches away or moves the window. Every other part of
// the window calls `closeAll` before it shows a sheet, a dialog or another overlay.
//
// Geometry is in menu coordinates: Qt's global coordinates, origin at the top left of the primary
// screen, y growing downward. Main thread only.

#include "kit/KeyMonitors.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuEntry.h"
#include "kit/menu/MenuLevel.h"

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

class MenuController : public QObject {
    Q_OBJECT
public:
    static MenuController& shared();
    ~MenuController() override;

    using LevelList = std::vector<std::shared_ptr<MenuLevel>>;

    // The open cards, root first; a card's index is its depth.
    const LevelList& levels() const { return levels_; }
    bool isOpen() const { return !levels_.empty(); }
    QWidget* window() const { return window_; }
    // The region the cards stay inside.
    QRectF bounds() const { return bounds_; }
    int keyDepth() const { return keyDepth_; }
    bool openedByKeys() const { return openedByKeys_; }
    const QString& typed() const { return typed_; }
    bool monitored() const { return keyMonitor_.has_value(); }
    // Panels fading out.
    std::size_t closingCount() const { return closing_.size(); }

    // The area a window's menus may use: the screen's available area met with the window's content
    // (and with `anchor`, a rectangle in the window's coordinates, when given); the screen's area
    // when that is empty or there is no window.
    static QRectF anchorFrame(QWidget* window, std::optional<QRectF> anchor = std::nullopt);
    // A rectangle of the window's content in menu coordinates.
    static QRectF toMenu(QWidget* window, const QRectF& rect);

    // A right-click menu: the root card's top-left corner at `point` (menu coordinates).
    void openAt(std::vector<MenuEntry> entries, QWidget* window, QPointF point, double minWidth = 216);
    // A control's menu: under `control` (a rectangle in `window`'s coordinates), start-aligned,
    // flipping above when there is more room there. `joined` draws the card joined to the control
    // when it hangs flush under it.
    void openUnder(std::vector<MenuEntry> entries, const QRectF& control, QWidget* window, double minWidth = 216,
                   double maxWidth = 300, bool joined = false);
    // A card its caller places: the cards stay inside `bounds` (menu coordinates), and `place` gets
    // the card's size (its width and its content's height) and answers the card's frame and the unit
    // point it grows from (y 0 when it opens downward, 1 upward). Closes what is open first; nothing
    // opens for empty entries. No re-click guard: the caller applies its own.
    using Placement = std::function<MenuGeometry::Placed(QSizeF size)>;
    void openPlaced(std::vector<MenuEntry> entries, QWidget* window, const QRectF& bounds, double minWidth,
                    double maxWidth, const Placement& place);

    void closeAll(bool animated);
    // Closes the cards at `depth` and deeper.
    void closeFrom(int depth, bool animated);
    void openChild(MenuLevel& level, int row, bool byKeys);
    // Runs a row: closes the menus and runs its action on the next turn of the event loop, or opens
    // its flyout.
    void activate(MenuLevel& level, std::optional<int> row, bool byKeys);
    // The system log's line of an activation: "activate row 3 Copy", "activate row -1 none" with no
    // row or an entry there that is no row.
    static std::string activationLine(std::optional<int> row, const MenuItem* item);
    // Right after a control opened its menu from the keyboard: light the row that is on, else the first.
    void lightFirstRow();

    // --- keys ---
    bool handleKey(const QKeyEvent& event);
    void selectRow(MenuLevel& card, std::optional<int> row);
    void narrowTo(MenuLevel& card, const QString& text);

    // --- pointer (menu coordinates) ---
    void mouseMoved(QPointF point);
    // A mouse-down; whether it is swallowed. `plainLeft`: a left press without Control.
    bool dismiss(bool plainLeft, QPointF point);
    bool mouseReleased(QPointF point);
    // The deepest card containing the point.
    MenuLevel* cardAt(QPointF point) const;
    static QPointF cardPoint(const MenuLevel& level, QPointF point);

    // A custom entry that handles its own rows registers here while shown.
    struct CustomPanel {
        QUuid owner;
        std::function<bool(const QKeyEvent&)> keys;
        std::function<void()> pressed;
        std::function<void()> lightFirst;
    };
    void registerPanel(CustomPanel panel);
    // Who holds the hooks; none while no panel does.
    std::optional<QUuid> panelOwner() const { return panel_ ? std::optional<QUuid>(panel_->owner) : std::nullopt; }
    // Takes the hooks out when `owner` still holds them.
    void releasePanel(const QUuid& owner);

    // The time since the pointer last closed the menus by a click, and where (toggle guard).
    struct Dismissed {
        double time;
        QPointF point;
    };
    const std::optional<Dismissed>& dismissed() const { return dismissed_; }
    const std::optional<QPointF>& aimStart() const { return aimStart_; }
    bool flyoutPending() const { return flyoutTimer_.pending(); }
    bool aimPending() const { return aimTimer_.pending(); }

    // The pointer's current place in menu coordinates; tests replace it.
    std::function<QPointF()> pointer;
    // What outlives a menu is forgotten: what was typed last and when (the pause alone starts a new
    // word) and the click that last closed a menu (the toggle guard). Tests, whose clocks each start
    // at the same time, start from a controller that has neither.
    void startAfresh() {
        typed_.clear();
        typedAt_ = kNeverTyped;
        dismissed_.reset();
    }

    // How long the parts of the menu take.
    static constexpr double flyoutDelay = 0.1;
    static constexpr double aimGrace = 0.25;
    static constexpr double typeGap = 0.75;
    static constexpr double openSeconds = 0.14;
    static constexpr double closeSeconds = 0.1;
    static constexpr double toggleGuard = 0.4;

signals:
    // The last open card closed (it may still be fading out): the keys are the window's again.
    void allClosed();

private:
    MenuController();
    class Filter;

    static QWidget* menuWindow(QWidget* window);
    // The opening steps both roots share: closes what is open and makes the root level (none when
    // there is nothing to show).
    std::shared_ptr<MenuLevel> openRoot(std::vector<MenuEntry> entries, QWidget* window, double minWidth,
                                        double maxWidth, std::optional<QRectF> bounds = std::nullopt);
    void installMonitors();
    void removeMonitors();
    void showLevel(const std::shared_ptr<MenuLevel>& level, const MenuGeometry::Placed& placed);
    void closeLevel(const std::shared_ptr<MenuLevel>& level, bool animated);
    void aimEnded();
    void flyoutDue(std::weak_ptr<MenuLevel> card, int row);
    bool narrowingKeys(const QKeyEvent& event, MenuLevel& card);
    bool typeAhead(const QString& characters, MenuLevel& card);
    MenuLevel* keyCard() const;
    std::shared_ptr<MenuLevel> strong(const MenuLevel& level) const;
    void hideRowTooltip();

    LevelList levels_;
    QPointer<QWidget> window_;
    QRectF bounds_;
    std::optional<KeyMonitors::Token> keyMonitor_;
    std::optional<int> pressEar_; // the desktop's presses, heard while a menu is open (DragWatch's token)
    Filter* filter_ = nullptr;
    QMetaObject::Connection windowGone_;
    KitTimers::Handle flyoutTimer_;
    KitTimers::Handle aimTimer_;
    std::weak_ptr<MenuLevel> pressed_;
    std::optional<Dismissed> dismissed_;
    std::optional<QPointF> aimStart_;
    int keyDepth_ = 0;
    std::optional<CustomPanel> panel_;
    bool openedByKeys_ = false;
    QString typed_;
    static constexpr double kNeverTyped = -1e9;
    double typedAt_ = kNeverTyped;
    std::vector<std::shared_ptr<MenuLevel>> closing_;
};

// Gives a widget a right-click menu: a right press (or a Control-click) on it opens the entries
// `entries` gives at click time, with the card's corner at the pointer. Other clicks and hovering
// reach the widget as before. Attaching again replaces the entries.
class RightClickCatcher : public QObject {
public:
    using Entries = std::function<std::vector<MenuEntry>()>;
    static RightClickCatcher* attach(QWidget* view, Entries entries);
    void setEntries(Entries entries) { entries_ = std::move(entries); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RightClickCatcher(QWidget* view, Entries entries);
    QPointer<QWidget> view_;
    Entries entries_;
};

} // namespace roza
