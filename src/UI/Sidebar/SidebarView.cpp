/*
 * Lays out, paints and drives the sidebar column: six navigation rows, a scrolling list of boards
 * and groups, a collapse button at the head, and an update card and foot row below. Changes in the
 * model or in state_ lead to rebuild(), which makes the rows afresh; relayout() then gives them
 * frames, syncStops() matches keyboard stops to them, and animate() runs a timer while something
 * moves. Clicks, keys and menus find a row by frame or id and act on state_ or the model. Since a
 * rebuild clears the rows, code that changes state first copies the id, name or action it needs.
 */
#include "UI/Sidebar/SidebarView.h"

#include "desktop/Pasteboard.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "kit/Kit.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/Tooltips.h"
#include "kit/WindowDragArea.h"
#include "model/AppModel.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Sidebar/BackupButton.h"
#include "UI/Sidebar/CollapseButton.h"
#include "UI/Sidebar/LibraryPill.h"
#include "UI/Sidebar/SidebarAccessible.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

using RC = SidebarRowID::Case;

constexpr SpringCurve kSelectSpring{0.14, 1.0};
constexpr double kChevronSeconds = 0.14;
// The foot row: the library pill on the left, the backup button at its right end, both as tall, 8
// points above and below, 12 in from each side.
constexpr double kFootPadding = 8;
constexpr double kFootInset = 12;
static_assert(LibraryPill::kHeight == BackupButton::kSide, "the pill and the backup button share the foot row");
// boardsViewport() and updateCardFrame() both measure up from this height, so a taller foot moves
// the card and shortens the list together.
constexpr double kFootHeight = BackupButton::kSide + 2 * kFootPadding;
// This gap lies outside the scrolled list and stays put, while kListTop and kListBottom belong to
// the list's content and scroll away with it.
constexpr double kSectionBottom = 12;
constexpr double kListTop = 4;
constexpr double kListBottom = 12;

// Where this is false, callers set the end value directly instead of starting a movement, so a
// still drawing shows the settled state.
bool animates() { return !IllustrationView::reduceMotion() && !Kit::drawsStill(); }

// Ties a row to the keyboard's focus: keyFocusMoved(), placeStops() and paintRing() compare this
// text with the focused stop. It shares its prefix with "sidebar.collapse" and "sidebar.update",
// the stops of the head and the card.
std::string stopId(const SidebarRowID& id) { return "sidebar." + id.text(); }

// No reading and no entry for the board both give nullopt, so callers treat a library that is not
// there like a board without a choice of its own. The text is returned as a copy and does not
// depend on the reading staying alive.
std::optional<std::string> lookUp(const std::optional<LibraryReading>& reading, bool colours,
                                  const std::string& board) {
    if (!reading) return std::nullopt;
    const TextMap& table = colours ? reading->manifest().folderColors : reading->manifest().folderIcons;
    const auto found = table.find(board);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

QRectF between(const QRectF& a, const QRectF& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

} // namespace

// The order matters at the end: rebuild() runs last because it lays out and syncs the drag areas,
// the stops and the card, which must exist by then.
SidebarView::SidebarView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("sidebarView");
    setMouseTracking(true);
    // Clicks on the rows leave the keyboard where it is (an open name field keeps it).
    setFocusPolicy(Qt::NoFocus);
    // Tells Qt not to clear the background before painting, so paintEvent() has to cover the whole
    // rect first, or old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dragLeft_ = new WindowDragArea(this);
    dragRight_ = new WindowDragArea(this);
    collapseStop_ = new StopAnchor("sidebar.collapse", KeyFocus::Area::sidebarHead,
                                   KeyFocus::Kind::press([this] { collapse(); }), true, this);
    // The card takes its room from the boards list, so a change in it needs a new layout, then the
    // stops on the new frames, then the timer in case the card is moving.
    card_ = std::make_unique<UpdateCardView>(model_.updater(), [this] {
        relayout();
        syncStops();
        animate();
    });
    cardStop_ = new StopAnchor("sidebar.update", KeyFocus::Area::sidebarFoot,
                               KeyFocus::Kind::press([this] { card_->press(); }), false, this);
    libraryPill_ = new LibraryPill(state_, this);
    backup_ = new BackupButton(this);
    setAcceptDrops(true);
    // 16 ms is about 60 frames a second. The timer is not started here: animate() starts it when
    // something moves and stops it when all is at rest.
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] { animate(); });
    // Rebuilds just for the fields that rows, counts or the selection are read from; other model
    // changes leave the column alone.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        switch (field) {
        case F::sidebarCollapsed:
            // Closed before the rebuild, so the chevron of the Tags row is built from the closed
            // state. Expanding the column again leaves the flyout as it is.
            if (model_.sidebarCollapsed()) state_.closeTagsFlyout();
            rebuild();
            break;
        case F::library:
        case F::reading:
        case F::route:
        case F::query:
            rebuild();
            break;
        default:
            break;
        }
    });
    connect(&state_, &SidebarState::changed, this, [this] { rebuild(); });
    // A moving drop target changes only marks on existing rows, so it skips the rebuild and keeps
    // frames, stops and running movements.
    connect(&state_, &SidebarState::dropChanged, this, [this] { showDrop(); });
    connect(&KeyFocus::shared(), &KeyFocus::changed, this, [this] { keyFocusMoved(); });
    SidebarAccessible::install();
    // Called for its repaint: the scroll thumb is not among the movements that animate() checks to
    // keep the timer running.
    scroll_.flash().observe([this](bool) { animate(); });
    if (!Kit::drawsStill()) {
        // The entries are worked out when the menu is asked for, from the cursor's place at that
        // moment turned into this widget's coordinates.
        RightClickCatcher::attach(
            this, [this] { return menuAt(mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers()); });
    }
    rebuild();
}

SidebarView::~SidebarView() = default;

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again; the flag limits the attach to the
    // first one.
    if (attached_) return;
    attached_ = true;
    state_.attach(model_);
}

std::optional<SidebarRowID> SidebarView::selected() const {
    // Derived from the route and query on each call. pillRow_ holds the row the pill last went to,
    // and a difference between the two is what sets the pill moving.
    return SidebarState::selectedRow(model_.route(), model_.query());
}

// --- building the rows ---------------------------------------------------------------------------------

