/*
 * Picks the items the panel tells about, chooses between the column and the empty screen, and lays
 * out, paints and animates the column. Changes in the model or the viewer lead to
 * InspectorView::refresh(), which resolves the items, hands them to the column and the footer, and
 * then places the widgets. The column passes them on to its wells and to the section widgets put
 * into its slots, then plans its rows from their heights. Two flags steer this: shown decides
 * whether the picks follow the selection, awake whether pictures may move and the pile exists.
 */
#include "UI/Inspector/InspectorView.h"

#include "kit/CopyItems.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/PaintedParts.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Inspector/InspectorFooter.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/PanelScroll.h"
#include "UI/Inspector/PictureWell.h"
#include "UI/Inspector/StackWell.h"
#include "UI/Toolbar/PanelTopLine.h"
#include "UI/Toolbar/ToolbarIconButton.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace roza {

// Copies the items out of their list nodes, for calls that take plain values.
std::vector<LibraryItem> itemsOf(const PanelItems& items) {
    std::vector<LibraryItem> out;
    out.reserve(items.size());
    for (const ItemList::Node& item : items) out.push_back(*item);
    return out;
}

namespace {

const EmptyScreen& emptyPanelScreen() {
    static const EmptyScreen screen{"inspect", "Nothing selected", "Click an item to see its details", std::nullopt};
    return screen;
}

// The top line's row: the title at the left and the close button at the right, 16 points in.
class TopLineRow : public QWidget {
public:
    explicit TopLineRow(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    PanelButton* close = nullptr;

protected:
    // In a row 280 wide the button starts at 232. The title's width, the row's less 64, makes it
    // end at that same x, so the two never overlap.
    void resizeEvent(QResizeEvent*) override {
        if (close) close->setGeometry(width() - 16 - 32, (height() - 32) / 2, 32, 32);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const TextStyle& style = TextStyle::bodyEmphasis;
        style.draw(painter, QRectF(16, (height() - style.lineHeight) / 2, std::max(0, width() - 64), style.lineHeight),
                   QStringLiteral("Info"), Colours::gray10.color());
    }
    // Presses on the row's empty part reach the band, which drags the window.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
};

} // namespace

// The children are built before the model is observed, and refresh() comes last, because it uses
// the column, the footer, the empty screen and the top line.
InspectorView::InspectorView(AppModel& model, bool shown, QWidget* parent)
    : QWidget(parent), model_(model), shown_(shown), kept_(std::make_unique<KeptPicks>()) {
    setObjectName("inspectorView");
    auto* row = new TopLineRow;
    close_ = new ToolbarIconButton(
        IconDrawing::close(),
        [] {
            return ToolbarIconButtonStyle{false, std::nullopt, true, 32};
        },
        [] { Command::perform(Command::toggleInspector); }, row);
    close_->setObjectName("inspectorClose");
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setTooltip(QStringLiteral("Close"));
    close_->setStop({"inspector.collapse", KeyFocus::Area::toolbar,
                     KeyFocus::Kind::press([] { Command::perform(Command::toggleInspector); }),
                     FocusRingShape::capsule(), true, false});
    row->close = close_;
    topLine_ = new PanelTopLine(row, this);
    topLine_->raise();

    scroll_ = new PanelScroll(this);
    column_ = new InspectorColumn(model_, *this, nullptr);
    scroll_->setContent(column_);
    // The panel's card shows through: a viewport that counts as opaque but is painted only by the
    // column's wells and rules would keep earlier frames on screen while the panel slides in.
    scroll_->viewport()->setAutoFillBackground(false);
    footer_ = new InspectorFooter(this);
    empty_ = new EmptyStateView(
        emptyPanelScreen(), true, nullptr, [] {}, this);
    empty_->setObjectName("emptyPanel");

    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        // Other fields of the model do not alter what the panel shows, so they cost no refresh.
        if (field == F::selection || field == F::focusedItem || field == F::reading) refresh();
    });
    connect(&Viewer::shared(), &Viewer::itemsChanged, this, [this] { refresh(); });
    // The observer is not tied to the widget's lifetime by Qt, so its token is kept for the
    // destructor to hand back.
    QPointer<InspectorView> self(this);
    autoplayListener_ = autoplayChanges::observe([self] {
        if (self) self->column_->setAutoplayAllowed(autoplayIsOn(self->model_.prefs().get()));
    });
    column_->setAutoplayAllowed(autoplayIsOn(model_.prefs().get()));
    refresh();
}

