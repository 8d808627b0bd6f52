// The grid's keys and its right-click menu. The canvas only routes: the controller builds the menu
// rows and performs every item action.
//
// Modifiers are read as the program's key words name them: Ctrl is Command, Meta is Control and
// Alt is Option.

#include "UI/Grid/GridCanvas.h"

#include "desktop/MacKeyCodes.h"
#include "kit/design/Spring.h"
#include "kit/KeyFocus.h"
#include "kit/menu/MenuController.h"
#include "UI/Grid/GridController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

namespace roza {

namespace {

// The key codes of the keys the grid answers.
constexpr std::uint16_t kReturn = 36;
constexpr std::uint16_t kEnter = 76;
constexpr std::uint16_t kSpace = 49;
constexpr std::uint16_t kDelete = 51;
constexpr std::uint16_t kForwardDelete = 117;
constexpr std::uint16_t kEscape = 53;

std::optional<GridMove> arrowOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return GridMove::left;
    case Qt::Key_Right:
        return GridMove::right;
    case Qt::Key_Up:
        return GridMove::up;
    case Qt::Key_Down:
        return GridMove::down;
    default:
        return std::nullopt;
    }
}

} // namespace

bool GridCanvas::handleKey(const QKeyEvent& event) {
    GridController* c = controller_.data();
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool command = mods & Qt::ControlModifier;
    const bool control = mods & Qt::MetaModifier;
    const bool option = mods & Qt::AltModifier;
    const std::optional<MacKeyCodes::Key> key = MacKeyCodes::fromEvent(event);
    AppModel* model = c ? c->model.data() : nullptr;

    // The right-click menu from the keys, the Menu key or Shift+F10: the ringed card's, at its middle;
    // the grid's own with no card ringed.
    if (KeyFocus::opensMenu(event)) {
        QPointF at(width() / 2.0, std::min(double(height()), scrollOffset() + 40.0));
        if (const std::optional<std::string> focused = model ? model->focusedItem() : std::nullopt; focused && c)
            if (const std::optional<std::size_t> place = c->placeOf(*focused);
                place && *place < layoutInfo_.frames.size() && !layoutInfo_.frames[*place].isZero())
                at = QPointF(layoutInfo_.frames[*place].midX(), layoutInfo_.frames[*place].midY());
        showMenu(at, mapToGlobal(at));
        return true;
    }

    if (key) {
        switch (key->code) {
        case kReturn:
        case kEnter:
            if (!command && !control && model && model->focusedItem() && model->selection().size() < 2) {
                const std::string id = *model->focusedItem();
                const std::optional<LibraryItem> item = c->item(id);
                if (item && item->kind != "font") {
                    c->focus(id, true);
                    GridController::openFullHook(id);
                }
            }
            return true;
        case kSpace:
            if (!command && !control && c) c->quickLook();
            return true;
        case kDelete:
        case kForwardDelete:
            if (!option && c) c->moveToTrash(c->targetIds());
            return true;
        case kEscape:
            // A band or picks to let go of take the key. With neither, it goes on to the window, which
            // leaves full screen with it: on this desktop Escape is how a person gets out of a program's
            // full screen, and a grid that always kept the key would leave F11 the only way out.
            if (cancelMarquee()) return true;
            if (!model || (model->selection().empty() && !model->focusedItem())) return false;
            if (c) c->clearPicks();
            return true;
        default:
            break;
        }
        if (key->character == "s" && !control && !option && !command && !shift && model &&
            model->selection().size() > 1 && c->route.kind() != Route::Case::trash) {
            c->savePicked();
            return true;
        }
    }
    if (const std::optional<GridMove> move = arrowOf(event.key()); move && !control && !option && !command) {
        arrowMove(*move, shift);
        return true;
    }
    return false;
}

void GridCanvas::arrowMove(GridMove move, bool extend) {
    GridController* c = controller_.data();
    AppModel* model = c ? c->model.data() : nullptr;
    if (!model) return;
    std::optional<std::size_t> from;
    if (const auto& focused = model->focusedItem()) from = c->placeOf(*focused);
    // The card beside it may be one not laid yet.
    if (!shapes_.empty()) layOutThrough(shapes_.size() - 1);
    const std::optional<std::size_t> next = layoutInfo_.neighbour(from, move);
    if (!next) return;
    if (*next < c->items.size()) {
        const std::string id = c->items[*next].id;
        if (extend)
            c->extendPick(id);
        else if (!model->selection().empty())
            c->togglePick(id, true);
        else
            c->focus(id, true);
    }
    if (*next >= layoutInfo_.frames.size()) return;
    QScrollArea* scroll = scrollView();
    if (!scroll) return;
    // The card with room above and below it, scrolled to by the least that shows it.
    const GridRect& frame = layoutInfo_.frames[*next];
    const double top = frame.minY() - kArrowScrollRoom;
    const double bottom = frame.maxY() + kArrowScrollRoom;
    const double shown = scroll->viewport()->height();
    const double offset = scrollOffset();
    if (top < offset)
        scrollTo(std::max(top, 0.0));
    else if (bottom > offset + shown)
        scrollTo(std::min(top, bottom - shown));
}

void GridCanvas::showMenu(QPointF at, QPointF global) {
    GridController* c = controller_.data();
    if (!c) return;
    std::vector<MenuEntry> entries;
    if (const auto hit = cardAt(at))
        entries = c->cardMenu(hit->first);
    else
        entries = c->backgroundMenu();
    if (entries.empty() || !hasWindow()) return;
    MenuController& menus = MenuController::shared();
    // The right click that just closed a menu at this spot does not open one again at once.
    if (const auto& dismissed = menus.dismissed();
        dismissed && FrameClock::now() - dismissed->time < MenuController::toggleGuard &&
        QRectF(global, QSizeF(0, 0)).adjusted(-1, -1, 1, 1).contains(dismissed->point))
        return;
    // Six points below the pointer (above it when there is more room there), starting at the pointer
    // and held inside the screen; it grows from the pointer's share of its width.
    const QRectF pointer(global, QSizeF(0, 0));
    const QRectF room = MenuController::anchorFrame(window());
    menus.openPlaced(std::move(entries), window(), room, 216, 300, [pointer, room](QSizeF size) {
        return MenuGeometry::placeUnder(pointer, size, room, false, MenuGeometry::Alignment::leading);
    });
}

void GridCanvas::selectAll() {
    if (GridController* c = controller_.data()) c->selectAll();
}

void GridCanvas::copy() {
    if (GridController* c = controller_.data()) c->copy(c->targetIds());
}

void GridCanvas::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GridCanvas::event(QEvent* event) {
    // The right button opens the program's own menu; the left button's presses are the pointer's.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto& mouse = static_cast<QMouseEvent&>(*event);
        if (mouse.button() == Qt::RightButton) {
            showMenu(mouse.position(), mouse.globalPosition());
            mouse.accept();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace roza
