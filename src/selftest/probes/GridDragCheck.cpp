/*
 * Sends made-up Qt drag events to the widgets of a live window and checks what the library holds
 * afterwards. A drag is a point in the window plus mime data. The deepest visible widget there
 * that accepts drops is looked up, then gets enter, moves and a drop (or a leave) in the order Qt
 * would use. On top of that, a chain of coroutine scenes picks cards and drops them on board rows,
 * then drops picture files on the page and on a row. The scenes share one library and run in a
 * fixed order, each starting from what the one before left.
 */
#include "selftest/probes/GridDragCheck.h"

#include "desktop/PictureFile.h"
#include "kit/OverlaySnapshot.h"
#include "library/KnownLibrary.h"
#include "model/AppModel.h"
#include "selftest/Fixtures.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Sidebar/SidebarState.h"

#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

namespace roza::GridDragCheck {

using Checks::CheckTask;
using Checks::pauseFor;
using Checks::waitUntil;

// --- the fake drag ------------------------------------------------------------------------------------

Qt::DropActions FakeDrag::operations() const { return DragOut::Source::shared().operationMask(true); }

namespace {

// Turns the drag's window point into the widget's own coordinates: for a widget standing at (200,
// 50) in the window, (230, 80) becomes (30, 30). QWidget::mapFrom needs an ancestor of the widget,
// so a drag that names a window must name the one holding this widget; without one, the widget's
// own window is used.
QPointF inWidget(QWidget* widget, const FakeDrag& drag) {
    QWidget* window = drag.window ? drag.window.data() : widget->window();
    return widget->mapFrom(window, drag.point);
}

} // namespace

// Keeps the target's reply in answer_, which each later step starts from: an accepted enter stores
// its drop action, a refused one IgnoreAction.
void WidgetDropTarget::entered(const FakeDrag& drag) {
    if (!widget_) return;
    QDragEnterEvent enter(inWidget(widget_, drag).toPoint(), drag.operations(), drag.data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(widget_, &enter);
    answer_ = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    // Qt follows every enter with a move at the same point.
    move(drag);
}

void WidgetDropTarget::updated(const FakeDrag& drag) { move(drag); }

void WidgetDropTarget::move(const FakeDrag& drag) {
    if (!widget_) return;
    QDragMoveEvent moved(inWidget(widget_, drag).toPoint(), drag.operations(), drag.data.get(), Qt::LeftButton,
                         Qt::NoModifier);
    // A move starts from the answer the target gave last, as Qt's own moves do.
    moved.setDropAction(answer_ == Qt::IgnoreAction ? Qt::CopyAction : answer_);
    // A target that leaves a move event untouched thereby keeps its former answer. After a refusal
    // the event proposes a copy but starts unaccepted, so the target has to accept it explicitly
    // to change its mind.
    moved.setAccepted(answer_ != Qt::IgnoreAction);
    QCoreApplication::sendEvent(widget_, &moved);
    answer_ = moved.isAccepted() ? moved.dropAction() : Qt::IgnoreAction;
}

// Sends no event, as Qt has none for this step: the answer to the last move decides whether a drop
// follows.
bool WidgetDropTarget::prepare(const FakeDrag&) { return widget_ && answer_ != Qt::IgnoreAction; }

bool WidgetDropTarget::perform(const FakeDrag& drag) {
    if (!widget_) return false;
    QDropEvent drop(inWidget(widget_, drag), drag.operations(), drag.data.get(), Qt::NoButton, Qt::NoModifier);
    drop.setDropAction(answer_);
    // The drop starts unaccepted, so a target that ignores it counts as a failed drop even though
    // it accepted the moves.
    drop.setAccepted(false);
    // Set before the event goes out and whatever the target replies: a drag ends in either a drop
    // or a leave, and ended() reads this to send no leave after a drop.
    dropped_ = true;
    QCoreApplication::sendEvent(widget_, &drop);
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

// Qt has no step after the drop itself.
void WidgetDropTarget::conclude(const FakeDrag&) {}

// Reached after every delivery. Only a drag that prepare() turned down still needs the leave
// event, which lets the target undo what it showed for the hover.
void WidgetDropTarget::ended(const FakeDrag&) {
    if (!widget_ || dropped_) return;
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(widget_, &leave);
}

namespace {

// Such a widget still counts as visible for Qt, so the search has to rule it out itself. The
// window's opacity is asked of windows only; a child fades through a graphics effect, which counts
// only while enabled.
bool drawnAtNoOpacity(const QWidget* widget) {
    if (widget->isWindow() && widget->windowOpacity() <= 0) return true;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect && effect->isEnabled() && effect->opacity() <= 0;
}

// Depth first, with `found` overwritten by each later match: a child wins over its parent and a
// front sibling over one behind it. A widget skipped here takes its whole subtree with it. One in
// front that accepts no drops leaves the earlier match standing.
void search(QWidget* view, QWidget* window, QPointF point, QWidget*& found) {
    if (!view->isVisible() || view->testAttribute(Qt::WA_TransparentForMouseEvents) || drawnAtNoOpacity(view)) return;
    const QPointF local = view->mapFrom(window, point);
    // The right and bottom edges are outside: a widget 100 wide takes x from 0 up to but not
    // including 100, so two that touch never both claim a point.
    if (local.x() < 0 || local.y() < 0 || local.x() >= view->width() || local.y() >= view->height()) return;
    if (view->acceptDrops()) found = view;
    // Children are listed back to front.
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) search(widget, window, point, found);
    }
}

} // namespace

// `point` is in the coordinates of root's window, even when root is a child. Null when root is
// null or nothing under the point accepts drops.
QWidget* dropTarget(QWidget* root, QPointF point) {
    if (!root) return nullptr;
    QWidget* found = nullptr;
    search(root, root->window(), point, found);
    return found;
}

// Plays one whole drag: enter, three updates 0.05 s apart, the optional callback, then release and
// drop. The target and drag are taken by value because the coroutine suspends between updates and
// must own what it uses after resuming.
CheckTask<Delivered> deliver(std::shared_ptr<DropTarget> target, FakeDrag drag, std::function<void()> whileHeld) {
    // Synthetic drags leave the desktop's buttons alone: the sidebar asks the drag's own button.
    auto held = std::make_shared<bool>(true);
    // The function stays installed after the drag; it shares ownership of the flag, so it can
    // still be called then and answers false.
    SidebarState::isMouseDown = [held] { return *held; };
    target->entered(drag);
    for (int update = 0; update < 3; ++update) {
        target->updated(drag);
        co_await pauseFor(0.05);
    }
    // Runs while the button still counts as down and the target has seen several moves, so it can
    // inspect hover effects. The further update gives the target one more move before the release.
    if (whileHeld) {
        whileHeld();
        target->updated(drag);
    }
    *held = false;
    Delivered delivered;
    // Each step depends on the one before: no drop without a prepared target, no conclusion
    // without a performed drop. ended() runs in every case.
    delivered.prepared = target->prepare(drag);
    if (delivered.prepared) delivered.performed = target->perform(drag);
    if (delivered.performed) target->conclude(drag);
    target->ended(drag);
    co_return delivered;
}

// --- the scenes ---------------------------------------------------------------------------------------------

namespace {

// What the scenes share. The pointers are guarded and own nothing: the window, model or sidebar
// may go during any wait, so they are tested again after a co_await.
struct Window {
    QPointer<QWidget> window;
    QPointer<AppModel> model;
    QPointer<SidebarState> sidebar;
    Checks::StepLog log{"[grid-drag]"};
};
using WindowPointer = std::shared_ptr<Window>;

// The items of the reading on `board`.
std::size_t onBoard(const WindowPointer& run, const std::string& board) {
    std::size_t count = 0;
    if (run->model && run->model->reading())
        for (const LibraryItem& item : run->model->reading()->manifest().items) count += item.folder == board;
    return count;
}

std::size_t itemCount(const AppModel& model) { return model.reading() ? model.reading()->manifest().items.size() : 0; }

// The board of each id in the model's reading; none for an id it does not hold or an item on no board.
std::vector<std::optional<std::string>> foldersOf(const AppModel& model, const std::vector<std::string>& ids) {
    std::unordered_map<std::string, std::optional<std::string>> boards;
    if (model.reading())
        for (const LibraryItem& item : model.reading()->manifest().items) boards[item.id] = item.folder;
    // The answer keeps the order and length of `ids`, with duplicates answered twice.
    std::vector<std::optional<std::string>> folders;
    folders.reserve(ids.size());
    for (const std::string& id : ids) {
        const auto found = boards.find(id);
        folders.push_back(found == boards.end() ? std::nullopt : found->second);
    }
    return folders;
}

// True for an empty list, so callers rule out empty picks first. An id the library no longer holds
// has no board and makes this false, which is how a lost card shows up.
bool allOn(const AppModel& model, const std::vector<std::string>& ids, const std::string& board) {
    const auto folders = foldersOf(model, ids);
    return std::all_of(folders.begin(), folders.end(), [&](const auto& folder) { return folder == board; });
}

// Having items is not enough: the cards to pick are looked up among the built ones, so at least
// one must be built.
bool gridReady() {
    GridController* grid = GridController::current();
    return grid && !grid->items.empty() && grid->canvas && !grid->canvas->built().empty();
}

// The picks of a card drag and what the row said to its drop.
struct Dragged {
    // Empty means no drag took place. A drag that was delivered but refused keeps its picks and
    // has `performed` false.
    std::vector<std::string> picks;
    bool performed = false;
};

// Opens `route`, scrolls the grid to `fraction` of its height, picks `count` cards from the first
// one in view and drags them onto `board`'s row. Empty picks when it could not pick or drop.
CheckTask<Dragged> dragCards(WindowPointer run, std::size_t count, Route route, double fraction, std::string board) {
    if (run->sidebar && run->model) SidebarState::navigate(*run->model, route);
    auto ready = waitUntil(600, 0.1, gridReady);
    co_await std::move(ready);
    co_await pauseFor(0.4);

    GridController* grid = GridController::current();
    GridCanvas* canvas = grid ? grid->canvas.data() : nullptr;
    QScrollArea* scroll = canvas ? canvas->scrollView() : nullptr;
    if (!scroll || !scroll->viewport() || !run->model || !run->window) co_return Dragged{};
    // The fraction is of the scrollable distance, not of the full height: a canvas 5000 high in a
    // viewport of 1000 scrolls to 2000 at 0.5. A canvas shorter than its viewport stays at 0.
    canvas->scrollTo(fraction * std::max(double(canvas->height() - scroll->viewport()->height()), 0.0));
    co_await pauseFor(0.4);

    // Looked up again after the pause, since the current controller or its canvas may have changed
    // while this was suspended.
    grid = GridController::current();
    canvas = grid ? grid->canvas.data() : nullptr;
    if (!canvas || !run->model) co_return Dragged{};
    const QRectF visible = canvas->visibleRect();
    // The start is the first item, in the grid's order, whose built card is unhidden and meets the
    // visible area.
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < grid->items.size() && !first; ++i) {
        const auto card = canvas->built().find(grid->items[i].id);
        if (card != canvas->built().end() && !card->second->isHidden() && card->second->frame().intersects(visible))
            first = i;
    }
    if (!first) co_return Dragged{};
    std::vector<std::string> picks;
    for (std::size_t i = *first; i < grid->items.size() && picks.size() < count; ++i)
        picks.push_back(grid->items[i].id);
    // A run that reaches the end of the grid too early is refused rather than shortened: 20 wanted
    // from index 990 of 1000 gives 10 picks, not min(20, 1000) = 20. A grid smaller than `count`
    // passes only when the run starts at its first item.
    if (picks.empty() || picks.size() != std::min(count, grid->items.size())) co_return Dragged{};
    const std::string focused = picks.front();
    run->model->setSelection(std::set<std::string>(picks.begin(), picks.end()));
    run->model->setFocusedItem(focused);
    co_await pauseFor(0.3);

