/*
 * Shows a board in one widget that paints its things itself. Things are laid out at a baked zoom
 * and painted through a transform for the live camera, so a gesture only moves and scales what
 * stands there until settleCamera lays it out at the new zoom. build keeps views for the things
 * near the visible part, found by thing id, and passes spare ones through small pools. A model
 * change, a resize and a show run placeCamera, applyCurrentCamera and build in that order, because
 * the later steps read the camera that the first one places.
 */
#include "UI/Canvas/BoardCanvasView.h"

#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/KeyFocus.h"
#include "kit/ScaleWatch.h"
#include "prefs/FrameHeadroom.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/FullView/plain/ZoomMath.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;

// Adds half the size on each side, so a rectangle at 0, 0 of 100 by 80 becomes one at -50, -40 of
// 200 by 160.
Rect grownByHalf(const Rect& r) { return {r.x - r.w / 2, r.y - r.h / 2, r.w * 2, r.h * 2}; }

} // namespace

// Touching edges count as meeting, so a rectangle without width or height, such as the frame of a
// level line, can still be found.
bool BoardCanvasView::meets(const Rect& a, const Rect& b) {
    return a.x <= b.maxX() && b.x <= a.maxX() && a.y <= b.maxY() && b.y <= a.maxY();
}

BoardCanvasView::Built::Built() = default;
BoardCanvasView::Built::Built(Built&&) noexcept = default;
BoardCanvasView::Built& BoardCanvasView::Built::operator=(Built&&) noexcept = default;
BoardCanvasView::Built::~Built() = default;

// alive_ is a shared cell that holds this view's address until the destructor sets it to null, so
// whoever keeps a copy of the cell can tell whether the view still exists.
BoardCanvasView::BoardCanvasView(BoardCanvasModel& model, GridController& grid, QWidget* parent)
    : QWidget(parent), model_(model), grid_(&grid), alive_(std::make_shared<BoardCanvasView*>(this)) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
    // itself, which paintGround does with the stage.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hover follows the pointer in an inactive window too, as every view on these desktops does.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu); // the drawn menus of contextClick instead
    // Alt with a letter aligns and spaces what is picked here; F10 reaches the window's menus.
    setProperty(ownsAltLetters, true);
    // Starting a running timer begins its wait anew, so during a gesture it fires only once
    // kSettleSeconds have passed without a further move.
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(int(kSettleSeconds * 1000));
    connect(&settleTimer_, &QTimer::timeout, this, [this] { settleCamera(); });
    // The model and the grid both point back at this view from here on. The destructor takes those
    // pointers back.
    model_.setView(this);
    grid.board = this;
    updateCursor();
    // On a screen of another pixel scale the placed items ask for their pictures at the new one.
    new ScaleWatch(*this, [this] {
        for (auto& [id, view] : built_)
            if (view.card) view.card->backingChanged();
    });
}

BoardCanvasView::~BoardCanvasView() {
    *alive_ = nullptr;
    // After modelGone the model must not be touched, so gone_ is tested first. Another view may
    // have registered itself meanwhile, and then its pointer is left in place here and in the
    // grid.
    if (!gone_ && model_.view() == this) model_.setView(nullptr);
    if (grid_ && grid_->board == this) grid_->board = nullptr;
    for (auto& [id, view] : built_)
        if (view.note) view.note->endEditing();
}

// Cuts the view off from its model while the widget itself lives on. The timer has to stop because
// settleCamera reads the model, and gone_ keeps later layout and paint passes away from it.
void BoardCanvasView::modelGone() {
    gone_ = true;
    settleTimer_.stop();
    drag_.reset();
    editing_.reset();
    for (auto& [id, view] : built_)
        if (view.note) view.note->endEditing();
    hide();
    emit modelLeft();
}

// --- state the checks read -----------------------------------------------------------------------------

std::size_t BoardCanvasView::poolSize(Kind kind) const {
    // Arrows and pen strokes share one pool of mark views. Notes, texts, shapes and sections share
    // the note views, which is the default case.
    switch (kind) {
    case Kind::picture:
        return cardPool_.size();
    case Kind::arrow:
    case Kind::pen:
        return markPool_.size();
    default:
        return notePool_.size();
    }
}

// Counts the views in use together with those waiting in the pools, so recycling a view into a
// pool leaves the number as it was.
std::size_t BoardCanvasView::viewsAlive() const {
    return built_.size() + cardPool_.size() + notePool_.size() + markPool_.size();
}

NoteView* BoardCanvasView::noteViewOf(const std::string& thing) const {
    auto found = built_.find(thing);
    return found == built_.end() ? nullptr : found->second.note.get();
}

MarkView* BoardCanvasView::markViewOf(const std::string& thing) const {
    auto found = built_.find(thing);
    return found == built_.end() ? nullptr : found->second.mark.get();
}

CardView* BoardCanvasView::cardOf(const std::string& thing) const {
    auto found = built_.find(thing);
    return found == built_.end() ? nullptr : found->second.card.get();
}

// Before the window has a native handle its scale is not known and 2 is assumed. A tile drawn on
// that guess is made again in paintGround if the real scale differs.
double BoardCanvasView::backingScale() const {
    if (window() && window()->windowHandle()) return devicePixelRatioF();
    return 2;
}

// Without a grid the answer is false, which dims the pictures in build and refreshStates and keeps
// thingAt from hitting them.
bool BoardCanvasView::gridShows(const std::string& item) const { return grid_ && grid_->items.shows(item); }

bool BoardCanvasView::writable() const {
    const BoardCanvasState& state = model_.state();
    return state.canWrite() && !state.unreadable();
}

// --- the camera ----------------------------------------------------------------------------------------

