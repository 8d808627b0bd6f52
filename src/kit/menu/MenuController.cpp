/*
 * Runs the open menus as a stack, levels_, with the root card first and each flyout one depth
 * further. The openers go through openRoot, which closes what was open and installs the monitors,
 * and then showLevel, which gives the level a panel and pushes it. The monitors send keys to
 * handleKey and pointer events to mouseMoved, dismiss and mouseReleased; these light rows, open
 * flyouts, run actions or close cards. closeFrom cuts the stack at a depth, and closeAll empties
 * it and removes the monitors. RightClickCatcher opens such a menu from a click on a view.
 */
#include "kit/menu/MenuController.h"

#include "desktop/DragWatch.h"
#include "desktop/KeyWindow.h"
#include "desktop/PointerState.h"
#include "kit/design/Spring.h"
#include "kit/dialogs/AttachedOutline.h"
#include "kit/menu/MenuPanel.h"
#include "kit/Tooltips.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// Tooltips are shown and left under this same name, so mouseMoved and hideRowTooltip have to share
// it.
const std::string rowOwner = "menu-row";

// Shift is left out on purpose of the test: a shifted letter still counts as typing.
bool commandKeys(const QKeyEvent& event) {
    return event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Letters and digits, punctuation, symbols and the space: what a narrowing field takes.
bool narrowable(const QString& characters) {
    // all_of is true for an empty range, so a key without text has to be refused first. One
    // character outside the set refuses the whole string.
    if (characters.isEmpty()) return false;
    return std::all_of(characters.begin(), characters.end(), [](QChar c) {
        return c.isLetterOrNumber() || c.isPunct() || c.isSymbol() || c == QLatin1Char(' ');
    });
}

} // namespace

// The event filter standing in for the menu's pointer monitors and window observers while a menu is
// open. A mouse event reaches the filter on the window first and then again on each widget it
// travels to; it is handled once and every later look at it gets the same answer.
class MenuController::Filter : public QObject {
public:
    explicit Filter(MenuController& controller) : controller_(controller) {
        // Installed on the application, so it sees events on their way to any of its objects, not
        // just to the menu's window.
        if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~Filter() override {
        if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            return pointerEvent(watched, static_cast<QSinglePointEvent&>(*event));
        case QEvent::Leave:
            // The pointer left a window, which sends no more moves: the rows follow it to where it is
            // now, as a move there would (outside every card, the lit rows go dark).
            if (watched->isWindowType()) controller_.mouseMoved(controller_.pointer());
            return false;
        case QEvent::ApplicationStateChange:
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) controller_.closeAll(false);
            return false;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Close:
            // Only the window that the menu was opened over counts; moving or hiding another one
            // leaves the cards open.
            if (watched == controller_.window_.data()) controller_.closeAll(false);
            return false;
        case QEvent::WindowStateChange:
            if (watched == controller_.window_.data() && controller_.window_->isMinimized())
                controller_.closeAll(false);
            return false;
        default:
            return false;
        }
    }

private:
    bool pointerEvent(QObject* watched, QSinglePointEvent& event) {
        const bool fromWindow = watched->isWindowType();
        if (!fromWindow && !watched->isWidgetType()) return false;
        const Seen seen{event.type(), event.timestamp(), event.globalPosition()};
        // A widget's event is a repeat if it is the very object handled last, or if it matches in
        // type, time and position one that came through the window, since the widget may receive a
        // new event object. Without this, one release could be handled several times. An event on
        // a window itself is handled afresh.
        if (!fromWindow && (&event == lastEvent_ || (seen == last_ && lastFromWindow_))) return lastAnswer_;
        const bool answer = handle(event);
        // handle may have closed the menus, but removeMonitors deletes this filter with
        // deleteLater, so its fields still exist here.
        last_ = seen;
        lastEvent_ = &event;
        lastFromWindow_ = fromWindow;
        lastAnswer_ = answer;
        return answer;
    }

    bool handle(QSinglePointEvent& event) {
        const QPointF point = event.globalPosition();
        switch (event.type()) {
        case QEvent::MouseMove:
            controller_.mouseMoved(point);
            // Moves are passed on, so the widgets under the pointer still receive them.
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Without the Mac's Control key, which is Meta here as it is for the catcher's Control-click:
            // a Ctrl-click is the Mac's Command-click, a plain left click that closes and is remembered.
            const bool plainLeft = event.button() == Qt::LeftButton && !(event.modifiers() & Qt::MetaModifier);
            return controller_.dismiss(plainLeft, point);
        }
        case QEvent::MouseButtonRelease:
            // Releases of other buttons go on to the widgets, although presses of every button
            // reach dismiss.
            if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton) return false;
            return controller_.mouseReleased(point);
        case QEvent::Wheel: {
            MenuLevel* card = controller_.cardAt(point);
            if (!card) return false;
            // With no pixel delta, a wheel step of angleDelta 120 scrolls by -120 / 4 = -30. Over
            // a card the event is taken, so what lies beneath does not scroll as well.
            if (card->panel)
                card->panel->scrollBy(-static_cast<QWheelEvent&>(event).pixelDelta().y() -
                                      static_cast<QWheelEvent&>(event).angleDelta().y() / 4.0);
            return true;
        }
        default:
            return false;
        }
    }

    struct Seen {
        QEvent::Type type = QEvent::None;
        quint64 time = 0;
        QPointF where;
        bool operator==(const Seen& other) const {
            return type == other.type && time == other.time && where == other.where;
        }
    };
    MenuController& controller_;
    Seen last_;
    // Compared by address only and never read through, as the event is gone once its delivery
    // ends.
    const QEvent* lastEvent_ = nullptr;
    bool lastFromWindow_ = false;
    bool lastAnswer_ = false;
};

