/*
 * Joins the one import flow to a live window and its model. attach() gives the flow a Host of
 * callbacks that reach the model, the toasts and the sheets, then points the sidebar, drop and
 * command hooks back at flow(), so user actions go in through the flow and their effects come out
 * through the Host. The present functions put a card into a ScreenSheet and return null when no
 * sheet opens. Callbacks can run after a model, window, card or state is gone, so they reach these
 * through QPointer or weak_ptr and test them first.
 */
#include "UI/BoardImport/BoardImportWindow.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "boards/BoardImports.h"
#include "bridge/CaptureCommands.h"
#include "desktop/CaptureClipboard.h"
#include "desktop/Pasteboard.h"
#include "intake/Importer.h"
#include "kit/KitTimers.h"
#include "kit/ScreenSheet.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "model/plain/Route.h"
#include "prefs/Command.h"
#include "UI/BoardImport/AddLinkCard.h"
#include "UI/BoardImport/BoardImportCardViews.h"
#include "UI/BoardImport/BoardImportDialogViews.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Sidebar/SidebarState.h"

#include <QPointer>

namespace roza::BoardImportWindow {

namespace {

using CloseSheet = BoardImportFlow::CloseSheet;

// The closer holds the sheet weakly: it does not keep a closed sheet alive, and a late call does
// nothing. No sheet gives no closer, which tells the caller that nothing was opened.
std::optional<CloseSheet> closerOf(const std::shared_ptr<ScreenSheet>& sheet) {
    if (!sheet) return std::nullopt;
    std::weak_ptr<ScreenSheet> weak = sheet;
    return [weak](bool quiet) {
        if (auto shown = weak.lock()) shown->close(quiet);
    };
}

// What the flow needs of the window, over its model: the library it may write, its last error, its
// reload, its board route, the toasts, the notices and the sheets.
BoardImportFlow::Host hostFor(QWidget* window, AppModel& model) {
    // The flow lives until the program ends and can outlive the model and the window, so the
    // callbacks go through QPointers that turn null on destruction. host.model is a bare pointer;
    // alive tells whether it may still be used.
    QPointer<AppModel> held(&model);
    QPointer<QWidget> shownIn(window);
    BoardImportFlow::Host host;
    host.model = &model;
    host.alive = [held] { return !held.isNull(); };
    // None in three cases: the model is destroyed, it has no library open, or that library can't
    // be written.
    host.writableLibrary = [held]() -> std::optional<std::string> {
        if (!held || !held->library() || !held->canWriteLibrary()) return std::nullopt;
        return held->library()->path.string();
    };
    host.canWrite = [held] { return held && held->library() && held->canWriteLibrary(); };
    host.refuse = [held](const std::string& text) {
        if (held) held->setLastError(text);
    };
    host.reloadLibrary = [held] {
        if (held) held->reloadLibrary();
    };
    host.showBoard = [held](const std::string& board) {
        if (held) SidebarState::navigate(*held, Route::board(board));
    };
    // Any route other than a board's gives none, so a save made from there has no open board to go
    // to.
    host.currentBoard = [held]() -> std::optional<std::string> {
        if (!held || held->route().kind() != Route::Case::board) return std::nullopt;
        return held->route().name();
    };
    host.toast = [](BoardImportFlow::Toast toast) {
        Toasts::shared().show(toast.text, toast.tone, toast.actionTitle, toast.seconds, std::move(toast.action));
    };
    host.progress = [](const std::string& text) {
        return Toasts::shared().progressAfterDelay(text, ToastTone::info, 60);
    };
    // The badge rises by one per call, whatever the number of items behind it. The hook is tested
    // first because it may not be installed.
    host.announceSaved = [](const LibraryItem& last, const std::string& root) {
        bumpDockBadge(1);
        if (WindowDrop::hooks().showSaved) WindowDrop::hooks().showSaved(last, root);
    };
    // A window destroyed in the meantime reaches presentDone as null; the missing sheet then
    // becomes a missing closer.
    host.presentDone = [shownIn](const BoardImportCard& card,
                                 BoardImportFlow::SheetHooks hooks) -> std::optional<CloseSheet> {
        return closerOf(presentDone(shownIn, flow(), card, std::move(hooks)));
    };
    host.presentURL = [shownIn](std::shared_ptr<BoardImportURLState> state, std::function<void()> finish) {
        return closerOf(presentURL(shownIn, std::move(state), std::move(finish)));
    };
    host.presentName = [shownIn](std::shared_ptr<BoardImportNameState> state, std::function<void()> finish) {
        return closerOf(presentName(shownIn, std::move(state), std::move(finish)));
    };
    host.presentLink = [shownIn](std::shared_ptr<AddLinkState> state, std::function<void()> finish) {
        return closerOf(presentLink(shownIn, std::move(state), std::move(finish)));
    };
    return host;
}

// The text of a paste: the plain text, the address a browser puts beside it, and whether a picture
// came with them.
std::optional<std::string> clipboardText() {
    const Pasteboard board = Pasteboard::general();
    bool picture = false;
    for (const std::string& type : board.types())
        if (type == Pasteboard::tiffType || type == Pasteboard::pngType || type == Pasteboard::jpegType) {
            // One picture type is enough, so the scan stops at the first match.
            picture = true;
            break;
        }
    return BoardImportFlow::clipboardChoice(board.string(Pasteboard::stringType), board.string(Pasteboard::urlType),
                                            picture);
}

// What is neither files nor links: the clipboard's picture, a file path as text, plain words. The
// pending saves the paste staged for a repeat are its own to settle, and only those.
void pasteOther(QPointer<AppModel> model) {
    // The library root and the clipboard are read here, before the hop to the pool. The worker
    // gets its own copies and never the model, which may be destroyed while the save runs.
    if (!model) return;
    const std::optional<std::filesystem::path> root = WindowDrop::writableRoot(*model);
    if (!root) return;
    Capture::Clipboard clipboard = Capture::readPasteboard();
    ThreadPool::userInitiated().async([clipboard = std::move(clipboard), root = *root] {
        // These three values carry the outcome out of the try blocks to the notice at the end, so
        // no exception leaves the worker.
        std::optional<LibraryItem> item;
        std::vector<std::string> staged;
        bool failed = false;
        const Importer importer(root);
        // The repeat this paste holds back is let go below, so the window is not asked about it:
        // its "Replace" would find nothing left to save.
        const Importer::HeldBackUnannounced settledHere;
        try {
            // staged is filled through a pointer, so whatever was put in it before a throw is
            // still known afterwards.
            item = Capture::savePasted(clipboard, importer, &staged);
        } catch (...) {
            failed = true;
        }
        // This runs after a failed save too, so repeats staged before the throw are also let go. A
        // failed discard leaves the failed flag alone and does not change the notice.
        if (!staged.empty()) {
            try {
                importer.discardPending(staged, false);
            } catch (...) {
                // A repeat that cannot be discarded stays in pending/ for the next start's sweep.
            }
        }
        // Notices belong to the main thread. The order of the tests decides what is said: a
        // failure comes first, then a saved item, then a repeat. A paste that saved one item and
        // also staged a repeat is therefore announced as saved.
        MainActor::post([item = std::move(item), root, failed, repeated = !staged.empty(), text = clipboard.text] {
            if (failed) {
                Toasts::shared().show("Couldn't save what you copied", ToastTone::error, std::string("Got it"), 6);
            } else if (item) {
                CaptureCommands::announceSaved(*item, root);
            } else if (repeated) {
                Toasts::shared().show("Already in your library", ToastTone::success, std::nullopt, 2);
            } else {
                Toasts::shared().show(BoardImportFlow::pasteRefusal(text), ToastTone::error, std::string("Got it"), 6);
            }
        });
    });
}

} // namespace

// Every caller gets the same object, so attach, paste and the sheets share one state. The
// reference stays valid until the program ends.
const std::shared_ptr<BoardImportFlow>& flow() {
    static const std::shared_ptr<BoardImportFlow> shared =
        BoardImportFlow::make(BoardImportFlow::Runner::of(BoardImports::shared()), liveTasks());
    return shared;
}

BoardImportTasks liveTasks() {
    // The order counts: work off the main thread, work on it, then delayed work. The first two
    // take the same kind of function, so swapping them would still compile but put blocking saves
    // on the main thread.
    return BoardImportTasks{
        [](std::function<void()> work) { ThreadPool::userInitiated().async(std::move(work)); },
        [](std::function<void()> work) { MainActor::post(std::move(work)); },
        [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); }};
}