QTransform BoardCanvasView::sheetTransform() const {
    // The sheet is already laid out at bakedZoom_, so only the rest of the zoom is applied here.
    // Baked at 1 with the camera at 1.5 and offset 40, sheet x 100 lands on 40 + 100 * 1.5 = 190.
    const double c = camera_.zoom / bakedZoom_;
    QTransform transform;
    transform.translate(camera_.offset.x, camera_.offset.y);
    transform.scale(c, c);
    return transform;
}

QRectF BoardCanvasView::sheetToView(const QRectF& sheet) const { return sheetTransform().mapRect(sheet); }

QRectF BoardCanvasView::viewOfCanvas(const Rect& canvas) const {
    const Rect r = camera_.toView(canvas);
    return {r.x, r.y, r.w, r.h};
}

// An empty board has nothing to fit, so the present camera is returned unchanged.
CanvasCamera BoardCanvasView::fittingCamera() const {
    const auto content = model_.state().contentBounds();
    if (!content) return camera_;
    return CanvasCamera::fit(*content, width(), height(), CanvasCamera::Margins{});
}

BoardCanvas::Camera BoardCanvasView::fitCamera() {
    const CanvasCamera fitted = fittingCamera();
    return {fitted.offset.x, fitted.offset.y, fitted.zoom};
}

void BoardCanvasView::placeCamera() {
    // Places the camera once. Without a size, or with neither a remembered camera nor any content,
    // it leaves cameraPlaced_ false, and the next layout or model change tries again.
    if (cameraPlaced_ || width() <= 0 || height() <= 0) return;
    if (const auto& remembered = model_.camera()) {
        camera_.offset = {remembered->x, remembered->y};
        camera_.zoom = CanvasCamera::clampZoom(remembered->zoom);
    } else {
        if (!model_.state().contentBounds()) return;
        camera_ = fittingCamera();
        model_.setFittedNow(true);
    }
    cameraPlaced_ = true;
    // Baking the same zoom at once makes the first build lay things out at their final size, with
    // no scaling in the sheet transform.
    bakedZoom_ = camera_.zoom;
    model_.setZoom(camera_.zoom);
}

// Lays out again what is drawn in view coordinates: dots, handles, labels and the editor. The
// built things need no work here, as sheetTransform carries them along when painting.
void BoardCanvasView::applyCurrentCamera() {
    layoutDots(false);
    layoutHandles();
    layoutLabels(false);
    placeEditor();
    if (model_.zoom() != camera_.zoom) model_.setZoom(camera_.zoom);
    update();
}

void BoardCanvasView::applyCamera(const BoardCanvas::Camera& camera) {
    camera_.offset = {camera.x, camera.y};
    camera_.zoom = CanvasCamera::clampZoom(camera.zoom);
    // A camera set from outside counts as placed, so a later placeCamera cannot replace it with
    // the remembered or fitted one.
    cameraPlaced_ = true;
    settleCamera();
}

void BoardCanvasView::settleCamera() {
    settleTimer_.stop();
    // A pure pan leaves the zoom as baked and skips this. Otherwise bakedZoom_ must change before
    // the loop, because placeView and the looks it asks for take their scale from it.
    if (std::abs(bakedZoom_ - camera_.zoom) > 0.0001) {
        endEditing();
        bakedZoom_ = camera_.zoom;
        const auto& placedBy = model_.state().placedBy();
        for (auto& [id, view] : built_)
            if (auto at = placedBy.find(id); at != placedBy.end()) placeView(view, at->second);
    }
    applyCurrentCamera();
    // The forced build chooses anew which items may play. Only then does moving_ fall and
    // refreshCards hand out the states, so cards chosen for playing leave the held frame with the
    // new choice in force.
    build(true);
    moving_ = false;
    refreshCards();
    // Remembered after every settle, also before the camera was placed: a pan or zoom of an empty
    // board is the camera the first thing added is seen through, not refitted away.
    model_.setCamera(camera_.offset.x, camera_.offset.y, camera_.zoom);
}

void BoardCanvasView::startSettleTimer() { settleTimer_.start(); }

void BoardCanvasView::cameraMoved() {
    // The cards are told of the movement once, at its start. Further moves of the same gesture
    // skip the round over all cards until settleCamera clears the flag.
    if (!moving_) {
        moving_ = true;
        refreshCards();
    }
    model_.setFittedNow(false);
    applyCurrentCamera();
    // During a pan new things are built as they come near. While the zoom differs from the baked
    // one nothing is built, and things coming into view wait for the settle, which lays them out
    // at the new zoom.
    if (std::abs(camera_.zoom - bakedZoom_) < 0.0001) build(false);
    startSettleTimer();
}

void BoardCanvasView::zoomAbout(QPointF at, double to) { camera_ = camera_.zoomedAbout({at.x(), at.y()}, to); }

void BoardCanvasView::zoomStep(bool in) {
    zoomAbout(QPointF(width() / 2.0, height() / 2.0), CanvasCamera::nextZoom(in, camera_.zoom));
    model_.setFittedNow(false);
    settleCamera();
}

// From the fitted state this goes to zoom 1, about the given point or the middle of the view. From
// any other state it fits the content, and on an empty board it then changes nothing.
void BoardCanvasView::toggleFitOrActualSize(QPointF at, bool aroundCentre) {
    if (model_.isFitted()) {
        zoomAbout(aroundCentre ? QPointF(width() / 2.0, height() / 2.0) : at, 1);
        model_.setFittedNow(false);
        settleCamera();
        return;
    }
    if (!model_.state().contentBounds()) return;
    camera_ = fittingCamera();
    model_.setFittedNow(true);
    settleCamera();
}

void BoardCanvasView::toggleFit(std::optional<Point> at) {
    // Without a point the empty QPointF is only a filler, as the second argument then selects the
    // middle of the view.
    toggleFitOrActualSize(at ? QPointF(at->x, at->y) : QPointF(), !at);
}

