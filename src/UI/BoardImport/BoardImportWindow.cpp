#include "UI/BoardImport/BoardImportWindow.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "boards/BoardImports.h"
#include "UI/BoardImport/BoardImportDialogViews.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Kit/Sounds.h"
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
struct Flow {
    QPointer<QWidget> window;
    AppModel* model = nullptr;
    BoardImportOffers offers;
};

Flow& flow() {
    static Flow shared;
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

void openNext(const std::optional<BoardImportOffers::Open>& next) {
    Flow& shared = flow();
    if (next && shared.window && shared.model)
        openNameDialog(shared.window, *shared.model, next->source, next->waiting);
}

} // namespace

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
    flow().window = window;
    flow().model = &model;
    SidebarState::boardImport().openURLDialog = [] {
        const Flow& shared = flow();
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
    Flow& shared = flow();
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
        std::optional<BoardImportOffers::Open> next = flow().offers.finish(source);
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