MenuController& MenuController::shared() {
    static MenuController* controller = new MenuController(); // lives as long as the process
    return *controller;
}

// Gives the pointer's place where no event carries it: when a window is left, when the aiming time
// runs out and when a flyout falls due.
MenuController::MenuController() : pointer([] { return QPointF(PointerState::location()); }) {}

MenuController::~MenuController() { removeMonitors(); }

// Moves a rectangle from the window's coordinates to global ones, which cards and pointer events
// use: in a window at (100, 50), a control at (10, 20) lands at (110, 70). Without a window the
// rectangle is taken as global already.
QRectF MenuController::toMenu(QWidget* window, const QRectF& rect) {
    if (!window) return rect;
    return rect.translated(QPointF(window->mapToGlobal(QPoint(0, 0))));
}

// Gives the global area that cards may use: the window's content, cut to the screen's available
// part and to the anchor if there is one. A window of 800 by 600 at (100, 100) on an available
// area of 800 by 600 at (0, 0) leaves 700 by 500. If nothing is left, the whole available area is
// used, or the content when there is no screen.
QRectF MenuController::anchorFrame(QWidget* window, std::optional<QRectF> anchor) {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(PointerState::location());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
    if (!window) return visible;
    // The cards are layers inside the window, so its content is the most they can use.
    const QRectF content(QPointF(window->mapToGlobal(QPoint(0, 0))), QSizeF(window->size()));
    QRectF r = content.intersected(visible);
    if (anchor) r = r.intersected(toMenu(window, *anchor));
    if (!r.isEmpty()) return r;
    return visible.isEmpty() ? content : visible;
}

// Cards belong to a top-level window, so a child widget is replaced by its window. The result is
// null when no window is given and none is current.
QWidget* MenuController::menuWindow(QWidget* window) {
    if (!window) window = KeyWindow::current();
    return window ? window->window() : nullptr;
}

std::shared_ptr<MenuLevel> MenuController::openRoot(std::vector<MenuEntry> entries, QWidget* window, double minWidth,
                                                    double maxWidth, std::optional<QRectF> given) {
    const QRectF bounds = given ? *given : anchorFrame(window);
    // Comes before everything that is set up below, because closeAll also removes the monitors and
    // the connection to the old window. It also comes before the check for entries, so opening an
    // empty list closes the menu that was open.
    closeAll(false);
    openedByKeys_ = false;
    if (entries.empty()) return nullptr;
    Tooltips::shared().hide();
    window_ = window;
    bounds_ = bounds;
    // Cards of a window that goes away go with it.
    if (window) windowGone_ = connect(window, &QObject::destroyed, this, [this] { closeAll(false); });
    auto level = std::make_shared<MenuLevel>(std::move(entries), 0, nullptr, minWidth, maxWidth);
    installMonitors();
    // The level is not on the stack yet: the caller places it by its laid-out size and passes it
    // to showLevel.
    return level;
}

// The point is global, like the bounds it is placed in.
void MenuController::openAt(std::vector<MenuEntry> entries, QWidget* window, QPointF point, double minWidth) {
    auto level = openRoot(std::move(entries), menuWindow(window), minWidth, 300);
    if (!level) return;
    showLevel(level, MenuGeometry::placeCard(point, QSizeF(level->width(), level->layout().height), bounds_));
    keyDepth_ = 0;
}