void BoardCanvasView::zoomToFit() {
    if (!model_.state().contentBounds()) return;
    camera_ = fittingCamera();
    model_.setFittedNow(true);
    settleCamera();
}

// --- the dot grid --------------------------------------------------------------------------------------

double BoardCanvasView::dotCellFor(double zoom, double scale) {
    // Dots lie 16 canvas units apart, doubled until the cell is at least 12 wide, then rounded to
    // whole device pixels so that tiles join without a seam. Zoom 0.3 at scale 1.5 gives 4.8, 9.6,
    // 19.2, which is 28.8 device pixels, rounded to 29. The zoom must be above zero or the
    // doubling would not end.
    double cell = zoom * 16;
    while (cell < 12) cell *= 2;
    return std::round(scale * cell) / scale;
}

void BoardCanvasView::layoutDots(bool force) {
    const double s = backingScale();
    const double d = dotCellFor(camera_.zoom, s);
    const Appearance appearance = Appearances::effective();
    // A pan keeps the cell size and so keeps the tile. The tile's own scale is not compared here,
    // which is why paintGround forces a new one when the window's scale has changed.
    if (!force && std::abs(d - dotCell_) <= 0.01 && dotAppearance_ == appearance && !dotTile_.isNull()) return;
    dotCell_ = d;
    dotAppearance_ = appearance;
    // The tile is painted in device pixels and gets its pixel ratio only afterwards. A radius of s
    // device pixels therefore comes out as 1 unit in the view at any scale.
    const int n = std::max(1, int(std::lround(d * s)));
    QImage tile(n, n, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::backdropDots.color(appearance));
        painter.drawEllipse(QPointF(n / 2.0, n / 2.0), s, s);
    }
    dotTile_ = QPixmap::fromImage(tile);
    dotTile_.setDevicePixelRatio(s);
    // The count is part of groundKey_, so a new tile makes paintGround lay the stage strip again
    // even if size and colours are the same.
    ++dotTilesMade_;
}

// --- building ------------------------------------------------------------------------------------------

CardLook BoardCanvasView::cardLook() const {
    CardLook look;
    look.fit = GridFit::responsive;
    look.chipInset = 6;
    look.trash = false;
    look.bare = true;
    // The baked zoom, not the live one: the sheet transform adds the rest, and using the live zoom
    // here would scale a card twice during a pinch.
    look.scale = bakedZoom_;
    return look;
}

bool BoardCanvasView::wantsPlaying(const std::string& item) const {
    const auto& items = model_.state().items();
    auto found = items.find(item);
    if (found == items.end()) return false;
    const LibraryItem& it = found->second;
    // The two sets mean opposite things. Pictures that move play unless listed as paused, while
    // other items play only once listed as started.
    const bool moving = it.kind == "image" && it.movesAsPicture();
    return moving ? pausedPictures_.count(item) == 0 : startedVideos_.count(item) > 0;
}

CardState BoardCanvasView::cardState(const std::string& item) const {
    CardState state;
    if (grid_ && grid_->model) {
        const AppModel& app = *grid_->model;
        state.selected = app.selection().count(item) > 0 || app.focusedItem() == item;
    }
    state.hovered = hoveredItem_ == item;
    state.playing = wantsPlaying(item);
    // An item outside the autoplay choice is held still even if it wants to play. A chosen one is
    // held at a frame while the camera moves and let go when it settles.
    if (mayPlay_.count(item))
        state.hold = moving_ ? CardState::Hold::frame : CardState::Hold::none;
    else
        state.hold = CardState::Hold::still;
    return state;
}

// Only pictures that meet the visible part itself are candidates, so cards built in the margin
// around it do not use up the allowance.
void BoardCanvasView::chooseAutoplay() {
    const Rect v = camera_.visible(width(), height());
    const BoardCanvasState& state = model_.state();
    std::vector<AutoplayCandidate> candidates;
    for (const auto& entry : state.placed()) {
        if (entry.kind != Kind::picture || !entry.item || !state.items().count(*entry.item)) continue;
        if (!meets(entry.frame, v) || !wantsPlaying(*entry.item)) continue;
        candidates.push_back({*entry.item, GridRect{entry.frame.x, entry.frame.y, entry.frame.w, entry.frame.h}});
    }
    static constexpr int limits[] = {4, 8, 16, 24, 32};
    // The clamp keeps the level inside the table. Level 2, for example, lets up to 16 items play
    // at once.
    const int level = std::clamp(FrameWatch::shared().headroomLevel(), 0, 4);
    std::vector<std::string> chosen =
        autoplayCandidates(std::move(candidates), std::size_t(limits[level]), GridRect{v.x, v.y, v.w, v.h});
    mayPlay_ = std::set<std::string>(chosen.begin(), chosen.end());
}

void BoardCanvasView::configureCard(CardView& card, const LibraryItem& item) {
    const auto& reading = grid_ && grid_->model ? grid_->model->reading() : std::nullopt;
    if (!reading) return;
    card.configure(item, *reading, cardLook(), cardState(item.id));
}

// The index must be valid in placed(). Frames are in sheet units, that is canvas units times the
// baked zoom: a thing at x 100 stands at 50 when baked at 0.5.
void BoardCanvasView::placeView(Built& view, std::size_t index) {
    const BoardCanvasState& state = model_.state();
    const auto& entry = state.placed()[index];
    const double z = bakedZoom_;
    const QRectF frame(entry.frame.x * z, entry.frame.y * z, entry.frame.w * z, entry.frame.h * z);
    // Paint order follows the index, so a thing that moved up or down in the placed list makes the
    // sorted order stale.
    if (view.index != index) orderStale_ = true;
    view.index = index;
    if (view.card) {
        view.card->setFrame(frame);
        // Cards get a new look only when their scale changed. Notes and marks below get theirs on
        // each call, since it also carries text, colour and points.
        if (view.card->look.scale != z && entry.item) {
            view.card->applyState(cardLook(), cardState(*entry.item));
        }
    } else if (view.note) {
        view.note->setFrame(frame);
        view.note->apply(noteLook(index));
    } else if (view.mark) {
        view.mark->setFrame(frame);
        view.mark->apply(markLook(index));
    }
}