void SidebarView::rebuild() {
    // Rows are made from nothing on each call. What must outlast them, such as chevron angles,
    // title fades, keyboard stops and the open name field, is kept outside the rows and matched up
    // again below, mostly by row id.
    const std::optional<SidebarRowID> chosen = selected();
    const AppModel::Counts& counts = model_.counts();
    const auto& reading = model_.reading();
    // From here on, pointers into rows_ that a caller got from placed() or rowAt() are invalid.
    rows_.clear();

    const auto navRow = [&](RC kind, const IconDrawing& glyph, const char* label, std::optional<long long> count) {
        SidebarRow row;
        row.id = SidebarRowID::of(kind);
        row.icon = glyph;
        row.label = label;
        row.count = count;
        // Tags and Ask AI are left out even if they are the chosen row: they open a flyout and
        // toggle the chat rather than going to a route.
        row.selected = chosen == row.id && kind != RC::tags && kind != RC::askAI;
        row.iconNudge = kind == RC::trash;
        if (kind == RC::tags) row.chevron = RowChevron{RowChevron::Kind::side, state_.tagsOpen()};
        // Captured by value, since row is a local that is gone by the time the action runs.
        const SidebarRowID id = row.id;
        row.action = [this, id] { activate(id); };
        rows_.push_back({row, {}, false});
    };
    // Six rows, the number navList() computes its height from; a seventh needs a change there too.
    // They are pushed ahead of the board rows because relayout() skips the leading navigation rows
    // to find the first board row.
    navRow(RC::all, IconDrawing::all(), "All", static_cast<long long>(counts.all));
    navRow(RC::unsorted, IconDrawing::unsorted(), "Unsorted", static_cast<long long>(counts.unsorted));
    navRow(RC::saved, IconDrawing::navSaved(), "Saved", std::nullopt);
    navRow(RC::tags, IconDrawing::navTags(), "Tags", std::nullopt);
    navRow(RC::trash, IconDrawing::trash(), "Trash", std::nullopt);
    navRow(RC::askAI, IconDrawing::navSparkle(), "Ask AI", std::nullopt);

    const std::vector<std::string> boards = model_.folders();
    const std::vector<BoardGroup> groups = reading ? reading->manifest().boardGroups : std::vector<BoardGroup>{};
    // lines_ keeps the line of an open name field while rows_ leaves it out, so the two lists can
    // differ by one entry. relayout() steps through them separately for that reason.
    lines_ = SidebarState::boardLines(boards, groups, state_.folded(), state_.editing());
    std::optional<BoardListLine> fieldLine;
    for (const BoardListLine& line : lines_) {
        using L = BoardListLine::Case;
        if (line.isField()) {
            fieldLine = line;
            continue;
        }
        SidebarRow row;
        row.id = line.row();
        if (line.kind == L::board) {
            row.icon = SidebarState::boardFace(lookUp(reading, false, line.name));
            // The row keeps just the address, so the token must outlive the row.
            row.iconColor = &SidebarState::boardColor(lookUp(reading, true, line.name));
            row.label = QString::fromStdString(line.name);
            // A board without an entry in the counts shows no number at all, rather than 0.
            if (auto found = counts.boards.find(line.name); found != counts.boards.end())
                row.count = static_cast<long long>(found->second);
            row.selected = chosen == row.id;
            const auto& picked = state_.picked();
            row.picked = std::find(picked.begin(), picked.end(), line.name) != picked.end();
            row.leading = line.nested ? 24 : 8;
            // clickModifiers_ is read when the action runs, not now. mouseReleaseEvent() fills it
            // for the length of a click, so a press from the keyboard finds no modifier and opens
            // the board.
            row.action = [this, name = line.name] { openBoard(name, clickModifiers_ & Qt::ControlModifier); };
        } else if (line.kind == L::group) {
            row.icon = IconDrawing::folder();
            row.label = QString::fromStdString(line.group.name);
            // Counts the boards in the group, not the items in those boards.
            row.count = static_cast<long long>(line.group.boards.size());
            // The chevron stands open while the group's name is not in the folded set.
            row.chevron = RowChevron{RowChevron::Kind::disclosure, !state_.folded().contains(line.group.name)};
            row.action = [this, name = line.group.name] { toggleGroup(name); };
        } else {
            row.icon = IconDrawing::folderNew();
            row.label = "Add board";
            row.muted = !state_.addMenuOpen();
            row.action = [this] { tapBoardsGap(SidebarRowID::of(RC::addBoard)); };
        }
        rows_.push_back({row, {}, true});
    }

    // The new rows carry no drop marks yet. Putting them back from state_ keeps the hover and the
    // edge line through a rebuild in the middle of a drag.
    showDrop();

    // The field: kept while the same edit stays open, made afresh for a new one.
    if (fieldLine != fieldLine_ || (field_ && state_.editing() != field_->editing())) field_.reset();
    fieldLine_ = fieldLine;
    if (fieldLine_ && !field_ && state_.editing()) {
        using L = BoardListLine::Case;
        const SidebarEditing editing = *state_.editing();
        // The two renames start from the present name; the other fields start empty at the plain
        // indent of 8. Renaming a board inside a group starts at 24, so the text stays where the
        // row had it.
        std::string initial;
        std::optional<std::string> colour;
        double leading = 8;
        if (fieldLine_->kind == L::renameBoardField) {
            initial = fieldLine_->name;
            colour = lookUp(reading, true, fieldLine_->name);
            leading = fieldLine_->nested ? 24 : 8;
        } else if (fieldLine_->kind == L::renameGroupField) {
            initial = fieldLine_->name;
        }
        // The callback can run while its field is being taken away. It therefore holds the state
        // through a QPointer, which turns null with the state, and its own edit by value, to tell
        // whether that edit is still the open one.
        QPointer<SidebarState> state(&state_);
        field_ = std::make_unique<NameFieldRow>(
            editing, initial, colour, leading, 12, 4, nullptr,
            [state, mine = editing](std::optional<std::string> name, std::string dot) {
                if (!state) return;
                if (state->editing() == mine) return state->finish(std::move(name), dot);
                // Its edit gave way to another as the field went (File › New Board over a rename): what
                // it typed is kept once the list stands for the other edit, which stays open.
                if (state->editing())
                    QTimer::singleShot(0, state, [state, mine, name = std::move(name), dot] {
                        if (state) state->finishGivenWay(mine, name, dot);
                    });
            },
            this);
    }

    // Chevrons turn over 0.14 s; the selection pill springs from row to row.
    const double now = FrameClock::now();
    // A row seen for the first time gets its angle at once, so only known chevrons turn. The test
    // is against the target, not the present angle, so a rebuild halfway through a turn does not
    // start it over.
    for (const Placed& placed : rows_) {
        if (!placed.row.chevron) continue;
        const double angle = placed.row.chevron->angle();
        auto [entry, made] = chevrons_.try_emplace(placed.row.id, angle);
        if (!made && entry->second.target() != angle) {
            if (animates())
                entry->second.tweenTo(angle, kChevronSeconds, GlideList::curve(), now);
            else
                entry->second.set(angle);
        }
    }
    // Titles change colour over 0.08 s, from the colour they showed.
    std::map<SidebarRowID, TitleFade> fades;
    // Fades move into a new map, so those of rows that are gone fall away. A row with no earlier
    // fade begins settled at 1, and one whose token is unchanged keeps its running fade.
    for (const Placed& placed : rows_) {
        const ColourToken* token = &placed.row.titleColour();
        TitleFade fade;
        if (auto found = titleFades_.find(placed.row.id); found != titleFades_.end()) fade = std::move(found->second);
        if (fade.to && fade.to != token && animates()) {
            // Starting from the colour on show, not from the old token, avoids a jump when a title
            // changes again before its last fade has ended.
            fade.from = titleColour(placed.row, now);
            fade.travel.set(0);
            fade.travel.tweenTo(1, GlideList::kSeconds, GlideList::curve(), now);
        } else if (fade.to != token) {
            fade.travel.set(1);
        }
        // Tokens are compared by address, so moving to a different token counts as a change even
        // where both give the same colour.
        fade.to = token;
        fades[placed.row.id] = std::move(fade);
    }
    titleFades_ = std::move(fades);
    relayout();
    // Comes after relayout(), because the pill's start and its goal are both read from row frames,
    // which are empty in freshly built rows.
    if (chosen != pillRow_) selectionMoved();
    syncStops();
    animate();
}

