// The pointer side of the board canvas view: wheel and pinch on the camera, presses by tool and by
// what lies under the pointer, the gesture in progress and what its release commits, hover and
// cursor, and editing the words of a thing in place.

#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/FullView/plain/ZoomMath.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;
using Kind = BoardCanvasState::Kind;
using Tool = BoardCanvasState::Tool;
using End = BoardCanvas::Thing::End;

// The two thresholds and the handle reach are in view pixels, so they feel the same at every zoom.
// kLeastSide is compared after dividing by the zoom, so it is in canvas units.
constexpr double kMoveThreshold = 3;
constexpr double kBandThreshold = 4;
constexpr double kHandleReach = 4;
constexpr double kLeastSide = 48;

// Only Shift and Control change the pick. Meta is left out because a left press with Meta has
// already gone to contextClick in mousePressEvent.
bool anyModifier(Qt::KeyboardModifiers modifiers) {
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
}

// Gates both the double-click in pressWithSelect and editThing itself, so arrows, pen lines and
// any other kind never get an editor.
bool editable(Kind kind) {
    return kind == Kind::note || kind == Kind::text || kind == Kind::shape || kind == Kind::section;
}

} // namespace

// --- wheel and pinch -----------------------------------------------------------------------------------

void BoardCanvasView::wheelEvent(QWheelEvent* event) {
    if (gone_) return;
    event->accept();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool precise = !event->pixelDelta().isNull();
    const QPointF p = event->position();
    // Control or Meta turns the wheel into zoom about the pointer. Without them it pans.
    if (mods & (Qt::ControlModifier | Qt::MetaModifier)) {
        const bool momentum = event->phase() == Qt::ScrollMomentum;
        // A wheel mouse reports 120 units of angle per notch, so this gives 1 for one notch, while
        // a precise device passes its pixel delta straight through. ZoomMath gets the precise flag
        // to tell the two scales apart.
        const double deltaY = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
        const double f = ZoomMath::wheelFactor(precise, momentum, deltaY);
        if (f == 1) return;
        zoomAbout(p, camera_.zoom * f);
        cameraMoved();
        return;
    }
    // One notch of a plain wheel pans 10 view pixels: 120 / 120 * 10.
    QPointF d = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * 10;
    // Shift makes a plain wheel pan sideways. The x test leaves the delta alone when it already
    // has a horizontal part.
    if (!precise && (mods & Qt::ShiftModifier) && d.x() == 0) d = QPointF(d.y(), 0);
    if (d.isNull()) return;
    // The camera offset is in view pixels, so the delta is added without dividing by the zoom.
    camera_.offset = {camera_.offset.x + d.x(), camera_.offset.y + d.y()};
    cameraMoved();
}

bool BoardCanvasView::event(QEvent* event) {
    if (!gone_ && event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a step relative to the current zoom: 0.05 takes a zoom of 2 to
            // 2.1.
            zoomAbout(gesture->position(), camera_.zoom * (1 + gesture->value()));
            cameraMoved();
            return true;
        }
        // A two-finger double tap, where the desktop gives one.
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            toggleFitOrActualSize(gesture->position(), false);
            return true;
        }
    }
    // Everything not handled above has to reach QWidget::event, which is what dispatches to the
    // mouse and wheel handlers here.
    return QWidget::event(event);
}

// --- pointer events ------------------------------------------------------------------------------------

void BoardCanvasView::mousePressEvent(QMouseEvent* event) {
    if (gone_) return;
    if (event->button() == Qt::MiddleButton) {
        startPan(event->position());
        return;
    }
    // A secondary click, or a Control-click as on the Mac (Control is Meta here).
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier))) {
        contextClick(event->position());
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed(event, false);
}

void BoardCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (gone_) return;
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    pressed(event, true);
}

void BoardCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (gone_) return;
    // While the left or middle button is down, moves feed only the gesture, so hover stays as it
    // was until the button is up.
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
        dragged(event->position(), event->modifiers());
        return;
    }
    updateCursor();
    // Stays empty over bare canvas and over a thing without an item, and setHover then clears the
    // hover.
    std::optional<std::string> under;
    if (!drag_)
        if (auto k = thingAt(event->position())) under = model_.state().placed()[*k].item;
    setHover(under);
}

void BoardCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (gone_) return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return QWidget::mouseReleaseEvent(event);
    released(event->position(), event->modifiers());
}

void BoardCanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHover(std::nullopt);
}

void BoardCanvasView::startPan(QPointF v) {
    // The offset at the press is kept so dragged can work out each position from the start, with
    // no rounding error building up over many moves.
    drag_ = PanDrag{v, camera_.offset};
    setCursor(Qt::ClosedHandCursor);
}

// --- press ---------------------------------------------------------------------------------------------

void BoardCanvasView::pressed(QMouseEvent* event, bool doubled) {
    const QPointF v = event->position();
    const Point p = camera_.toCanvas({v.x(), v.y()});
    // An open edit is ended before any tool acts, so the press works on the state after those
    // words are dealt with, and the indices looked up later are current.
    if (editing_) endEditing();
    setFocus(Qt::MouseFocusReason);
    // Space or the hand tool wins over whatever lies under the pointer, so this test comes before
    // the switch on tools.
    if (spaceDown_ || model_.tool() == Tool::hand) {
        spaceUsed_ = true;
        startPan(v);
        return;
    }
    BoardCanvasState& state = model_.state();
    switch (model_.tool()) {
    case Tool::note:
    case Tool::text: {
        const std::optional<std::string> added =
            model_.tool() == Tool::note ? state.addNote(p) : state.addText(BoardCanvasState::TextSize::small, p);
        // Note and text go back to select at the press, even if nothing was added. Shape, section
        // and arrow wait for finishMade at the release, and the pen stays chosen for the next
        // line.
        model_.setTool(Tool::select);
        updateCursor();
        if (!added) return;
        setPicked({*added});
        editThing(*added);
        return;
    }
    case Tool::shape:
    case Tool::section: {
        const bool section = model_.tool() == Tool::section;
        // A 1 by 1 frame is placed at once so the drag has a thing to size. If it is still under 8
        // on either side at the release, released swaps in a default size.
        const Rect frame{p.x, p.y, 1, 1};
        const std::optional<std::string> added =
            section ? state.addThing(BoardCanvas::sectionThing("Section", frame), "Add Section")
                    : state.addShape(state.shapeKind(), frame);
        if (!added) return;
        drag_ = DrawDrag{*added, p, section};
        return;
    }
    case Tool::arrow: {
        const std::optional<std::string> from = state.thingAt(std::nullopt, p);
        // The start is tied to the thing under the press, or stays a free point on bare canvas.
        // Both ends begin at the same place, and the drag moves only the far one.
        const End start = from ? End::thing(*from) : End::point(p);
        const std::optional<std::string> added =
            state.addThing(BoardCanvas::arrowThing(start, End::point(p)), "Add Arrow");
        if (!added) return;
        drag_ = ArrowDrag{*added, p, from};
        return;
    }
    case Tool::pen: {
        // The line is stored with two equal points, but PenDrag starts with one. That is how
        // released tells a mere click (one point) from a stroke (more than one).
        const std::optional<std::string> added = state.addPenLine({p, p}, model_.penKind());
        if (!added) return;
        drag_ = PenDrag{*added, {p}};
        return;
    }
    default:
        pressWithSelect(v, p, event->modifiers(), doubled);
        return;
    }
}