void MenuController::openUnder(std::vector<MenuEntry> entries, const QRectF& control, QWidget* window, double minWidth,
                               double maxWidth, bool joined) {
    window = menuWindow(window);
    const QRectF anchor = toMenu(window, control);
    // The press on a button closes its open menu, and the button's own click then asks for the
    // menu again. A dismissal less than toggleGuard ago, within a point of the button, marks that
    // click, which would otherwise reopen the menu at once.
    if (dismissed_ && FrameClock::now() - dismissed_->time < toggleGuard &&
        anchor.adjusted(-1, -1, 1, 1).contains(dismissed_->point))
        return; // the click that just closed this menu
    auto level = openRoot(std::move(entries), window, minWidth, maxWidth);
    if (!level) return;
    auto placed = MenuGeometry::placeUnder(anchor, QSizeF(level->width(), level->layout().height), bounds_, false,
                                           MenuGeometry::Alignment::leading);
    // Hanging flush under its button (judged on the frame rounded out to whole points), the card is
    // drawn joined to it, its edge put exactly on the button's edge it matched.
    const QRectF whole(placed.frame.toAlignedRect());
    if (joined && AttachedOutline::joins(anchor, whole)) {
        // Has to be set before showLevel, which rounds the frame of a card without a tab and would
        // lose the exact edge.
        level->tab = anchor;
        // The card matches the button either at the left or at the right; if the left edges are a
        // point or more apart, the right edges are aligned.
        const bool startsFlush = std::abs(whole.left() - anchor.left()) < 1;
        const double width = placed.frame.width();
        placed.frame.moveLeft(startsFlush ? anchor.left() : anchor.right() - width);
        // The moved frame needs a new horizontal origin, the button's centre as a share of the
        // card's width: a button from 100 to 220 over a card 240 wide starting at 100 gives (160 -
        // 100) / 240 = 0.25.
        if (width > 0) placed.origin.setX(std::clamp((anchor.center().x() - placed.frame.left()) / width, 0.0, 1.0));
    }
    showLevel(level, placed);
    keyDepth_ = 0;
}

// For callers with their own bounds and placement: the place function is called once the level is
// laid out, as only then is the card's size known.
void MenuController::openPlaced(std::vector<MenuEntry> entries, QWidget* window, const QRectF& bounds, double minWidth,
                                double maxWidth, const Placement& place) {
    auto level = openRoot(std::move(entries), menuWindow(window), minWidth, maxWidth, bounds);
    if (!level) return;
    showLevel(level, place(QSizeF(level->width(), level->layout().height)));
    keyDepth_ = 0;
}

void MenuController::installMonitors() {
    // The key monitor stands for the whole set: while it is there, the filter and the press
    // listener are not added a second time.
    if (keyMonitor_) return;
    filter_ = new Filter(*this);
    keyMonitor_ = KeyMonitors::add([this](const QKeyEvent& event) { return handleKey(event); });
    // A press in another program's window closes the menus at once. The program hears of no such press,
    // and its activation may not change: the shelf's menus open over a window that never takes the
    // keyboard, while another program keeps it.
    if (DragWatch* watch = DragWatch::installed())
        pressEar_ = watch->hearPresses([this](const std::vector<std::uint32_t>& under) {
            if (!DragWatch::anyOwnWindow(under)) closeAll(false);
        });
}

// Each part is checked before it is removed, so this can run when nothing is installed, as it does
// each time openRoot calls closeAll with no menu open.
void MenuController::removeMonitors() {
    if (keyMonitor_) KeyMonitors::remove(*keyMonitor_);
    keyMonitor_.reset();
    if (DragWatch* watch = DragWatch::installed(); watch && pressEar_) watch->stopHearingPresses(*pressEar_);
    pressEar_.reset();
    if (filter_) {
        // Often called from inside the filter's own handler: it stops looking now and goes later.
        if (auto* app = QCoreApplication::instance()) app->removeEventFilter(filter_);
        filter_->deleteLater();
        filter_ = nullptr;
    }
    disconnect(windowGone_);
    // The destructor comes here too, possibly after the application object is gone; the tooltips
    // are then left alone.
    if (QCoreApplication::instance()) hideRowTooltip();
}

void MenuController::hideRowTooltip() { Tooltips::shared().leave(rowOwner); }

void MenuController::showLevel(const std::shared_ptr<MenuLevel>& level, const MenuGeometry::Placed& placed) {
    // Rounded outwards to whole points: a frame at (10.4, 20.6) of 216 by 99.7 becomes (10, 20) of
    // 217 by 101. A joined card keeps its exact frame, because its edge has to meet the button's.
    level->cardFrame = level->tab ? placed.frame : QRectF(placed.frame.toAlignedRect());
    level->origin = placed.origin;
    auto* panel = new MenuPanel(level, window_);
    levels_.push_back(level);
    panel->place();
    // The card is placed now but shown from the event loop, so its opening starts after the
    // current event is done. The weak pointer and the closing test keep a card that was dropped,
    // or has begun to fade out, from being shown again.
    std::weak_ptr<MenuLevel> weak = level;
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (auto live = weak.lock(); live && !live->closing()) live->setShown(true, MenuLevel::glide, openSeconds);
        },
        Qt::QueuedConnection);
}

