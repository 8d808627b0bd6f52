/*
 * Shows a scrolling grid of cards by building card objects just around the part in view and
 * painting them itself in one paint event. A reload compares the controller's items with those
 * last laid out, then either keeps the layout, patches the run of shapes that differs, or shapes
 * the whole list again. Layout turns the shapes into frames, long lists being finished over later
 * turns of the main thread, and the window pass then places, reuses or retires cards by those
 * frames. Scrolling, width changes and measured picture ratios come back through the same layout
 * and window passes. Posted work holds a weak handle to the canvas and a layout run number, so it
 * ends quietly when either has gone stale.
 */
#include "UI/Grid/GridCanvas.h"

#include "base/MainActor.h"
#include "base/PagePrefault.h"
#include "base/ThreadPool.h"
#include "intake/MotionPreviews.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/PaintedParts.h"
#include "kit/ScaleWatch.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/Thumbnails.h"
#include "UI/Palette/plain/PaletteRules.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

QRectF toQt(const GridRect& r) { return QRectF(r.x, r.y, r.width, r.height); }
GridRect toGrid(const QRectF& r) { return GridRect{r.x(), r.y(), r.width(), r.height()}; }

// Touching edges count as meeting here, unlike QRectF::intersects, which also turns down empty
// rectangles. A frame ending at y = 100 meets a band starting at 100.
bool meets(const QRectF& a, const QRectF& b) {
    return a.bottom() >= b.top() && a.top() <= b.bottom() && a.right() >= b.left() && a.left() <= b.right();
}

} // namespace

// The shared pointer in alive_ is owned by the canvas, and callbacks keep weak copies of it. Once
// the canvas is gone, lock() gives null and the callback does nothing.
GridCanvas::GridCanvas(GridController* controller)
    : QWidget(nullptr), controller_(controller), alive_(std::make_shared<GridCanvas*>(this)) {
    layoutInfo_.columns = 1;
    layoutInfo_.iconColumns = 1;
    layoutInfo_.masonryTop = 0;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the hover follows the pointer, also in a window that is not active
    setContextMenuPolicy(Qt::PreventContextMenu);
    resize(0, 0);
    // A screen reader finds the cards in view as the rows of a list named by the place shown.
    PaintedParts::expose(this, QAccessible::List, QString(), [this] { return accessibleCards(); });

    // 16 ms is about sixty ticks a second. The timer is not started here: tickSlides starts it
    // when there is a slide to draw and stops it after the last one.
    slideFrames_.setInterval(16);
    connect(&slideFrames_, &QTimer::timeout, this, [this] { tickSlides(); });
    setUpEdgeClock();

    auto& notices = GridNotices::shared();
    connect(&notices, &GridNotices::thumbnailsArrived, this,
            [this](const std::set<std::string>& names) { thumbnailsChanged(names); });
    connect(&notices, &GridNotices::thumbnailsSharpened, this,
            [this](const std::set<std::string>& names) { thumbnailsChanged(names); });
    // Headroom sets how far beyond the view cards are built, so the window is rebuilt by force:
    // the step test in buildWindow could otherwise skip a small change of margin. The items are
    // the same, so cards already built are not configured again.
    connect(&notices, &GridNotices::headroomChanged, this, [this] {
        if (!hasWindow()) return;
        buildWindow(true, false);
        if (!moving()) refreshAutoplay();
    });
    setMotionClock(WidthMotion::systemClock());
    Thumbnails::joinHeadroom();
    installAutoplayObservers(*this);
    // On a screen of another pixel scale the cards ask for their pictures at the new one.
    new ScaleWatch(*this, [this] {
        for (auto& [id, card] : built_) card->backingChanged();
    });
}

GridCanvas::~GridCanvas() {
    if (moving()) endFrameWatch(); // a grid that goes while it moves ends its run of the frame watch
}

// A widget without a parent is its own window(), so a canvas not yet put into a window answers
// false here. The handle is also null until Qt has created the native window.
bool GridCanvas::hasWindow() const { return window() != this && window()->windowHandle() != nullptr; }

// Made on first use, with the clock held in widthClock_ at that moment. The QPointer turns null
// when the canvas is destroyed, so a late end of motion does not reach a dead object.
WidthMotion& GridCanvas::widthMotion() {
    if (!widthMotion_) {
        QPointer<GridCanvas> self(this);
        widthMotion_ = std::make_unique<WidthMotion>(
            [self] {
                if (self) self->settle();
            },
            widthClock_);
    }
    return *widthMotion_;
}

