#include "UI/BoardImport/BoardImportWindow.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "boards/BoardImports.h"
#include "UI/BoardImport/BoardImportCardViews.h"
#include "UI/BoardImport/BoardImportDialogViews.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Kit/Sounds.h"
#include "UI/Kit/Toasts.h"
#include "UI/Model/AppModel.h"
#include "UI/Model/plain/LibraryEdits.h"
#include "UI/Model/plain/Route.h"
#include "UI/Screens/ScreenKit.h"
#include "UI/Screens/ScreenSheet.h"
#include "UI/Sidebar/SidebarState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace roza::BoardImportWindow {

namespace {

// What the window's dialogs share: the window and its model, and the sources waiting to be named.
struct Dialogs {
    QPointer<QWidget> window;
    AppModel* model = nullptr;
    BoardImportOffers offers;
};

Dialogs& dialogs() {
    static Dialogs shared;
    return shared;
}

// Runs a dialog's finish at most once, whichever of its close paths comes first.
std::function<void()> once(std::function<void()> finish) {
    auto held = std::make_shared<std::function<void()>>(std::move(finish));
    return [held] {
        auto run = std::move(*held);
        *held = nullptr;
        if (run) run();
    };
}

// Closes the dialog: its sheet runs the finish, or the finish runs at once when no sheet came up.
std::function<void()> closer(std::shared_ptr<std::weak_ptr<ScreenSheet>> sheet, std::function<void()> finish) {
    return [sheet, finish] {
        if (auto shown = sheet->lock())
            shown->close(false);
        else
            finish();
    };
}

// What the flow needs of the window, over its model: the library it may write, its last error, its
// reload, its board route, the toasts and the results sheet.
BoardImportFlow::Host hostFor(QWidget* window, AppModel& model) {
    QPointer<AppModel> held(&model);
    QPointer<QWidget> shownIn(window);
    BoardImportFlow::Host host;
    host.model = &model;
    host.alive = [held] { return !held.isNull(); };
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
    host.toast = [](BoardImportFlow::Toast toast) {
        Toasts::shared().show(toast.text, toast.tone, toast.actionTitle, toast.seconds, std::move(toast.action));
    };
    host.presentDone = [shownIn](const BoardImportCard& card,
                                 BoardImportFlow::SheetHooks hooks) -> std::optional<BoardImportFlow::CloseSheet> {
        auto sheet = presentDone(shownIn, flow(), card, std::move(hooks));
        if (!sheet) return std::nullopt;
        std::weak_ptr<ScreenSheet> weak = sheet;
        return [weak](bool quiet) {
            if (auto shown = weak.lock()) shown->close(quiet);
        };
    };
    return host;
}

void openNext(const std::optional<BoardImportOffers::Open>& next) {
    Dialogs& shared = dialogs();
    if (next && shared.window && shared.model)
        openNameDialog(shared.window, *shared.model, next->source, next->waiting);
}

} // namespace

const std::shared_ptr<BoardImportFlow>& flow() {
    static const std::shared_ptr<BoardImportFlow> shared =
        BoardImportFlow::make(BoardImportFlow::Runner::of(BoardImports::shared()), liveTasks());
    return shared;
}

std::shared_ptr<ScreenSheet> presentDone(QWidget* window, std::shared_ptr<BoardImportFlow> importFlow,
                                         const BoardImportCard& card, BoardImportFlow::SheetHooks hooks) {
    auto* shown = BoardImportDoneCard::make(std::move(importFlow), card);
    auto sheet = ScreenSheet::present("board-import-done", window, true, std::move(hooks.onClose), shown);
    if (!sheet) return nullptr;
    sheet->keepsTab = true;
    sheet->holdsOpen = std::move(hooks.holdsOpen);
    sheet->onReturn = std::move(hooks.onReturn);
    return sheet;
}

BoardImportTasks liveTasks() {
    return BoardImportTasks{
        [](std::function<void()> work) { ThreadPool::userInitiated().async(std::move(work)); },
        [](std::function<void()> work) { MainActor::post(std::move(work)); },
        [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); }};
}