void attach(QWidget* window, AppModel& model) {
    // Replaces the silent default of boardImportSound(). A name that Sounds doesn't know plays
    // nothing.
    boardImportSound() = [](const std::string& name) {
        const auto event = Sounds::eventNamed(name);
        if (!event) return;
        Sounds::onMain([event = *event](Sounds& sounds) { sounds.playEvent(event); });
    };
    const std::shared_ptr<BoardImportFlow>& shared = flow();
    QPointer<AppModel> held(&model);
    // These read the clipboard at the moment of each paste, not now.
    shared->clipboardText = [] { return clipboardText(); };
    shared->clipboardFiles = [] { return DropRead::fromPasteboard(Pasteboard::general()).paths; };
    shared->pasteFiles = [held](const std::vector<std::string>& paths) {
        if (held) WindowDrop::importDrop(DropSnapshot::ofFiles(paths), *held);
    };
    shared->pasteOther = [held] { pasteOther(held); };
    // The runner follows the library the window shows; the flow reads it again whenever it changes.
    shared->attach(hostFor(window, model));
    // The model is also the context object, so the connection ends with it. Changes of other
    // fields are ignored.
    QObject::connect(&model, &AppModel::changed, &model, [](AppModel::Field field) {
        if (field == AppModel::Field::library) flow()->syncRoot();
    });
    // The hooks capture neither window nor model and ask for flow() on each call, so they hold
    // nothing that can go stale.
    SidebarState::boardImport().openURLDialog = [] { flow()->openURLDialog(); };
    SidebarState::boardImport().refreshBoard = [](const std::string& board, const std::filesystem::path& library) {
        flow()->checkForNewItems(board, library.string());
    };
    // A board address typed as a new board's name is offered for naming; a dropped one is saved as a
    // link, as a pasted one is.
    SidebarState::boardImport().startOffer = [](const std::string& address) {
        // Text that is not a board address is dropped here without a notice.
        if (auto source = BoardSource::fromText(address)) flow()->startOffer(*source);
    };
    WindowDrop::hooks().importBoards = [](std::vector<std::string> addresses, std::optional<std::string> board) {
        flow()->saveFiles(std::move(addresses), std::move(board));
    };
    // Being static, the observer is made on the first attach only and kept from then on. A second
    // attach does not register it again, so one command opens one dialog.
    static CommandObserver addLink = Command::observe([](Command command) {
        if (command == Command::saveLink) flow()->openLinkDialog();
    });
}