// QScrollArea puts its widget inside its viewport, which makes the scroll area the grandparent.
// Null comes back while the canvas is not inside one, and callers have to allow for that.
QScrollArea* GridCanvas::scrollView() const {
    QWidget* viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

double GridCanvas::scrollOffset() const {
    QScrollArea* scroll = scrollView();
    return scroll ? double(scroll->verticalScrollBar()->value()) : 0.0;
}

// In canvas coordinates, and cut to the canvas itself. Without a scroll area the result is empty,
// which makes buildWindow give up early.
QRectF GridCanvas::visibleRect() const {
    QScrollArea* scroll = scrollView();
    if (!scroll) return QRectF();
    const QWidget* viewport = scroll->viewport();
    const QRectF shown(0, scrollOffset(), viewport->width(), viewport->height());
    return shown.intersected(QRectF(0, 0, width(), height()));
}

// The scroll bar clamps the value to its current range, so the canvas must have its full height
// before a far place can be reached.
void GridCanvas::scrollTo(double y) {
    if (QScrollArea* scroll = scrollView()) scroll->verticalScrollBar()->setValue(int(std::lround(y)));
}

// --- reload and layout ---------------------------------------------------------------------------

void GridCanvas::reload(std::optional<double> scrollTarget, bool animated) {
    // Cards move to their new frames at once, but for an animated reload: then the cards on show
    // before and after slide from where they were.
    GridController* c = controller_.data();
    if (!c) return;
    // Where each card is drawn now, with what remains of a slide under way added. A second reload
    // in mid-slide therefore starts from the place on screen and not from the frame the card was
    // heading for.
    std::unordered_map<std::string, QPointF> before;
    if (animated && !Fade::goesAtOnce(true))
        for (const auto& [id, card] : built_)
            if (!card->isHidden()) before.emplace(id, card->frame().topLeft() + slideOffset(id));
    // A reading that lands while the grid scrolls starts nothing: the rest timer decides once it stops.
    const bool wasMoving = moving();
    // A change of a few items that keeps every card where it was lays nothing out again: the cards
    // built are configured with their items below. A new layout configures every card it keeps.
    bool configured = false;
    // patchShapes compares with laidOut_ and needs the old laidOutWidth_, so both are changed only
    // after it. The width is then set to -1: should layOut return early, for instance with a
    // viewport of no width, the next reload finds no valid layout and shapes everything anew.
    if (!keepsLayout()) {
        const std::optional<Patched> patched = patchShapes();
        if (!patched) shapeItems();
        laidOutWidth_ = -1;
        configured = layOut(false, true, patched);
    }
    // From here on laidOut_ is what the next reload compares with. It is replaced when the layout
    // was kept as well, so that later edits are measured against the newest items.
    laidOut_ = c->items;
    if (scrollTarget) {
        // A place to come back to is anywhere in the list: its frames are all laid first.
        if (layoutInfo_.pending() && !shapes_.empty()) layOutMore(shapes_.size());
        // The target is cut to the last reachable offset: a canvas 5000 high in a viewport of 800
        // scrolls to 4200 at most, so a target of 6000 lands there. A canvas shorter than its
        // viewport gives 0.
        if (QScrollArea* scroll = scrollView()) {
            const double most = std::max(double(height()) - scroll->viewport()->height(), 0.0);
            scrollTo(std::min(*scrollTarget, most));
        }
    }
    AppModel* model = c->model.data();
    if (model) setAccessibleName(QString::fromStdString(model->route().title()));
    // Every card built is configured again with its item, found by its place, unless the layout
    // just did (a card the scroll brings is configured as it is placed).
    buildWindow(true, false, !configured);
    if (!before.empty()) {
        // Each offset is the old place minus the new one. A card going from y = 100 to y = 300
        // gets -200, so it is first drawn at 100 and comes to rest at 300 as the offset shrinks.
        // Cards that were not on show before, or did not move, get no slide.
        slides_.clear();
        for (const auto& [id, card] : built_)
            if (const auto was = before.find(id); was != before.end() && was->second != card->frame().topLeft())
                slides_.emplace(card.get(), was->second - card->frame().topLeft());
        slideStart_ = FrameClock::now();
        tickSlides();
    }
    if (!wasMoving) refreshAutoplay();
    if (model && model->reading()) MotionPreviews::shared().prepareLibrary(*model->reading());
    if (onReload) onReload();
}

// Fills shapes_ in the order shown from the shapes kept by index place. With places {4, 0},
// shapes_[0] is the shape of index item 4 and shapes_[1] that of item 0.
void GridCanvas::shapeItems() {
    const ShownItems& items = controller_->items;
    if (AppModel* model = controller_->model.data())
        if (std::optional<FirstGrid> first = model->takeFirstGrid()) {
            itemShapes_ = std::move(first->shapes);
            // Only the capacity of this vector is wanted, since it is cleared below before being
            // filled. A buffer no larger than the present one is left alone.
            if (shapes_.capacity() < first->shownRoom.capacity()) shapes_ = std::move(first->shownRoom);
            if (layoutRoom_.frames.capacity() < first->framesRoom.capacity()) {
                layoutRoom_.frames = std::move(first->framesRoom);
                layoutRoom_.bottomsSoFar = std::move(first->bandsRoom[0]);
                layoutRoom_.topsFromHere = std::move(first->bandsRoom[1]);
            }
        }
    const std::vector<CardShape>& byPlace = itemShapes_.of(items.index()->items());
    shapes_.clear();
    // More shapes than ever before are written into fresh pages, faulted in by the pool ahead of them.
    std::optional<PagePrefault> prefault;
    // The reserve has to come first, because the prefault is given the final address of the
    // buffer. The optional stands outside the block so that the prefault lasts through the loop
    // that writes the shapes.
    if (items.size() > shapes_.capacity()) {
        shapes_.reserve(items.size());
        prefault.emplace(std::vector<PagePrefault::Range>{{shapes_.data(), items.size() * sizeof(CardShape)}});
    }
    for (const std::uint32_t place : items.places()) shapes_.push_back(byPlace[place]);
}

// Brings shapes_ up to date by rewriting just the run of places that differs, and returns the
// first place whose frame may change together with the new number of icons. Each refusal comes
// before shapes_ is touched, so on nullopt the caller can still shape the whole list.
std::optional<GridCanvas::Patched> GridCanvas::patchShapes() {
    GridController* c = controller_.data();
    AppModel* model = c ? c->model.data() : nullptr;
    // The measured ratios are found by the ids of the places, which a patch would have to follow.
    if (!c || !model || laidOutWidth_ < 0 || !laidOutFor_ || !measured_.empty() || model->firstGridWaiting())
        return std::nullopt;
    if (*laidOutFor_ != std::pair(model->gridArrangement(), model->route().kind() == Route::Case::trash))
        return std::nullopt;
    const ShownItems& now = c->items;
    const ItemList& before = laidOut_.index()->items();
    const ItemList& after = now.index()->items();
    // Places are positions in the index, so the two lists of places are compared only while the
    // index has the same size. The run count must match as well, since the icon count it carries
    // is adjusted below and not counted afresh.
    if (before.size() != after.size() || shapes_.size() != laidOut_.size() || layoutInfo_.run.count != shapes_.size())
        return std::nullopt;
    // The places shown before and now: alike up to `from`, and over the last `tail`.
    const std::vector<std::uint32_t>& was = laidOut_.places();
    const std::vector<std::uint32_t>& is = now.places();
    const std::size_t most = std::min(was.size(), is.size());
    const std::size_t from =
        std::size_t(std::mismatch(was.begin(), was.begin() + std::ptrdiff_t(most), is.begin()).first - was.begin());
    // The search from the end is limited to most - from, so the tail cannot overlap the common
    // head. With was = {1, 2, 3} and is = {1, 3}, most is 2, from is 1 and tail is 1: one old
    // place goes and none comes in. With {5, 6, 7, 8} and {5, 9, 7, 8}, from is 1, tail is 2 and
    // one place is replaced.
    const std::size_t tail = std::size_t(
        std::mismatch(was.rbegin(), was.rbegin() + std::ptrdiff_t(most - from), is.rbegin()).first - was.rbegin());
    const std::vector<CardShape>& byPlace = itemShapes_.of(after);
    const auto isIcon = [](const CardShape& shape) { return shape.kind() == CardShape::Case::icon; };
    std::size_t icons = layoutInfo_.run.icons;
    const std::size_t wasEnd = was.size() - tail;
    const std::size_t isEnd = is.size() - tail;
    // The icons leaving are counted while shapes_ still holds the old run, so this has to stay
    // ahead of the copy or erase below.
    icons -= std::size_t(
        std::count_if(shapes_.begin() + std::ptrdiff_t(from), shapes_.begin() + std::ptrdiff_t(wasEnd), isIcon));
    std::vector<CardShape> middle;
    middle.reserve(isEnd - from);
    for (std::size_t at = from; at < isEnd; ++at) middle.push_back(byPlace[is[at]]);
    icons += std::size_t(std::count_if(middle.begin(), middle.end(), isIcon));
    // A run of equal length is overwritten in place. Otherwise the erase and insert shift the
    // tail, so that the shapes again line up with the places shown.
    if (wasEnd - from == middle.size()) {
        std::copy(middle.begin(), middle.end(), shapes_.begin() + std::ptrdiff_t(from));
    } else {
        shapes_.erase(shapes_.begin() + std::ptrdiff_t(from), shapes_.begin() + std::ptrdiff_t(wasEnd));
        shapes_.insert(shapes_.begin() + std::ptrdiff_t(from), middle.begin(), middle.end());
    }
    // An item the edits changed that stays where it was may have taken another shape.
    std::size_t first = from;
    // Passed over are items not shown, those in the run just written, and those whose shape came
    // out the same.
    after.eachChangedPlace(before, after.size(), [&](std::size_t i) {
        const std::optional<std::size_t> shown = now.placeOfIndex(i);
        if (!shown || (*shown >= from && *shown < isEnd) || byPlace[i] == shapes_[*shown]) return true;
        // The old shape is read here, so the count must be adjusted before the next line
        // overwrites it.
        icons = icons + (isIcon(byPlace[i]) ? 1 : 0) - (isIcon(shapes_[*shown]) ? 1 : 0);
        shapes_[*shown] = byPlace[i];
        // A changed shape ahead of the run pulls the start back, because the layout keeps the
        // frames before the place returned.
        first = std::min(first, *shown);
        return true;
    });
    return Patched{first, icons};
}

// True when the frames already laid still hold for the new items: the same arrangement, the same
// places shown, and the same id and shape for each shown item that changed. New titles or other
// details then need only a new configuration of the cards, not a layout.
bool GridCanvas::keepsLayout() const {
    GridController* c = controller_.data();
    AppModel* model = c ? c->model.data() : nullptr;
    if (!c || !model || laidOutWidth_ < 0 || !laidOutFor_) return false;
    if (*laidOutFor_ != std::pair(model->gridArrangement(), model->route().kind() == Route::Case::trash)) return false;
    const ShownItems& now = c->items;
    if (now.size() != laidOut_.size() || shapes_.size() != now.size() || !now.samePlaces(laidOut_)) return false;
    const ItemList& before = laidOut_.index()->items();
    const ItemList& after = now.index()->items();
    // Both readings share one list object, so no item can differ.
    if (&before == &after) return true;
    // The index may have grown, since items added beyond the old end that are not shown move no
    // frame. A shorter index is refused, as the comparison below runs over the old length.
    if (before.size() > after.size()) return false;
    // The place shown of each index place is the laid out one's: made once for an edit's readings.
    now.sharePlacesWith(laidOut_);
    return after.eachChangedPlace(before, before.size(), [&](std::size_t i) {
        // A changed item that is not shown has no frame to disturb. A shown one must be the same
        // item in the same shape.
        const std::optional<std::size_t> shown = now.placeOfIndex(i);
        return !shown || (after[i].id == before[i].id && CardShape::forItem(after[i]) == shapes_[*shown]);
    });
}

void GridCanvas::layoutCards(bool lazy) { layOut(lazy, false); }

// Computes the frames for the current viewport width, sizes the canvas and rebuilds the window.
// The result is that of buildWindow, which reload reads to learn whether the cards were already
// configured. It returns false before changing anything when there is no controller, scroll area,
// model or width.
bool GridCanvas::layOut(bool lazy, bool reconfigure, std::optional<Patched> patched) {
    GridController* c = controller_.data();
    QScrollArea* scroll = scrollView();
    if (!c || !scroll || !c->model) return false;
    AppModel* model = c->model.data();
    const double W = scroll->viewport()->width();
    if (W <= 0) return false;
    laidOutFor_ = std::pair(model->gridArrangement(), model->route().kind() == Route::Case::trash);
    ++layoutPasses_;
    look_.fit = model->gridArrangement().uniform ? GridFit::fixed : GridFit::responsive;
    look_.chipInset = hasWindow() ? CardLook::chipInsetFor(window()->width()) : 6.0;
    look_.trash = model->route().kind() == Route::Case::trash;
    look_.bare = false;
    look_.scale = 1;

    int cap = GridLayout::responsiveTileCount(W, model->sidebarCollapsed() && !model->inspectorOpen());
    // While the width is in motion the tile count of the last layout is held, so the columns
    // stretch instead of being dealt out anew. A step from 5 to 6 tiles is taken up by the first
    // layout after the motion ends.
    if (widthMotion().moving() && laidOutTiles_) cap = *laidOutTiles_;
    laidOutTiles_ = cap;

    const std::vector<std::string> ids = layoutIds();
    // A new number makes any rest still posted for the layout before end without effect.
    ++layoutRun_;
    const bool fixed = look_.fit == GridFit::fixed;
    if (patched && layoutInfo_.resumeFrom(patched->from, shapes_.size(), patched->icons, cap, fixed, W)) {
        // The frames before the first place changed stay. Those through the cards built are laid at
        // once, and a long rest after them over the next turns (the canvas keeps its height till then).
        const std::size_t count = shapes_.size();
        // The measure is what remains to be laid, not the length of the list: a change near the
        // end of a long list is finished in this turn.
        if (count - layoutInfo_.frames.size() <= kLaidAtOnce) {
            layoutInfo_.layOutUntil(shapes_, ids, measured_, count);
        } else {
            const double margin = GridHeadroom::margin(GridHeadroom::level());
            // buildWindow lets the view drift by up to kRebuildStep before it builds again, so the
            // frames are laid one step beyond the margin.
            const double bottom = scrollOffset() + scroll->viewport()->height() + margin + kRebuildStep;
            layoutInfo_.layOutUntil(shapes_, ids, measured_, count, bottom);
            // If laying down to that bottom left only a short rest, it is laid now instead of
            // costing another turn.
            if (count - layoutInfo_.frames.size() <= kLaidAtOnce)
                layoutInfo_.layOutUntil(shapes_, ids, measured_, count);
        }
        layoutInfo_.finish();
        if (layoutInfo_.pending()) layOutRest();
    } else {
        // Made in the room of the layout before, or in that a first reading brought when larger.
        GridLayout& room = layoutRoom_.frames.capacity() > layoutInfo_.frames.capacity() ? layoutRoom_ : layoutInfo_;
        const std::size_t count = shapes_.size();
        if (count <= kLaidAtOnce) {
            layoutInfo_ = GridLayout::make(shapes_, ids, cap, fixed, measured_, W, std::move(room));
        } else {
            // A long list is laid as one taken up again is: the frames through the cards shown at
            // once, the rest over the next turns. A million frames laid in the turn that showed a
            // library's first reading held the window's thread for 7-12 ms of its 16.
            layoutInfo_ = GridLayout::begin(shapes_, cap, fixed, W, std::move(room));
            const double margin = GridHeadroom::margin(GridHeadroom::level());
            const double bottom = scrollOffset() + scroll->viewport()->height() + margin + kRebuildStep;
            layoutInfo_.layOutUntil(shapes_, ids, measured_, count, bottom);
            layoutInfo_.finish();
            if (layoutInfo_.pending()) layOutRest();
        }
        // The spare room serves one full layout. Whatever was not taken is given back here.
        layoutRoom_ = GridLayout();
    }
    laidOutWidth_ = W;

    // During a width motion the canvas keeps its size, and the first layout after it sets the new
    // one. The height is rounded up so the last row is not cut, and is never below the viewport's:
    // content 300 high in a viewport of 800 gives 800.
    if (!widthMotion().moving()) {
        const int wantedHeight =
            int(std::ceil(std::max(layoutInfo_.contentHeight, double(scroll->viewport()->height()))));
        const int wantedWidth = int(std::floor(W));
        if (width() != wantedWidth || height() != wantedHeight) resize(wantedWidth, wantedHeight);
    }
    // This has to follow the resize, because the visible rectangle is cut to the size of the
    // canvas.
    const bool built = buildWindow(true, lazy, reconfigure);
    scrolled();
    return built;
}

// Lays one portion per posted turn and posts itself again until nothing is pending, which leaves
// the main thread free for other events in between. The run number taken now is compared on
// arrival, so a chain started for an earlier layout stops by itself.
void GridCanvas::layOutRest() {
    std::weak_ptr<GridCanvas*> weak = alive_;
    MainActor::post([weak, run = layoutRun_] {
        auto self = weak.lock();
        if (!self) return;
        GridCanvas& canvas = **self;
        if (canvas.layoutRun_ != run || !canvas.layoutInfo_.pending() || !canvas.controller_) return;
        if (!canvas.layOutMore(canvas.layoutInfo_.frames.size() + kLaidPerTurn)) canvas.layOutRest();
    });
}

// Lays frames up to the count given and returns true once the whole list is laid. Only then are
// the height and the cards brought up to date; while frames are pending it returns false and
// leaves both as they are.
bool GridCanvas::layOutMore(std::size_t until) {
    GridLayout& layout = layoutInfo_;
    layout.layOutUntil(shapes_, layoutIds(), measured_, until);
    layout.finish();
    if (layout.pending()) return false;
    QScrollArea* scroll = scrollView();
    if (scroll && !widthMotion().moving()) {
        const int wantedHeight = int(std::ceil(std::max(layout.contentHeight, double(scroll->viewport()->height()))));
        if (height() != wantedHeight) resize(width(), wantedHeight);
    }
    buildWindow(true, false);
    scrolled();
    return true;
}

// Makes sure the frame of this place exists, for callers that need it before the posted turns get
// there. The target is a count, so place 500 asks for 501 frames.
void GridCanvas::layOutThrough(std::size_t place) {
    if (!layoutInfo_.pending() || !controller_ || place < layoutInfo_.frames.size()) return;
    layOutMore(place + 1);
}

std::vector<std::string> GridCanvas::layoutIds() const {
    // The ids only name the measured ratios: with none measured yet, no list of them is made.
    std::vector<std::string> ids;
    if (measured_.empty() || !controller_) return ids;
    ids.reserve(controller_->items.size());
    for (const auto& item : controller_->items) ids.push_back(item.id);
    return ids;
}

// Finds the card's place by its id first. An id no longer shown leaves the card as it is.
void GridCanvas::configureCard(CardView& card, const std::string& id) {
    GridController* c = controller_.data();
    if (!c) return;
    if (const std::optional<std::size_t> found = c->placeOf(id)) configureCardAt(card, *found);
}

// The place must be one in the controller's present items, since it is used without checking whose
// card this is. Without a reading the card keeps what it has.
void GridCanvas::configureCardAt(CardView& card, std::size_t place) {
    GridController* c = controller_.data();
    if (!c || !c->model || place >= c->items.size()) return;
    AppModel* model = c->model.data();
    if (!model->reading()) return;
    const LibraryItem& item = c->items[place];
    card.configure(item, *model->reading(), look_, cardState(item.id));
}

// Makes the built cards match the frames near the view: cards outside are retired to the pool,
// those staying are moved, and the missing ones are taken from the pool or made. With force the
// step test is skipped, with lazy far cards may keep an old frame, and with reconfigure cards
// already built are given their items again. True means the pass ran, even if it changed nothing.
bool GridCanvas::buildWindow(bool force, bool lazy, bool reconfigure) {
    GridController* c = controller_.data();
    if (!c) return false;
    const QRectF V = visibleRect();
    if (V.height() <= 0) return false;
    const double margin = GridHeadroom::margin(GridHeadroom::level());
    const QRectF B(V.x(), V.y() - margin, V.width(), V.height() + 2 * margin);
    // Small scrolls end here, since the margin around the view still covers them. A change of the
    // window's height counts as well as a move of its top.
    if (!force && !builtWindow_.isNull() && std::abs(B.top() - builtWindow_.top()) < kRebuildStep &&
        std::abs(B.height() - builtWindow_.height()) < kRebuildStep)
        return false;
    builtWindow_ = B;

    std::vector<std::size_t> wanted;
    // The frames may belong to a longer list than the controller holds now, so an index past its
    // end is left out.
    for (std::size_t i : layoutInfo_.indicesNear(toGrid(B)))
        if (i < c->items.size()) wanted.push_back(i);
    std::unordered_map<std::string, std::size_t> wantedIds;
    for (std::size_t i : wanted) wantedIds.emplace(c->items[i].id, i);
    const QRectF N(V.x(), V.y() - kNearBand, V.width(), V.height() + 2 * kNearBand);

    // Retiring comes before placing, so a card that leaves at one end can be used at the other in
    // the same pass.
    for (auto it = built_.begin(); it != built_.end();) {
        if (wantedIds.count(it->first)) {
            ++it;
            continue;
        }
        std::unique_ptr<CardView> card = std::move(it->second);
        it = built_.erase(it);
        // slides_ and stack_ hold bare pointers. Both must forget the card before it is destroyed
        // or handed to another item, or a paint would reach a dead card or slide the wrong one.
        slides_.erase(card.get());
        stack_.erase(std::remove(stack_.begin(), stack_.end(), card.get()), stack_.end());
        card->reset();
        card->setHidden(true);
        if (pool_.size() > kPoolMost - 1) continue; // the card is dropped
        pool_.push_back(std::move(card));
    }

    AppModel* model = c->model.data();
    for (std::size_t i : wanted) {
        const QRectF F = toQt(layoutInfo_.frames[i]);
        const LibraryItem& item = c->items[i];
        if (auto found = built_.find(item.id); found != built_.end()) {
            CardView& card = *found->second;
            // This stands before the frame test because a card that did not move may still have a
            // changed item.
            if (reconfigure && model && model->reading()) configureCardAt(card, i);
            if (card.frame() == F) continue;
            // A lazy pass moves a card when its old or its new frame touches the near band, so
            // that cards leaving the view and cards entering it are both right. Others wait for a
            // pass that is not lazy or finds them near.
            if (!lazy || meets(F, N) || meets(card.frame(), N)) {
                // Set ahead of setFrame, so the new frame is taken with the flag already in force.
                // settle clears it when the motion is over.
                card.holdsSize = widthMotion().moving();
                card.setFrame(F);
            }
            continue;
        }
        if (built_.count(item.id)) continue;
        std::unique_ptr<CardView> card;
        if (!pool_.empty()) {
            card = std::move(pool_.back());
            pool_.pop_back();
        } else {
            card = std::make_unique<CardView>(this);
            ++made_;
            std::weak_ptr<GridCanvas*> weak = alive_;
            // The card reports through the weak handle, so a ratio that comes in after the canvas
            // is gone is dropped.
            card->onMeasured = [weak](const std::string& id, double ratio) {
                if (auto self = weak.lock()) (*self)->measured(id, ratio);
            };
        }
        card->setFrame(F);
        card->setHidden(false);
        CardView* placed = card.get();
        stack_.insert(stack_.begin(), placed); // behind every other card
        built_.emplace(item.id, std::move(card));
        // A card placed here is configured even when reconfigure is false: it is either new or was
        // reset on its way into the pool.
        if (model && model->reading()) configureCardAt(*placed, i);
    }
    return true;
}

// Lays out again when the width differs by more than half a pixel or the viewport has grown taller
// than the canvas. The motion is started before the layout, which then already holds the tile
// count. A first layout and a change of height alone start no motion.
void GridCanvas::widthChanged() {
    QScrollArea* scroll = scrollView();
    if (!scroll) return;
    const double W = scroll->viewport()->width();
    if (std::abs(W - laidOutWidth_) <= 0.5 && height() >= scroll->viewport()->height()) return;
    if (laidOutWidth_ > 0 && std::abs(W - laidOutWidth_) > 0.5) widthMotion().changed();
    layoutCards(true);
}

// Runs when the width has come to rest. The layout goes first because its window pass may set
// holdsSize once more; the loop then releases every built card, and those that held their size
// load a picture for the final one.
void GridCanvas::settle() {
    layoutCards(true);
    for (auto& [id, card] : built_) {
        card->holdsSize = false;
        if (!card->heldSize) continue;
        card->heldSize = false;
        if (card->look.bare || (card->item && (card->item->kind == "link" || card->item->kind == "font")))
            card->restyle(false, false);
        card->loadPicture();
    }
}

// Keeps the ratio a picture turned out to have and lays out again with it. A fixed grid ignores
// ratios, and a change of 0.01 or less is dropped: after 1.500, a report of 1.505 does nothing
// while 1.520 is kept.
void GridCanvas::measured(const std::string& id, double ratio) {
    if (look_.fit != GridFit::responsive) return;
    if (auto found = measured_.find(id); found != measured_.end() && std::abs(found->second - ratio) <= 0.01) return;
    measured_[id] = ratio;
    // Ratios arriving in the same turn share one layout. The flag falls before that layout runs,
    // so a ratio reported during it queues another.
    if (measureQueued_) return;
    measureQueued_ = true;
    std::weak_ptr<GridCanvas*> weak = alive_;
    MainActor::post([weak] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->measureQueued_ = false;
        (*self)->layoutCards(false);
    });
}