    const std::optional<QPointF> point = Checks::boardRowPoint(board, run->window);
    grid = GridController::current();
    if (!point || !grid || !run->model || !run->model->reading()) co_return Dragged{};
    // The drag's contents, as the grid's own drag out builds them.
    const std::vector<std::string> ids =
        DragOut::idsToDrag(focused, grid->targetIds(), grid->route.kind() == Route::Case::trash);
    const std::vector<DragOut::Entry> entries = DragOut::entries(ids, *run->model->reading());
    // The list of ids is completed before any item is written, because each written item is handed
    // the full list.
    std::vector<std::string> entryIds;
    for (const DragOut::Entry& entry : entries) entryIds.push_back(entry.id);
    // Builds the pictures of at most five entries and drops them; the fake drag itself carries
    // none.
    for (std::size_t i = 0; i < entries.size() && i < 5; ++i) (void)DragOut::dragImage(entries[i]).size();
    std::vector<Pasteboard::Written> written;
    for (const DragOut::Entry& entry : entries) written.push_back(DragOut::pasteboardItem(entry, entryIds));
    FakeDrag drag{std::shared_ptr<const QMimeData>(Pasteboard::mimeData(written)), *point, run->window,
                  std::int64_t(entries.size())};

    QWidget* target = dropTarget(run->window, *point);
    if (!target) {
        run->log.line("no drop target under " + board);
        co_return Dragged{};
    }
    // The program's own drag is the source while it lasts.
    DragOut::dragging = true;
    auto delivery = deliver(std::make_shared<WidgetDropTarget>(target), drag);
    const Delivered delivered = co_await std::move(delivery);
    DragOut::Source::shared().ended();
    // Gives the move time to start before the caller looks at the library.
    co_await pauseFor(1.2);
    co_return Dragged{picks, delivered.performed};
}

// How the file drop judges its save, with the count taken before the drop.
using SavedTest = std::function<bool()>;

// Writes a sample picture of `size` points, drags it in as a file at `point` and judges the cover,
// the row (when a board is given) and the save.
CheckTask<void> dropFile(WindowPointer run, std::string label, QPointF point, int size, QString out,
                         std::optional<std::string> board, SavedTest saved) {
    // The size is part of the name, so the drops of 120 and 140 points write separate files.
    const QString path = out + "-outside-" + QString::number(size) + ".png";
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        OverlaySnapshot::drawSamplePicture(painter, QRectF(0, 0, size, size));
    }
    if (!writePicture(picture, path)) {
        run->log.note(label + ": a picture to drag", false);
        co_return;
    }
    Pasteboard::Written item;
    item.strings.emplace_back(std::string(Pasteboard::fileURLType), QUrl::fromLocalFile(path).toString().toStdString());
    QWidget* target = run->window ? dropTarget(run->window, point) : nullptr;
    if (!target) {
        run->log.note(label + ": something takes the drop", false);
        co_return;
    }
    FakeDrag drag{std::shared_ptr<const QMimeData>(Pasteboard::mimeData({item})), point, run->window, 1};
    // These three steps are judged in mid-drag, since the cover and the row's light belong to the
    // hover. The last repeats the search with the cover up: had the cover accepted drops, it would
    // be found in place of `target`.
    auto delivery = deliver(std::make_shared<WidgetDropTarget>(target), drag, [run, label, point, board, target] {
        run->log.note(label + ": the cover is up", WindowDropState::shared().visible());
        if (board)
            run->log.note(label + ": the board's row lights, in the clear sidebar",
                          run->sidebar && run->sidebar->dropOver() == *board);
        run->log.note(label + ": the cover takes no drop itself",
                      run->window && dropTarget(run->window, point) == target);
    });
    co_await std::move(delivery);
    // Polled for up to 600 × 0.1 = 60 s and then asked once more for the verdict, so `saved` must
    // only read.
    auto landed = waitUntil(600, 0.1, saved);
    co_await std::move(landed);
    run->log.note(label + ": saved, and the cover is gone", saved() && !WindowDropState::shared().visible());
}