// Expects a view already taken out of built_. Whatever does not fit into its pool is destroyed
// with the parameter on return. The order is marked stale because order_ still holds a pointer to
// the erased entry.
void BoardCanvasView::recycle(std::string, Built view) {
    orderStale_ = true;
    if (view.card) {
        view.card->setHidden(true);
        view.card->reset();
        if (cardPool_.size() < kPoolSize) cardPool_.push_back(std::move(view.card));
    } else if (view.note) {
        view.note->setHidden(true);
        view.note->endEditing();
        if (notePool_.size() < kPoolSize) notePool_.push_back(std::move(view.note));
    } else if (view.mark) {
        view.mark->setHidden(true);
        if (markPool_.size() < kPoolSize) markPool_.push_back(std::move(view.mark));
    }
}

// Brings built_ in line with the placed things around the visible part. With force it always runs
// and chooses autoplay anew; without it, it returns early while the visible part stays inside the
// window built last.
void BoardCanvasView::build(bool force) {
    const Rect v = camera_.visible(width(), height());
    // Written as a negated comparison so that a NaN size is turned away as well as an empty one.
    if (!(v.w > 0) || !(v.h > 0)) return;
    if (force)
        chooseAutoplay();
    else if (builtAny_ && builtWindow_.holds(v))
        return;
    // The margin saves work during a pan. With 800 by 600 visible at 0, 0 the window runs from
    // -400 to 1200 across, so moving less than 400 sideways builds nothing new.
    builtWindow_ = grownByHalf(v);
    builtAny_ = true;
    QElapsedTimer clock;
    clock.start();

    const BoardCanvasState& state = model_.state();
    const auto& placed = state.placed();
    std::vector<char> wanted(placed.size(), 0);
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (!placed[i].thing.empty() && meets(placed[i].frame, builtWindow_)) wanted[i] = 1;
    // The thing being edited stays wanted even when it is scrolled out of the window. Otherwise
    // its view would be recycled and its editing ended.
    if (editing_)
        if (auto at = state.placedBy().find(editing_->thing); at != state.placedBy().end()) wanted[at->second] = 1;

    // A thing can keep its id and change its kind. If the view no longer suits it, it is recycled
    // and another made, while a change from note to text keeps the view since both use a NoteView.
    auto fits = [](const Built& view, Kind kind) {
        switch (kind) {
        case Kind::picture:
            return view.card != nullptr;
        case Kind::arrow:
        case Kind::pen:
            return view.mark != nullptr;
        default:
            return view.note != nullptr;
        }
    };
    // Recycling comes before building so that views freed here can be taken from the pools in the
    // same pass. The view is moved out first because erase destroys the entry.
    for (auto it = built_.begin(); it != built_.end();) {
        auto at = state.placedBy().find(it->first);
        if (at == state.placedBy().end() || !wanted[at->second] || !fits(it->second, placed[at->second].kind)) {
            Built view = std::move(it->second);
            std::string id = it->first;
            it = built_.erase(it);
            recycle(std::move(id), std::move(view));
        } else {
            ++it;
        }
    }

    // Without a reading no thing is built or placed anew, notes and marks included. Views that are
    // still wanted stay as they are until a later build.
    const bool hasReading = grid_ && grid_->model && grid_->model->reading();
    if (hasReading) {
        const auto& items = state.items();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (!wanted[i]) continue;
            const auto& entry = placed[i];
            auto found = built_.find(entry.thing);
            if (found != built_.end()) {
                placeView(found->second, i);
                // An existing card is configured again only in a forced build and only when it
                // reports that its item has changed.
                if (force && found->second.card && entry.item) {
                    auto item = items.find(*entry.item);
                    if (item != items.end() && found->second.card->needsRefresh(item->second)) {
                        configureCard(*found->second.card, item->second);
                        found->second.dimmed = !gridShows(*entry.item);
                    }
                }
                continue;
            }
            Built view;
            if (entry.kind == Kind::picture) {
                if (!entry.item) continue;
                auto item = items.find(*entry.item);
                // A picture whose item is not in the state's items gets no view. A later pass
                // looks it up again, since it is still missing from built_.
                if (item == items.end()) continue;
                if (!cardPool_.empty()) {
                    view.card = std::move(cardPool_.back());
                    cardPool_.pop_back();
                } else {
                    view.card = std::make_unique<CardView>(this);
                    // Cards report damage in sheet units, and the hook turns them into view pixels
                    // with the camera of that moment. It is set once, when the card is made, and
                    // stays with it through the pool.
                    view.card->setDamageHook(
                        [this](const QRectF& sheet) { update(sheetToView(sheet).toAlignedRect()); });
                    ++viewsMade_;
                }
                view.card->setHidden(false);
                view.index = i;
                placeView(view, i);
                configureCard(*view.card, item->second);
                view.dimmed = !gridShows(*entry.item);
            } else if (entry.kind == Kind::arrow || entry.kind == Kind::pen) {
                if (!markPool_.empty()) {
                    view.mark = std::move(markPool_.back());
                    markPool_.pop_back();
                } else {
                    view.mark = std::make_unique<MarkView>();
                    ++viewsMade_;
                }
                view.mark->setHidden(false);
                placeView(view, i);
            } else {
                if (!notePool_.empty()) {
                    view.note = std::move(notePool_.back());
                    notePool_.pop_back();
                } else {
                    view.note = std::make_unique<NoteView>();
                    ++viewsMade_;
                }
                view.note->setHidden(false);
                placeView(view, i);
            }
            orderStale_ = true;
            built_.emplace(entry.thing, std::move(view));
        }
    }
    layoutLabels(false);
    update();
    // Said once per view, by the first pass that leaves something built. The time covers that pass
    // without the autoplay choice, as the clock starts after it.
    if (!reportedOpen_ && !built_.empty()) {
        reportedOpen_ = true;
        char line[160];
        std::snprintf(line, sizeof line, "[canvas] %zu things, %zu built in %lldms", placed.size(), built_.size(),
                      static_cast<long long>(clock.elapsed()));
        openLine_ = line;
        RunEnd::say(line);
    }
}

