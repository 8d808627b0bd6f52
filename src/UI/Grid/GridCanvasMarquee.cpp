// The grid canvas's rubber band: a press on empty space and a drag draw a band, every card it
// touches becomes picked, and a band held near or past the top or bottom edge scrolls the grid by
// itself on a frame clock, faster the farther the pointer goes.

#include "UI/Grid/GridCanvas.h"

#include "base/Clock.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/LayerKit.h"
#include "UI/Grid/plain/EdgeScroll.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace roza {

// A press records the picks it found, each drag step stores the pointer in window coordinates, and
// updateMarquee turns these into a rectangle, the cards hit and the new picks. The edge clock's
// ticks scroll the grid and run that same update, so the band grows under a still pointer.
// marquee_ holds the gesture from press to end, while marqueeShown_ is the rectangle being painted
// and exists only once the band is drawn.
bool GridCanvas::probeHoldsBand = false;

namespace {

constexpr double kBandRadius = 8;
constexpr double kBandOpacity = 0.5;

// Two points wider on each side and rounded outwards, so the smoothed border leaves no traces when
// the band moves.
QRect dirtyRect(const QRectF& band) { return band.adjusted(-2, -2, 2, 2).toAlignedRect(); }

} // namespace

void GridCanvas::setUpEdgeClock() {
    mediaClock = [] { return monotonicSeconds(); };
    edgeClock_.setTimerType(Qt::PreciseTimer);
    // The timer takes whole milliseconds; edgeTick measures the time really passed, so this
    // rounding does not change the scroll speed.
    edgeClock_.setInterval(int(std::lround(EdgeScroll::kTick * 1000)));
    connect(&edgeClock_, &QTimer::timeout, this, [this] { edgeTick(); });
}

// Window coordinates stay put while the canvas scrolls, so a stored pointer maps back to a new
// canvas point after each scroll step.
QPointF GridCanvas::toWindow(QPointF canvasPoint) const {
    const QWidget* top = window();
    return top == this ? canvasPoint : mapTo(top, canvasPoint);
}

QPointF GridCanvas::fromWindow(QPointF windowPoint) const {
    const QWidget* top = window();
    return top == this ? windowPoint : mapFrom(top, windowPoint);
}

double GridCanvas::edgeScrollSpeed(double y, double top, double bottom) {
    return roza::edgeScrollSpeed(y, top, bottom);
}

// --- start, move, end ----------------------------------------------------------------------------

void GridCanvas::beginMarquee(QPointF at, Qt::KeyboardModifiers mods) {
    // A band still held from an earlier press is stopped and erased before the new one takes its
    // place.
    stopEdgeClock();
    hideMarquee();
    Marquee band;
    band.start = at;
    band.mode = marqueeModeFor(mods & Qt::ShiftModifier, (mods & Qt::ControlModifier) || (mods & Qt::MetaModifier));
    GridController* c = controller_.data();
    if (AppModel* model = c ? c->model.data() : nullptr) {
        // Every update starts from this copy, not from the current picks, so a card the band
        // leaves again returns to its state at the press.
        band.base = model->selection();
        band.baseSelected = model->focusedItem();
    }
    band.pressed = band.pointer = toWindow(at);
    marquee_ = std::move(band);
}

void GridCanvas::dragMarquee(QPointF at) {
    if (!marquee_) return;
    Marquee& band = *marquee_;
    if (!band.active) {
        // Each axis is tested by itself: with a distance of 4, a move of (3, 3) draws nothing yet,
        // while (4, 0) does.
        if (std::abs(at.x() - band.start.x()) < EdgeScroll::kActiveDistance &&
            std::abs(at.y() - band.start.y()) < EdgeScroll::kActiveDistance)
            return;
        band.active = true;
        setCursor(Qt::CrossCursor);
    }
    band.pointer = toWindow(at);
    // Once set it stays set for this band. The vertical distance is taken in the window, so
    // scrolling alone never arms it.
    if (std::abs(band.pointer.y() - band.pressed.y()) >= EdgeScroll::kArmDistance) band.armed = true;
    updateMarquee();
    // The clock stops itself when the speed falls to 0, so each move has to be able to start it
    // again.
    if (edgeSpeed() != 0) startEdgeClock();
}

void GridCanvas::endMarquee() {
    if (!marquee_) return;
    const bool wasActive = marquee_->active;
    stopEdgeClock();
    marquee_.reset();
    hideMarquee();
    if (wasActive) {
        hoverAfterBand();
    } else if (GridController* c = controller_.data()) {
        c->clearPicks();
    }
}

bool GridCanvas::cancelMarquee() {
    if (!marquee_ || !marquee_->active) return false;
    // Taken out before the reset below, which destroys the band along with them.
    std::set<std::string> base = std::move(marquee_->base);
    std::optional<std::string> baseSelected = std::move(marquee_->baseSelected);
    stopEdgeClock();
    marquee_.reset();
    hideMarquee();
    GridController* c = controller_.data();
    if (AppModel* model = c ? c->model.data() : nullptr) {
        model->setSelection(std::move(base));
        model->setFocusedItem(std::move(baseSelected));
    }
    return true;
}

void GridCanvas::hideMarquee() {
    // The old area must be marked for repainting while its rectangle is still known.
    if (marqueeShown_) update(dirtyRect(*marqueeShown_));
    marqueeShown_.reset();
    unsetCursor();
}

// The hover follows the pointer again as soon as a drawn band has ended: the card under it lights at
// once, none when it is outside what shows.
void GridCanvas::hoverAfterBand() {
    hoverRest_.cancel();
    if (hasWindow()) hoverWherePointerIs();
}

