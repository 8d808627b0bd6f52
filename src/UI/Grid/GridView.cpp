#include "UI/Grid/GridView.h"

#include "kit/BottomStack.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/KeepOnMacCard.h"
#include "UI/Grid/LayerKit.h"
#include "UI/Grid/OpeningNote.h"
#include "UI/Grid/SelectionBar.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace roza {

namespace {

// The fade under the window's top edge; it takes no mouse events.
class TopFade : public QWidget {
public:
    explicit TopFade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor card = resolvedCGColor(Colours::card, Appearances::effective());
        QColor clear = card;
        clear.setAlphaF(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, card);
        // The colour is solid over the first 0.3 of the height. At the 16 points GridView gives
        // it, that is about the top 5, and the rest fades out.
        gradient.setColorAt(0.3, card);
        gradient.setColorAt(1, clear);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

// --- host -----------------------------------------------------------------------------------------

GridHost::GridHost(GridController* controller, QWidget* parent)
    : QWidget(parent), container_(new GridContainer(controller, this)) {}

void GridHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    container_->setGeometry(rect());
}

// --- skeleton -------------------------------------------------------------------------------------

SkeletonGrid::SkeletonGrid(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void SkeletonGrid::setRoomy(bool roomy) {
    if (roomy == roomy_) return;
    roomy_ = roomy;
    update();
}

int SkeletonGrid::columnsFor(double width, bool roomy) {
    // The 40 is the 20-point margin on each side, the same as in paintEvent, so the count fits the
    // tiles drawn there. A width of 1000 gives W = 960 and asks for the tile cap of 992.
    const double W = width - 40;
    // The tile cap of the grid for a pane of W plus the grid's own margins.
    const int tiles = GridLayout::responsiveTileCount(W + 32, roomy);
    return GridLayout::columnCount(tiles, W);
}

void SkeletonGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The start time is set once, at the first showing with motion allowed, so later showings
    // carry on the same cycle. The timer is separate, because hideEvent stops it each time. With
    // reduced motion neither starts and the tiles stand still.
    if (!sweep_ && !IllustrationView::reduceMotion()) {
        sweep_ = true;
        started_ = QDateTime::currentMSecsSinceEpoch();
    }
    if (sweep_ && !timer_) timer_ = startTimer(16);
}

// Hidden (the grid has come), nothing sweeps: the frame tick waits for the next showing.
void SkeletonGrid::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void SkeletonGrid::timerEvent(QTimerEvent*) {
    if (isVisible()) update();
}

void SkeletonGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = columnsFor(width(), roomy_);
    const double inner = width() - 40;
    // For a width of 1000 and 4 columns: inner is 960, a tile is (960 - 48) / 4 = 228 wide and 228
    // / 0.8 = 285 high. The lower bounds keep tiles drawable in a very narrow pane. The column
    // count must be at least 1, as it divides here and in the loop.
    const double tileWidth = std::max((inner - (columns - 1) * 16) / columns, 10.0);
    const double tileHeight = std::max(tileWidth / 0.8, 140.0);
    const double gridWidth = columns * tileWidth + (columns - 1) * 16;
    const double left = 20 + std::max(inner - gridWidth, 0.0) / 2;
    const QColor fill = resolvedCGColor(Colours::skeletonTile, Appearances::effective());
    const QColor sheen = resolvedCGColor(Colours::skeletonShimmer, Appearances::effective());
    QColor clear = sheen;
    clear.setAlphaF(0);
    const double phase = sweep_ ? double((QDateTime::currentMSecsSinceEpoch() - started_) % 3000) / 3000.0 : 0.0;
    for (int n = 0; n < 9; ++n) {
        const int row = n / columns;
        const int col = n % columns;
        const QRectF tile(left + col * (tileWidth + 16), 20 + row * (tileHeight + 16), tileWidth, tileHeight);
        // Tiles are visited row by row, so once one starts below the bottom edge, the rest do too.
        if (tile.top() > height()) break;
        const QPainterPath path = Shapes::continuousRect(tile, 8);
        painter.fillPath(path, fill);
        painter.save();
        painter.setClipPath(path);
        // The band travels from one tile width left of the tile to two widths right of it. For a
        // 200-point tile the shift is -200 at phase 0, 100 at 0.5 and 200 at two thirds, so the
        // last second of each three-second cycle shows no sheen. Without a sweep the band stays
        // outside the clip.
        const double shift = sweep_ ? -tileWidth + 3 * tileWidth * phase : -tileWidth;
        const QRectF band(tile.left() + shift, tile.top(), tileWidth, tile.height());
        QLinearGradient gradient(band.left(), 0, band.right(), 0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, sheen);
        gradient.setColorAt(1, clear);
        painter.setOpacity(0.4);
        painter.fillRect(band, gradient);
        painter.restore();
    }
}