InspectorView::~InspectorView() { autoplayChanges::stopObserving(autoplayListener_); }

// The picks are read again on opening; on closing they are held, so the panel keeps its content
// while it is no longer shown.
void InspectorView::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    refresh();
}

void InspectorView::setAwake(bool awake) {
    if (awake == awake_) return;
    awake_ = awake;
    scroll_->setPanelShown(awake);
    // This must come before refresh(). showItems() stores the awake flag too, and setAwake()
    // returns early when the flag already matches, so in the other order the sections would not
    // hear of the change.
    column_->setAwake(awake);
    footer_->setPanelShown(awake);
    close_->setPanelShown(awake);
    // The preference is read again on waking, before the refresh decides whether the picture
    // moves.
    if (awake) column_->setAutoplayAllowed(autoplayIsOn(model_.prefs().get()));
    refresh();
}

void InspectorView::fillSlot(PanelSlot slot, PanelSlotFill fill) { column_->fillSlot(slot, std::move(fill)); }

QWidget* InspectorView::slotView(PanelSlot slot) const { return column_->slotView(slot); }

// Returns the picked items in display order. With two or more picks the grid's order comes first,
// then the viewer's list order; otherwise PanelPicks decides from the selection, the focused item
// and the library.
PanelItems InspectorView::currentPicks() const {
    const std::set<std::string>& selection = model_.selection();
    std::optional<std::vector<std::string>> grid;
    if (selection.size() >= 2) {
        GridController* controller = GridController::current();
        // The grid's order counts only if its controller has a canvas and works on this same
        // model; another window's grid must not decide here.
        if (controller && controller->canvas && controller->model == &model_) grid = controller->targetIds();
    }
    const Viewer& viewer = Viewer::shared();
    // Many picks in the library's order: looked up and put in order, not found by a walk of the library.
    if (selection.size() >= 2 && !grid && viewer.model() == &model_)
        if (auto inOrder = viewer.inListOrder(selection)) return std::move(*inOrder);
    // The walk over the library is handed over as a function, so it costs nothing unless it is
    // called. Its string views point into the model's items and serve only within that call.
    const std::vector<std::string> ids = PanelPicks::current(selection, model_.focusedItem(), grid, [this, &selection] {
        std::vector<std::string_view> order;
        order.reserve(model_.items().size());
        for (const LibraryItem& item : model_.items()) order.emplace_back(item.id);
        return PanelPicks::pickedAmong(selection, order);
    });
    if (ids.empty()) return {}; // nothing picked: the items by id are not needed
    const Viewer::ItemsByID& byID = viewer.byID();
    PanelItems items;
    items.reserve(ids.size());
    // An id that the library no longer holds is left out, so the result can be shorter than the
    // selection.
    for (const std::string& id : ids)
        if (const auto found = byID.find(id); found != byID.end()) items.push_back(found->second.node);
    return items;
}