// --- states --------------------------------------------------------------------------------------

CardState GridCanvas::cardState(const std::string& id) const {
    CardState state;
    GridController* c = controller_.data();
    AppModel* model = c ? c->model.data() : nullptr;
    const bool picked = model && model->selection().count(id) > 0;
    const bool focused = model && model->focusedItem() && *model->focusedItem() == id;
    // The focused item looks selected without being in the selection; picked tells the two apart.
    state.selected = picked || focused;
    state.picked = picked;
    // True for all cards as soon as one item is picked, so cards that are not picked can show it
    // too.
    state.picking = model && !model->selection().empty();
    state.hovered = hovered_ && *hovered_ == id;
    state.hoverPart = state.hovered ? hoverPart_ : CardState::Part::none;
    state.playing = false;
    state.autoplay = autoplaying().count(id) > 0;
    state.hold = moving() ? CardState::Hold::frame : CardState::Hold::none;
    return state;
}

void GridCanvas::restyleCards() {
    for (auto& [id, card] : built_) card->applyState(look_, cardState(id));
}

// Returns the cards in view and how many of them wait for nothing more. A card is settled when it
// has its picture, asked for none, or had its request answered, even if no picture came of it. Ten
// in view with two still waiting give {10, 8}.
std::pair<int, int> GridCanvas::visibleCards() const {
    const QRectF V = visibleRect();
    int shown = 0;
    int settled = 0;
    for (const auto& [id, card] : built_) {
        if (card->isHidden() || !card->frame().intersects(V)) continue;
        ++shown;
        if (card->hasPicture || !card->requestKey || card->answered) ++settled;
    }
    return {shown, settled};
}