// The scenes, as the table of each gives them.
struct Scene {
    std::size_t cards;
    double fraction;
    std::size_t board; // of B0 to B3
};
// Each row gives the card count, scroll fraction and index of the board dropped on. The last one
// puts 100 cards on the fourth board, which the open-board scenes then draw from.
constexpr Scene kFromAll[] = {{2, 0.0, 1}, {5, 0.5, 2}, {20, 0.3, 1}, {100, 0.6, 3}};
constexpr Scene kFromOpenBoard[] = {{2, 0.0, 0}, {20, 0.5, 0}, {60, 0.8, 0}};

// Runs the scenes one after another. A card scene that cannot pick is logged as failed and the
// next still runs; a missing precondition ends the check, with log.finish() called on each such
// exit.
CheckTask<void> check(WindowPointer run, QString out) {
    auto shown = waitUntil(600, 0.1, [run] {
        GridController* grid = GridController::current();
        return run->model && run->model->reading() && SidebarState::current() && grid && grid->canvas;
    });
    co_await std::move(shown);
    co_await pauseFor(2);
    run->sidebar = SidebarState::current();
    // A window whose sidebar never came ends the check with a failed step too: "0 of 0 steps work"
    // would read as a run in which every step worked.
    if (!run->sidebar || !run->model) {
        run->log.note("the window shows its sidebar", false);
        run->log.finish();
        co_return;
    }
    // The check moves and saves into the library the window has open: only a library named for the
    // run, never the user's own.
    const auto& library = run->model->library();
    if (!library || library->channel != KnownLibrary::kOverrideChannel) {
        run->log.note("needs a test library (ROZA_LIBRARY)", false);
        run->log.finish();
        co_return;
    }
    // Too few boards ends the check with a failed step the same way.
    const std::vector<std::string> boards = run->model->folders();
    // The scenes use indexes 0 to 3 without further tests.
    if (boards.size() < 4) {
        run->log.note("needs four boards (the library has " + std::to_string(boards.size()) + ")", false);
        run->log.finish();
        co_return;
    }

    run->model->setInspectorOpen(true);
    if (GridController* grid = GridController::current()) grid->refresh(false);
    // Counted before the first scene. Moving cards must leave the total alone, so the file drops,
    // which each add an item, have to come after every use of keepsAll.
    const std::size_t before = itemCount(*run->model);
    const auto keepsAll = [run, before] {
        return run->model && run->model->reading() && itemCount(*run->model) == before;
    };

    for (const Scene& fromAll : kFromAll) {
        const std::size_t cards = fromAll.cards;
        const double fraction = fromAll.fraction;
        const std::string board = boards[fromAll.board];
        auto scene = dragCards(run, cards, Route::of(Route::Case::all), fraction, board);
        const Dragged dragged = co_await std::move(scene);
        if (dragged.picks.empty()) {
            run->log.note(std::to_string(cards) + " cards could be picked on All", false);
            continue;
        }
        auto moved = waitUntil(
            600, 0.1, [run, dragged, board] { return run->model && allOn(*run->model, dragged.picks, board); });
        co_await std::move(moved);
        run->log.note(std::to_string(cards) + " picked on All, dropped on " + board + ": all moved, nothing lost",
                      run->model && allOn(*run->model, dragged.picks, board) && keepsAll());
    }

    for (const Scene& fromBoard : kFromOpenBoard) {
        const std::size_t cards = fromBoard.cards;
        const double fraction = fromBoard.fraction;
        // Takes cards off the fourth board while it is open, so they leave the very grid they were
        // picked in. Together these scenes move 2 + 20 + 60 = 82 cards to the first board.
        auto scene = dragCards(run, cards, Route::board(boards[3]), fraction, boards[0]);
        const Dragged dragged = co_await std::move(scene);
        if (dragged.picks.empty()) {
            run->log.note(std::to_string(cards) + " cards could be picked on " + boards[3], false);
            continue;
        }
        auto moved = waitUntil(600, 0.1, [run, dragged, board = boards[0]] {
            return run->model && allOn(*run->model, dragged.picks, board);
        });
        co_await std::move(moved);
        // The library can show the move before the open grid does; this lets the grid and
        // selection catch up before they are compared.
        co_await pauseFor(0.3);
        bool picksStay = false;
        if (GridController* grid = GridController::current(); grid && run->model) {
            const ShownItems& shown = grid->items;
            const auto& selection = run->model->selection();
            const auto& focused = run->model->focusedItem();
            // Whatever is still selected or focused must be among the items shown. An empty
            // selection and no focus pass too.
            picksStay = std::all_of(selection.begin(), selection.end(),
                                    [&](const std::string& id) { return shown.shows(id); }) &&
                        (!focused || shown.shows(*focused));
        }
        run->log.note(std::to_string(cards) + " picked on the open " + boards[3] + ", dropped on " + boards[0] +
                          ": moved; no pick or selected card is left on one that left",
                      run->model && allOn(*run->model, dragged.picks, boards[0]) && keepsAll() && picksStay);
    }

    // A run dropped on its own open board stays there: the row took the drop and the board holds as
    // many cards as before.
    {
        const std::size_t onOwn = onBoard(run, boards[0]);
        auto scene = dragCards(run, 20, Route::board(boards[0]), 0.4, boards[0]);
        const Dragged dragged = co_await std::move(scene);
        // The picks were on this board before the drop, so allOn() alone would hold even if
        // nothing had happened; `performed` shows that the row took the drop.
        run->log.note("20 dropped on their own open board stay there",
                      !dragged.picks.empty() && dragged.performed && run->model &&
                          allOn(*run->model, dragged.picks, boards[0]) && keepsAll() &&
                          onBoard(run, boards[0]) == onOwn);
    }

    {
        // 10000 stands for the whole board: with 82 cards on it, min(10000, 82) = 82 are picked.
        // That needs the run to start at the first card, hence the fraction 0.
        auto scene = dragCards(run, 10000, Route::board(boards[0]), 0.0, boards[1]);
        const Dragged dragged = co_await std::move(scene);
        // The move is written and the open board's grid told of it a moment after the drop (longer on
        // a loaded machine): it is judged once both are done, or after 20 s.
        const auto emptied = [run, dragged, board = boards[1]] {
            GridController* grid = GridController::current();
            return !dragged.picks.empty() && run->model && allOn(*run->model, dragged.picks, board) && grid &&
                   grid->items.empty();
        };
        auto settled = waitUntil(200, 0.1, emptied);
        co_await std::move(settled);
        GridController* grid = GridController::current();
        run->log.note("a whole board dropped on another: it ends empty and still shows",
                      !dragged.picks.empty() && run->model && allOn(*run->model, dragged.picks, boards[1]) && grid &&
                          grid->items.empty());
    }

    if (run->sidebar && run->model) SidebarState::navigate(*run->model, Route::of(Route::Case::all));
    co_await pauseFor(0.6);

    if (run->window && run->model) {
        const std::size_t count = itemCount(*run->model);
        // 200 in from the right edge at mid-height: (1200, 450) in a window of 1400 by 900.
        const QPointF page(run->window->width() - 200, run->window->height() * 0.5);
        auto drop = dropFile(run, "a file dropped on the page", page, 120, out, std::nullopt, [run, count] {
            return run->model && run->model->reading() && itemCount(*run->model) == count + 1;
        });
        co_await std::move(drop);
    }

    const std::optional<QPointF> row = Checks::boardRowPoint(boards[2], run->window);
    if (!row) {
        run->log.note("the board's row is on screen", false);
        run->log.finish();
        co_return;
    }
    // Counted after the page drop and just before this one, so that exactly one more item on this
    // board means the file was saved there.
    const std::size_t count = onBoard(run, boards[2]);
    auto drop =
        dropFile(run, "a file dropped on " + boards[2], *row, 140, out, boards[2], [run, board = boards[2], count] {
            return run->model && run->model->reading() && onBoard(run, board) == count + 1;
        });
    co_await std::move(drop);
    run->log.finish();
}

} // namespace

// The coroutine holds the shared state for as long as it runs; the window and model stay their
// owners' and are only watched.
void start(QWidget* window, AppModel& model, const QString& out) {
    auto state = std::make_shared<Window>();
    state->window = window;
    state->model = &model;
    Checks::startCheck(check(state, out));
}

} // namespace roza::GridDragCheck