void BoardCanvasView::pressWithSelect(QPointF v, Point p, Qt::KeyboardModifiers modifiers, bool doubled) {
    BoardCanvasState& state = model_.state();
    const bool modifier = anyModifier(modifiers);
    const std::vector<std::size_t> picked = pickedIndices();
    // Tests in view pixels whether the press falls on a handle grown by kHandleReach on every
    // side. A handle that isn't there never matches.
    auto near = [&](const std::optional<QRectF>& handle) {
        return handle && handle->adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach).contains(v);
    };
    // Handles are tried before things, so a grip lying over a neighbour still resizes. They work
    // only when exactly one thing is picked.
    if (near(grip_) && picked.size() == 1) {
        const std::size_t i = picked.front();
        std::set<std::size_t> self{i};
        // The list of all things is taken before any change, for released to compare with and use
        // as the undo step. The thing itself is kept out of its own snap targets.
        drag_ = ResizeDrag{state.placed()[i].thing, v, state.things(), state.placed()[i].frame, snapTargets(self)};
        return;
    }
    if (endA_ && picked.size() == 1) {
        const std::string& arrow = state.placed()[picked.front()].thing;
        if (near(endA_)) {
            // The flag says which end is held: true for the start of the arrow, false for the far
            // end.
            drag_ = EndDrag{arrow, true, state.things()};
            return;
        }
        if (near(endB_)) {
            drag_ = EndDrag{arrow, false, state.things()};
            return;
        }
    }
    std::optional<std::size_t> hit = thingAt(v);
    bool single = false;
    if (!hit) {
        const std::optional<std::size_t> section = sectionAt(p);
        const bool sectionPicked = section && state.marks().count(state.placed()[*section].thing) > 0;
        // Pressing inside a section that is already picked, with nothing else there, drags the
        // section. If it isn't picked, the same press starts a band, and a plain click picks the
        // section at the release.
        if (section && !modifier && sectionPicked) {
            hit = section;
            single = true;
        } else {
            BandDrag band;
            band.start = v;
            // With a modifier the band adds to the present pick. Without one, base stays empty and
            // the band replaces it.
            if (modifier) {
                for (std::size_t k : picked) band.base.insert(state.placed()[k].thing);
            }
            if (section) band.section = state.placed()[*section].thing;
            drag_ = band;
            return;
        }
    }
    const auto& entry = state.placed()[*hit];
    const std::string thing = entry.thing;
    if (!single) {
        // The play disc of a card.
        if (!modifier && entry.item) {
            if (CardView* card = cardOf(thing);
                card && card->look.bare && !card->playDisc.hidden && !card->well.hidden) {
                const QRectF disc = sheetToView(card->playDisc.frame.translated(card->frame().topLeft()));
                // The disc takes presses up to 4 view pixels outside its edge, and returning here
                // keeps the press from picking or moving the card.
                if (disc.adjusted(-4, -4, 4, 4).contains(v)) {
                    togglePlaying(*entry.item);
                    return;
                }
            }
        }
        // A double press never starts a move: it edits the words of a thing without an item, or
        // opens the item through the grid unless it is a font, and then returns in either case.
        if (doubled) {
            if (!entry.item && editable(entry.kind)) {
                setPicked({thing});
                editThing(thing);
            } else if (entry.item && grid_) {
                if (auto item = grid_->item(*entry.item); item && item->kind != "font") grid_->open(*entry.item);
            }
            return;
        }
    }
    // Picking.
    std::set<std::string> now;
    for (std::size_t k : picked) now.insert(state.placed()[k].thing);
    if (!modifier || single) {
        // Pressing something already picked keeps the whole pick, so a group can be dragged by any
        // member. With three picked, a drag moves all three, while a release without movement
        // leaves just the pressed one.
        if (!now.count(thing)) setPicked({thing});
    } else {
        const bool was = now.count(thing) > 0;
        if (was)
            now.erase(thing);
        else
            now.insert(thing);
        setPicked(now);
        // A modifier press that takes a thing out of the pick must not go on to drag the rest.
        if (was) return;
    }
    // Start the move.
    std::set<std::size_t> moving;
    // A picked section carries the things inside it. The set drops repeats, so a thing that is
    // both picked and inside a picked section is moved once.
    for (std::size_t k : pickedIndices()) {
        moving.insert(k);
        if (state.placed()[k].kind == Kind::section)
            for (std::size_t inner : state.thingsInside(k)) moving.insert(inner);
    }
    MoveDrag move;
    move.start = v;
    // Ids are stored, not indices, and dragged looks them up again on every move, so a change in
    // the placed order can't make it move the wrong thing.
    for (std::size_t k : moving) move.picked.push_back(state.placed()[k].thing);
    move.before = state.things();
    move.thing = thing;
    move.plain = !modifier;
    // The snapping box is the union of the picked frames, without arrows and without things that
    // only ride along in a section. If just arrows are picked there is no box, and the move
    // doesn't snap.
    for (std::size_t k : pickedIndices()) {
        const auto& each = state.placed()[k];
        if (each.kind == Kind::arrow) continue;
        move.box = move.box ? move.box->united(each.frame) : each.frame;
    }
    move.targets = snapTargets(moving);
    drag_ = std::move(move);
}

