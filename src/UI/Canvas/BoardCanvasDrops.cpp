// Drops onto the board canvas: files, pictures, web links and page content dragged from other
// programs (or pasted) are saved into the library, onto this board, and the saved items land round
// the point where they were let go (the model's pending arrival). A board's address goes to the
// board import instead; the program's own items and drags are refused at the door.

#include "base/Clock.h"
#include "kit/Toasts.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/WindowDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace roza {

namespace {

// Drop events and file or picture pastes meet in saveDrop, which hands a board's address to
// saveLinks and gives everything else to a DropImporter through runSave; pasted links go straight
// to saveLinks. Both ends count their runs in dropSaves_ and set the pending arrival before
// dropSaveEnded lowers the count, so dropsSaved is emitted with the arrival in place. Callbacks
// hold the view through a QPointer, because it may be destroyed while a save runs.
constexpr double kArrivalSeconds = 60;

} // namespace

// Whether the library may be written is not asked here: such a drop is accepted, and saveDrop then
// answers it with refuseChange.
bool BoardCanvasView::dropOperation(const Pasteboard& pasteboard) const {
    if (gone_ || DragOut::dragging || model_.mode() != BoardCanvas::Mode::canvas) return false;
    const DropRead read = DropRead::fromPasteboard(pasteboard);
    if (read.rozaIds && !read.rozaIds->empty()) return false;
    return read.hasSomethingToSave();
}