// Leaves dismissed_ as it is, because openUnder reads it after the menu has closed.
void MenuController::closeAll(bool animated) {
    // Noted before the stack is emptied, so that allClosed is emitted only if a card was open.
    const bool wasOpen = !levels_.empty();
    panel_.reset();
    flyoutTimer_.cancel();
    aimTimer_.cancel();
    // The stack is emptied before any level is closed, because closeLevel may call onClose at
    // once, and that callback should find no open cards. A moved-from vector has no promised
    // content, hence the clear.
    LevelList taken = std::move(levels_);
    levels_.clear();
    pressed_.reset();
    aimStart_.reset();
    for (const auto& level : taken) closeLevel(level, animated);
    removeMonitors();
    if (wasOpen) emit allClosed();
}

void MenuController::closeLevel(const std::shared_ptr<MenuLevel>& level, bool animated) {
    QPointer<MenuPanel> panel = level->panel;
    if (!panel) return;
    // Taken out of the level so that closing the same level twice runs the callback once.
    auto onClose = std::move(level->onClose);
    level->onClose = nullptr;
    if (!animated) {
        panel->orderOut();
        panel->deleteLater();
        if (onClose) onClose();
        return;
    }
    // Off levels_, the card no longer gets keys or clicks; closing_ keeps track of it until its
    // fade has ended.
    closing_.push_back(level);
    level->setClosing(true);
    level->setShown(false, TimingCurve::dismiss(), closeSeconds);
    // The panel is held by a QPointer because it may be destroyed before the time is up, for
    // instance along with its window. The level is dropped and onClose runs either way.
    KitTimers::after(closeSeconds, [this, level, panel, onClose] {
        if (panel) {
            panel->orderOut();
            panel->deleteLater();
        }
        closing_.erase(std::remove(closing_.begin(), closing_.end(), level), closing_.end());
        if (onClose) onClose();
    });
}

// Keeps the cards above the given depth and closes the rest. With three cards open and the keys on
// depth 2, closeFrom(1) leaves the root, clears its open row and brings keyDepth_ to min(2, 0) =
// 0. A depth past the stack does nothing.
void MenuController::closeFrom(int depth, bool animated) {
    if (depth < 0) depth = 0;
    if (depth >= int(levels_.size())) return;
    LevelList removed(levels_.begin() + depth, levels_.end());
    levels_.erase(levels_.begin() + depth, levels_.end());
    if (!levels_.empty()) levels_.back()->setOpenChild(std::nullopt);
    keyDepth_ = std::max(0, std::min(keyDepth_, int(levels_.size()) - 1));
    for (const auto& level : removed) closeLevel(level, animated);
    if (levels_.empty()) emit allClosed();
}

// Finds the owning pointer for a level given by reference. Null means the level is no longer open,
// which openChild uses as a test.
std::shared_ptr<MenuLevel> MenuController::strong(const MenuLevel& level) const {
    for (const auto& open : levels_)
        if (open.get() == &level) return open;
    return nullptr;
}

void MenuController::openChild(MenuLevel& level, int row, bool byKeys) {
    const MenuItem* item = level.item(row);
    if (!item || !item->isEnabled || !item->hasChildren() || !strong(level)) return;
    flyoutTimer_.cancel();
    // The row's flyout is open already. The pointer needs nothing more, while a key moves into the
    // deepest card.
    if (level.openChild() == row && int(levels_.size()) > level.depth() + 1) {
        if (byKeys) {
            MenuLevel& deepest = *levels_.back();
            deepest.light(deepest.firstEnabledRow(), true, true);
            keyDepth_ = deepest.depth();
        }
        return;
    }
    // Closes a flyout of another row. It also clears this level's open row, so setOpenChild has to
    // come after it.
    closeFrom(level.depth() + 1, false);
    // A flyout made up of custom entries alone gets no minimum width; with one ordinary entry
    // among them, the minimum is 216.
    const bool allCustom = std::all_of(item->children.begin(), item->children.end(),
                                       [](const MenuEntry& e) { return e.kind() == MenuEntry::Case::custom; });
    auto child =
        std::make_shared<MenuLevel>(item->children, level.depth() + 1, item->narrowing, allCustom ? 0 : 216, 300);
    level.setOpenChild(row);
    level.light(row, false, true);
    const auto placed =
        MenuGeometry::placeFlyout(level.rowFrame(row), QSizeF(child->width(), child->layout().height), bounds_);
    showLevel(child, placed);
    // Opened by the pointer, the flyout starts with no row lit here and the keys stay on their
    // card.
    if (byKeys) {
        child->light(child->firstEnabledRow(), true, true);
        keyDepth_ = child->depth();
    }
}