// --- looks and states ----------------------------------------------------------------------------------

NoteView::Look BoardCanvasView::noteLook(std::size_t index) const {
    const BoardCanvasState& state = model_.state();
    const auto& entry = state.placed()[index];
    const Thing& thing = state.thingOfPlaced(index);
    NoteView::Look look;
    look.kind = entry.kind;
    look.text = QString::fromStdString(BoardCanvas::textOfThing(thing));
    const auto color = BoardCanvas::colorOfThing(thing);
    // A missing colour and a name that noteColorNamed does not know both end as paper. Likewise
    // any size other than "large" is small and any shape other than "circle" is a box.
    look.color = color ? BoardCanvasState::noteColorNamed(*color).value_or(BoardCanvasState::NoteColor::paper)
                       : BoardCanvasState::NoteColor::paper;
    look.size = BoardCanvas::sizeOfThing(thing) == std::optional<std::string>("large")
                    ? BoardCanvasState::TextSize::large
                    : BoardCanvasState::TextSize::small;
    look.shape = BoardCanvas::shapeOfThing(thing) == std::optional<std::string>("circle")
                     ? BoardCanvasState::ShapeKind::circle
                     : BoardCanvasState::ShapeKind::box;
    look.scale = bakedZoom_;
    // The selected look is withheld while this very thing is being edited.
    look.selected = state.marks().count(entry.thing) > 0 && !(editing_ && editing_->thing == entry.thing);
    return look;
}

MarkView::Look BoardCanvasView::markLook(std::size_t index) const {
    const BoardCanvasState& state = model_.state();
    const auto& entry = state.placed()[index];
    const Thing& thing = state.thingOfPlaced(index);
    MarkView::Look look;
    look.kind = entry.kind;
    // The points stay in canvas units, so the mark needs the frame's canvas corner to place them
    // within its own frame. An arrow's ends come from the placed entry, a pen's points from the
    // thing itself.
    look.origin = {entry.frame.x, entry.frame.y};
    if (entry.kind == Kind::arrow)
        look.points = {entry.a, entry.b};
    else
        look.points = BoardCanvas::penPoints(thing);
    look.pen = BoardCanvas::toolOfThing(thing) == std::optional<std::string>("highlighter")
                   ? BoardCanvasState::PenKind::highlighter
                   : BoardCanvasState::PenKind::marker;
    look.scale = bakedZoom_;
    look.selected = state.marks().count(entry.thing) > 0;
    return look;
}

// The light pass for playing and movement: it touches cards alone and leaves dimming, notes,
// marks, handles and labels to refreshStates.
void BoardCanvasView::refreshCards() {
    const auto& placedBy = model_.state().placedBy();
    const auto& placed = model_.state().placed();
    for (auto& [id, view] : built_) {
        if (!view.card) continue;
        auto at = placedBy.find(id);
        if (at == placedBy.end() || !placed[at->second].item) continue;
        view.card->applyState(cardLook(), cardState(*placed[at->second].item));
    }
    update();
}

void BoardCanvasView::refreshStates() {
    const auto& placedBy = model_.state().placedBy();
    const auto& placed = model_.state().placed();
    for (auto& [id, view] : built_) {
        auto at = placedBy.find(id);
        // A built view can be without a placed entry until the next build recycles it, so it is
        // passed over here.
        if (at == placedBy.end()) continue;
        if (view.card && placed[at->second].item) {
            const std::string& item = *placed[at->second].item;
            view.card->applyState(cardLook(), cardState(item));
            view.dimmed = !gridShows(item);
        } else if (view.note) {
            view.note->apply(noteLook(at->second));
        } else if (view.mark) {
            view.mark->apply(markLook(at->second));
        }
    }
    layoutHandles();
    layoutLabels(false);
    update();
}

void BoardCanvasView::modelChanged() {
    // The order matters. The camera comes first because the rest reads it, editing of a removed
    // thing is dropped before build looks at it, and the built views take their new indices before
    // they are refreshed. The switches run last, on a board that stands.
    placeCamera();
    applyCurrentCamera();
    const auto& placedBy = model_.state().placedBy();
    if (editing_ && !placedBy.count(editing_->thing)) editing_.reset();
    for (auto& [id, view] : built_)
        if (auto at = placedBy.find(id); at != placedBy.end()) placeView(view, at->second);
    build(true);
    refreshStates();
    startSwitches();
}

// --- picking -------------------------------------------------------------------------------------------

void BoardCanvasView::setPicked(const std::set<std::string>& ids) {
    // Splits the picks in two: things with a library item are picked in the grid, the others
    // become marks in the model. Ids that are not on the board are ignored.
    const BoardCanvasState& state = model_.state();
    std::set<std::string> marks;
    std::vector<std::string> items;
    for (const auto& entry : state.placed()) {
        if (!ids.count(entry.thing)) continue;
        if (entry.item)
            items.push_back(*entry.item);
        else
            marks.insert(entry.thing);
    }
    if (marks != state.marks()) model_.setMarks(marks);
    if (grid_) {
        if (items.size() == 1 && !marks.empty())
            grid_->pick(items);
        else if (items.size() == 1) {
            // One item alone is focused rather than picked, and left untouched if it is already
            // the grid's whole target. One item together with marks goes through pick above.
            if (grid_->targetIds() != items) grid_->focus(items.front(), true);
        } else if (items.size() > 1)
            grid_->pick(items);
        else
            grid_->clearPicks();
    }
    refreshStates();
}