// --- the view ---------------------------------------------------------------------------------------

GridView::GridView(AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model), controller_(std::make_unique<GridController>()) {
    host_ = new GridHost(controller_.get(), this);
    if (model_) {
        // Filled before the model's changes are heard, so a view notice that brings nothing new
        // starts no refresh. The colour code is removed here just as in modelChanged, or the two
        // would not compare equal.
        seenView_ = model_->view();
        seenView_->colorHex.reset();
    }
    skeleton_ = new SkeletonGrid(this);
    openingNote_ = new OpeningNote(this);
    openingNote_->hide();
    openingNote_->cancel = [this] {
        if (model_) model_->cancelOpening();
    };
    openingNote_->tryAgain = [this] {
        if (model_) model_->retryOpening();
    };
    emptyState_ = new EmptyStateView(EmptyScreen::home(), false, nullptr, {}, this);
    emptyState_->hide();
    emptyState_->action = [this] {
        if (!model_) return;
        // One button serves several screens, so its meaning is looked up at the click. Screens
        // other than these two do nothing here.
        const EmptyScreen& screen = emptyState_->screen();
        if (screen == EmptyScreen::noMatches())
            model_->clearSearch(false);
        else if (screen == EmptyScreen::home())
            Command::perform(Command::importMedia);
    };
    keepCard_ = new KeepOnMacCard(&KeepOnMacState::shared(), this);
    // The card connected its own rebuild to this signal in its constructor, and Qt calls slots in
    // the order they were connected. The card therefore has its new height by the time it is
    // placed here.
    connect(&KeepOnMacState::shared(), &KeepOnMacState::phaseChanged, this, [this] { placeOverlays(); });
    selectionBar_ = new SelectionBar(controller_.get(), model, this);
    connect(selectionBar_, &SelectionBar::sizeChanged, this, [this] { placeOverlays(); });
    BottomStack::shared().stand(selectionBar_, BottomStack::Standing::selectionBar);
    topFade_ = new TopFade(this);
    connect(controller_.get(), &GridController::publishedChanged, this, [this] { update_(); });
    if (model) {
        connect(model, &AppModel::changed, this, [this](AppModel::Field field) { modelChanged(int(field)); });
        // Attached after the connections above, so a notice sent while attaching is already heard.
        controller_->attach(model);
    }
    update_();
}

// Defined here because the header only declares GridController, and unique_ptr needs the full type
// to delete it. The controller goes before the child widgets, which Qt deletes in the base
// destructor.
GridView::~GridView() = default;

void GridView::setLaunchShown(bool shown) {
    launchShown_ = shown;
    update_();
}

void GridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    host_->setGeometry(rect());
    skeleton_->setGeometry(rect());
    openingNote_->setGeometry(rect());
    emptyState_->setGeometry(rect());
    topFade_->setGeometry(0, 0, width(), 16);
    placeOverlays();
}