// While shown, the picks are taken anew and their ids kept. While hidden, the kept ids are looked
// up again, so edited items appear in their present state and the selection has no effect. With a,
// b and c kept and b removed, the panel shows a and c; the ids stay as they were, so b would
// return with its item.
void InspectorView::refresh() {
    if (shown_) {
        items_ = currentPicks();
        kept_->ids.clear();
        kept_->ids.reserve(items_.size());
        for (const ItemList::Node& item : items_) kept_->ids.push_back(item->id);
    } else {
        items_.clear();
        if (!kept_->ids.empty()) {
            const Viewer::ItemsByID& byID = Viewer::shared().byID();
            for (const std::string& id : kept_->ids)
                if (const auto found = byID.find(id); found != byID.end()) items_.push_back(found->second.node);
        }
    }
    const std::optional<LibraryReading>& reading = model_.reading();
    // The kind is passed only for a single item, since front() needs a list that is not empty.
    content_ = panelContent(reading.has_value(), items_.size(), items_.size() == 1 ? items_.front()->kind : "", awake_);
    if (content_ == PanelContent::column) {
        // The reading is dereferenced here, which relies on panelContent() answering "column" only
        // when told that there is one. For other content the column and footer keep their former
        // items and are merely hidden by place().
        column_->showItems(items_, *reading, awake_);
        footer_->setItems(items_, *reading);
    }
    place();
}

// The actions hold their own copy of the items and the reading, so an open menu acts on what it
// was opened for even if the selection changes meanwhile. Closing needs the model at the time of
// the click, hence the guarded pointer.
std::vector<MenuEntry> InspectorView::panelMenu(const PanelItems& items, const LibraryReading& reading) {
    const std::size_t count = items.size();
    MenuItem copy(QString::fromStdString(withCount("Copy", count)),
                  [items, reading] { copyItems(itemsOf(items), reading); });
    copy.icon = IconDrawing::copy();
    copy.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+C"));
    std::vector<std::string> ids;
    for (const ItemList::Node& item : items) ids.push_back(item->id);
    MenuItem exporting(QString::fromStdString(withCount("Export", count)), [ids] { ExportFlow::exportItems(ids); });
    exporting.icon = IconDrawing::export_();
    QPointer<AppModel> model(&model_);
    MenuItem close(QStringLiteral("Close"), [model] {
        if (model) model->setInspectorOpen(false);
    });
    close.icon = IconDrawing::sidebarLeft();
    return {MenuEntry(std::move(copy)), MenuEntry(std::move(exporting)), MenuEntry::separator(),
            MenuEntry(std::move(close))};
}

void InspectorView::resizeEvent(QResizeEvent*) { place(); }

// The top line takes its band only while the panel is shown. Without it, a panel 600 high with a
// column gives 556 to the scroll view and 44 to the footer. The heights are held at 0 or more for
// a panel smaller than its fixed parts.
void InspectorView::place() {
    const int w = width();
    int top = 0;
    topLine_->setVisible(shown_);
    if (shown_) {
        topLine_->setGeometry(0, 0, w, int(PanelTopLine::bandHeight));
        top = int(PanelTopLine::bandHeight);
    }
    const bool column = content_ == PanelContent::column;
    scroll_->setVisible(column);
    footer_->setVisible(column);
    empty_->setVisible(content_ == PanelContent::empty);
    if (column) {
        const int foot = int(InspectorFooter::barHeight);
        scroll_->setGeometry(0, top, w, std::max(0, height() - top - foot));
        footer_->setGeometry(0, height() - foot, w, foot);
    } else if (content_ == PanelContent::empty) {
        empty_->setGeometry(0, top, w, std::max(0, height() - top));
    }
    // Raised again after the others are placed, so the top line stays above its siblings.
    topLine_->raise();
}

void InspectorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::card.color());
}

// --- the column ------------------------------------------------------------------------------------