// Reads where the pill shows before pillRow_ changes, so a new choice made in mid-travel sets off
// from the point reached. Without an old pill, or without a row for the new choice, there is
// nothing to travel between and the pill is put at its end at once.
void SidebarView::selectionMoved() {
    const double now = FrameClock::now();
    const std::optional<QRectF> from = pill();
    pillRow_ = selected();
    if (from && pillRow_ && placed(*pillRow_) && animates()) {
        pillFrom_ = *from;
        pillTravel_.set(0);
        pillTravel_.springTo(1, kSelectSpring, now);
    } else {
        pillTravel_.set(1);
    }
}

// The goal is the row's present frame, so a layout change during the travel moves the end point
// with it: from top 100 to top 200, a t of 0.5 shows 150. Once t reaches 1 the pill simply follows
// its row, also while scrolling. A selected row that is not in the list, such as a board in a
// folded group, gives no pill.
std::optional<QRectF> SidebarView::pill() const {
    if (!pillRow_) return std::nullopt;
    const Placed* target = placed(*pillRow_);
    if (!target) return std::nullopt;
    const double t = pillTravel_.value(FrameClock::now());
    return t >= 1 ? target->frame : between(pillFrom_, target->frame, t);
}

// --- layout --------------------------------------------------------------------------------------------

QRectF SidebarView::navList() const {
    // The column's last point on the right is left free, as it is by the boards list, the card and
    // the buttons. Rows then sit kPadding in from each side.
    const double width = this->width() - 1 - 2 * kPadding;
    return {kPadding, kHead, width, 6 * SidebarRow::kHeight + 5 * kRowGap};
}

QRectF SidebarView::boardsViewport() const {
    const double top = navList().bottom() + kSectionGap + kHeader;
    // The card's room comes off the bottom of the list. In a window too short for everything,
    // bottom is held at top, which gives a height of 0 instead of a negative one, and
    // paintBoards() then draws nothing.
    const double bottom = std::max(top, height() - kFootHeight - card_->room() - kSectionBottom);
    return {kPadding, top, width() - 1 - 2 * kPadding, bottom - top};
}

QRectF SidebarView::updateCardFrame() const {
    // Goes by what is drawn, so a card on its way out still has a frame to be painted in, while
    // onUpdateCard() goes by shown() and no longer reacts. With nothing to draw the frame is
    // empty, which callers test for.
    const auto shown = card_->drawn();
    if (!shown) return {};
    const double tall = UpdateCardView::cardHeight(*shown);
    const double inset = UpdateCardView::kInset;
    return {inset, height() - kFootHeight - inset - tall, width() - 1 - 2 * inset, tall};
}

// The card takes the pointer on its continuous radius-16 face only: a press in a corner outside it is none of its.
bool SidebarView::onUpdateCard(QPointF point) const {
    return card_->shown() && Shapes::continuousRect(updateCardFrame(), 16).contains(point);
}

QRectF SidebarView::boardsListFrame() const {
    // The whole scrolled content in widget coordinates: at an offset of 30 its top lies 30 above
    // the viewport. It can reach under the header and the foot, so pointer tests combine it with
    // the viewport.
    const QRectF viewport = boardsViewport();
    return {viewport.left(), viewport.top() - scroll_.offset(), viewport.width(), scroll_.contentHeight()};
}

QRectF SidebarView::boardsHeaderFrame() const {
    return {kPadding, navList().bottom() + kSectionGap, width() - 1 - 2 * kPadding, kHeader};
}

QRectF SidebarView::collapseButtonFrame() const {
    const double right = width() - 1 - 16;
    return {right - kButton, (kHead - kButton) / 2, kButton, kButton};
}

// Works from rows_, lines_, the card's room and the scroll offset, and must run after a change to
// any of them. It does not place the keyboard stops of the rows; callers follow it with
// syncStops() or placeStops().
void SidebarView::relayout() {
    const QRectF nav = navList();
    int index = 0;
    std::map<SidebarRowID, QRectF> navFrames;
    for (Placed& placed : rows_) {
        if (placed.inBoards) continue;
        placed.frame =
            QRectF(nav.left(), nav.top() + index++ * (SidebarRow::kHeight + kRowGap), nav.width(), SidebarRow::kHeight);
        navFrames[placed.row.id] = placed.frame;
    }
    navGlide_.setFrames(std::move(navFrames));

    // The boards list: one line each, the field in its line's place.
    const QRectF viewport = boardsViewport();
    // The test for zero keeps the unsigned lines - 1 from wrapping to a huge number in an empty
    // list. Three lines make 4 + 3 row heights + 2 gaps + 12.
    const std::size_t lines = lines_.size();
    const double content =
        kListTop + double(lines) * SidebarRow::kHeight + double(lines ? lines - 1 : 0) * kRowGap + kListBottom;
    // The scroll gets both heights before its offset is read, so the rows are placed with the
    // offset that goes with the new content.
    scroll_.setView(viewport.height());
    scroll_.setContentHeight(content);
    const double top = viewport.top() - scroll_.offset() + kListTop;
    std::map<SidebarRowID, QRectF> boardFrames;
    auto placedRow = rows_.begin();
    while (placedRow != rows_.end() && !placedRow->inBoards) ++placedRow;
    for (std::size_t i = 0; i < lines; ++i) {
        const QRectF frame(viewport.left(), top + double(i) * (SidebarRow::kHeight + kRowGap), viewport.width(),
                           SidebarRow::kHeight);
        // The field takes up a line but has no row, so placedRow stays where it is. With the lines
        // A, field, B the rows are A and B, and B gets the third frame, not the second.
        if (lines_[i].isField()) {
            fieldFrame_ = frame;
            boardFrames[SidebarRowID::of(RC::field)] = frame;
            continue;
        }
        if (placedRow == rows_.end()) break;
        placedRow->frame = frame;
        boardFrames[placedRow->row.id] = frame;
        ++placedRow;
    }
    boardsGlide_.setFrames(std::move(boardFrames));
    syncField();

    // The head: the collapse button between two window drag areas.
    const QRectF button = collapseButtonFrame();
    // The drag areas stop at the button's sides, because they are child widgets and would
    // otherwise take the clicks meant for it.
    dragLeft_->setGeometry(QRectF(0, 0, button.left(), kHead).toAlignedRect());
    dragRight_->setGeometry(QRectF(button.right(), 0, width() - button.right(), kHead).toAlignedRect());
    collapseStop_->setGeometry(button.toAlignedRect());

    // Snapshot runs publish every board row's frame in the window's content, for the window checks.
    if (ScreenSpots::isSnapshotRun()) {
        if (QWidget* content = Dialogs::contentView(window()))
            for (const Placed& placed : rows_)
                if (placed.row.id.kind == RC::board)
                    ScreenSpots::record("board." + placed.row.id.name,
                                        QRectF(mapTo(content, placed.frame.topLeft()), placed.frame.size()));
    }
    // Handed over with each layout, so the anchor follows the row in window coordinates. With the
    // flyout closed, or no window, an empty anchor replaces the last one.
    const Placed* tags = placed(SidebarRowID::of(RC::tags));
    std::optional<QRectF> anchor;
    if (state_.tagsOpen() && tags && window())
        anchor = QRectF(mapTo(window(), tags->frame.topLeft().toPoint()), tags->frame.size());
    state_.setTagsAnchor(anchor);
}