void GridView::placeOverlays() {
    // The keep card floats at the bottom centre, its card 14 points above the bottom edge (its frame
    // holds room for the shadow around the card).
    const int room = int(KeepOnMacCard::shadowRoom);
    // In a view 800 high the frame ends at 786 plus the shadow room, which leaves the drawn card
    // ending at 786.
    keepCard_->move((width() - keepCard_->width()) / 2, height() - 14 + room - keepCard_->height());
    keepCard_->raise();
    // The selection bar stands at the bottom centre, 14 points up, 12 points inside the grid's sides
    // when it fits there; in a grid narrower than it, it keeps its whole width, and what passes the
    // grid's sides lies under the sidebar and the panel beside the grid, as the rest of the page does.
    const QSize bar = selectionBar_->size();
    // The x may be negative: a bar of 500 in a grid of 400 starts at -50 and passes each side by
    // 50.
    selectionBar_->placeAt(QPoint((width() - bar.width()) / 2, height() - 14 - bar.height()));
    // Raised last, so the selection bar lies over the keep card where they meet.
    selectionBar_->raise();
}

void GridView::scheduleRefresh(bool animated) {
    // The wish for animation is kept until the refresh runs. A new query followed by a fit change
    // in the same turn gives one refresh, and it is animated.
    refreshAnimated_ = refreshAnimated_ || animated;
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QPointer<GridView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the refresh, so a change that arises during it queues another instead of
        // being lost.
        self->refreshQueued_ = false;
        self->controller_->refresh(std::exchange(self->refreshAnimated_, false));
        self->update_();
    });
}

// The field comes as an int because the header only declares AppModel and can't name its nested
// enum.
void GridView::modelChanged(int raw) {
    using Field = AppModel::Field;
    switch (Field(raw)) {
    case Field::view: {
        LibraryViewState seen = model_ ? model_->view() : LibraryViewState();
        seen.colorHex.reset();
        if (seenView_ == seen) break;
        // Switching between Responsive and Fixed moves the cards to their new frames.
        const bool fitFlipped = seenView_ && seenView_->layout != seen.layout;
        seenView_ = std::move(seen);
        scheduleRefresh(fitFlipped);
        break;
    }
    case Field::reading:
    case Field::route:
    case Field::query:
    case Field::library:
        scheduleRefresh();
        break;
    case Field::recentIds:
        // The recent list decides what is shown only on the recent route; elsewhere a change to it
        // needs no new read.
        if (model_ && model_->route().kind() == Route::Case::recent) scheduleRefresh();
        break;
    case Field::selection:
    case Field::focusedItem:
        // A selection or focus change alters how cards look, not which ones are there, so nothing
        // is read again.
        controller_->restyle();
        break;
    case Field::sidebarCollapsed:
        // The fold's first frame changes the grid's width, which lays the grid out for the new room:
        // laying it out here as well, at the width it is leaving, held that frame back.
        update_();
        break;
    case Field::inspectorOpen:
        // The canvas may not exist yet. update_ follows because the inspector also counts towards
        // the skeleton's roomy setting.
        if (GridCanvas* canvas = controller_->canvas.data()) canvas->layoutCards(false);
        update_();
        break;
    case Field::opening:
        update_();
        break;
    default:
        break;
    }
}

void GridView::update_() {
    const bool loaded = controller_->loaded();
    const bool empty = controller_->isEmpty();
    host_->setVisible(loaded && !empty);
    Showing now = Showing::nothing;
    if (!loaded) {
        // An opening in progress wins over the skeleton. With neither an opening nor a launched
        // window, the area stays blank.
        if (model_ && model_->opening())
            now = Showing::openingNote;
        else if (launchShown_)
            now = Showing::skeleton;
    } else {
        now = empty ? Showing::emptyState : Showing::grid;
    }
    // The screen is set before the widget is shown, so the previous place's message doesn't appear
    // first.
    if (now == Showing::emptyState && model_) emptyState_->setScreen(emptyScreenFor(*model_));
    emptyState_->setVisible(now == Showing::emptyState);
    showing_ = now;
    skeleton_->setRoomy(model_ && model_->sidebarCollapsed() && !model_->inspectorOpen());
    skeleton_->setVisible(now == Showing::skeleton);
    // This Showing value is chosen only when the model and its opening both exist, so neither is
    // tested again.
    if (now == Showing::openingNote) openingNote_->setOpening(*model_->opening());
    openingNote_->setVisible(now == Showing::openingNote);
    topFade_->raise();
}

} // namespace roza