std::vector<BoardCanvas::Rect> BoardCanvasView::snapTargets(const std::set<std::size_t>& moving) const {
    const BoardCanvasState& state = model_.state();
    const Rect v = camera_.visible(width(), height());
    // Twice the visible area, with the same centre: a view showing x from 0 to 800 takes targets
    // from -400 to 1200. Things far off screen would otherwise pull on the drag with no visible
    // cause.
    const Rect near{v.x - v.w / 2, v.y - v.h / 2, v.w * 2, v.h * 2};
    std::vector<Rect> targets;
    for (std::size_t k = 0; k < state.placed().size(); ++k) {
        const auto& entry = state.placed()[k];
        if (moving.count(k) || entry.kind == Kind::arrow || entry.kind == Kind::pen) continue;
        // An item the grid isn't showing can't be a target, or the drag would snap to something
        // that can't be seen.
        if (entry.item && !gridShows(*entry.item)) continue;
        if (meets(entry.frame, near)) targets.push_back(entry.frame);
    }
    return targets;
}

// Places the existing views of the given things again. If even one has no view yet, the whole
// canvas is built instead; otherwise just the labels are laid out. Indices past the end are
// skipped.
void BoardCanvasView::refreshMoved(const std::vector<std::size_t>& indices) {
    const BoardCanvasState& state = model_.state();
    bool missing = false;
    for (std::size_t i : indices) {
        if (i >= state.placed().size()) continue;
        auto found = built_.find(state.placed()[i].thing);
        if (found == built_.end()) {
            missing = true;
            continue;
        }
        placeView(found->second, i);
    }
    if (missing)
        build(true);
    else
        layoutLabels(false);
    update();
}

// --- drag ----------------------------------------------------------------------------------------------