void SidebarView::syncField() {
    if (!field_) return;
    const QRectF viewport = boardsViewport();
    // The second argument says whether the field's middle is in the viewport, so a field scrolled
    // more than half out counts as out of view.
    field_->place(fieldFrame_, viewport.contains(fieldFrame_.center()));
}

// Keeps the stop object of a row that stays and updates it in place, makes one for a row that is
// new, and deletes the stops left over. Matching is by row id, so a board that moves in the list
// keeps its stop.
void SidebarView::syncStops() {
    std::map<SidebarRowID, StopAnchor*> kept;
    for (const Placed& placed : rows_) {
        const SidebarRowID id = placed.row.id;
        const bool enabled = id.kind != RC::tag && id.kind != RC::newTag && id.kind != RC::field;
        // Copied, because rows_ is cleared by the next rebuild while the stop can live on.
        auto action = placed.row.action;
        KeyFocus::Kind kind = KeyFocus::Kind::press([action] {
            if (action) action();
        });
        // Limited to the two kinds for which rowMenu() has entries.
        if (id.kind == RC::board || id.kind == RC::group) kind.menu = [this, id] { openRowMenu(id); };
        StopAnchor* stop = nullptr;
        if (auto found = stops_.find(id); found != stops_.end()) {
            stop = found->second;
            // Taken out of the old map, since whatever remains there is deleted after the loop.
            stops_.erase(found);
            stop->update(stopId(id), KeyFocus::Area::sidebar, std::move(kind), enabled);
        } else {
            stop = new StopAnchor(stopId(id), KeyFocus::Area::sidebar, std::move(kind), enabled, this);
        }
        kept[id] = stop;
    }
    for (auto& [id, stop] : stops_) delete stop;
    stops_ = std::move(kept);
    // A card on its way out takes neither the keyboard nor clicks.
    const QRectF card = card_->shown() ? updateCardFrame() : QRectF();
    // A busy card keeps its stop in place but disabled, which matches the pointer:
    // mousePressEvent() does not take a press on a busy card either.
    cardStop_->update("sidebar.update", KeyFocus::Area::sidebarFoot, KeyFocus::Kind::press([this] { card_->press(); }),
                      !card.isEmpty() && !card_->busy());
    cardStop_->setGeometry(card.toAlignedRect());
    cardStop_->setVisible(!card.isEmpty());
    placeStops();
}

void SidebarView::placeStops() {
    // The keyboard reaches the boards in view and the one just beyond each edge of the list, which it
    // scrolls into view when it comes to it (and so on, row by row); the row it is on stays in reach.
    const QRectF viewport = boardsViewport();
    // Indices into rows_ of the first and last board rows that touch the viewport. Both stay empty
    // when none does, and then only the focused board row remains in reach.
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].inBoards || !viewport.intersects(rows_[i].frame)) continue;
        if (!first) first = i;
        last = i;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Placed& placed = rows_[i];
        const auto found = stops_.find(placed.row.id);
        if (found == stops_.end()) continue;
        StopAnchor* stop = found->second;
        bool reachable = !placed.inBoards || keyFocused_ == stopId(placed.row.id);
        // With rows 8 to 12 in view, 7 to 13 are in reach. Writing i + 1 >= first avoids
        // subtracting from an unsigned index, which would wrap at 0.
        if (placed.inBoards && first) reachable = reachable || (i + 1 >= *first && i <= *last + 1);
        stop->setGeometry(placed.frame.toAlignedRect());
        stop->setVisible(reachable);
    }
}

// The foot widgets are placed up from the bottom edge. A new height also changes which boards are
// in view, hence the stops after the layout.
void SidebarView::resizeEvent(QResizeEvent*) {
    libraryPill_->move(int(kFootInset), int(height() - kFootPadding - LibraryPill::kHeight));
    backup_->move(static_cast<int>(width() - 1 - kFootInset - BackupButton::kSide),
                  static_cast<int>(height() - kFootPadding - BackupButton::kSide));
    relayout();
    syncStops();
}

// The pointer is good until the next rebuild. Null means the row is not listed now, as with a
// board in a folded group.
const SidebarView::Placed* SidebarView::placed(const SidebarRowID& id) const {
    for (const Placed& placed : rows_)
        if (placed.row.id == id) return &placed;
    return nullptr;
}

const SidebarView::Placed* SidebarView::rowAt(QPointF point) const {
    const QRectF viewport = boardsViewport();
    for (const Placed& placed : rows_) {
        // A scrolled board row can have a frame under the header, the navigation rows or the foot.
        // Without this test a click there would reach a row that is not visible.
        if (placed.inBoards && !viewport.contains(point)) continue;
        if (placed.frame.contains(point)) return &placed;
    }
    return nullptr;
}

// --- actions -------------------------------------------------------------------------------------------

void SidebarView::activate(const SidebarRowID& id) {
    // Serves the navigation rows, from their own actions and from clicks in the gaps between them.
    // Other kinds do nothing here, having actions of their own.
    switch (id.kind) {
    case RC::all:
    case RC::unsorted:
    case RC::saved:
    case RC::trash: {
        if (!state_.model()) return;
        // All is the default route, so it needs no case of its own.
        const Route route = id.kind == RC::all        ? Route()
                            : id.kind == RC::unsorted ? Route::of(Route::Case::unsorted)
                            : id.kind == RC::saved    ? Route::of(Route::Case::saved)
                                                      : Route::of(Route::Case::trash);
        SidebarState::navigate(*state_.model(), route);
        return;
    }
    case RC::tags:
        if (state_.tagsOpen())
            state_.closeTagsFlyout();
        else
            state_.setTagsOpen(true);
        return;
    case RC::askAI:
        Command::perform(Command::toggleChat);
        return;
    default:
        return;
    }
}

void SidebarView::openBoard(const std::string& name, bool commandHeld) {
    // With the key held the board is added to or taken from the picked ones, and the route stays
    // as it is. Qt reports the Command key as ControlModifier on macOS.
    if (commandHeld) {
        state_.togglePicked(name);
        return;
    }
    if (state_.model()) SidebarState::navigate(*state_.model(), Route::board(name));
}