std::optional<QRectF> GridCanvas::marqueeBand() const { return marqueeShown_; }

// --- drawing and picking -------------------------------------------------------------------------

void GridCanvas::updateMarquee() {
    if (!marquee_) return;
    Marquee& band = *marquee_;
    const QRectF visible = visibleRect();
    QPointF end = fromWindow(band.pointer);
    if (!visible.isNull()) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        end.setX(std::clamp(end.x(), visible.left(), std::max(visible.left(), visible.right())));
        end.setY(std::clamp(end.y(), visible.top(), std::max(visible.top(), visible.bottom())));
    }
    // The drag may go any way: from (200, 300) to (120, 340) gives x 120, y 300, width 80, height
    // 40.
    const QRectF rect(std::min(band.start.x(), end.x()), std::min(band.start.y(), end.y()),
                      std::abs(end.x() - band.start.x()), std::abs(end.y() - band.start.y()));
    if (marqueeShown_ != rect) {
        if (marqueeShown_) update(dirtyRect(*marqueeShown_));
        marqueeShown_ = rect;
        update(dirtyRect(rect));
    }

    const std::vector<std::size_t> hits =
        layoutInfo_.indicesHit(GridRect{rect.x(), rect.y(), rect.width(), rect.height()});
    // touched is empty on the first pass, so the picks are worked out once even when the band hits
    // no card.
    if (band.touched && *band.touched == hits) return;
    band.touched = hits;

    GridController* c = controller_.data();
    if (!c) return;
    std::vector<std::string> ids;
    ids.reserve(hits.size());
    for (std::size_t i : hits)
        if (i < c->items.size()) ids.push_back(c->items[i].id);

    const std::set<std::string> picks = marqueePicks(band.mode, band.base, ids);
    AppModel* model = c->model.data();
    if (!model) return;
    // Equal picks are not enough to stop here: the focus must also already be on the last card
    // touched, or be none when no card is touched.
    if (picks == model->selection()) {
        if (ids.empty() && !model->focusedItem()) return;
        if (!ids.empty() && model->focusedItem() == ids.back()) return;
    }
    std::vector<std::string> ordered;
    ordered.reserve(picks.size());
    // Walking the items gives the picks in the grid's order, which the set does not keep.
    for (const LibraryItem& item : c->items)
        if (picks.count(item.id)) ordered.push_back(item.id);
    c->pick(ordered);
    if (!ids.empty()) model->setFocusedItem(ids.back());
}

void GridCanvas::paintMarquee(QPainter& painter) const {
    if (!marqueeShown_) return;
    const Appearance appearance = Appearances::effective();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kBandOpacity);
    QPainterPath path;
    // The border is drawn inside the band's edge, as a layer's border is.
    const QRectF inner = marqueeShown_->adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(inner, kBandRadius, kBandRadius);
    painter.fillPath(path, resolvedCGColor(Colours::blue3, appearance));
    painter.setPen(QPen(resolvedCGColor(Colours::blue9, appearance), 1));
    painter.drawPath(path);
    painter.restore();
}

// --- edge auto-scroll ----------------------------------------------------------------------------

double GridCanvas::edgeSpeed() const {
    if (!marquee_ || !marquee_->active || !marquee_->armed) return 0;
    QScrollArea* scroll = scrollView();
    if (!scroll) return 0;
    const QPointF at = fromWindow(marquee_->pointer);
    const double top = scrollOffset();
    const double clip = scroll->viewport()->height();
    const double v = edgeScrollSpeed(at.y(), top, top + clip);
    // At either end there is nothing left to scroll: with a height of 2000 and 600 showing, a top
    // of 1400 stops the downward speed.
    if (v > 0 && top >= double(height()) - clip) return 0;
    if (v < 0 && top <= 0) return 0;
    return v;
}

void GridCanvas::startEdgeClock() {
    // Starting again while running would throw away the speed built up so far.
    if (edgeClock_.isActive()) return;
    edgeSpeed_ = 0;
    edgeLeftover_ = 0;
    edgeLast_ = mediaClock();
    edgeClock_.start();
}

void GridCanvas::stopEdgeClock() { edgeClock_.stop(); }

void GridCanvas::edgeTick() {
    // Unlike endMarquee, this way out never clears the picks, even for a band not yet drawn.
    if (!probeHoldsBand && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // The release happened where no window saw it: the band ends, the picks stay.
        stopEdgeClock();
        const bool wasBand = marquee_.has_value();
        marquee_.reset();
        hideMarquee();
        if (wasBand && hasWindow()) hoverAfterBand();
        return;
    }
    QScrollArea* scroll = scrollView();
    const double v = edgeSpeed();
    // A canvas that has left its window has nothing to scroll.
    if (v == 0 || !scroll || !hasWindow()) {
        stopEdgeClock();
        return;
    }
    const double now = mediaClock();
    // After a stall the step is capped, so the grid does not leap.
    const double dt = std::clamp(now - edgeLast_, 0.0, EdgeScroll::kStepCap);
    edgeLast_ = now;
    edgeSpeed_ = edgeSpeedStep(edgeSpeed_, v, dt);
    const double most = std::max(double(height()) - scroll->viewport()->height(), 0.0);
    const double y = std::clamp(scrollOffset() + edgeLeftover_ + dt * edgeSpeed_, 0.0, most);
    scrollTo(y);
    // What the scroll view did not take is carried on: if 100.4 lands on 100, the 0.4 joins the
    // next step, so slow speeds still move the grid.
    edgeLeftover_ = y - scrollOffset();
    updateMarquee();
}

} // namespace roza