std::vector<std::size_t> BoardCanvasView::pickedIndices() const {
    const BoardCanvasState& state = model_.state();
    // The set gives the indices without duplicates and in ascending order, which is the paint
    // order. Targets that are not on the board or that the grid does not show at present are left
    // out.
    std::set<std::size_t> indices;
    if (grid_)
        for (const std::string& id : grid_->targetIds()) {
            auto at = state.placedAt().find(id);
            if (at == state.placedAt().end()) continue;
            if (gridShows(id)) indices.insert(at->second);
        }
    for (const std::string& id : state.marks())
        if (auto at = state.placedBy().find(id); at != state.placedBy().end()) indices.insert(at->second);
    return {indices.begin(), indices.end()};
}

std::optional<std::size_t> BoardCanvasView::sectionAt(Point p) const {
    const BoardCanvasState& state = model_.state();
    // Sections fill the first places of the list. Counting down finds the topmost one, and the
    // test before the decrement ends the loop properly for an unsigned index, also with no
    // sections.
    for (std::size_t k = state.sectionCount(); k-- > 0;)
        if (state.placed()[k].frame.contains(p)) return k;
    return std::nullopt;
}

// Section labels are tried first, then the things from the top down, so the first hit is the one
// painted uppermost.
std::optional<std::size_t> BoardCanvasView::thingAt(QPointF v) const {
    const BoardCanvasState& state = model_.state();
    const auto& placed = state.placed();
    const Point p = camera_.toCanvas({v.x(), v.y()});
    const double z = std::max(model_.zoom(), 0.1);
    for (std::size_t k = state.sectionCount(); k-- > 0;)
        if (state.sectionLabelFrame(k, z).contains(p)) return k;
    // Six view units turned into canvas units, so lines are equally easy to hit at any zoom: 12
    // canvas units at zoom 0.5, 3 at zoom 2.
    const double slack = 6 / camera_.zoom;
    for (std::size_t k = placed.size(); k-- > 0;) {
        const auto& entry = placed[k];
        // A picture the grid does not show is painted dimmed and lets the hit through to whatever
        // lies beneath it.
        if (entry.item && !gridShows(*entry.item)) continue;
        const Rect& f = entry.frame;
        switch (entry.kind) {
        case Kind::picture:
        case Kind::note:
        case Kind::text:
            if (f.contains(p)) return k;
            break;
        case Kind::shape:
            if (BoardCanvas::shapeOfThing(state.thingOfPlaced(k)) == std::optional<std::string>("circle")) {
                if (f.w <= 0 || f.h <= 0) break;
                // Measures from the middle in half widths and half heights, so the rim lies at 1.
                // In a frame of 200 by 100 at 0, 0 the point 190, 90 gives 0.9 and 0.8, together
                // 1.45, and misses. The test above keeps the division away from zero.
                const double dx = (p.x - (f.x + f.w / 2)) / (f.w / 2);
                const double dy = (p.y - (f.y + f.h / 2)) / (f.h / 2);
                if (dx * dx + dy * dy <= 1) return k;
            } else if (f.contains(p)) {
                return k;
            }
            break;
        case Kind::section:
            // The body of a section is not a hit here, only its label above; sectionAt answers for
            // the body.
            break;
        case Kind::arrow:
            if (f.contains(p) && state.distanceToLine(k, p) <= slack + 1) return k;
            break;
        case Kind::pen: {
            const bool highlighter =
                BoardCanvas::toolOfThing(state.thingOfPlaced(k)) == std::optional<std::string>("highlighter");
            const double half = highlighter ? 18 : 3;
            const double grow = slack + half;
            // The grown box rules out far strokes before the distance to the line is measured. At
            // zoom 1 a highlighter is hit within 6 + 9 = 15 canvas units of its line, another pen
            // within 6 + 1.5 = 7.5.
            const Rect wide{f.x - grow, f.y - grow, f.w + 2 * grow, f.h + 2 * grow};
            if (wide.contains(p) && state.distanceToLine(k, p) <= slack + half / 2) return k;
            break;
        }
        }
    }
    return std::nullopt;
}

// --- handles, labels, guides ---------------------------------------------------------------------------

void BoardCanvasView::layoutHandles() {
    std::optional<QRectF> grip, a, b;
    const std::vector<std::size_t> picked = pickedIndices();
    // Handles appear for exactly one picked thing. While a drag runs, just the handles that belong
    // to it stay: the ends for an end drag, the grip for a resize.
    if (writable() && !editing_ && picked.size() == 1) {
        const auto& entry = model_.state().placed()[picked.front()];
        const double z = camera_.zoom;
        const bool resizing = drag_ && std::holds_alternative<ResizeDrag>(*drag_);
        const bool ending = drag_ && std::holds_alternative<EndDrag>(*drag_);
        if (entry.kind == Kind::arrow) {
            if (!drag_ || ending) {
                const Point pa = camera_.toView(entry.a), pb = camera_.toView(entry.b);
                a = QRectF(pa.x - 5, pa.y - 5, 10, 10);
                b = QRectF(pb.x - 5, pb.y - 5, 10, 10);
            }
        } else if (entry.kind != Kind::pen && (!drag_ || resizing)) {
            const QRectF r = viewOfCanvas(entry.frame);
            const bool picture = entry.kind == Kind::picture;
            const double base = picture ? 2.5 : 3.5;
            const double radius = base + z * (picture ? 8 : entry.kind == Kind::section ? 12 : 4);
            // Puts the grip on the rounded corner of the outline, at 45 degrees on its arc. For a
            // picture at zoom 1 the radius is 10.5 and k is 9.75 * 0.7071 = 6.89, so the centre
            // lies 1.11 inside the right and bottom edges.
            const double k = (radius - 0.75) * 0.7071067811865476;
            const QPointF centre(r.right() + base - radius + k, r.bottom() + base - radius + k);
            grip = QRectF(centre.x() - 5, centre.y() - 5, 10, 10);
        }
    }
    if (grip != grip_ || a != endA_ || b != endB_) {
        grip_ = grip;
        endA_ = a;
        endB_ = b;
        update();
    }
}