// Gives a click between two rows the same result as one on the lit row itself. The Add board row
// also comes through here for its own action.
void SidebarView::tapBoardsGap(const SidebarRowID& id) {
    switch (id.kind) {
    case RC::board:
        openBoard(id.name, clickModifiers_ & Qt::ControlModifier);
        return;
    case RC::group:
        toggleGroup(id.name);
        return;
    case RC::addBoard:
        openAddBoardMenu();
        return;
    default:
        return;
    }
}

void SidebarView::toggleGroup(const std::string& name) { state_.toggleFolded(name); }

// The menu hangs from the row's frame, converted to window coordinates, so nothing opens without
// the row or a window. The addMenuOpen flag is what rebuild() reads to draw the row unmuted while
// its menu is open.
void SidebarView::openAddBoardMenu() {
    const Placed* row = placed(SidebarRowID::of(RC::addBoard));
    if (!row || !window()) return;
    const QRectF anchor(mapTo(window(), row->frame.topLeft()), row->frame.size());
    state_.openMenu(state_.addBoardMenu(), false, SidebarState::MenuFlag::addMenuOpen, anchor);
}

void SidebarView::collapse() {
    if (state_.model()) SidebarState::toggleSidebar(*state_.model());
}

std::vector<MenuEntry> SidebarView::menuAt(QPointF point, Qt::KeyboardModifiers modifiers) {
    // The collapse button, the update card and the foot row's pill and backup button open no menu.
    if (collapseButtonFrame().contains(point) || onUpdateCard(point)) return {};
    for (const QWidget* foot : {static_cast<const QWidget*>(libraryPill_), static_cast<const QWidget*>(backup_)})
        if (foot && foot->isVisible() && QRectF(foot->geometry()).contains(point)) return {};
    // The order decides: a row first, then the open name field, and what is left of the column
    // gives the general add menu.
    if (const Placed* row = rowAt(point)) {
        // Shift with a right click starts renaming the group at once, and the empty list keeps a
        // menu from opening over the new field.
        if (row->row.id.kind == RC::group && (modifiers & Qt::ShiftModifier)) {
            state_.setEditing(SidebarEditing::of(SidebarEditing::Case::renameGroup, row->row.id.name));
            return {};
        }
        return rowMenu(row->row.id);
    }
    // The field's line has no row, so rowAt() does not find it; without this test the add menu
    // would open on top of it.
    if (fieldLine_ && fieldFrame_.contains(point)) return {};
    return state_.addMenu();
}

std::vector<MenuEntry> SidebarView::rowMenu(const SidebarRowID& id) {
    switch (id.kind) {
    case RC::board:
        return state_.boardMenu(id.name);
    case RC::group:
        return state_.groupMenu(id.name);
    default:
        return {}; // the navigation rows and Add board open no menu
    }
}

void SidebarView::openRowMenu(const SidebarRowID& id) {
    const Placed* row = placed(id);
    if (!row) return;
    // Kinds without a menu give an empty list, which ends here instead of opening an empty menu.
    std::vector<MenuEntry> entries = rowMenu(id);
    if (entries.empty()) return;
    // From the keys, the menu opens at the row's middle, where a click on it would put it.
    MenuController::shared().openAt(std::move(entries), window(), mapToGlobal(row->frame.center()));
}

// --- the pointer ---------------------------------------------------------------------------------------

void SidebarView::mousePressEvent(QMouseEvent* event) {
    // The press mostly records what lies under the pointer; buttons, card and rows act on release,
    // so moving away before letting go cancels them.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    if (field_) {
        // The dot, its 12-point square, steps the colour and leaves the keyboard in the field; a click
        // outside the field ends it.
        if (field_->hasDot() && field_->dotRect(fieldFrame_).contains(point)) {
            field_->stepColour();
            update();
            return;
        }
        // Done before the row lookup below, because ending an edit can change the list, and the
        // click should meet the rows as they are afterwards.
        if (!fieldFrame_.contains(point) && field_->field()) field_->field()->endEditing();
    }
    pressAt_ = point;
    pressedCard_ = onUpdateCard(point) && !card_->busy();
    card_->setPressed(pressedCard_);
    pressedButton_ = collapseButtonFrame().contains(point);
    // Keeps the id, not a pointer, so it still names the row if the list is rebuilt while the
    // button is down.
    if (const Placed* row = pressedButton_ ? nullptr : rowAt(point)) pressed_ = row->row.id;
    update();
}

void SidebarView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    // Only boards can be dragged. The distance is the sum of both directions: with a drag distance
    // of 10, moving 6 across and 4 down is enough.
    if ((event->buttons() & Qt::LeftButton) && pressed_ && pressed_->kind == RC::board && pressAt_ &&
        (point - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        const std::string board = pressed_->name;
        // Cleared before the drag, as the release that ends it does not come to
        // mouseReleaseEvent(), and the row would go on looking pressed.
        pressed_.reset();
        pressAt_.reset();
        update();
        startDrag(board);
        return;
    }
    hoverAt(point);
}

void SidebarView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPointF point = event->position();
    // The press is copied out and cleared before anything acts on it, so an action that rebuilds
    // the rows or opens a menu leaves no old press behind.
    const bool button = pressedButton_;
    const bool card = pressedCard_;
    pressedCard_ = false;
    card_->setPressed(false);
    const std::optional<SidebarRowID> pressedRow = pressed_;
    const std::optional<QPointF> pressedAt = pressAt_;
    pressedButton_ = false;
    pressed_.reset();
    pressAt_.reset();
    update();
    // No press is on record after a drag has begun, or when the press went to the field's dot, so
    // such a release does nothing.
    if (!pressedAt) return;
    // Command picks a board instead of opening it: the keys held at the click decide.
    clickModifiers_ = event->modifiers();
    // Clears the modifiers on each way out of the function, after the action has run. Left set,
    // they would make a later press from the keyboard pick a board instead of opening it.
    struct Reset {
        Qt::KeyboardModifiers& keys;
        ~Reset() { keys = Qt::NoModifier; }
    } reset{clickModifiers_};
    if (button) {
        if (collapseButtonFrame().contains(point)) collapse();
        return;
    }
    if (card) {
        if (onUpdateCard(point)) card_->press();
        return;
    }
    const Placed* row = rowAt(point);
    if (pressedRow) {
        // The release has to be on the row that was pressed, compared by id. Ending on another row
        // or in a gap does nothing, because of the return below.
        if (row && row->row.id == *pressedRow && row->row.action) {
            // The action can rebuild the rows; it runs from a copy.
            auto action = row->row.action;
            action();
        }
        return;
    }
    // A click in a gap goes to the lit row of the list it is in.
    if (navList().contains(point) && navList().contains(*pressedAt)) {
        if (const auto lit = navGlide_.lit()) activate(*lit);
    } else if (boardsViewport().contains(point) && boardsListFrame().contains(point) &&
               boardsListFrame().contains(*pressedAt)) {
        if (const auto lit = boardsGlide_.lit()) tapBoardsGap(*lit);
    }
}

