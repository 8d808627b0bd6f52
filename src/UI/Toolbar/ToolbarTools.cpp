/*
 * Opens a tool's card beside its button and keeps the state that lights the buttons. `openMenu`
 * builds the rows, hands them to the menu controller with a placing callback, then passes the
 * first card to `markOpen`; the watch set on that card later calls `menuClosed`, and a timer calls
 * `endSettling`. Those later steps can arrive late or out of turn, so they first check that the
 * card or tool they were meant for is still the current one.
 */
#include "UI/Toolbar/ToolbarTools.h"

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuWatch.h"
#include "model/AppModel.h"
#include "UI/Toolbar/FilterPanel.h"
#include "UI/Toolbar/plain/ToolbarPlacement.h"
#include "UI/Toolbar/plain/ToolbarText.h"
#include "UI/Toolbar/ToolbarMenus.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <limits>

namespace roza {

namespace {

QRectF qrect(const GridRect& r) { return QRectF(r.x, r.y, r.width, r.height); }
GridRect plain(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

} // namespace

ToolbarTools& ToolbarTools::shared() {
    static ToolbarTools* tools = new ToolbarTools; // lives as long as the process
    return *tools;
}

// An equal value is not announced. Each field is announced by itself, so a listener can run
// between two assignments of one update, with `open_` already set and `held_` not yet.
template <class T> void ToolbarTools::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

void ToolbarTools::setCount(int count) { assign(count_, count); }

void ToolbarTools::openMenu(ToolbarTool tool, AppModel& model) {
    const GridRect button = places_.frame(tool);
    if (button.isZero() || button.isEmpty()) return; // not laid out yet
    QWidget* window = MainWindowSlot::window();
    if (!window) window = QApplication::activeWindow();
    QWidget* content = window ? MainWindowSlot::content() : nullptr;
    if (!content) content = window;
    MenuController& menus = MenuController::shared();

    const double contentHeight = content ? content->height() : std::numeric_limits<double>::max();
    // The button frames and this area are in the window content's coordinates; they are moved to
    // the screen and the window separately below.
    const GridRect area = ToolbarPlacement::area(places_.bar, contentHeight);
    std::vector<MenuEntry> entries;
    switch (tool) {
    case ToolbarTool::sort:
        entries = sortMenuEntries(model);
        break;
    case ToolbarTool::filter:
        entries = filterMenuEntries(model);
        break;
    case ToolbarTool::add:
        entries = addMenuEntries(model);
        break;
    }
    const ToolbarPlacement::Widths widths = ToolbarPlacement::widthsFor(tool);

    // Window content coordinates to the menus' screen coordinates.
    const QPointF offset = content ? QPointF(content->mapToGlobal(QPoint(0, 0))) : QPointF();
    const QRectF onScreen = qrect(button).translated(offset);
    std::optional<ToolbarPlacement::Dismissal> dismissed;
    if (const auto& last = menus.dismissed())
        dismissed = ToolbarPlacement::Dismissal{last->time, last->point.x(), last->point.y()};
    // A press on the button of an open card first dismisses that card; without this test the same
    // click would open it again. The button is given in screen coordinates to match the
    // dismissal's point.
    if (!ToolbarPlacement::justDismissedOn(dismissed, FrameClock::now(), plain(onScreen))) {
        QRectF areaInWindow = qrect(area);
        if (content && window && content != window)
            areaInWindow.translate(QPointF(content->mapTo(window, QPoint(0, 0))));
        const QRectF bounds = MenuController::anchorFrame(window, areaInWindow);
        // The card's size is known only when the controller calls back, so the callback keeps its
        // own copies of the tool and the frames rather than references to these locals.
        menus.openPlaced(
            std::move(entries), window, bounds, widths.narrowest, widths.widest, [tool, onScreen, bounds](QSizeF size) {
                const auto placed =
                    ToolbarPlacement::place(tool, plain(onScreen), plain(bounds), size.width(), size.height());
                return MenuGeometry::Placed{qrect(placed.frame), QPointF(placed.originX, placed.originY)};
            });
    }
    if (!menus.isOpen()) return;
    const std::shared_ptr<MenuLevel> first = menus.levels().front();
    // Taken before a row can be picked, so a joined button can keep these words while its card is
    // open.
    const std::string words = ToolbarText::sortButtonLabel(model.view().sort);
    markOpen(first, tool, first->tab.has_value(), words, model.isNarrowed());
    MenuWatch::shared().watch(first, QStringLiteral("toolbar"), [tool] { ToolbarTools::shared().menuClosed(tool); });
}

void ToolbarTools::markOpen(const std::shared_ptr<MenuLevel>& card, ToolbarTool tool, bool joined,
                            const std::string& sortWords, bool narrowed) {
    // The mark may run after this call, so neither the card nor this object is kept alive by it.
    std::weak_ptr<MenuLevel> weak = card;
    QPointer<ToolbarTools> self(this);
    auto mark = [self, weak, tool, joined, sortWords, narrowed] {
        if (!self) return;
        const auto live = weak.lock();
        const auto& levels = MenuController::shared().levels();
        // A card closed or replaced before it was drawn must not light its button, since its
        // closing may already have been handled.
        if (!live || levels.empty() || levels.front() != live) return;
        self->assign(self->open_, std::optional<ToolbarTool>(tool));
        self->assign(self->settling_, std::optional<ToolbarTool>());
        self->assign(self->attached_, joined);
        self->assign(self->held_, joined ? std::optional<Held>(Held{sortWords, narrowed}) : std::nullopt);
    };
    // A card apart from its button has no shared outline to wait for and is marked now.
    if (!joined) {
        mark();
        return;
    }
    card->whenDrawn(std::move(mark)); // at once when already drawn
}

void ToolbarTools::menuClosed(ToolbarTool tool) {
    // Leaves the state alone when another tool has taken over: if Filter is already marked open
    // when Sort's close arrives, Filter stays open.
    if (open_ != tool) return;
    assign(open_, std::optional<ToolbarTool>());
    assign(attached_, false);
    assign(held_, std::optional<Held>());
    assign(settling_, std::optional<ToolbarTool>(tool));
    QPointer<ToolbarTools> self(this);
    KitTimers::after(IllustrationView::reduceMotion() ? 0 : settleSeconds, [self, tool] {
        if (self) self->endSettling(tool);
    });
}

void ToolbarTools::endSettling(ToolbarTool tool) {
    // A timer belongs to one tool. If Sort's fires after Filter began to settle, or after Sort was
    // marked open again, there is nothing to clear.
    if (settling_ == tool) assign(settling_, std::optional<ToolbarTool>());
}

} // namespace roza