InspectorColumn::InspectorColumn(AppModel& model, InspectorView& panel, QWidget* parent)
    : QWidget(parent), model_(model), panel_(panel) {
    setObjectName("inspectorColumn");
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // The well reports a change through this callback, which asks for a paint and starts the timer
    // if an animation has begun.
    well_ = std::make_unique<PictureWell>([this] { repaint(); });
    tick_.setInterval(16);
    // Each tick paints and then checks whether anything still moves, so the timer ends by itself.
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        tickIfMoving();
    });
    // The well it draws: a video's picture is the button that opens it in the full view, a moving
    // picture that plays reads as "Picture"; the sections are widgets of their own.
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
        std::vector<PaintedPart> parts;
        // Only a single item's picture is exposed; with several items, or before the first layout,
        // there are no painted parts.
        if (items_.size() != 1 || rows_.empty() || rows_.front().kind != Row::Kind::pictureWell) return parts;
        const QPointF origin(InspectorView::columnSide, rows_.front().top);
        if (const std::optional<QRectF> play = playRect()) {
            PaintedPart button;
            button.id = "play";
            button.name = QStringLiteral("Play in the full view");
            button.frame = *play;
            // The count is checked again on the press, because the items may have changed since
            // the part was listed.
            button.press = [this] {
                if (items_.size() == 1) Viewer::shared().openFull(items_.front()->id);
            };
            parts.push_back(std::move(button));
        } else if (well_->playing()) {
            PaintedPart picture;
            picture.id = "picture";
            picture.name = QStringLiteral("Picture");
            picture.role = QAccessible::Graphic;
            picture.frame = well_->pictureArea().translated(origin);
            parts.push_back(std::move(picture));
        }
        return parts;
    });
    // The menu is built when it is asked for, from the items shown at that moment, and is empty
    // until a first reading has come.
    if (!Kit::drawsStill()) {
        QPointer<InspectorColumn> self(this);
        RightClickCatcher::attach(this, [self]() -> std::vector<MenuEntry> {
            if (!self || !self->reading_) return {};
            return self->panel_.panelMenu(self->items_, *self->reading_);
        });
    }
}

InspectorColumn::~InspectorColumn() = default;

double InspectorColumn::contentWidth() const { return std::max(0.0, double(width()) - 2 * InspectorView::columnSide); }

// The column owns a slot's view: the former one is deleted and the new one becomes its child. A
// view that arrives after the items is given them at once, along with the awake state, so sections
// can be filled in before or after the first showItems().
void InspectorColumn::fillSlot(PanelSlot slot, PanelSlotFill fill) {
    PanelSlotFill& place = slots_[std::size_t(slot)];
    delete place.view;
    place = std::move(fill);
    if (place.view) {
        place.view->setParent(this);
        place.view->show();
        if (reading_ && place.show) place.show(items_, *reading_);
        if (place.panelShown) place.panelShown(awake_);
    }
    relayout();
}

// The order matters: the wells and sections take the new items first, because relayout() asks them
// for their heights, and only then is the timer checked.
void InspectorColumn::showItems(const PanelItems& items, const LibraryReading& reading, bool awake) {
    items_ = items;
    reading_ = reading;
    awake_ = awake;
    const double width = contentWidth();
    const double scale = devicePixelRatioF();
    if (items_.size() == 1) {
        stack_.reset();
        well_->show(*items_.front(), reading, width, scale);
        // The picture moves only if three things hold: autoplay is allowed, the panel is awake and
        // exactly one item is shown. The setters for the first two apply the same test.
        well_->setMoving(allowed_ && awake_);
    } else {
        well_->setMoving(false);
        if (awake_) {
            // An existing pile is kept and given the new items; it is made anew only after a
            // single item or sleep has dropped it.
            if (!stack_) stack_ = std::make_unique<StackWell>([this] { repaint(); });
            stack_->show(items_, items_.size(), reading, width, scale);
        } else {
            stack_.reset(); // a settled panel drops the pile; it rises again next time
        }
    }
    for (PanelSlotFill& fill : slots_)
        if (fill.view && fill.show) fill.show(items_, reading);
    relayout();
    tickIfMoving();
}

// Only the well and the sections are told here. The pile is made or dropped by the showItems()
// that InspectorView::refresh() calls next.
void InspectorColumn::setAwake(bool awake) {
    if (awake == awake_) return;
    awake_ = awake;
    well_->setMoving(allowed_ && awake_ && items_.size() == 1);
    for (PanelSlotFill& fill : slots_)
        if (fill.view && fill.panelShown) fill.panelShown(awake);
}

void InspectorColumn::setAutoplayAllowed(bool allowed) {
    allowed_ = allowed;
    well_->setMoving(allowed_ && awake_ && items_.size() == 1);
}