void BoardCanvasView::layoutLabels(bool force) {
    const BoardCanvasState& state = model_.state();
    std::set<std::string> seen;
    const double z = camera_.zoom;
    for (std::size_t i = 0; i < state.sectionCount(); ++i) {
        const auto& entry = state.placed()[i];
        // A section without a built view has no label, and the one being edited gives its label
        // up. Both are then missing from seen and are erased below.
        if (!built_.count(entry.thing) || (editing_ && editing_->thing == entry.thing)) continue;
        seen.insert(entry.thing);
        Label& label = labels_[entry.thing];
        const Rect f = state.sectionLabelFrame(i, z);
        const QRectF frame(std::round(camera_.offset.x + z * f.x), std::round(camera_.offset.y + z * f.y),
                           std::ceil(z * f.w), std::round(z * f.h));
        label.frame = frame;
        const bool picked = state.marks().count(entry.thing) > 0;
        const std::string title = state.sectionTitle(i);
        // The frame is updated on each pass, but title and colour choice only when this key
        // changes. It joins the picked state and the title, so a change of either is noticed.
        const std::string key = (picked ? "true " : "false ") + title;
        if (!force && key == label.drawn) continue;
        label.title = QString::fromStdString(title);
        label.picked = picked;
        label.drawn = key;
    }
    for (auto it = labels_.begin(); it != labels_.end();)
        it = seen.count(it->first) ? std::next(it) : labels_.erase(it);
    update();
}

void BoardCanvasView::setGuides(std::vector<CanvasSnap::Guide> guides) {
    if (guides == guides_) return;
    guides_ = std::move(guides);
    update();
}

void BoardCanvasView::cancelThingDrag() {
    // A pan is left running; only drags that change a thing are dropped, together with the guides
    // they show.
    if (drag_ && (std::holds_alternative<MoveDrag>(*drag_) || std::holds_alternative<ResizeDrag>(*drag_) ||
                  std::holds_alternative<EndDrag>(*drag_))) {
        drag_.reset();
        setGuides({});
    }
}

void BoardCanvasView::updateCursor() {
    using Tool = BoardCanvasState::Tool;
    // A running pan outranks the space key and the hand tool, and those outrank the chosen tool.
    if (drag_ && std::holds_alternative<PanDrag>(*drag_))
        setCursor(Qt::ClosedHandCursor);
    else if (spaceDown_ || model_.tool() == Tool::hand)
        setCursor(Qt::OpenHandCursor);
    else if (model_.tool() == Tool::select)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::CrossCursor);
}

void BoardCanvasView::chooseTool(BoardCanvasState::Tool tool) {
    endEditing();
    model_.setTool(tool);
    setFocus(Qt::OtherFocusReason);
    updateCursor();
}

void BoardCanvasView::togglePlaying(const std::string& item) {
    const auto& items = model_.state().items();
    auto found = items.find(item);
    if (found == items.end()) return;
    const LibraryItem& it = found->second;
    const bool moving = it.kind == "image" && it.movesAsPicture();
    std::set<std::string>& set = moving ? pausedPictures_ : startedVideos_;
    // Erasing returns zero when the item was not in the set, and then it is inserted. As the sets
    // mean opposite things, this flips playing for both kinds. The choice is made again before the
    // cards hear of it, because mayPlay_ decides their hold.
    if (!set.erase(item)) set.insert(item);
    chooseAutoplay();
    refreshCards();
}

void BoardCanvasView::setHover(std::optional<std::string> item) {
    if (item == hoveredItem_) return;
    const std::optional<std::string> old = hoveredItem_;
    hoveredItem_ = std::move(item);
    const BoardCanvasState& state = model_.state();
    // hoveredItem_ is already the new one, so cardState gives the old card its plain look and the
    // new one its hovered look. Other cards are not touched.
    for (const auto& id : {old, hoveredItem_}) {
        if (!id) continue;
        auto at = state.placedAt().find(*id);
        if (at == state.placedAt().end()) continue;
        if (CardView* card = cardOf(state.placed()[at->second].thing)) card->applyState(cardLook(), cardState(*id));
    }
}

// --- painting ------------------------------------------------------------------------------------------

void BoardCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (gone_) return;
    const Appearance appearance = Appearances::effective();
    DrawingAppearance scope(appearance);
    const QRectF dirty = event->rect();
    paintGround(painter, appearance);

    // Sorted only when something changed, so a pan repaints with the order it has. order_ holds
    // pointers into built_, so any change to its entries must set orderStale_ before the next
    // paint.
    if (orderStale_) {
        order_.clear();
        order_.reserve(built_.size());
        for (const auto& [id, view] : built_) order_.emplace_back(view.index, &view);
        std::sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        orderStale_ = false;
    }
    const QTransform sheet = sheetTransform();
    // The dirty area is taken into sheet units once, so that each view can be tested with its own
    // frame and skipped if untouched.
    const QRectF dirtySheet = sheet.inverted().mapRect(dirty);
    painter.save();
    painter.setTransform(sheet, true);
    for (const auto& [index, view] : order_) {
        if (view->card) {
            // A card is tested with 12 sheet units around its frame, so that a change just beside
            // it still repaints it.
            if (view->card->isHidden() || !view->card->frame().adjusted(-12, -12, 12, 12).intersects(dirtySheet))
                continue;
            if (view->dimmed) painter.setOpacity(0.2);
            view->card->paint(painter);
            if (view->dimmed) painter.setOpacity(1);
        } else if (view->note) {
            if (!view->note->isHidden() && view->note->paintExtent().intersects(dirtySheet)) view->note->paint(painter);
        } else if (view->mark) {
            if (!view->mark->isHidden() && view->mark->paintExtent().intersects(dirtySheet)) view->mark->paint(painter);
        }
    }
    painter.restore();

    // From here on painting is in view coordinates again, so labels, guides and handles keep their
    // line widths at any zoom.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [id, label] : labels_) {
        if (!label.frame.intersects(dirty)) continue;
        painter.save();
        painter.setClipRect(label.frame);
        const ColourToken& ink = label.picked ? Colours::selectionBlue : Colours::textSecondary;
        // A title wider than its section ends in an ellipsis.
        const QString shown = QFontMetricsF(TextStyle::bodyEmphasis.font())
                                  .elidedText(label.title, Qt::ElideRight, std::max(1.0, label.frame.width()));
        TextStyle::bodyEmphasis.draw(painter, label.frame, shown, ink.color(appearance));
        painter.restore();
    }
    if (!guides_.empty()) {
        QPainterPath path;
        const double z = camera_.zoom;
        for (const auto& guide : guides_) {
            if (guide.upright) {
                const double x = std::round(camera_.offset.x + guide.at * z) + 0.5;
                path.moveTo(x, camera_.offset.y + guide.from * z);
                path.lineTo(x, camera_.offset.y + guide.to * z);
            } else {
                const double y = std::round(camera_.offset.y + guide.at * z) + 0.5;
                path.moveTo(camera_.offset.x + guide.from * z, y);
                path.lineTo(camera_.offset.x + guide.to * z, y);
            }
        }
        painter.setPen(QPen(Colours::selectionBlue.color(appearance), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    if (band_) {
        painter.setOpacity(0.5);
        painter.setPen(QPen(Colours::blue9.color(appearance), 1));
        painter.setBrush(Colours::blue3.color(appearance));
        painter.drawRoundedRect(*band_, 8, 8);
        painter.setOpacity(1);
    }
    for (const auto* handle : {&grip_, &endA_, &endB_}) {
        if (!*handle) continue;
        painter.setPen(QPen(Colours::selectionBlue.color(appearance), 1.5));
        painter.setBrush(Colours::card.color(appearance));
        painter.drawRoundedRect(**handle, 5, 5);
    }
}

void BoardCanvasView::paintGround(QPainter& painter, Appearance appearance) {
    // Qt gives no event when the window's scale changes (a move to a screen of another scale): the
    // tile is drawn again at paint time once its scale is not the window's.
    if (dotTile_.isNull() || dotTile_.devicePixelRatio() != backingScale()) layoutDots(true);
    const double d = dotCell_;
    const double ratio = dotTile_.devicePixelRatio();
    // The stage with its dots, one cell wider than the view each way, laid as a strip one tile high
    // repeated down the view: the strip stays in the cache where a picture of the whole stage was read
    // from memory on each frame (20 MB at scale 2). Made again only when the cell, the appearance or
    // the width changes; the camera only moves where it is drawn.
    const int rows = int(std::ceil((height() + 2 * d) * ratio));
    const int tileRows = std::max(1, dotTile_.height());
    // With a width of 800, a cell of 16 and ratio 2 the strip is 1664 by 32 device pixels. A
    // height of 600 needs 1264 rows, so it is drawn 40 times.
    const QSize size(int(std::ceil((width() + 2 * d) * ratio)), std::min(tileRows, rows));
    if (ground_.size() != size || groundKey_ != std::make_tuple(d, ratio, appearance, dotTilesMade_)) {
        ground_ = QPixmap(size);
        ground_.setDevicePixelRatio(ratio);
        ground_.fill(Colours::stageBackground.color(appearance));
        QPainter tiles(&ground_);
        tiles.fillRect(QRectF(0, 0, width() + 2 * d, size.height() / ratio), QBrush(dotTile_));
        groundKey_ = std::make_tuple(d, ratio, appearance, dotTilesMade_);
    }
    // fmod keeps the sign of the offset, so a positive rest is moved back by one cell: with a cell
    // of 16, offset 37 gives 5 and then -11, and -37 gives -5. The start lies at most one cell
    // outside, which the extra cells of the strip cover.
    double x = std::fmod(camera_.offset.x, d), y = std::fmod(camera_.offset.y, d);
    if (x > 0) x -= d;
    if (y > 0) y -= d;
    // Each strip lies a whole number of device pixels below the one before, so the rows fall where
    // one picture of the whole stage would put them.
    for (int row = 0; row < rows; row += tileRows) painter.drawPixmap(QPointF(x, y + row / ratio), ground_);
}

// --- widget passes -------------------------------------------------------------------------------------

void BoardCanvasView::layoutPass() {
    // Runs on resize and on show, whichever first brings a usable size. The switches come last
    // because they need a placed camera and act on built things.
    if (gone_) return;
    placeCamera();
    applyCurrentCamera();
    layoutDots(false);
    build(true);
    startSwitches();
}

void BoardCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPass();
}

void BoardCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutPass();
    setFocus(Qt::OtherFocusReason);
}

void BoardCanvasView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Notes, marks, tile and labels keep looks from the old appearance, so they are told to draw
    // anew. The two layout calls are forced because their own tests could find nothing changed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (auto& [id, view] : built_) {
            if (view.card) view.card->appearanceChanged();
            if (view.note) view.note->redraw();
            if (view.mark) view.mark->redraw();
        }
        layoutDots(true);
        layoutLabels(true);
    }
}

} // namespace roza