void BoardCanvasView::dragged(QPointF v, Qt::KeyboardModifiers modifiers) {
    if (!drag_) return;
    BoardCanvasState& state = model_.state();
    const Point p = camera_.toCanvas({v.x(), v.y()});
    const double z = camera_.zoom;
    const bool command = (modifiers & Qt::ControlModifier) != 0;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    auto indexOf = [&](const std::string& id) { return state.placedIndexOf(id); };

    if (auto* pan = std::get_if<PanDrag>(&*drag_)) {
        camera_.offset = {pan->from.x + (v.x() - pan->start.x()), pan->from.y + (v.y() - pan->start.y())};
        cameraMoved();
        return;
    }
    if (auto* move = std::get_if<MoveDrag>(&*drag_)) {
        if (!move->moved) {
            // Small jitter in a click must not move anything. Once moved is set the test is
            // skipped, so the thing can be brought back to within 3 pixels of its start.
            if (std::hypot(v.x() - move->start.x(), v.y() - move->start.y()) < kMoveThreshold) return;
            // Writing is checked once, when the press becomes a real move, so plain picking works
            // on a read-only board. Dropping the gesture means the refusal comes once and not at
            // every mouse move.
            if (!writable()) {
                state.refuseChange();
                drag_.reset();
                return;
            }
        }
        // View distance becomes canvas distance: at zoom 2, a drag of 30 pixels moves things by
        // 15.
        double dx = (v.x() - move->start.x()) / z, dy = (v.y() - move->start.y()) / z;
        std::vector<CanvasSnap::Guide> guides;
        // Holding Control turns snapping off, here and in a resize.
        if (!command && move->box) {
            const Rect moved{move->box->x + dx, move->box->y + dy, move->box->w, move->box->h};
            CanvasSnap::Snapped snapped =
                CanvasSnap::snap(move->targets, CanvasSnap::kAllEdges, CanvasSnap::kAllEdges, moved, 6 / z);
            dx += snapped.dx;
            dy += snapped.dy;
            guides = std::move(snapped.guides);
        }
        std::vector<std::size_t> indices;
        for (const std::string& id : move->picked)
            if (auto k = indexOf(id)) indices.push_back(*k);
        // The shift is the total since the press, given with the state at the press. Passing just
        // the last step would let snapping corrections add up.
        const std::vector<std::size_t> changed = state.moveFromStart(indices, move->before, dx, dy);
        move->moved = true;
        refreshMoved(changed);
        setGuides(std::move(guides));
        layoutHandles();
        return;
    }
    if (auto* resize = std::get_if<ResizeDrag>(&*drag_)) {
        if (!writable()) {
            state.refuseChange();
            drag_.reset();
            return;
        }
        const auto k = indexOf(resize->thing);
        if (!k) {
            drag_.reset();
            return;
        }
        const Kind kind = state.placed()[*k].kind;
        const Rect& o = resize->origin;
        // The width leads and the height follows in proportion: a 200 by 100 frame dragged 50 to
        // the right at zoom 1 becomes 250 by 125. Shapes and sections size each side on its own
        // unless Shift is held.
        double w = std::max(o.w + (v.x() - resize->start.x()) / z, kLeastSide);
        double h = o.h * w / o.w;
        const bool free = (kind == Kind::shape || kind == Kind::section) && !shift;
        if (free) h = std::max(o.h + (v.y() - resize->start.y()) / z, kLeastSide);
        std::vector<CanvasSnap::Guide> guides;
        // The height of a text comes from its words wrapped at the new width, so the vertical drag
        // is ignored and no snapping is done.
        if (kind == Kind::text) {
            const bool large = BoardCanvas::sizeOfThing(state.thingOfPlaced(*k)) == std::optional<std::string>("large");
            h = state.textHeight(BoardCanvas::textOfThing(state.thingOfPlaced(*k)), large, w);
        } else if (!command) {
            // The top left corner stays put, so only the far edges may snap. With the ratio locked
            // no vertical edge is offered, and the height is worked out again from the snapped
            // width to keep the proportion.
            const std::vector<CanvasSnap::Edge> xEdges{CanvasSnap::Edge::max};
            const std::vector<CanvasSnap::Edge> yEdges =
                free ? std::vector<CanvasSnap::Edge>{CanvasSnap::Edge::max} : std::vector<CanvasSnap::Edge>{};
            CanvasSnap::Snapped snapped = CanvasSnap::snap(resize->targets, xEdges, yEdges, {o.x, o.y, w, h}, 6 / z);
            w = std::max(w + snapped.dx, kLeastSide);
            if (free)
                h = std::max(h + snapped.dy, kLeastSide);
            else
                h = w * o.h / o.w;
            guides = std::move(snapped.guides);
        }
        std::vector<std::size_t> changed = state.setFrame(*k, {o.x, o.y, w, h});
        // The thing itself is added so its own view is placed again even if the returned list
        // names only others that changed with it.
        changed.push_back(*k);
        refreshMoved(changed);
        setGuides(std::move(guides));
        layoutHandles();
        return;
    }
    if (auto* band = std::get_if<BandDrag>(&*drag_)) {
        const double dx = std::abs(v.x() - band->start.x()), dy = std::abs(v.y() - band->start.y());
        // The band appears once either side reaches 4 pixels. After that it stays active, even if
        // it shrinks again, so the release isn't taken for a click.
        if (!band->active && dx < kBandThreshold && dy < kBandThreshold) return;
        band->active = true;
        const QRectF shown(std::min(v.x(), band->start.x()), std::min(v.y(), band->start.y()), dx, dy);
        band_ = shown;
        update();
        const Point a = camera_.toCanvas({shown.left(), shown.top()});
        const Rect area{a.x, a.y, dx / z, dy / z};
        // Each move starts again from base, so things drop out of the pick when the band shrinks
        // away from them.
        std::set<std::string> picks = band->base;
        for (const auto& entry : state.placed()) {
            if (entry.item && !gridShows(*entry.item)) continue;
            // A section must lie wholly inside the band, while other things need only be touched.
            // Otherwise a band drawn among the things in a section would pick the section too.
            const bool hit = entry.kind == Kind::section ? area.holds(entry.frame) : meets(entry.frame, area);
            if (hit) picks.insert(entry.thing);
        }
        std::set<std::string> now;
        for (std::size_t k : pickedIndices()) now.insert(state.placed()[k].thing);
        if (picks != now) setPicked(picks);
        return;
    }
    if (auto* draw = std::get_if<DrawDrag>(&*drag_)) {
        const auto k = indexOf(draw->thing);
        if (!k) return;
        double dx = std::max(std::abs(p.x - draw->start.x), 1.0), dy = std::max(std::abs(p.y - draw->start.y), 1.0);
        if (shift) dx = dy = std::max(dx, dy);
        // The pressed corner stays fixed whichever way the pointer goes. Starting at x 100 with
        // the pointer at 70, dx is 30 and x is 70; if Shift raises dx to 50, x becomes 50.
        const double x = p.x < draw->start.x ? draw->start.x - dx : draw->start.x;
        const double y = p.y < draw->start.y ? draw->start.y - dy : draw->start.y;
        std::vector<std::size_t> changed = state.setFrame(*k, {x, y, dx, dy});
        changed.push_back(*k);
        refreshMoved(changed);
        return;
    }
    if (auto* arrow = std::get_if<ArrowDrag>(&*drag_)) {
        const auto k = indexOf(arrow->thing);
        if (!k) return;
        // The end follows the pointer as a free point during the drag. It is tied to a thing only
        // at the release.
        std::vector<std::size_t> changed = state.setArrowEnd(*k, false, End::point(p));
        changed.push_back(*k);
        refreshMoved(changed);
        return;
    }
    if (auto* pen = std::get_if<PenDrag>(&*drag_)) {
        const auto k = indexOf(pen->thing);
        if (!k) return;
        // Points closer than 2 view pixels to the last one are dropped, which keeps the line short
        // in data. Dividing by the zoom allows finer detail when zoomed in.
        if (!pen->points.empty() && std::hypot(p.x - pen->points.back().x, p.y - pen->points.back().y) < 2 / z) return;
        pen->points.push_back(p);
        state.setPenPoints(*k, pen->points);
        refreshMoved({*k});
        return;
    }
    if (auto* end = std::get_if<EndDrag>(&*drag_)) {
        const auto k = indexOf(end->thing);
        if (!k) {
            drag_.reset();
            return;
        }
        std::vector<std::size_t> changed = state.setArrowEnd(*k, end->start, End::point(p));
        changed.push_back(*k);
        refreshMoved(changed);
        layoutHandles();
        return;
    }
}