// Gives "activate row 4 Sort by" for a row with an item and "activate row -1 none" when no row is
// lit.
std::string MenuController::activationLine(std::optional<int> row, const MenuItem* item) {
    return "activate row " + std::to_string(row.value_or(-1)) + " " +
           (item ? item->title.toStdString() : std::string("none"));
}

void MenuController::activate(MenuLevel& level, std::optional<int> row, bool byKeys) {
    const MenuItem* item = row ? level.item(*row) : nullptr;
    // Logged before the checks, so an activation that is refused leaves a line as well.
    SystemLog::info("menu", activationLine(row, item));
    if (!item || !item->isEnabled) return;
    // A row with children opens them, unless clickRuns makes it act like a plain row.
    if (!item->hasChildren() || item->clickRuns) {
        // Copied first, because closeAll gives up the level that holds the item. The action is
        // then queued, so it runs after the current key or click has been dealt with and the stack
        // is empty.
        auto action = item->action;
        closeAll(true);
        QMetaObject::invokeMethod(
            this,
            [action] {
                if (action) action();
            },
            Qt::QueuedConnection);
        return;
    }
    openChild(level, *row, byKeys);
}

void MenuController::lightFirstRow() {
    if (levels_.empty()) return;
    openedByKeys_ = true;
    if (panel_ && panel_->lightFirst) panel_->lightFirst();
    MenuLevel& root = *levels_.front();
    std::optional<int> row;
    // The first enabled row that is on wins over the first enabled row: in the "Fit" sample that
    // is "Responsive". A menu with nothing on starts at its first enabled row.
    for (const auto& slot : root.rowSlots())
        if (slot.enabled && root.item(slot.entry) && root.item(slot.entry)->isOn) {
            row = slot.entry;
            break;
        }
    if (!row) row = root.firstEnabledRow();
    root.light(row, false, true);
}

void MenuController::registerPanel(CustomPanel panel) {
    // Registering again under the same owner keeps the panel already held; another owner's panel
    // replaces it.
    if (panel_ && panel_->owner == panel.owner) return;
    panel_ = std::move(panel);
}

void MenuController::releasePanel(const QUuid& owner) {
    // The owner is compared so that a late release by an earlier panel does not drop the one that
    // took its place.
    if (panel_ && panel_->owner == owner) panel_.reset();
}

// --- keys ---

MenuLevel* MenuController::keyCard() const {
    if (levels_.empty()) return nullptr;
    // Clamped, so an outdated keyDepth_ still gives an open card.
    const int index = std::clamp(keyDepth_, 0, int(levels_.size()) - 1);
    return levels_[std::size_t(index)].get();
}