void paste() { flow()->paste(); }

std::shared_ptr<ScreenSheet> presentURL(QWidget* window, std::shared_ptr<BoardImportURLState> state,
                                        std::function<void()> finish) {
    auto* card = BoardImportURLCard::make(state);
    // finish is given to the sheet and is not called here, even when no sheet opens.
    auto sheet = ScreenSheet::present("board-import-url", window, true, std::move(finish), card);
    if (!sheet) return nullptr;
    // Return gets no action from the sheet, unlike in presentLink.
    sheet->onReturn = nullptr;
    sheet->keepsTab = true;
    return sheet;
}

std::shared_ptr<ScreenSheet> presentName(QWidget* window, std::shared_ptr<BoardImportNameState> state,
                                         std::function<void()> finish) {
    auto* card = BoardImportNameCard::make(state);
    // The state is shared and can outlive its card. The QPointer turns a late change into nothing
    // instead of a call on a deleted widget.
    QPointer<BoardImportNameCard> shownCard(card);
    state->changed = [shownCard] {
        if (shownCard) shownCard->refresh();
    };
    auto sheet = ScreenSheet::present("board-import-name", window, true, std::move(finish), card);
    if (!sheet) return nullptr;
    sheet->onReturn = nullptr;
    sheet->keepsTab = true;
    // The sheet doesn't keep the state alive. While start() is waiting for its answer busy() is
    // true and the sheet stays open; once the state is gone nothing holds it. cancel() refuses
    // during the same time.
    std::weak_ptr<BoardImportNameState> weak = state;
    sheet->holdsOpen = [weak] {
        auto held = weak.lock();
        return held && held->busy();
    };
    return sheet;
}

std::shared_ptr<ScreenSheet> presentLink(QWidget* window, std::shared_ptr<AddLinkState> state,
                                         std::function<void()> finish) {
    auto* card = AddLinkCard::make(state);
    QPointer<AddLinkCard> shownCard(card);
    // Set before the sheet is presented, so a change made while it opens already reaches the card.
    state->changed = [shownCard] {
        if (shownCard) shownCard->refresh();
    };
    auto sheet = ScreenSheet::present("add-link", window, true, std::move(finish), card);
    if (!sheet) return nullptr;
    // Tab and Shift-Tab stay in the Link field: the dialog's buttons are no keyboard stops, Return
    // saves and Escape cancels.
    sheet->keepsTab = true;
    std::weak_ptr<AddLinkState> weak = state;
    // The locked pointer keeps the state alive until save() returns, even if onSave closes the
    // sheet and lets go of the other owners.
    sheet->onReturn = [weak] {
        if (auto held = weak.lock()) held->save();
    };
    return sheet;
}

std::shared_ptr<ScreenSheet> presentDone(QWidget* window, std::shared_ptr<BoardImportFlow> importFlow,
                                         const BoardImportCard& card, BoardImportFlow::SheetHooks hooks) {
    auto* shown = BoardImportDoneCard::make(std::move(importFlow), card);
    // Only onClose is moved out of hooks here. The other two are still intact and go onto the
    // sheet below, once it is known to exist.
    auto sheet = ScreenSheet::present("board-import-done", window, true, std::move(hooks.onClose), shown);
    if (!sheet) return nullptr;
    sheet->keepsTab = true;
    sheet->holdsOpen = std::move(hooks.holdsOpen);
    sheet->onReturn = std::move(hooks.onReturn);
    return sheet;
}

} // namespace roza::BoardImportWindow