// --- release -------------------------------------------------------------------------------------------

void BoardCanvasView::released(QPointF v, Qt::KeyboardModifiers) {
    // The gesture is taken out first, so nothing called below finds a drag in progress and a
    // second release has nothing to commit.
    std::optional<Drag> taken = std::move(drag_);
    drag_.reset();
    BoardCanvasState& state = model_.state();
    const Point p = camera_.toCanvas({v.x(), v.y()});
    // Used by moves, resizes and arrow ends. A gesture that left everything as it was adds no undo
    // step and keeps the redo list.
    auto push = [&](const std::string& name, const ThingList& before) {
        if (sameThings(state.things(), before)) return;
        state.pushUndoStep(name, before);
        state.clearRedo();
        state.markDirty();
    };
    // Ends the making of a shape, section or arrow. It pushes no undo step of its own, as the
    // thing was already added through the state at the press.
    auto finishMade = [&](const std::string& thing) {
        state.markDirty();
        endEditing();
        model_.setTool(Tool::select);
        setFocus(Qt::OtherFocusReason);
        updateCursor();
        setPicked({thing});
    };
    if (taken) {
        if (std::holds_alternative<PanDrag>(*taken)) {
            updateCursor();
        } else if (auto* move = std::get_if<MoveDrag>(&*taken)) {
            if (move->moved) {
                std::string name = "Move";
                // The narrower names need a single moved thing. Things carried inside a section
                // count too, so a section with contents is just "Move".
                if (move->picked.size() == 1) {
                    const auto k = state.placedIndexOf(move->picked.front());
                    name = k && state.placed()[*k].item ? "Move Picture" : "Move Note";
                }
                push(name, move->before);
            } else if (move->plain && pickedIndices().size() > 1) {
                setPicked({move->thing});
            }
        } else if (auto* resize = std::get_if<ResizeDrag>(&*taken)) {
            const auto k = state.placedIndexOf(resize->thing);
            push(k && state.placed()[*k].item ? "Resize Picture" : "Resize", resize->before);
        } else if (auto* band = std::get_if<BandDrag>(&*taken)) {
            band_.reset();
            update();
            // The press never grew into a band, so it is a click. On a section it toggles that
            // section against base: a plain click picks it alone, and a modifier click adds or
            // removes it. On bare canvas it clears the pick.
            if (!band->active) {
                if (band->section) {
                    std::set<std::string> picks = band->base;
                    if (!picks.erase(*band->section)) picks.insert(*band->section);
                    setPicked(picks);
                } else {
                    setPicked({});
                }
            }
        } else if (auto* draw = std::get_if<DrawDrag>(&*taken)) {
            if (const auto k = state.placedIndexOf(draw->thing)) {
                const Rect f = state.placed()[*k].frame;
                // A click or tiny drag gets a default size centred on the press: a shape pressed
                // at (300, 200) goes to x 220, y 145, with 160 by 110.
                if (f.w < 8 || f.h < 8) {
                    const double w = draw->section ? 640 : 160, h = draw->section ? 400 : 110;
                    state.setFrame(*k, {draw->start.x - w / 2, draw->start.y - h / 2, w, h});
                    refreshMoved({*k});
                }
                finishMade(draw->thing);
                // This must follow finishMade, which ends any open edit and would close the new
                // editor at once.
                if (draw->section) editThing(draw->thing);
            }
        } else if (auto* arrow = std::get_if<ArrowDrag>(&*taken)) {
            if (const auto k = state.placedIndexOf(arrow->thing)) {
                // The thing the arrow starts from is passed over, so the far end isn't tied to the
                // same thing.
                const std::optional<std::string> target = state.thingAt(arrow->from, p);
                if (target) {
                    state.setArrowEnd(*k, false, End::thing(*target));
                    refreshMoved({*k});
                }
                // Measured in view pixels: 3 canvas units at zoom 2 count as 6, so the arrow is
                // taken back. A short arrow that reaches a thing is kept.
                const double length = std::hypot(p.x - arrow->start.x, p.y - arrow->start.y) * camera_.zoom;
                if (!target && length < 8)
                    state.takeBackAddition(arrow->thing);
                else
                    finishMade(arrow->thing);
            }
        } else if (auto* pen = std::get_if<PenDrag>(&*taken)) {
            if (pen->points.size() > 1)
                state.markDirty();
            else
                state.takeBackAddition(pen->thing);
        } else if (auto* end = std::get_if<EndDrag>(&*taken)) {
            if (const auto k = state.placedIndexOf(end->thing)) {
                // Looks up the end that is not being dragged, so the thing it is tied to can be
                // passed over and the arrow doesn't join a thing to itself.
                const auto other = end->start ? BoardCanvas::toEnd(state.thingOfPlaced(*k))
                                              : BoardCanvas::fromEnd(state.thingOfPlaced(*k));
                std::optional<std::string> passOver;
                if (other && other->thingID()) passOver = *other->thingID();
                if (const auto target = state.thingAt(passOver, p)) {
                    state.setArrowEnd(*k, end->start, End::thing(*target));
                    refreshMoved({*k});
                }
            }
            push("Move Arrow", end->before);
        }
    }
    setGuides({});
    layoutHandles();
}