void attach(QWidget* window, AppModel& model) {
    boardImportSound() = [](const std::string& name) {
        const auto event = Sounds::eventNamed(name);
        if (!event) return;
        Sounds::onMain([event = *event](Sounds& sounds) { sounds.playEvent(event); });
    };
    dialogs().window = window;
    dialogs().model = &model;
    // The runner follows the library the window shows; the flow reads it again whenever it changes.
    flow()->attach(hostFor(window, model));
    QObject::connect(&model, &AppModel::changed, &model, [](AppModel::Field field) {
        if (field == AppModel::Field::library) flow()->syncRoot();
    });
    SidebarState::boardImport().openURLDialog = [] {
        const Dialogs& shared = dialogs();
        if (!shared.window || !shared.model) return;
        const QClipboard* clipboard = QGuiApplication::clipboard();
        openURLDialog(shared.window, *shared.model, clipboard ? clipboard->text().toStdString() : std::string());
    };
    // A dropped board address is offered for naming; the board it was dropped on takes no part, as
    // every import makes a board of its own.
    WindowDrop::hooks().importBoards = [](std::vector<std::string> addresses, std::optional<std::string>) {
        for (const std::string& address : addresses)
            if (auto source = BoardSource::fromText(address)) startOffer(*source);
    };
}

void startOffer(const BoardSource& source) {
    Dialogs& shared = dialogs();
    if (!shared.model || !shared.model->library()) return;
    if (!shared.model->canWriteLibrary()) {
        shared.model->setLastError(std::string(kReadOnlyNotice));
        return;
    }
    openNext(shared.offers.offer(source));
}

std::shared_ptr<ScreenSheet> presentURL(QWidget* window, std::shared_ptr<BoardImportURLState> state,
                                        std::function<void()> finish) {
    auto* card = BoardImportURLCard::make(state);
    auto sheet = ScreenSheet::present("board-import-url", window, true, std::move(finish), card);
    if (!sheet) return nullptr;
    sheet->onReturn = nullptr;
    sheet->keepsTab = true;
    return sheet;
}

std::shared_ptr<ScreenSheet> presentName(QWidget* window, std::shared_ptr<BoardImportNameState> state,
                                         std::function<void()> finish) {
    auto* card = BoardImportNameCard::make(state);
    QPointer<BoardImportNameCard> shownCard(card);
    state->changed = [shownCard] {
        if (shownCard) shownCard->refresh();
    };
    auto sheet = ScreenSheet::present("board-import-name", window, true, std::move(finish), card);
    if (!sheet) return nullptr;
    sheet->onReturn = nullptr;
    sheet->keepsTab = true;
    std::weak_ptr<BoardImportNameState> weak = state;
    sheet->holdsOpen = [weak] {
        auto held = weak.lock();
        return held && held->busy();
    };
    return sheet;
}

void openURLDialog(QWidget* window, AppModel& model, const std::string& text) {
    if (!model.library()) return;
    if (!model.canWriteLibrary()) {
        model.setLastError(std::string(kReadOnlyNotice));
        return;
    }
    const std::optional<BoardSource> copied = BoardSource::fromText(text);
    auto state = std::make_shared<BoardImportURLState>(copied ? trimmed(text) : std::string());
    auto sheet = std::make_shared<std::weak_ptr<ScreenSheet>>();
    const auto close = closer(sheet, [] {});
    state->onCancel = close;
    state->onContinue = [close](const BoardSource& source) {
        close();
        startOffer(source);
    };
    *sheet = presentURL(window, state, [] {});
}

void openNameDialog(QWidget* window, AppModel& model, const BoardSource& source, int queued) {
    if (!model.library()) return;
    const std::string root = model.library()->path.string();
    auto state = BoardImportNameState::make(source, root, queued, liveTasks());
    state->preview = [](const std::string& address) {
        return BoardImports::shared()->preview(address).first.value_or("");
    };
    state->startImport = [](const std::string& address, const std::string& name, const std::string& library) {
        return BoardImportCard::fromRecord(BoardImports::shared()->start(address, name, library));
    };
    auto started = std::make_shared<std::optional<BoardImportCard>>();
    AppModel* shown = &model;
    QPointer<QWidget> held(window);
    const auto finish = once([source, started, shown, held] {
        std::optional<BoardImportOffers::Open> next = dialogs().offers.finish(source);
        if (*started && held) {
            shown->reloadLibrary();
            SidebarState::navigate(*shown, Route::board((*started)->board));
        }
        openNext(next);
    });
    auto sheet = std::make_shared<std::weak_ptr<ScreenSheet>>();
    const auto close = closer(sheet, finish);
    state->onCancel = close;
    state->onStarted = [started, close](const BoardImportCard& card) {
        *started = card;
        close();
    };
    *sheet = presentName(window, state, finish);
    state->check();
}

} // namespace roza::BoardImportWindow