// Lists the rows from top to bottom for a given width without moving any widget, so
// heightForWidth() and relayout() share one plan. Rows are first collected with a top of 0, since
// sections may drop out, and get their tops in the loop at the end.
std::vector<InspectorColumn::Row> InspectorColumn::plan(double width) const {
    using Kind = Row::Kind;
    const double content = std::max(0.0, width - 2 * InspectorView::columnSide);
    std::vector<Row> rows;
    const auto section = [&](PanelSlot slot) {
        // A dropped section leaves no gap, as spacing is added only between rows that made it into
        // the list. The rules stay even if the sections next to them are dropped.
        const PanelSlotFill& fill = slots_[std::size_t(slot)];
        if (!fill.view) return; // a section not built yet: an empty place
        const double height =
            fill.view->hasHeightForWidth() ? fill.view->heightForWidth(int(content)) : fill.view->sizeHint().height();
        if (height <= 0) return; // a section with nothing to show for these items takes no place
        rows.push_back({Kind::section, slot, 0, height});
    };
    const auto rule = [&] { rows.push_back({Kind::rule, std::nullopt, 0, PanelRule::height}); };
    if (items_.size() == 1) {
        rows.push_back({Kind::pictureWell, std::nullopt, 0, well_->height()});
        section(PanelSlot::name);
        section(PanelSlot::palette);
        section(PanelSlot::facts);
        rule();
        section(PanelSlot::board);
        section(PanelSlot::tags);
        rule();
        section(PanelSlot::comments);
    } else if (!items_.empty()) {
        // A sleeping panel has no row for the pile, so its first row is the rule.
        if (awake_ && stack_) rows.push_back({Kind::stackWell, std::nullopt, 0, stack_->height()});
        rule();
        section(PanelSlot::board);
        section(PanelSlot::tags);
        rule();
        section(PanelSlot::comments);
    }
    // Rows 200 and 40 high get the tops columnTop and columnTop + 200 + sectionSpacing; the first
    // has no spacing above it.
    double y = InspectorView::columnTop;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) y += InspectorView::sectionSpacing;
        rows[i].top = y;
        y += rows[i].height;
    }
    return rows;
}

// The end of the last row plus the bottom margin, rounded up so that a fraction of a point is not
// cut off. Without rows only the two margins remain.
int InspectorColumn::heightForWidth(int width) const {
    const std::vector<Row> rows = plan(width);
    const double bottom = rows.empty() ? InspectorView::columnTop : rows.back().top + rows.back().height;
    return int(std::ceil(bottom + InspectorView::columnBottom));
}

QSize InspectorColumn::sizeHint() const { return {280, heightForWidth(width() > 0 ? width() : 280)}; }

// Stores the plan that painting, hit tests and accessibility read until the next layout, and moves
// the section widgets to match it.
void InspectorColumn::relayout() {
    rows_ = plan(width());
    const double content = contentWidth();
    std::array<bool, kPanelSlotCount> placed{};
    for (const Row& row : rows_) {
        if (row.kind != Row::Kind::section) continue;
        placed[std::size_t(*row.slot)] = true;
        slots_[std::size_t(*row.slot)].view->setGeometry(
            QRectF(InspectorView::columnSide, row.top, content, row.height).toAlignedRect());
    }
    // A view whose section was left out of the plan is hidden, or it would stay at its former
    // place over other rows.
    for (std::size_t i = 0; i < kPanelSlotCount; ++i)
        if (slots_[i].view) slots_[i].view->setVisible(placed[i]);
    // The minimum height makes the scroll view give the column its full length. Nothing is asked
    // for when the height already fits, so a settled column does not set off further layouts.
    const int wanted = heightForWidth(width());
    if (height() != wanted) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
    update();
}

bool InspectorColumn::event(QEvent* event) {
    // The column has no layout object of its own, so a section whose size hint changed is noticed
    // through this event.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void InspectorColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The well is told before the repaint, so the next paint uses the new appearance.
        well_->appearanceChanged();
        update();
    }
}