// --- words ---------------------------------------------------------------------------------------------

void BoardCanvasView::editThing(const std::string& id) {
    BoardCanvasState& state = model_.state();
    if (!writable()) {
        state.refuseChange();
        return;
    }
    auto k = state.placedIndexOf(id);
    if (!k || !editable(state.placed()[*k].kind)) return;
    endEditing();
    build(true);
    // The index is looked up again because ending the earlier edit and rebuilding may have changed
    // what is placed.
    k = state.placedIndexOf(id);
    if (!k) return;
    NoteView* note = noteViewOf(id);
    if (!note) return;
    // Keeps the things and the reads value from before typing. wordsEnded hands both to setText
    // along with the final words.
    editing_ = Editing{id, state.things(), state.reads()};
    layoutHandles();
    layoutLabels(false);
    note->apply(noteLook(*k));
    // The editor's callbacks may run after this view is gone, so they hold a weak pointer and do
    // nothing unless it still leads to a live view.
    std::weak_ptr<BoardCanvasView*> alive = alive_;
    note->beginEditing(
        this,
        [alive, id](const QString& words) {
            if (auto view = alive.lock(); view && *view) (*view)->wordsChanged(id, words);
        },
        [alive, id](const QString& words) {
            if (auto view = alive.lock(); view && *view) (*view)->wordsEnded(id, words);
        });
    placeEditor();
    update();
}

