// The grid canvas under the pointer: which card and which of its parts the pointer is over (the pick
// control, the expand control or the body), the hover look and cursor that follow, the quick look of
// a resting pointer on the expand control, and what the left button does: open, pick, extend, pin
// the quick look, drag items out of the program, or hand a press on empty space to the rubber band.

#include "desktop/PointerState.h"
#include "UI/Drag/DragOut.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace roza {

namespace {

constexpr double kIconTile = 56;
constexpr double kIconCheck = 12;
constexpr double kIconCheckAt = 3;
constexpr double kIconCheckGrow = 4;
constexpr double kPickSide = 28;
constexpr double kPickCentre = 8; // half the badge's height: the caption line 14, plus 2
constexpr double kExpandSide = 20;

bool commandOrControl(Qt::KeyboardModifiers modifiers) { return modifiers & (Qt::ControlModifier | Qt::MetaModifier); }

} // namespace

// --- hit tests -----------------------------------------------------------------------------------

std::optional<std::pair<std::string, CardView*>> GridCanvas::cardAt(QPointF point) const {
    for (const auto& [id, card] : built_)
        if (!card->isHidden() && card->frame().contains(point)) return std::make_pair(id, card.get());
    return std::nullopt;
}

CardState::Part GridCanvas::partAt(const CardView& card, QPointF point) const {
    if (!card.item) return CardState::Part::none;
    const QPointF p = point - card.frame().topLeft();
    const double W = card.frame().width();
    const double H = card.frame().height();
    const double c = look_.chipInset;
    const std::string& kind = card.item->kind;
    if (!look_.trash) {
        QRectF pick;
        if (kind == "icon")
            pick =
                QRectF((W - kIconTile) / 2 + kIconCheckAt, (H - kIconTile) / 2 + kIconCheckAt, kIconCheck, kIconCheck)
                    .adjusted(-kIconCheckGrow, -kIconCheckGrow, kIconCheckGrow, kIconCheckGrow);
        else
            pick = QRectF(W - c - kPickCentre - kPickSide / 2, c + kPickCentre - kPickSide / 2, kPickSide, kPickSide);
        if (pick.contains(p)) return CardState::Part::pick;
    }
    if (kind != "font" && kind != "link" &&
        QRectF(W - c - kExpandSide, H - c - kExpandSide, kExpandSide, kExpandSide).contains(p))
        return CardState::Part::expand;
    return CardState::Part::none;
}

// --- hover ---------------------------------------------------------------------------------------

void GridCanvas::restateCard(const std::optional<std::string>& id) {
    if (!id) return;
    auto found = built_.find(*id);
    if (found == built_.end()) return;
    found->second->applyState(look_, cardState(*id));
}