// True means the menu took the key, false that the window should have it. A custom panel is asked
// first, but only while the keys are on the root card, then the narrowing field of the deepest
// card, then the keys common to all menus.
bool MenuController::handleKey(const QKeyEvent& event) {
    if (levels_.empty()) return false;
    // It neither closes the menu nor reaches a custom panel; the window has it as if no menu were open.
    if (KeyMonitors::modifierAlone(event.key())) return false;
    if (keyDepth_ == 0 && panel_ && panel_->keys && panel_->keys(event)) return true;
    // narrowingKeys can change keyDepth_ and still return false, so the card for the keys is
    // looked up only after it.
    if (levels_.back()->narrowing() && narrowingKeys(event, *levels_.back())) return true;
    // Keep the card alive through whatever the key does to the list.
    std::shared_ptr<MenuLevel> card = strong(*keyCard());
    const bool repeat = event.isAutoRepeat();
    const bool command = commandKeys(event);
    const int key = event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Repeats of a held key are taken but activate nothing, so one long press runs one action.
        if (!repeat) activate(*card, card->lit(), true);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Returns false although the menu closes, so that Tab still reaches the window.
        closeAll(true);
        return false;
    case Qt::Key_Space:
        if (repeat) return true;
        // Soon after a typed letter, a space belongs to the text, as in "sort by"; otherwise it
        // activates the lit row.
        if (FrameClock::now() - typedAt_ >= typeGap) {
            activate(*card, card->lit(), true);
            return true;
        }
        typeAhead(QStringLiteral(" "), *card);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        if (command) {
            closeAll(false);
            return false;
        }
        // Looks for a delete row from the card with the keys up to the root and activates the
        // nearest. The loop has to stop there, as activate may have emptied levels_.
        for (int depth = card->depth(); depth >= 0; --depth) {
            MenuLevel& level = *levels_[std::size_t(depth)];
            if (auto row = level.deleteRow()) {
                activate(level, row, true);
                break;
            }
        }
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_Left:
        // In a flyout both keys go back one card and light its row again. On the root only Escape
        // closes the menu; Left is taken without effect.
        if (card->depth() > 0) {
            const int depth = card->depth();
            closeFrom(depth, true);
            keyDepth_ = depth - 1;
            MenuLevel& deepest = *levels_.back();
            deepest.light(deepest.lit(), false, true);
        } else if (key == Qt::Key_Escape) {
            closeAll(true);
        }
        return true;
    case Qt::Key_Right:
        if (card->lit()) openChild(*card, *card->lit(), true);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        selectRow(*card, card->step(key == Qt::Key_Down ? 1 : -1));
        return true;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        selectRow(*card, card->firstEnabledRow());
        return true;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        selectRow(*card, card->lastEnabledRow());
        return true;
    default:
        break;
    }
    // A shortcut that the menu does not use closes it and goes on to the window.
    if (command) {
        closeAll(false);
        return false;
    }
    return typeAhead(event.text(), *card);
}

bool MenuController::typeAhead(const QString& characters, MenuLevel& card) {
    if (characters.isEmpty()) return false;
    const QChar first = characters.front();
    if (!(first.isLetterOrNumber() || first.isPunct() || first.isSpace())) return false;
    const double now = FrameClock::now();
    // The gap is measured from the last key, not the first: "s" and then "o" within typeGap search
    // for "so", while a later "o" starts over.
    if (now - typedAt_ < typeGap)
        typed_ += characters;
    else
        typed_ = characters;
    typedAt_ = now;
    selectRow(card, MenuGeometry::typeAhead(typed_, card.typeAheadRows(), card.lit()));
    // The key counts as taken even if no row matches, in which case selectRow leaves the lit row
    // alone.
    return true;
}

void MenuController::selectRow(MenuLevel& card, std::optional<int> row) {
    if (!row) return;
    // A flyout belongs to its opener, so lighting another row closes it; lighting the opener again
    // keeps it.
    if (card.openChild() && card.openChild() != row) closeFrom(card.depth() + 1, false);
    card.light(row, true, true);
}

// Handles keys for a card with a narrowing field. False hands the key back to handleKey, which is
// how the arrows, Return and, with nothing typed, Escape do their usual work.
bool MenuController::narrowingKeys(const QKeyEvent& event, MenuLevel& card) {
    const bool typing = !card.typed().isEmpty();
    const bool command = commandKeys(event);
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_PageUp:
    case Qt::Key_End:
    case Qt::Key_PageDown:
        // Once there is text, the list keys act on the narrowed card, even if the keys were on
        // another one.
        if (typing) keyDepth_ = card.depth();
        return false;
    case Qt::Key_Backspace:
        // Turns "abc" into "ab", or clears it all with a command key. Backspace is taken even with
        // no text, so that it never activates a delete row.
        if (typing) narrowTo(card, command ? QString() : card.typed().chopped(1));
        return true;
    case Qt::Key_Escape:
        // The first Escape clears the text and the next one closes the card.
        if (!typing) return false;
        narrowTo(card, QString());
        return true;
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return false;
    default:
        break;
    }
    if (command) return false;
    const QString characters = event.text();
    // A space cannot start the text, so with nothing typed it still reaches handleKey and can
    // activate the lit row.
    if (!narrowable(characters) || (!typing && characters.startsWith(QLatin1Char(' ')))) return false;
    narrowTo(card, card.typed() + characters);
    return true;
}

void MenuController::narrowTo(MenuLevel& card, const QString& text) {
    if (text == card.typed()) return;
    // Narrowing changes the rows, and the opener of a flyout may not be among those left, so
    // deeper cards close first.
    closeFrom(card.depth() + 1, false);
    card.narrow(text, bounds_.adjusted(12, 12, -12, -12));
    keyDepth_ = card.depth();
    card.light(card.firstEnabledRow(), false, false);
    hideRowTooltip();
}

// --- pointer ---

QPointF MenuController::cardPoint(const MenuLevel& level, QPointF point) {
    // Converts to the card's scrolled content: in a card at y 100 scrolled by 40, a point at y 150
    // is at 150 - 100 + 40 = 90.
    return QPointF(point.x() - level.cardFrame.x(), point.y() - level.cardFrame.y() + level.scrollOffset);
}