// Qt sends moves and the drop only to a widget that accepted the enter, so the first event needs
// the same answer as the later ones.
void BoardCanvasView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void BoardCanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (dropOperation(Pasteboard(event->mimeData()))) {
        // Copy is set whatever the source proposes; a source told that its drag was a move may
        // remove its original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BoardCanvasView::dropEvent(QDropEvent* event) {
    const Pasteboard pasteboard(event->mimeData());
    // Asked again because the mode or gone_ can change after the last move event.
    if (!dropOperation(pasteboard)) {
        event->ignore();
        return;
    }
    const QPointF v = event->position();
    // The mime data is valid only during this event, so the save works from a snapshot. The point
    // is converted with the camera as it is now; a later pan does not shift where the items land.
    saveDrop(DropSnapshot::fromPasteboard(pasteboard), camera_.toCanvas({v.x(), v.y()}));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// False leaves the clipboard unhandled, as for plain text with neither picture nor paths. True
// means only that it was passed to saveDrop, which may still refuse.
bool BoardCanvasView::pasteDrop(const Pasteboard& pasteboard, Point at) {
    const DropRead read = DropRead::fromPasteboard(pasteboard);
    if (read.rozaIds && !read.rozaIds->empty()) return false;
    const bool picture = pasteboard.hasType(Pasteboard::tiffType) || pasteboard.hasType(Pasteboard::pngType) ||
                         pasteboard.hasType(Pasteboard::jpegType);
    if (!picture && read.paths.empty()) return false;
    DropSnapshot snapshot{read, std::nullopt, std::nullopt};
    // File paths win: a picture beside them is not written out.
    if (read.paths.empty()) snapshot.imagePath = DropSnapshot::saveDraggedImage(pasteboard);
    saveDrop(std::move(snapshot), at);
    return true;
}

bool BoardCanvasView::pasteLinks(Point at) {
    const std::optional<std::string> text = Pasteboard::general().string(Pasteboard::stringType);
    if (!text) return false;
    const std::vector<std::string> lines = DropRead::lines(*text);
    const std::vector<std::string> links = BoardImportFlow::linksInText(*text);
    // Counts are compared: two lines with one link each give 2 and 2 and are saved, while a third
    // line of plain words gives 3 lines against 2 links and the paste is declined.
    if (lines.empty() || links.size() != lines.size()) return false;
    if (!writable()) {
        model_.state().refuseChange();
        // True although nothing is saved, since the paste has been answered with a refusal.
        return true;
    }
    saveLinks(links, at);
    return true;
}

void BoardCanvasView::expectArrivals(const std::vector<std::string>& items, Point at) {
    // A save that stored nothing leaves any arrival already pending as it was.
    if (items.empty()) return;
    // The last value is a wall-clock deadline, not a duration: set at 1000 s, it reads 1060.
    model_.state().setArrivals(
        BoardCanvasState::Arrivals{{items.begin(), items.end()}, at, wallSeconds() + kArrivalSeconds});
}

void BoardCanvasView::saveDrop(DropSnapshot snapshot, Point at) {
    AppModel* app = grid_ ? grid_->model.data() : nullptr;
    if (gone_ || !app) return;
    if (!writable()) {
        model_.state().refuseChange();
        return;
    }
    const auto root = WindowDrop::writableRoot(*app);
    if (!root) return;
    if (snapshot.read.paths.empty())
        if (const auto source = WindowDrop::boardSourceInDrop(snapshot)) {
            // A board's address is saved as a link by the import flow, which tells its own notices.
            saveLinks({*source}, at);
            return;
        }
    DropImporter importer(*root);
    const std::string board = model_.board();
    // The job gets its own copies, so it reads nothing of the view off the main thread. A retry
    // goes through saveDrop again and so checks writability and takes the root and board afresh.
    runSave([importer, snapshot, board] { return importer.save(snapshot, board); }, at,
            [snapshot, at](BoardCanvasView& view) { view.saveDrop(snapshot, at); },
            WindowDrop::holdDragFolder(snapshot.imagePath));
}

void BoardCanvasView::saveLinks(const std::vector<std::string>& links, Point at) {
    QPointer<BoardCanvasView> self(this);
    BoardImportFlow::LinkSaveWatch watch;
    // Each run (a Try again is another) counts as a drop being saved until it tells how it ended.
    watch.began = [self] {
        if (self) ++self->dropSaves_;
    };
    watch.ended = [self, at](const std::vector<std::string>& ids) {
        if (!self) return;
        // A view that is gone gets no arrival, but its count is still lowered so that began and
        // ended stay paired.
        if (!self->gone_) self->expectArrivals(ids, at);
        self->dropSaveEnded();
    };
    BoardImportWindow::flow()->saveFiles(links, model_.board(), std::move(watch));
}

void BoardCanvasView::dropSaveEnded() {
    // With two saves overlapping, the first to end takes the count from 2 to 1 silently and the
    // second emits the signal.
    if (--dropSaves_ == 0) emit dropsSaved();
}

void BoardCanvasView::runSave(std::function<DropImporter::Result()> save, Point at,
                              std::function<void(BoardCanvasView&)> retry, std::shared_ptr<void> folder) {
    AppModel* app = grid_ ? grid_->model.data() : nullptr;
    if (!app) return;
    const std::function<void()> endProgress = Toasts::shared().progressAfterDelay("Saving…", Toasts::Tone::info, 120);
    QPointer<BoardCanvasView> self(this);
    QPointer<AppModel> watched(app);
    // Taken before the save starts, so the saved notice names this library even when another is
    // open by the end.
    const std::filesystem::path library = app->library() ? app->library()->path : std::filesystem::path();
    ++dropSaves_;
    WindowDrop::saveInBackground(
        std::move(save), [self, watched, at, retry, folder, endProgress,
                          library](std::optional<DropImporter::Result> result, std::exception_ptr error) {
            endProgress();
            // Whatever the outcome, the readings held back meanwhile are placed once the arrival is set.
            const auto settled = qScopeGuard([self] {
                if (self) self->dropSaveEnded();
            });
            if (error || !result) {
                // This run is counted as ended when the callback returns; the retry counts as a
                // new one. The action's copy of `folder` keeps the holder alive while the toast
                // can still be pressed.
                Toasts::shared().show("Couldn't save that drop", Toasts::Tone::error, std::string("Try again"), 6,
                                      [self, retry, folder] {
                                          if (self && !self->gone_) retry(*self);
                                      });
                return;
            }
            if (const auto* saved = result->outcome.savedCase(); saved && !saved->items.empty()) {
                std::vector<std::string> ids;
                for (const LibraryItem& item : saved->items) ids.push_back(item.id);
                if (self && !self->gone_) self->expectArrivals(ids, at);
                if (std::any_of(saved->items.begin(), saved->items.end(),
                                [](const LibraryItem& item) { return item.converting; }))
                    Toasts::shared().show("Converting video…", Toasts::Tone::info, std::nullopt, 2);
            } else if (const auto* nothing = result->outcome.nothingCase(); nothing && result->skipped.empty()) {
                Toasts::shared().show(nothing->text, Toasts::Tone::error, std::string("Got it"), 6);
            }
            // Apart from the branches above, because one drop can save some items and skip others.
            // The "nothing" text is held back when there are skips, so only one error shows.
            if (!result->skipped.empty())
                Toasts::shared().show(dropFailureText(result->skipped), Toasts::Tone::error, std::string("Got it"), 6);
            // Repeats are settled by the window's intake notice handler.
            if (const auto* saved = result->outcome.savedCase(); saved && watched) {
                // Comes after expectArrivals, so the arrival is already set when the reload brings
                // the items in. It depends on the model and not the view, so it also happens when
                // the board has been closed.
                watched->reloadLibrary();
                if (!saved->items.empty() && WindowDrop::hooks().showSaved)
                    WindowDrop::hooks().showSaved(saved->items.back(), library);
            }
        });
}

} // namespace roza