void GridCanvas::updateHover(std::optional<QPointF> point, bool clear) {
    const bool busy = GridController::viewerShowingHook && GridController::viewerShowingHook();
    std::optional<std::string> id;
    CardState::Part part = CardState::Part::none;
    if (!clear && !busy && point) {
        if (auto hit = cardAt(*point)) {
            id = hit->first;
            part = partAt(*hit->second, *point);
        }
    }
    if (!busy) {
        if (marqueeActive())
            setCursor(Qt::CrossCursor);
        else
            setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (id == hovered_ && part == hoverPart_) return;

    const std::optional<std::string> oldId = hovered_;
    const CardState::Part oldPart = hoverPart_;
    hovered_ = id;
    hoverPart_ = part;
    restateCard(oldId);
    if (oldId != id) restateCard(id);

    if (part != CardState::Part::expand) {
        if (oldPart == CardState::Part::expand) {
            previewTimer_.cancel();
            previewTimer_ = {};
            if (GridController::closeQuickLookHook) GridController::closeQuickLookHook();
        }
        return;
    }
    if (oldPart == CardState::Part::expand && oldId == id) return; // the timer runs on
    previewTimer_.cancel();
    const std::string shown = *id;
    previewTimer_ = KitTimers::after(kPreviewDelay, [shown] {
        if (GridController::quickLookHook) GridController::quickLookHook(shown, false);
    });
}

void GridCanvas::setHover(std::optional<std::string> id, CardState::Part part) {
    // Set from outside (the snapshot switches, the probes): a pending test of the real pointer
    // would take it away again.
    hoverRest_.cancel();
    hovered_ = std::move(id);
    hoverPart_ = hovered_ ? part : CardState::Part::none;
    restyleCards();
}

void GridCanvas::hoverAfterScroll() {
    if (marqueeActive()) updateMarquee();
    if (hovered_) updateHover(std::nullopt, true);
    hoverRest_.cancel();
    QPointer<GridCanvas> self(this);
    hoverRest_ = KitTimers::after(kHoverRestDelay, [self] {
        if (self && self->hasWindow() && !self->hasMarquee()) self->hoverWherePointerIs();
    });
}

void GridCanvas::hoverWherePointerIs() {
    const QPointF at = pointerLocation ? pointerLocation() : QPointF(mapFromGlobal(PointerState::location()));
    if (visibleRect().contains(at))
        updateHover(at, false);
    else
        updateHover(std::nullopt, true);
}

// --- the left button -----------------------------------------------------------------------------

void GridCanvas::press(QPointF at, Qt::KeyboardModifiers modifiers, int clicks) {
    setFocus(Qt::MouseFocusReason);
    const bool shift = modifiers & Qt::ShiftModifier;
    GridController* c = controller_.data();
    auto hit = cardAt(at);
    if (!hit) {
        press_.reset();
        beginMarquee(at, modifiers);
        return;
    }
    const std::string id = hit->first;
    switch (partAt(*hit->second, at)) {
    case CardState::Part::expand:
        previewTimer_.cancel();
        if (GridController::quickLookHook) GridController::quickLookHook(id, true);
        return;
    case CardState::Part::pick:
        if (!c) return;
        if (shift)
            c->extendPick(id);
        else
            c->togglePick(id, true);
        return;
    case CardState::Part::none:
        break;
    }
    if (commandOrControl(modifiers)) {
        if (c) c->togglePick(id, true);
    } else if (shift) {
        if (c) c->extendPick(id);
    } else if (clicks == 1) {
        press_ = Press{id, at, modifiers, hit->second->frame()};
    }
}

void GridCanvas::drag(QPointF at) {
    if (!press_) {
        dragMarquee(at);
        return;
    }
    if (std::hypot(at.x() - press_->start.x(), at.y() - press_->start.y()) < kDragThreshold) return;
    const Press pressed = *press_;
    press_.reset();
    GridController* c = controller_.data();
    AppModel* model = c ? c->model.data() : nullptr;
    if (!model || !model->reading()) return;
    std::vector<std::string> picked = c->targetIds();
    if (picked.size() < 2) picked.clear();
    const std::vector<std::string> ids =
        DragOut::idsToDrag(pressed.id, picked, model->route().kind() == Route::Case::trash);
    if (ids.empty()) return;
    updateHover(std::nullopt, true);
    const LibraryReading reading = *model->reading(); // the drag may outlive this reading in the model
    DragOut::begin(ids, reading, this, pressed.start, pressed.frame.width(), pressed.frame.height());
}

void GridCanvas::release(QPointF) {
    if (press_) {
        const std::string id = press_->id;
        press_.reset();
        GridController* c = controller_.data();
        if (!c) return;
        const std::optional<LibraryItem> item = c->item(id);
        // A click on a font card does nothing: a font never opens in the full view or a quick look, and
        // has no item panel (one picked font leaves the panel empty); Ctrl+click picks it, to move,
        // tag, export or trash it with others.
        if (!item || item->kind == "font") return;
        c->focus(id, true);
        if (GridController::openFullHook) GridController::openFullHook(id);
        return;
    }
    if (hasMarquee()) endMarquee();
}

// --- events --------------------------------------------------------------------------------------

void GridCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    press(event->position(), event->modifiers(), 1);
}

void GridCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    press(event->position(), event->modifiers(), 2);
}

void GridCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        drag(event->position());
        return;
    }
    updateHover(event->position(), false);
}

void GridCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    release(event->position());
}

void GridCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    updateHover(std::nullopt, true);
}

} // namespace roza