MenuLevel* MenuController::cardAt(QPointF point) const {
    // Searched from the deepest card up, so where a flyout overlaps its parent the flyout gets the
    // point.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
        if ((*it)->cardFrame.contains(point)) return it->get();
    return nullptr;
}

void MenuController::mouseMoved(QPointF point) {
    MenuLevel* c = cardAt(point);
    if (!c) {
        flyoutTimer_.cancel();
        // Off the cards, a row with an open flyout stays lit, and a card with typed text keeps its
        // lit row for the keys.
        for (const auto& level : levels_) {
            if (level->openChild())
                level->light(level->openChild(), false, true);
            else if (level->typed().isEmpty())
                level->unlight();
        }
        hideRowTooltip();
        return;
    }
    std::shared_ptr<MenuLevel> card = strong(*c);
    keyDepth_ = card->depth();
    // Relights the openers of the shallower cards, so the path to the card under the pointer stays
    // visible. Levels are in depth order, so the loop can stop at this card.
    for (const auto& level : levels_) {
        if (level->depth() >= card->depth()) break;
        if (level->openChild()) level->light(level->openChild(), false, true);
    }
    const QPointF local = cardPoint(*card, point);
    if (card->isOverSearch(local)) {
        hideRowTooltip();
        return;
    }
    if (card->isOverAnyCustom(local)) {
        card->unlight();
        hideRowTooltip();
        return;
    }
    std::optional<int> row = MenuGeometry::rowAt(card->rowSlots(), local);
    const bool flyoutOpen = card->openChild() && int(levels_.size()) > card->depth() + 1;
    if (flyoutOpen) {
        if (row != card->openChild()) {
            const QRectF flyout = levels_[std::size_t(card->depth() + 1)]->cardFrame;
            // On a slanted way to the flyout, the pointer crosses other rows. As long as it heads
            // from aimStart_ towards the flyout, the opener stays lit, and each such move starts
            // aimGrace again.
            if (aimStart_ && MenuGeometry::aimsAt(point, *aimStart_, flyout)) {
                aimTimer_.cancel();
                aimTimer_ = KitTimers::after(aimGrace, [this] { aimEnded(); });
                row = card->openChild();
            }
        } else {
            // Every move on the opener renews the starting point, so aiming is judged from where
            // the pointer left that row.
            aimStart_ = point;
            aimTimer_.cancel();
        }
    }
    card->light(row, false, true);
    const std::optional<int> lit = card->lit();
    const bool openerLit = lit && card->openChild() == lit;
    if (!openerLit) {
        if (card->openChild()) {
            closeFrom(card->depth() + 1, false);
            aimStart_.reset();
        }
        // Each move cancels and restarts the wait, so a flyout opens once the pointer has rested
        // on its row for flyoutDelay.
        flyoutTimer_.cancel();
        if (lit) {
            const MenuItem* item = card->item(*lit);
            if (item && item->isEnabled && item->hasChildren()) {
                std::weak_ptr<MenuLevel> weak = card;
                const int opener = *lit;
                flyoutTimer_ = KitTimers::after(flyoutDelay, [this, weak, opener] { flyoutDue(weak, opener); });
            }
        }
    }
    // The row's own tooltip.
    const std::optional<int> under = card->rowUnder(local);
    const MenuItem* item = under ? card->item(*under) : nullptr;
    if (item && item->tooltip && !item->tooltip->isEmpty()) {
        std::weak_ptr<MenuLevel> weak = card;
        const int index = *under;
        Tooltips::shared().show(
            rowOwner, *item->tooltip, std::nullopt,
            [weak, index]() -> std::optional<QRectF> {
                // Asked again at each call, so the tooltip gets the row's current frame, and none
                // once the card is gone.
                if (auto live = weak.lock()) return live->rowFrame(index);
                return std::nullopt;
            },
            [this] { return bounds_; }, card->panel ? card->panel->window() : window_.data());
    } else {
        hideRowTooltip();
    }
}

// With no starting point left, the replayed move cannot count as aiming: the row under the pointer
// is lit, and the flyout closes if that is not its opener.
void MenuController::aimEnded() {
    aimStart_.reset();
    mouseMoved(pointer());
}

void MenuController::flyoutDue(std::weak_ptr<MenuLevel> card, int row) {
    auto live = card.lock();
    if (!live || live->lit() != row) return;
    // Starts the aim where the pointer rests, so it can head for the new flyout without first
    // moving on the opener.
    aimStart_ = pointer();
    openChild(*live, row, false);
}