std::vector<PaintedPart> GridCanvas::accessibleCards() {
    std::vector<PaintedPart> cards;
    GridController* c = controller_.data();
    if (!c) return cards;
    const GridRect seen = toGrid(visibleRect());
    // The actions below may be called long after this returns, so they hold a QPointer and their
    // own copy of the id instead of references into the list.
    QPointer<GridCanvas> self(this);
    for (std::size_t i : layoutInfo_.indicesNear(seen)) {
        if (i >= c->items.size() || i >= layoutInfo_.frames.size()) continue;
        const LibraryItem& item = c->items[i];
        const GridRect& frame = layoutInfo_.frames[i];
        const std::string id = item.id;
        // Pressed, a card opens as a click opens it; toggled, it is picked or let go as its pick
        // control does.
        cards.push_back({id, QString::fromStdString(paletteRowTitle(item)), QAccessible::ListItem,
                         QRectF(frame.x, frame.y, frame.width, frame.height), true, cardState(id).picked,
                         [self, id] {
                             if (self && self->controller_) self->controller_->open(id);
                         },
                         [self, id] {
                             if (self && self->controller_) self->controller_->togglePick(id, true);
                         }});
    }
    return cards;
}

// The lowest index in view, which in columns of uneven height need not be the card nearest the
// top. While a layout is pending, only the frames laid so far are searched.
std::optional<std::size_t> GridCanvas::firstVisibleIndex() const {
    const GridRect V = toGrid(visibleRect());
    for (std::size_t i = 0; i < layoutInfo_.frames.size(); ++i)
        if (layoutInfo_.frames[i].intersects(V)) return i;
    return std::nullopt;
}