void InspectorColumn::resizeEvent(QResizeEvent*) {
    // A new width builds the wells for it.
    if (reading_ && !items_.empty()) {
        // The plan takes the wells' heights as they were last built, so they are rebuilt before
        // relayout(). A resize that changes only the height leaves the width equal and skips the
        // work.
        const double width = contentWidth();
        if (items_.size() == 1 && well_->width() != width)
            well_->show(*items_.front(), *reading_, width, devicePixelRatioF());
        else if (stack_ && stack_->width() != width)
            stack_->show(items_, items_.size(), *reading_, width, devicePixelRatioF());
    }
    relayout();
}

// Hides QWidget's function of the same name: this one queues a paint instead of painting at once,
// so several changes can share a frame.
void InspectorColumn::repaint() {
    update();
    tickIfMoving();
}

void InspectorColumn::tickIfMoving() {
    const bool moving = (stack_ && stack_->animating()) || well_->animating();
    // Starting a running timer would begin its interval again, and frequent calls could then hold
    // back the tick, so it is started only when idle.
    if (moving && !tick_.isActive()) tick_.start();
    if (!moving) tick_.stop();
}

// The well gives its area relative to its own corner; the shift by the side margin and the row's
// top makes it comparable with mouse positions. There is none for several items or when the well
// offers no play area.
std::optional<QRectF> InspectorColumn::playRect() const {
    if (items_.size() != 1 || rows_.empty() || rows_.front().kind != Row::Kind::pictureWell) return std::nullopt;
    const std::optional<QRectF> area = well_->playArea();
    if (!area) return std::nullopt;
    return area->translated(InspectorView::columnSide, rows_.front().top);
}

void InspectorColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double content = contentWidth();
    // Drawn from the stored rows, so the wells and rules line up with the section widgets placed
    // by the same relayout().
    for (const Row& row : rows_) {
        switch (row.kind) {
        case Row::Kind::pictureWell:
            well_->paint(painter, QPointF(InspectorView::columnSide, row.top));
            break;
        case Row::Kind::stackWell:
            if (stack_) stack_->paint(painter, QPointF(InspectorView::columnSide, row.top));
            break;
        case Row::Kind::rule:
            PanelRule::paint(painter, QRectF(InspectorView::columnSide, row.top, content, row.height));
            break;
        case Row::Kind::section:
            break; // the section's own view draws it
        }
    }
}

void InspectorColumn::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<QRectF> play = playRect();
    const bool over = play && play->contains(event->position());
    // The whole picture opens the full view; the disc grows only under the pointer itself.
    const QPointF fromDisc = play ? event->position() - play->center() : QPointF();
    const double radius = PlayDisc::side / 2;
    // Squared distances are compared, which saves the root. For a disc 40 across, a pointer 12
    // right of and 16 below the centre gives 144 + 256 = 400, equal to 20 squared, and still
    // counts as on it.
    well_->setDiscHover(over && QPointF::dotProduct(fromDisc, fromDisc) <= radius * radius);
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InspectorColumn::leaveEvent(QEvent*) {
    well_->setDiscHover(false);
    // Leaving also gives up a press in progress, so a later release does not open the viewer.
    pressingPlay_ = false;
}

void InspectorColumn::mousePressEvent(QMouseEvent* event) {
    const std::optional<QRectF> play = playRect();
    pressingPlay_ = event->button() == Qt::LeftButton && play && play->contains(event->position());
    // A press elsewhere is ignored, which lets it travel on to the parent widget.
    if (!pressingPlay_) return event->ignore();
    event->accept();
}

void InspectorColumn::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<QRectF> play = playRect();
    // Opens only if the press began on the picture and the release is on it too; dragging off
    // before letting go cancels. The area is worked out anew, as the items may have changed in
    // between.
    const bool open = pressingPlay_ && play && play->contains(event->position());
    pressingPlay_ = false;
    if (!open || items_.size() != 1) return event->ignore();
    event->accept();
    Viewer::shared().openFull(items_.front()->id); // the well itself never plays a video
}

} // namespace roza