// Handles a press of any button; true keeps it from the widgets beneath.
bool MenuController::dismiss(bool plainLeft, QPointF point) {
    if (panel_ && panel_->pressed) panel_->pressed();
    if (!levels_.empty() && levels_.front()->tab) {
        const QRectF tab = *levels_.front()->tab;
        const QRectF card = levels_.front()->cardFrame;
        // Covers the button's last 3 points and the gap down to the card: with the button's bottom
        // at 128 and the card's top at 132, it runs from 125 and is 7 high.
        const QRectF strip(tab.left(), tab.bottom() - 3, tab.width(), card.top() - (tab.bottom() - 3));
        if (strip.contains(point)) {
            // Wherever in the strip the press was, a point on the button's own edge is stored, so
            // openUnder recognises the dismissal.
            dismissed_ = Dismissed{FrameClock::now(), QPointF(strip.center().x(), strip.top())};
            closeAll(true);
            return true;
        }
    }
    if (MenuLevel* card = cardAt(point)) {
        const QPointF local = cardPoint(*card, point);
        // Custom content gets its own presses, and with pressed_ cleared the release will not
        // activate a row.
        if (card->isOverAnyCustom(local)) {
            pressed_.reset();
            return false;
        }
        if (card->isOverSearch(local))
            pressed_.reset();
        else
            pressed_ = strong(*card);
        Tooltips::shared().hide();
        return true;
    }
    // Only a plain left click is remembered for openUnder. Any other press forgets the last one,
    // and in both cases the press goes on to what lies beneath.
    if (plainLeft)
        dismissed_ = Dismissed{FrameClock::now(), point};
    else
        dismissed_.reset();
    closeAll(true);
    return false;
}

bool MenuController::mouseReleased(QPointF point) {
    MenuLevel* c = cardAt(point);
    if (!c) {
        pressed_.reset();
        return false;
    }
    std::shared_ptr<MenuLevel> card = strong(*c);
    const QPointF local = cardPoint(*card, point);
    if (card->isOverAnyCustom(local)) return false;
    // Press and release have to be on the same card, though not on the same row, so a press can
    // slide to another row before it is let go.
    if (pressed_.lock() == card && !card->isOverSearch(local)) {
        const auto under = card->rowUnder(local);
        const MenuItem* item = under ? card->item(*under) : nullptr;
        // A release on a disabled row does nothing and leaves the menu open.
        if (!(item && !item->isEnabled)) {
            // activate goes by the lit row, so that is brought up to date with the release point
            // first.
            mouseMoved(point);
            activate(*card, card->lit(), false);
        }
    }
    pressed_.reset();
    return true;
}

// --- right-click menus ---

RightClickCatcher::RightClickCatcher(QWidget* view, Entries entries)
    : QObject(view), view_(view), entries_(std::move(entries)) {
    view->installEventFilter(this);
    // With this policy Qt delivers right-button presses to the view itself and does not defer the
    // context menu to its parent.
    view->setContextMenuPolicy(Qt::PreventContextMenu);
}

// Keeps one catcher per view: attaching again swaps the entries in the one that is there, so a
// click does not open two menus. A new catcher is a child of the view and is deleted with it.
RightClickCatcher* RightClickCatcher::attach(QWidget* view, Entries entries) {
    if (!view) return nullptr;
    // The catcher has no meta-object of its own, so Qt's child lookup by type would take any child.
    for (QObject* child : view->children()) {
        if (auto* existing = dynamic_cast<RightClickCatcher*>(child)) {
            existing->setEntries(std::move(entries));
            return existing;
        }
    }
    return new RightClickCatcher(view, std::move(entries));
}

bool RightClickCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_.data()) return false;
    if (event->type() == QEvent::ContextMenu) return true; // never the system's menu
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto& mouse = static_cast<QMouseEvent&>(*event);
    const bool right = mouse.button() == Qt::RightButton;
    // The Mac's Control key is Meta here; Ctrl is Command, whose clicks belong to the view.
    const bool controlClick = mouse.button() == Qt::LeftButton && (mouse.modifiers() & Qt::MetaModifier);
    if (!right && !controlClick) return false;
    Tooltips::shared().hide();
    // The entries are made at each click, so they can reflect the state at that moment. An empty
    // list opens nothing, yet the press is still taken from the view.
    std::vector<MenuEntry> entries = entries_ ? entries_() : std::vector<MenuEntry>{};
    if (entries.empty()) return true;
    MenuController::shared().openAt(std::move(entries), view_->window(), mouse.globalPosition(), 216);
    return true;
}

} // namespace roza