void SidebarView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    const double now = FrameClock::now();
    navGlide_.leave(now);
    boardsGlide_.leave(now);
    setButtonHover(false);
    card_->setHovering(false);
    tooltip_.leave();
    animate();
}

// Also called after a wheel step, when the pointer has stayed put and the rows have moved under
// it. Each list is told either that the pointer is in it or that it has left, so the two never
// both follow it.
void SidebarView::hoverAt(QPointF point) {
    const double now = FrameClock::now();
    const bool reduce = IllustrationView::reduceMotion();
    if (navList().contains(point))
        navGlide_.hover(point.y(), now, reduce);
    else
        navGlide_.leave(now);
    if (boardsViewport().contains(point) && boardsListFrame().contains(point))
        boardsGlide_.hover(point.y(), now, reduce);
    else
        boardsGlide_.leave(now);
    setButtonHover(collapseButtonFrame().contains(point));
    card_->setHovering(onUpdateCard(point));
    showTooltipAt(point);
    animate();
}

void SidebarView::showTooltipAt(QPointF point) {
    std::optional<SidebarTooltip::Tip> tip;
    if (collapseButtonFrame().contains(point)) {
        // The label names what a click would do now, so it turns with the collapsed state.
        tip = SidebarTooltip::Tip{"sidebar.collapse", model_.sidebarCollapsed() ? "Expand" : "Collapse",
                                  MenuGeometry::shortcutText(QStringLiteral("Command+B")), collapseButtonFrame()};
    } else if (const Placed* row = rowAt(point)) {
        tip = SidebarTooltip::title(row->row, row->frame, "sidebar.title." + row->row.id.text());
    }
    // Called with an empty tip when the pointer is on neither the button nor a row, so the last
    // tip does not linger.
    tooltip_.point(*this, std::move(tip));
}

void SidebarView::wheelEvent(QWheelEvent* event) {
    if (!boardsViewport().contains(event->position())) return QWidget::wheelEvent(event);
    // Touchpads report pixels, which are used as they are. Otherwise a wheel notch of 120 becomes
    // 40 points: turning towards the user gives -120, hence +40, which moves the list down.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 40;
    const double before = scroll_.offset();
    scroll_.scrollBy(dy);
    if (scroll_.offset() == before) return;
    // The order counts: stops and hover are both worked out from the frames that relayout() has
    // just moved.
    relayout();
    placeStops();
    hoverAt(event->position());
    event->accept();
}

void SidebarView::startDrag(const std::string& board) {
    // The board travels as the text "roza-board:" and its name; the drop targets read that prefix.
    state_.setReordering(board);
    state_.watchDrag();
    auto* drag = new QDrag(this);
    Pasteboard::Written item;
    item.strings.emplace_back(std::string(Pasteboard::stringType), "roza-board:" + board);
    // mimeData() returns an owning pointer; release() hands the object to the QDrag, which owns it
    // from then on.
    drag->setMimeData(Pasteboard::mimeData({item}).release());
    // exec() returns only when the drag is over, and events keep running meanwhile, so the rows
    // may have been rebuilt by then. Nothing here touches them afterwards.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// --- the keyboard -------------------------------------------------------------------------------------

void SidebarView::keyFocusMoved() {
    const std::optional<std::string>& current = KeyFocus::shared().current();
    // With the same stop focused there is nothing to scroll or place, but the repaint below still
    // runs, since the focus ring may have come or gone.
    if (current != keyFocused_) {
        keyFocused_ = current;
        const Placed* focused = nullptr;
        for (const Placed& placed : rows_)
            if (current == stopId(placed.row.id)) focused = &placed;
        if (focused && focused->inBoards) {
            // A board the keyboard reaches comes into view, with the gap around it.
            const QRectF viewport = boardsViewport();
            // Adding the offset turns the frame into a position in the list's content. With the
            // viewport at 300, an offset of 50 and a frame at 280, the row lies at 30, above the
            // part in view, and reveal() brings it in.
            const double top = focused->frame.top() - viewport.top() + scroll_.offset();
            const double before = scroll_.offset();
            scroll_.reveal(top - kRowGap, top + SidebarRow::kHeight + kRowGap);
            if (scroll_.offset() != before) {
                relayout();
                focused = placed(focused->row.id);
            }
        }
        // The keyboard's focus tells a screen reader of the row (the column names its focused part).
        placeStops();
    }
    update();
}

// --- motion --------------------------------------------------------------------------------------------

void SidebarView::animate() {
    // Asks each movement whether it is still under way and keeps the timer going only while one
    // is. The repaint at the end is not conditional, so the resting state gets drawn after the
    // last movement stops.
    const double now = FrameClock::now();
    bool moving = navGlide_.isMoving(now) || boardsGlide_.isMoving(now) || pillTravel_.isMoving(now) ||
                  buttonHover_.isMoving(now);
    for (const auto& [id, angle] : chevrons_) moving = moving || angle.isMoving(now);
    moving = moving || card_->isMoving(now);
    for (const auto& [id, fade] : titleFades_) moving = moving || fade.travel.isMoving(now);
    // Starting a running QTimer would begin its interval again, and a stream of mouse moves could
    // then keep putting off the next frame.
    if (moving && !tick_.isActive()) tick_.start();
    if (!moving) tick_.stop();
    update();
}

QColor SidebarView::titleColour(const SidebarRow& row, double now) const {
    const auto found = titleFades_.find(row.id);
    if (found == titleFades_.end() || !found->second.to) return row.titleColour().color();
    const TitleFade& fade = found->second;
    const QColor to = fade.to->color();
    const double t = std::clamp(fade.travel.value(now), 0.0, 1.0);
    if (t >= 1) return to;
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(fade.from.redF(), to.redF()), mix(fade.from.greenF(), to.greenF()),
                            mix(fade.from.blueF(), to.blueF()), mix(fade.from.alphaF(), to.alphaF()));
}

double SidebarView::chevronAngle(const SidebarRowID& id, const RowChevron& chevron, double now) const {
    const auto found = chevrons_.find(id);
    // Falls back to the row's own angle when no turn is on record for it.
    return found == chevrons_.end() ? chevron.angle() : found->second.value(now);
}

// --- painting ------------------------------------------------------------------------------------------