void BoardCanvasView::placeEditor() {
    if (!editing_) return;
    NoteView* note = noteViewOf(editing_->thing);
    if (!note || !note->editor()) return;
    const QRectF at = sheetToView(note->editorFrame().translated(note->frame().topLeft()));
    // The editor is a real widget in view coordinates, so its frame is mapped from the sheet and
    // widened to whole pixels.
    note->editor()->setGeometry(at.toAlignedRect());
}

void BoardCanvasView::wordsChanged(const std::string& id, const QString& words) { fitTextToWords(id, words); }

// Only a text grows or shrinks with its words, and its width stays fixed. An unchanged height
// returns early, so most keystrokes within a line refresh nothing.
void BoardCanvasView::fitTextToWords(const std::string& id, const QString& words) {
    BoardCanvasState& state = model_.state();
    const auto k = state.placedIndexOf(id);
    if (!k || state.placed()[*k].kind != Kind::text) return;
    const Rect f = state.placed()[*k].frame;
    const bool large = BoardCanvas::sizeOfThing(state.thingOfPlaced(*k)) == std::optional<std::string>("large");
    const double h = state.textHeight(words.toStdString(), large, f.w);
    if (h == f.h) return;
    std::vector<std::size_t> changed = state.setFrame(*k, {f.x, f.y, f.w, h});
    changed.push_back(*k);
    refreshMoved(changed);
    placeEditor();
}

void BoardCanvasView::wordsEnded(const std::string& id, const QString& words) {
    // An end that comes twice, or for a thing no longer being edited, is ignored, so words are
    // committed once.
    if (!editing_ || editing_->thing != id) return;
    // The edit is moved out and cleared before setText, so anything that call sets off finds no
    // edit in progress.
    const Editing ended = std::move(*editing_);
    editing_.reset();
    model_.state().setText(id, words.toStdString(), ended.before, ended.read);
    setFocus(Qt::OtherFocusReason);
    refreshStates();
}

void BoardCanvasView::endEditing() {
    if (editing_) {
        if (NoteView* note = noteViewOf(editing_->thing); note && note->editor()) {
            NoteEditor* editor = note->editor();
            // The callback is copied before the call, so it stays alive even if the editor lets go
            // of its own while it runs. This path returns without clearing editing_, leaving that
            // to wordsEnded.
            if (auto end = editor->onEnd) {
                end(editor->toPlainText());
                return;
            }
        }
    }
    // Reached with no editor or no callback to give the words to, so the edit is dropped and no
    // text is set.
    editing_.reset();
}

} // namespace roza