void GridCanvas::thumbnailsChanged(const std::set<std::string>& names) {
    for (auto& [id, card] : built_) {
        if (!card->item || !names.count(card->item->file)) continue;
        // The record of the last request is cleared first, so loadPicture does not take the
        // picture for one already asked for. Cards are matched by file, so all built cards showing
        // that file are renewed.
        card->requestKey.reset();
        card->requested.reset();
        card->loadPicture();
    }
}

// --- painting ------------------------------------------------------------------------------------

QPointF GridCanvas::slideOffset(const std::string& id) const {
    const auto card = built_.find(id);
    if (card == built_.end()) return {};
    const auto slide = slides_.find(card->second.get());
    if (slide == slides_.end()) return {};
    // What is left of the slide after easing: with an offset of -200 and the curve at 0.75, the
    // card is drawn 50 above its frame. The clamp holds the result at zero once the time is up.
    const double t = std::clamp((FrameClock::now() - slideStart_) / kSlideSeconds, 0.0, 1.0);
    return slide->second * (1 - TimingCurve::settle().at(t));
}

// Called once by reload and then by the timer. The slides are cleared before update() is asked
// for, so the closing frame is still painted, with all offsets gone, before the timer rests.
void GridCanvas::tickSlides() {
    // The cards' own fades and pops run on each card's clock; only the slide is the canvas's.
    if (slides_.empty()) {
        slideFrames_.stop();
        return;
    }
    if (FrameClock::now() - slideStart_ >= kSlideSeconds) slides_.clear(); // the last frame draws every card in place
    update();
    if (slides_.empty())
        slideFrames_.stop();
    else if (!slideFrames_.isActive())
        slideFrames_.start();
}

void GridCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF dirty = event->rect();
    // A still picture composes every card in its one pass.
    const CardView::ComposeBudget budget;
    // One budget is shared by all cards of this paint, while a null pointer sets no limit.
    const CardView::ComposeBudget* composing = Kit::drawsStill() ? nullptr : &budget;
    const double t = std::clamp((FrameClock::now() - slideStart_) / kSlideSeconds, 0.0, 1.0);
    // Worked out once for the whole pass, so all sliding cards are drawn at the same moment of the
    // curve.
    const double left = slides_.empty() ? 0 : 1 - TimingCurve::settle().at(t);
    for (CardView* card : stack_) {
        if (card->isHidden()) continue;
        const auto slide = left > 0 ? slides_.find(card) : slides_.end();
        const QPointF offset = slide != slides_.end() ? slide->second * left : QPointF();
        // The test uses the place where the card is drawn, not its frame. The 12 pixels around it
        // let a card repaint what it draws a little outside its frame when only that strip is
        // dirty.
        if (!card->frame().translated(offset).adjusted(-12, -12, 12, 12).intersects(dirty)) continue;
        if (offset.isNull()) {
            card->paint(painter, composing);
            continue;
        }
        painter.save();
        painter.translate(offset);
        card->paint(painter, composing);
        painter.restore();
    }
    // Painted last, so it lies over the cards.
    paintMarquee(painter);
}

void GridCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (auto& [id, card] : built_) card->appearanceChanged();
    }
}

// Gives the view itself if it is a canvas, otherwise the first one found inside it at any depth.
// Null comes back for a null view or one that holds no canvas.
GridCanvas* findGridCanvas(QWidget* view) {
    if (!view) return nullptr;
    if (auto* canvas = qobject_cast<GridCanvas*>(view)) return canvas;
    // findChildren walks each child's own children before the next child's.
    const QList<GridCanvas*> inside = view->findChildren<GridCanvas*>();
    return inside.isEmpty() ? nullptr : inside.front();
}

} // namespace roza