void SidebarView::paintEvent(QPaintEvent*) {
    const double now = FrameClock::now();
    QPainter painter(this);
    // Covers the whole widget, as the opaque paint attribute set in the constructor requires.
    painter.fillRect(rect(), Colours::sidebar.color());
    painter.setRenderHint(QPainter::Antialiasing);
    paintCollapseButton(painter);

    // The selection pill lies under the rows; a board's is clipped to the list once it has arrived.
    const std::optional<QRectF> shownPill = pill();
    // paintBoards() makes the opposite test with the same now, so a board's pill is drawn by one
    // of the two and not by both. In travel it is drawn here, unclipped, so that it can cross from
    // the navigation rows into the boards.
    const bool pillInBoards = pillRow_ && pillRow_->kind == RC::board;
    if (shownPill && !(pillInBoards && !pillTravel_.isMoving(now)))
        painter.fillPath(Shapes::continuousRect(*shownPill, SidebarRow::kCorner), Colours::fillSelected.color());

    if (const auto glow = navGlide_.highlight(now)) {
        painter.setOpacity(navGlide_.opacity(now, selected()));
        painter.fillPath(Shapes::continuousRect(*glow, GlideList::kCorner), Colours::fillHover.color());
        // Set back to full, or the rows painted next would come out as faint as the glow.
        painter.setOpacity(1);
    }
    paintRows(painter, false, now);

    // "Boards".
    const QRectF header = boardsHeaderFrame().adjusted(8, 0, -8, 0);
    const TextStyle& headerStyle = TextStyle::bodyEmphasis;
    headerStyle.draw(
        painter,
        QRectF(header.left(), header.center().y() - headerStyle.lineHeight / 2, header.width(), headerStyle.lineHeight),
        "Boards", Colours::gray9.color());
    paintBoards(painter, now);
    const QRectF card = updateCardFrame();
    // The frame is empty when there is no card to draw; the ring below tests for that, so none
    // appears around nothing.
    card_->paint(painter, card);
    if (!card.isEmpty() && KeyFocus::shared().showsRing("sidebar.update")) {
        painter.setPen(QPen(Colours::focusRing.color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(FocusRing::outline(card, FocusRingShape::rounded(16), 2));
        painter.setPen(Qt::NoPen);
    }
}

void SidebarView::setButtonHover(bool hovering) {
    // hoverAt() calls this on each mouse move. Without the early return, every move over the
    // button would begin the fade again.
    if (hovering == hoveringButton_) return;
    hoveringButton_ = hovering;
    // Hovering fades the button's circle and ink in and out over 0.08 s, at once under Reduce Motion.
    if (animates())
        buttonHover_.tweenTo(hovering ? 1 : 0, GlideList::kSeconds, GlideList::curve(), FrameClock::now());
    else
        buttonHover_.set(hovering ? 1 : 0);
}

void SidebarView::paintCollapseButton(QPainter& painter) const {
    const QRectF button = collapseButtonFrame();
    const IconDrawing& glyph = model_.sidebarCollapsed() ? IconDrawing::sidebarRight() : IconDrawing::sidebarLeft();
    CollapseButton::GhostIconStyle::paint(painter, button, glyph, buttonHover_.value(FrameClock::now()),
                                          pressedButton_);
    if (KeyFocus::shared().showsRing("sidebar.collapse")) {
        painter.setPen(QPen(Colours::focusRing.color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(FocusRing::outline(button, FocusRingShape::circle(), 2));
        painter.setPen(Qt::NoPen);
    }
}

void SidebarView::paintRing(QPainter& painter, const Placed& placed) const {
    if (!KeyFocus::shared().showsRing(stopId(placed.row.id))) return;
    // Saved and restored so that the ring's pen does not carry over to the next row painted in the
    // loop.
    painter.save();
    painter.setPen(QPen(Colours::focusRing.color(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(FocusRing::outline(placed.frame, FocusRingShape::rounded(SidebarRow::kCorner), 2));
    painter.restore();
}

// Called once for each list, so the boards can be painted under a clip that the navigation rows do
// not have.
void SidebarView::paintRows(QPainter& painter, bool boards, double now) const {
    const QRectF viewport = boardsViewport();
    for (const Placed& placed : rows_) {
        if (placed.inBoards != boards) continue;
        // The 6 points of slack let a row just outside the viewport paint what reaches past its
        // frame. With the viewport starting at 300, a row ending at 296 is still painted and one
        // ending at 290 is skipped.
        if (boards && !placed.frame.adjusted(0, -6, 0, 6).intersects(viewport)) continue;
        const double angle = placed.row.chevron ? chevronAngle(placed.row.id, *placed.row.chevron, now) : 0;
        placed.row.paint(painter, placed.frame, pressed_ == placed.row.id, angle, titleColour(placed.row, now));
        paintRing(painter, placed);
    }
}

void SidebarView::paintBoards(QPainter& painter, double now) const {
    const QRectF viewport = boardsViewport();
    if (viewport.isEmpty()) return;
    painter.save();
    // Keeps scrolled rows, the pill, the glow and the field from painting over the header and the
    // foot. It lasts until the restore() below.
    painter.setClipRect(viewport.toAlignedRect(), Qt::IntersectClip);
    const std::optional<QRectF> shownPill = pill();
    if (shownPill && pillRow_ && pillRow_->kind == RC::board && !pillTravel_.isMoving(now))
        painter.fillPath(Shapes::continuousRect(*shownPill, SidebarRow::kCorner), Colours::fillSelected.color());
    if (const auto glow = boardsGlide_.highlight(now)) {
        painter.setOpacity(boardsGlide_.opacity(now, selected()));
        painter.fillPath(Shapes::continuousRect(*glow, GlideList::kCorner), Colours::fillHover.color());
        painter.setOpacity(1);
    }
    paintRows(painter, true, now);
    if (field_) field_->paint(painter, fieldFrame_);

    // The edges fade into the column: its own plain colour laid over them, from solid at the edge to
    // clear, which is the list faded out over that colour.
    const QColor solid = Colours::sidebar.color();
    QColor clear = solid;
    // Keeps the column's own red, green and blue and takes away just the alpha, so the fade brings
    // in no other tint.
    clear.setAlphaF(0);
    const double top = scroll_.topFade();
    const double bottom = scroll_.bottomFade();
    // A fade height of 0 draws nothing, so that edge of the list stays sharp.
    if (top > 0) {
        QLinearGradient fade(0, viewport.top(), 0, viewport.top() + top);
        fade.setColorAt(0, solid);
        fade.setColorAt(1, clear);
        painter.fillRect(QRectF(viewport.left(), viewport.top(), viewport.width(), top), fade);
    }
    if (bottom > 0) {
        QLinearGradient fade(0, viewport.bottom() - bottom, 0, viewport.bottom());
        fade.setColorAt(0, clear);
        fade.setColorAt(1, solid);
        painter.fillRect(QRectF(viewport.left(), viewport.bottom() - bottom, viewport.width(), bottom), fade);
    }
    painter.restore();

    // Painted after restore() and after the fades, so the thumb is neither clipped nor dimmed at
    // the ends of the list.
    const ScrollThumbBar bar = scroll_.bar();
    if (const auto thumb = bar.thumb(); thumb && bar.shown) {
        const QRectF knob(viewport.right() - ScrollThumbBar::rightClear - ScrollThumbBar::width,
                          viewport.top() + thumb->top, ScrollThumbBar::width, thumb->length);
        painter.fillPath(Shapes::continuousRect(knob, 999), Colours::scrollThumb.color());
    }
}

// --- drops onto boards ---------------------------------------------------------------------------------

namespace {

// The drop action a proposal asks for, when the drag's source allows it; else the source's own.
void propose(QDropEvent* event, Qt::DropAction wanted) {
    if (event->possibleActions() & wanted)
        event->setDropAction(wanted);
    else
        event->setDropAction(event->proposedAction());
    // accept() keeps the action chosen above, where acceptProposedAction() would put the proposed
    // one back. Callers that refuse a drop must call ignore() instead of coming here.
    event->accept();
}

} // namespace

// Writes the marks into the present rows, for rebuild() and for drop changes alike. Each board row
// is set either way, so a mark on the row left behind is cleared in the same pass.
void SidebarView::showDrop() {
    const auto& line = state_.dropLine();
    const auto& over = state_.dropOver();
    for (Placed& placed : rows_) {
        if (placed.row.id.kind != RC::board) continue;
        const std::string& name = placed.row.id.name;
        // An empty dropOver compares unequal to every name, so no row is lit when nothing is
        // hovered.
        placed.row.dropHover = over == name;
        placed.row.dropLine = line && line->board == name ? std::optional(line->edge) : std::nullopt;
    }
    update();
}

const SidebarView::Placed* SidebarView::boardRowAt(QPointF point) const {
    const Placed* row = rowAt(point);
    return row && row->row.id.kind == RC::board ? row : nullptr;
}

void SidebarView::leaveDropRow() {
    if (!dropRow_) return;
    // Copied and emptied before dropExited() runs, so that if the exit changes the state and leads
    // back here, no row is left to exit twice. The exit needs dragOrigin_, which callers must not
    // reset first.
    BoardDropDelegate row = *dropRow_;
    dropRow_.reset();
    if (dragOrigin_) row.dropExited(*dragOrigin_);
}

void SidebarView::dragEnterEvent(QDragEnterEvent* event) {
    const Pasteboard pasteboard(event->mimeData());
    const DropRead read = DropRead::fromPasteboard(pasteboard);
    // Two separate questions: whether the board rows take this drag, and whether the window does.
    // The drag is refused only when both say no.
    rowsTake_ = BoardDropDelegate::validateDrop(pasteboard.types());
    // What the window would take counts for its overlay over the whole column, as over the content.
    windowDrag_ = WindowDropJudge::acceptable(read);
    if (!rowsTake_ && !windowDrag_) {
        event->ignore();
        return;
    }
    // Kept for the length of the drag, so the moves that follow need not read the pasteboard
    // again.
    dragOrigin_ = read.origin();
    if (windowDrag_) WindowDropState::shared().enter();
    dragOver(event);
    // Moves keep coming while the drag is over the column, also where it cannot land.
    event->accept();
}

void SidebarView::dragMoveEvent(QDragMoveEvent* event) { dragOver(event); }

void SidebarView::dragOver(QDragMoveEvent* event) {
    // Without an origin, no drag has been taken on by dragEnterEvent(), or it has already left or
    // dropped.
    if (!dragOrigin_) return event->ignore();
    const QPointF point = event->position();
    // Copied out at once: a change of the state below can lay the rows out afresh.
    const Placed* row = rowsTake_ ? boardRowAt(point) : nullptr;
    const std::optional<std::string> board = row ? std::optional(row->row.id.name) : std::nullopt;
    // Measured from the row's top, the form in which the drop delegate receives the pointer's
    // place.
    const double y = row ? point.y() - row->frame.top() : 0;
    // Compares board names, so moving within one row does not leave and enter it again. On a
    // change the old row is left before the new one is entered.
    if (board != (dropRow_ ? std::optional(dropRow_->board()) : std::nullopt)) {
        leaveDropRow();
        if (board) {
            dropRow_.emplace(*board, state_);
            dropRow_->dropEntered(y, *dragOrigin_);
        }
    }
    // A board row's answer comes before the window's. Over the rest of the column a drag the
    // window takes is offered as a copy, and one that only the rows take is turned down until it
    // reaches a row.
    if (dropRow_) return propose(event, dropRow_->dropUpdated(y, *dragOrigin_));
    if (windowDrag_) return propose(event, Qt::CopyAction);
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void SidebarView::dragLeaveEvent(QDragLeaveEvent*) {
    // Must come before dragOrigin_ is reset, since the row is told of its exit with that origin.
    leaveDropRow();
    if (windowDrag_) WindowDropState::shared().leave();
    windowDrag_ = false;
    dragOrigin_.reset();
}

void SidebarView::dropEvent(QDropEvent* event) {
    const QPointF point = event->position();
    const Pasteboard pasteboard(event->mimeData());
    // Copied out at once: every change of the state below lays the rows out afresh.
    const Placed* row = BoardDropDelegate::validateDrop(pasteboard.types()) ? boardRowAt(point) : nullptr;
    const std::optional<std::string> board = row ? std::optional(row->row.id.name) : std::nullopt;
    const double y = row ? point.y() - row->frame.top() : 0;
    // Remembered before the drag's fields are cleared, for the window's part further down.
    const bool window = windowDrag_;
    dropRow_.reset();
    windowDrag_ = false;
    dragOrigin_.reset();

    if (board) {
        // Worked out before performDrop(), so the answer rests on the state as the drag left it.
        // Boards being reordered and drags from the program itself report a move; other drops
        // report a copy.
        const bool moves =
            state_.reordering() || BoardDropDelegate::fromProgram(DropRead::fromPasteboard(pasteboard).origin());
        if (!BoardDropDelegate(*board, state_).performDrop(y, pasteboard)) return event->ignore();
        return propose(event, moves ? Qt::MoveAction : Qt::CopyAction);
    }
    // Off the board rows the drop is the window's; the overlay goes at once.
    state_.endDrag();
    WindowDropState::shared().dropped();
    const DropRead read = DropRead::fromPasteboard(pasteboard);
    // The window must have taken the drag on entry and must still find its content acceptable at
    // the drop.
    if (!window || !WindowDropJudge::acceptable(read)) return event->ignore();
    // The snapshot is taken within the event, while its mime data is at hand.
    WindowDrop::importDrop(DropSnapshot::fromPasteboard(pasteboard), model_);
    propose(event, Qt::CopyAction);
}

// --- the edge lines ------------------------------------------------------------------------------------

SidebarEdgeLine::SidebarEdgeLine(QWidget* parent) : QWidget(parent) {
    setObjectName("sidebarEdgeLine");
    // Lets clicks through to what lies under the line.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarEdgeLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DesignSystem::fillInBands(painter, rect(), Colours::divider.color());
}

SidebarFoldEdge::SidebarFoldEdge(QWidget* parent) : QWidget(parent) {
    setObjectName("sidebarFoldEdge");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// White in both appearances: at 4 percent on dark and 25 percent on light.
QColor SidebarFoldEdge::colour(bool dark) { return QColor::fromRgbF(1, 1, 1, dark ? 0.04f : 0.25f); }

void SidebarFoldEdge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The appearance is read at each paint, so a switch between light and dark shows with the next
    // repaint and no stored colour has to be refreshed.
    DesignSystem::fillInBands(painter, rect(), colour(Appearances::current() == Appearance::dark));
}

} // namespace roza
