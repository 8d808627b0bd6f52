#include "UI/Sidebar/LibrarySwitcher.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "kit/design/IconDrawing.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KitTimers.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/OpenLink.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/BoardError.h"
#include "library/CancelFlag.h"
#include "library/FirstLibrary.h"
#include "library/FolderPresence.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "library/LibraryMove.h"
#include "library/SharedLibrary.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "UI/Screens/plain/ReleaseNote.h"
#include "UI/Screens/Screens.h"
#include "UI/Screens/WhatsNewCard.h"
#include "UI/Sidebar/LibraryEntering.h"
#include "UI/Sidebar/LibraryNameField.h"
#include "UI/Sidebar/SidebarState.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace roza::LibrarySwitcher {

namespace fs = std::filesystem;

namespace {

using Held = QPointer<SidebarState>;

constexpr const char* kOpenFailed = "Couldn't open that library";
constexpr const char* kAddFailed = "Couldn't add that library";

void refuseReadOnly(SidebarState& state) {
    if (AppModel* model = state.model()) model->setLastError(std::string(kReadOnlyNotice));
}

// Runs the action only while the sidebar state is alive.
std::function<void()> whenSidebarAlive(SidebarState& state, std::function<void(SidebarState&)> action) {
    Held held(&state);
    return [held, action = std::move(action)] {
        if (held) action(*held);
    };
}

MenuItem row(const char* title, const IconDrawing& glyph, std::function<void()> action) {
    MenuItem item(QString::fromUtf8(title), std::move(action));
    item.icon = glyph;
    return item;
}

// Sets "libraries" (names clipped) in the file; false, with the failure shown, when that fails.
bool writeLibraries(LibraryPrefs& prefs, JSONValue::Array list) {
    try {
        prefs.setValue(PrefKeys::libraries, LibraryPrefs::clipLibraryNames(JSONValue::array(std::move(list))));
        return true;
    } catch (...) {
        showFailure(std::current_exception());
        return false;
    }
}

std::optional<ReleaseNote> runningNote() {
    return ReleaseNote::forVersion(Screens::appVersion(), ReleaseNote::load(WhatsNewCard::releasesFolder()));
}

} // namespace

QWidget* askingWindow() {
    if (QWidget* window = MainWindowSlot::window()) return window;
    return QApplication::activeWindow();
}

// --- the list and the menu -----------------------------------------------------------------------

std::vector<LibraryChoice> choices(SidebarState& state) {
    AppModel* model = state.model();
    return model ? choices(*model) : std::vector<LibraryChoice>();
}

std::vector<LibraryChoice> choices(const AppModel& model) {
    if (!model.library()) return {};
    LibraryChoices::Inputs inputs;
    inputs.current = model.library();
    inputs.canWrite = model.canWriteLibrary();
    inputs.libraries = model.prefs()->value(PrefKeys::libraries);
    inputs.todays = KnownLibrary::all(true);
    if (!inputs.canWrite) inputs.todaysForList = KnownLibrary::all(false);
    // The folders' presence comes from the cache: a stalled disk never holds the menu up.
    inputs.exists =
        folderExists ? folderExists : [](const fs::path& folder) { return FolderPresence::shared().exists(folder); };
    return LibraryChoices::choices(inputs);
}

bool offersWhatsNew(const AppModel& model) {
    const std::optional<ReleaseNote> note = runningNote();
    const std::string version = note ? note->version : Screens::appVersion();
    return ReleaseNote::launchDecision(model.prefs()->value(PrefKeys::changelogSeenVersion),
                                       model.prefs()->value(PrefKeys::onboardingComplete),
                                       version) == ReleaseNote::Launch::show;
}

std::vector<MenuEntry> libraryEntries(const LibraryChoice& choice, bool onlyLibrary, SidebarState& state) {
    std::vector<MenuEntry> out;
    if (choice.exists && !choice.isCurrent)
        out.emplace_back(row("Open", IconDrawing::arrowRight(),
                             whenSidebarAlive(state, [choice](SidebarState& s) { choose(choice, s); })));
    out.emplace_back(row("Rename", IconDrawing::rename(),
                         whenSidebarAlive(state, [choice](SidebarState& s) { rename(choice, s); })));
    MenuItem finder = row("Show in Folder", IconDrawing::navFinder(), [choice] { showInFinder(choice); });
    finder.isEnabled = choice.exists && choice.isCurrent;
    if (!choice.exists)
        finder.tooltip = QStringLiteral("The folder is missing");
    else if (!choice.isCurrent)
        finder.tooltip = QStringLiteral("Switch to this library first");
    out.emplace_back(std::move(finder));
    if (choice.exists && choice.isCurrent && !libraryIsShared(choice.path))
        out.emplace_back(
            row("Move", IconDrawing::export_(), whenSidebarAlive(state, [](SidebarState& s) { move(s); })));
    if (choice.exists) {
        MenuItem remove = row("Delete", IconDrawing::trash(),
                              whenSidebarAlive(state, [choice](SidebarState& s) { deleteLibrary(choice, s); }));
        remove.role = MenuItem::Role::destructive;
        remove.isEnabled = !choice.isCurrent && !onlyLibrary;
        if (onlyLibrary)
            remove.tooltip = QStringLiteral("Roza always keeps one library");
        else if (choice.isCurrent)
            remove.tooltip = QStringLiteral("Switch to another library first");
        out.emplace_back(std::move(remove));
    } else {
        MenuItem forget = row("Remove from list", IconDrawing::trash(),
                              whenSidebarAlive(state, [choice](SidebarState& s) { removeFromList(choice, s); }));
        forget.role = MenuItem::Role::destructive;
        out.emplace_back(std::move(forget));
    }
    return out;
}

std::vector<MenuEntry> menuEntries(SidebarState& state) {
    AppModel* model = state.model();
    if (!model) return {};
    std::vector<MenuEntry> out;
    const std::vector<LibraryChoice> list = choices(state);
    for (const LibraryChoice& choice : list) {
        MenuItem item(QString::fromStdString(LibraryChoices::menuTitle(choice.name)));
        item.icon = IconDrawing::folder();
        item.isOn = choice.isCurrent;
        item.children = libraryEntries(choice, list.size() == 1, state);
        item.clickRuns = !choice.isCurrent && choice.exists;
        if (item.clickRuns) item.action = whenSidebarAlive(state, [choice](SidebarState& s) { choose(choice, s); });
        if (!choice.exists) {
            item.value = QStringLiteral("Missing");
            item.tooltip = QStringLiteral("The folder is missing");
        }
        out.emplace_back(std::move(item));
    }
    out.emplace_back(
        row("Add a library", IconDrawing::plus(), whenSidebarAlive(state, [](SidebarState& s) { addLibrary(s); })));
    out.push_back(MenuEntry::separator());
    out.emplace_back(row("Settings", IconDrawing::settings(), [] { Command::perform(Command::settings); }));
    if (offersWhatsNew(*model)) {
        QPointer<AppModel> held(model);
        out.emplace_back(row("What's new", IconDrawing::sparkle(), [held] {
            if (held) showWhatsNew(*held);
        }));
    }
    // The feedback sheet, with no kind chosen yet.
    out.emplace_back(row("Send feedback", IconDrawing::info(), [] { Command::perform(Command::feedback); }));
    return out;
}

void openMenu(SidebarState& state, const QRectF& pill) {
    std::vector<MenuEntry> entries = menuEntries(state);
    if (entries.empty()) return;
    state.openMenu(std::move(entries), false, SidebarState::MenuFlag::libraryMenuOpen, pill);
}

void openMenuFromKeys(SidebarState& state, const QRectF& pill) {
    openMenu(state, pill);
    if (MenuController::shared().isOpen()) MenuController::shared().lightFirstRow();
}

void askPresence(const AppModel& model) { choices(model); }

void rebuildOpenMenu(SidebarState& state, const QRectF& pill) {
    MenuController& menus = MenuController::shared();
    // The flag is cleared as soon as any other menu takes the controller.
    if (!state.libraryMenuOpen() || !menus.isOpen()) return;
    const bool byKeys = menus.openedByKeys();
    openMenu(state, pill);
    if (byKeys && menus.isOpen()) menus.lightFirstRow();
}

void showWhatsNew(AppModel& model) {
    const std::string seen = ReleaseNote::seenMark(Screens::appVersion(), runningNote());
    model.prefs()->set(PrefKeys::changelogSeenVersion, JSONValue::string(seen));
    Screens::shared().showWhatsNew(false, 0);
}

// --- preferences ---------------------------------------------------------------------------------

std::optional<LibraryPrefs> readPrefs(SidebarState& state) {
    AppModel* model = state.model();
    if (!model) return std::nullopt;
    return LibraryPrefs::load(model->prefs()->url());
}

void mirrorPrefs(const LibraryPrefs& prefs, SidebarState& state) {
    if (AppModel* model = state.model()) mirrorPrefs(prefs, *model);
}

void mirrorPrefs(const LibraryPrefs& prefs, AppModel& model) {
    const JSONValue* root = prefs.data.valueForKey("libraryRoot");
    const JSONValue* libraries = prefs.data.valueForKey("libraries");
    try {
        model.prefs()->setValues({{PrefKeys::libraryRoot, root ? *root : JSONValue::null()},
                                  {PrefKeys::libraries, libraries ? *libraries : JSONValue::null()}});
    } catch (const std::exception&) {
        // The live store keeps the values; its next save tries again.
    }
}

// --- choosing, adding, starting ------------------------------------------------------------------

bool mayOpen(const fs::path& folder, AppModel& model, const TellRefusal& tell) {
    if (!tell) return model.mayOpen(folder);
    const std::optional<std::string> refusal = AppModel::refusalToOpen(folder);
    if (!refusal) return true;
    tell(std::make_exception_ptr(LibraryActionError(*refusal)));
    return false;
}

void choose(const LibraryChoice& choice, SidebarState& state, TellRefusal tell) {
    AppModel* model = state.model();
    if (!model || choice.isCurrent) return;
    // A library being moved to Trash is refused before its opening begins: it neither drops an opening
    // the person started earlier nor touches the folder on its way out.
    if (!mayOpen(choice.path, *model, tell)) return;
    if (choice.isTodays) {
        // A library still opening must not land after this one.
        ++state.openTurn;
        model->switchLibrary(KnownLibrary{choice.name, choice.path, "read-only"});
        Toasts::shared().show("Now in " + tidyBoardName(choice.name), Toasts::Tone::success, std::nullopt, 2);
        return;
    }
    if (!model->canWriteLibrary()) return refuseReadOnly(state);
    const int turn = ++state.openTurn;
    std::optional<fs::path> previous;
    if (model->library()) previous = model->library()->path;
    switchToChoice(choice.path, previous, turn, state, choice, std::move(tell));
}

void switchToChoice(const fs::path& folder, const std::optional<fs::path>& previous, int turn, SidebarState& state,
                    const LibraryChoice& choice, TellRefusal tell) {
    Toasts& toasts = Toasts::shared();
    auto notice = LibraryEnter::openingNotice(toasts, folder);
    Held held(&state);
    // No delete of the folder begins until the work on it has ended and its landing is told.
    const LibraryEnter::OpeningMark opening = LibraryEnter::markOpening(folder);
    offMain<bool>(
        folder,
        [folder, previous, opening](const std::function<bool()>&) {
            LibraryEnter::openLibraryFolder(folder, previous);
            return true;
        },
        [held, folder, turn, choice, notice, opening, tell = std::move(tell)](Answer<bool> answer) {
            LibraryEnter::endOpeningNotice(notice, Toasts::shared());
            if (!held) return;
            if (answer.failed()) {
                if (turn != held->openTurn) return;
                try {
                    answer.take();
                } catch (...) {
                    LibraryEnter::showActionFailure(std::current_exception(), std::string(kOpenFailed),
                                                    Toasts::shared());
                }
                return;
            }
            AppModel* model = held->model();
            if (turn != held->openTurn || !model) return;
            // A library whose delete began while it opened is refused before "libraryRoot" names it.
            if (!mayOpen(folder, *model, tell)) return;
            std::optional<LibraryPrefs> prefs = readPrefs(*held);
            if (!prefs) return;
            try {
                prefs->setValue(PrefKeys::libraryRoot, JSONValue::string(folder.string()));
            } catch (...) {
                LibraryEnter::showActionFailure(std::current_exception(), std::string(kOpenFailed), Toasts::shared());
                return;
            }
            mirrorPrefs(*prefs, *held);
            model->switchLibrary(KnownLibrary{choice.name, folder, std::string(KnownLibrary::kOverrideChannel)});
            announceEntry(folder, tidyBoardName(choice.name), *model);
        });
}

void addLibrary(SidebarState& state) {
    AppModel* model = state.model();
    if (!model) return;
    if (!model->canWriteLibrary()) return refuseReadOnly(state);
    if (!readPrefs(state)) return;
    runAddLibrary(state);
}

namespace {

Toasts& toastsOf(const Arrival& arrival) { return arrival.toasts ? arrival.toasts() : Toasts::shared(); }

} // namespace

void runAddLibrary(SidebarState& state, Arrival arrival) {
    if (!readPrefs(state)) return;
    Held held(&state);
    QWidget* window = arrival.window ? arrival.window() : askingWindow();
    LibraryEnter::addLibrary(window, toastsOf(arrival), [held, arrival](LibraryEnter::Outcome outcome) {
        if (outcome.failure) return LibraryEnter::showActionFailure(outcome.failure, std::nullopt, toastsOf(arrival));
        if (outcome.path && held && held->model()) openFolder(*outcome.path, *held, {}, arrival);
    });
}

void chooseFolder(SidebarState& state, std::function<void(std::optional<std::string>)> done) {
    if (!readPrefs(state)) return done(std::nullopt);
    Held held(&state);
    LibraryEnter::addLibrary(askingWindow(), Toasts::shared(),
                             [held, done = std::move(done)](LibraryEnter::Outcome outcome) mutable {
                                 if (outcome.failure) {
                                     LibraryEnter::showActionFailure(outcome.failure, std::nullopt, Toasts::shared());
                                     return done(std::nullopt);
                                 }
                                 if (!outcome.path || !held) return done(std::nullopt);
                                 enterChosenFolder(*outcome.path, *held, std::move(done));
                             });
}

namespace {

// Takes a library that was never used out of the list of libraries.
void forgetLibrary(Prefs& prefs, const fs::path& folder) {
    const JSONValue libraries = prefs.value(PrefKeys::libraries);
    const JSONValue::Array* list = libraries.arrayValue();
    if (!list) return;
    try {
        prefs.set(PrefKeys::libraries,
                  Prefs::clipLibraryNames(JSONValue::array(LibraryChoices::without(*list, folder.string()))));
    } catch (const std::exception&) {
        // The store said so once; the list keeps the entry.
    }
}

} // namespace

void enterChosenFolder(const std::string& path, SidebarState& state,
                       std::function<void(std::optional<std::string>)> done) {
    AppModel* model = state.model();
    if (!model || !model->library()) return done(std::nullopt);
    const fs::path previous = model->library()->path;
    Held held(&state);
    openFolder(path, state, [held, previous, done = std::move(done)] {
        AppModel* model = held ? held->model() : nullptr;
        if (!model || !model->library() || model->library()->path == previous) return done(std::nullopt);
        const std::string shown = model->library()->path.string();
        QPointer<AppModel> heldModel(model);
        // The previous library is forgotten when it was never used; the answer comes once that is
        // settled, so whoever asked reads the list as it now stands.
        ThreadPool::userInitiated().async([heldModel, previous, shown, done] {
            const bool untouched = FirstLibrary::isUntouched(previous);
            MainActor::post([heldModel, previous, shown, done, untouched] {
                if (untouched && heldModel) forgetLibrary(*heldModel->prefs(), previous);
                done(shown);
            });
        });
    });
}

void openFolder(const std::string& path, SidebarState& state, std::function<void()> done, Arrival arrival) {
    if (!done) done = [] {};
    AppModel* model = state.model();
    if (!model) return done();
    const fs::path folder = KnownLibrary::standardised(fs::path(path));
    TellRefusal tell;
    if (arrival.toasts)
        tell = [arrival](const std::exception_ptr& refusal) {
            LibraryEnter::showActionFailure(refusal, std::string(kAddFailed), toastsOf(arrival));
        };
    // As for a choice: a library being moved to Trash is refused before anything of its opening runs.
    if (!mayOpen(folder, *model, tell)) return done();
    // A switch under way is superseded; and this one is, by a library chosen while the folder opens.
    const int turn = ++state.openTurn;
    const std::string name = LibraryEnter::folderName(folder);
    // Another flavour opens today's application's own libraries read-only, and writes nothing.
    for (const KnownLibrary& todays : KnownLibrary::all(true)) {
        if (KnownLibrary::standardised(todays.path) != folder) continue;
        model->switchLibrary(KnownLibrary{name, folder, "read-only"});
        return done();
    }
    std::optional<fs::path> previous;
    if (model->library()) previous = model->library()->path;
    auto notice = LibraryEnter::openingNotice(toastsOf(arrival), folder);
    Held held(&state);
    // No delete of the folder begins until the work on it has ended and its landing is told.
    const LibraryEnter::OpeningMark opening = LibraryEnter::markOpening(folder);
    offMain<bool>(
        fs::path(path),
        [path, previous, opening](const std::function<bool()>&) {
            LibraryEnter::openLibraryFolder(fs::path(path), previous);
            return true;
        },
        [held, path, folder, name, notice, arrival, turn, opening, tell, done = std::move(done)](Answer<bool> answer) {
            LibraryEnter::endOpeningNotice(notice, toastsOf(arrival));
            try {
                answer.take();
            } catch (...) {
                LibraryEnter::showActionFailure(std::current_exception(), std::string(kAddFailed), toastsOf(arrival));
                return done();
            }
            if (!held || !held->model()) return done();
            // A library whose delete began while it opened is neither listed nor opened.
            if (!mayOpen(folder, *held->model(), tell)) return done();
            std::optional<LibraryPrefs> prefs = readPrefs(*held);
            if (!prefs) return done();
            JSONValue::Array list =
                LibraryChoices::adding(LibraryChoices::librariesOf(prefs->data), name, folder.string());
            JSONValue libraries = LibraryPrefs::clipLibraryNames(JSONValue::array(std::move(list)));
            // Another library chosen while this one opened wins: the added one joins the list, and the
            // window stays where the person went.
            if (turn != held->openTurn) {
                try {
                    prefs->setValue(PrefKeys::libraries, std::move(libraries));
                    mirrorPrefs(*prefs, *held);
                } catch (...) {
                    // The list keeps what it had; the library can be added again.
                }
                return done();
            }
            // Both keys in one write, so "libraryRoot" never names a folder the list lacks.
            try {
                prefs->setValues({{PrefKeys::libraryRoot, JSONValue::string(path)}, {PrefKeys::libraries, libraries}});
            } catch (...) {
                LibraryEnter::showActionFailure(std::current_exception(), std::string(kAddFailed), toastsOf(arrival));
                return done();
            }
            mirrorPrefs(*prefs, *held);
            AppModel* model = held->model();
            if (!model) return done();
            model->switchLibrary(KnownLibrary{name, folder, std::string(KnownLibrary::kOverrideChannel)});
            announceEntry(folder, name, *model, arrival);
            done();
        });
}

void startNewLibrary(const fs::path& home, const fs::path& prefsFile, const std::string& folderName,
                     SidebarState& state, AppModel& model) {
    Held held(&state);
    QPointer<AppModel> heldModel(&model);
    // A switch still under way must not land after this one, and a library chosen while the new one is
    // made wins over it.
    const int turn = ++state.openTurn;
    ThreadPool::userInitiated().async([held, heldModel, home, prefsFile, folderName, turn, before = beforeNewLibrary] {
        if (before) before();
        const FirstLibrary::Outcome outcome = FirstLibrary::run(home, prefsFile, folderName);
        MainActor::post([held, heldModel, outcome, turn] {
            if (!heldModel) return;
            if (outcome.kind == FirstLibrary::Outcome::Case::stuck) {
                LibraryEnter::showActionFailure(
                    std::make_exception_ptr(
                        LibraryActionError("Couldn't start a new library. Use Add a library to pick a folder.")),
                    std::nullopt, Toasts::shared());
                return;
            }
            if (held && turn != held->openTurn) {
                // The new library stays in the list; the library to open is the one chosen since, which
                // the window shows.
                if (auto prefs = readPrefs(*held); prefs && heldModel->library()) {
                    try {
                        prefs->setValue(PrefKeys::libraryRoot, JSONValue::string(heldModel->library()->path.string()));
                        mirrorPrefs(*prefs, *held);
                    } catch (...) {
                        // The live store keeps its values; its next save writes them.
                    }
                }
                return;
            }
            if (held) {
                if (auto prefs = readPrefs(*held)) mirrorPrefs(*prefs, *held);
            }
            const std::string name = LibraryEnter::folderName(outcome.folder);
            heldModel->switchLibrary(KnownLibrary{name, outcome.folder, std::string(KnownLibrary::kOverrideChannel)});
            announceEntry(outcome.folder, name, *heldModel);
        });
    });
}

// --- rename, remove, delete, show ----------------------------------------------------------------

void rename(const LibraryChoice& choice, SidebarState& state) {
    if (choice.isTodays) return refuseReadOnly(state);
    if (AppModel* model = state.model(); model && !model->canWriteLibrary()) return refuseReadOnly(state);
    auto box = std::make_shared<NameBox>(tidyBoardName(choice.name));
    Held held(&state);
    presentRenameDialog(box, [held, choice](std::optional<std::string> answer) {
        if (held) answerRename(choice, answer, *held);
    });
}

void answerRename(const LibraryChoice& choice, const std::optional<std::string>& answer, SidebarState& state) {
    if (!answer) return;
    const std::string name = trimmed(*answer);
    if (name.empty() || name == choice.name) return;
    applyRename(choice, tidyBoardName(name), state);
}

void applyRename(const LibraryChoice& choice, const std::string& name, SidebarState& state) {
    AppModel* model = state.model();
    if (!model) return;
    std::optional<LibraryPrefs> prefs = readPrefs(state);
    if (!prefs) return;
    if (!writeLibraries(*prefs,
                        LibraryChoices::renamed(LibraryChoices::librariesOf(prefs->data), choice.path.string(), name)))
        return;
    mirrorPrefs(*prefs, state);
    // The open library takes the name when it is the one renamed now, at the answer: a switch while
    // the dialog was up decides it, not the menu it was asked from.
    if (model->library() && model->isOpen(choice.path))
        model->switchLibrary(KnownLibrary{name, model->library()->path, model->library()->channel});
}

void removeFromList(const LibraryChoice& choice, SidebarState& state) {
    if (choice.isTodays) return refuseReadOnly(state);
    std::optional<LibraryPrefs> prefs = readPrefs(state);
    if (!prefs) return;
    if (writeLibraries(*prefs, LibraryChoices::without(LibraryChoices::librariesOf(prefs->data), choice.path.string())))
        mirrorPrefs(*prefs, state);
}

void deleteLibrary(const LibraryChoice& choice, SidebarState& state) {
    if (choice.isTodays) return refuseReadOnly(state);
    AppModel* model = state.model();
    if (!model) return;
    if (!model->canWriteLibrary()) return refuseReadOnly(state);
    if (!model->library()) return;
    Held held(&state);
    confirmDelete(choice, *model, SidebarState::askConfirm, [held, choice](const std::exception_ptr& failure) {
        if (failure) return showFailure(failure);
        if (held) removeFromList(choice, *held);
        Toasts::shared().show("Library moved to Trash", Toasts::Tone::success, std::nullopt, 2);
    });
}

void confirmDelete(const LibraryChoice& choice, AppModel& model, const AskConfirm& ask,
                   std::function<void(std::exception_ptr)> done) {
    Dialogs::ConfirmQuestion question;
    question.title = "Delete “" + tidyBoardName(choice.name) + "”?";
    question.message = "Its folder moves to Trash, where you can get it back.";
    question.confirm = "Delete library";
    question.cancel = "Cancel";
    question.destructive = true;
    QPointer<AppModel> heldModel(&model);
    ask(question, [heldModel, choice, done = std::move(done)](bool confirmed) {
        if (!confirmed || !heldModel) return;
        // The library the window is in is the one open at the answer: a library opened while the
        // question was up is refused. It cannot change while the folder goes: from here until the
        // delete ends no window opens the folder (AppModel::mayOpen).
        if (heldModel->isOpen(choice.path))
            return done(std::make_exception_ptr(LibraryActionError(std::string(LibraryEnter::kDeleteCurrentText))));
        // Nor is one still opening, whose work on the folder would meet its move to the Trash (and pause
        // the window's board imports for a library it never reaches). Openings are marked on this
        // thread before their work begins, and none of this folder begins once it is marked below.
        if (LibraryEnter::isOpening(choice.path))
            return done(std::make_exception_ptr(LibraryActionError(std::string(LibraryEnter::kDeleteOpeningText))));
        LibraryEnter::DeleteMark mark = LibraryEnter::markDeleting(choice.path);
        const std::string current = heldModel->library() ? heldModel->library()->path.string() : std::string();
        // The delete waits up to a second for a save to finish; the window keeps working meanwhile.
        ThreadPool::userInitiated().async(
            [mark = std::move(mark), choice, current, done, underLine = beforeTrash]() mutable {
                std::exception_ptr failure;
                try {
                    LibraryEnter::deleteLibrary(choice.path.string(), current, underLine);
                } catch (...) {
                    failure = std::current_exception();
                }
                // The mark ends once the outcome is told, with the folder out of the list: the told work
                // holds its only copy, not this task, which the pool frees whenever its thread gets to it.
                MainActor::post([mark = std::move(mark), failure, done]() mutable {
                    done(failure);
                    mark.reset();
                });
            });
    });
}

void showInFinder(const LibraryChoice& choice) { OpenLink::showItems({choice.path}, nullptr); }

// --- move ----------------------------------------------------------------------------------------

namespace {

// The running move on the toast stack: its notice comes back within a second when it is closed or
// pushed out, and says "Stopping…" once the user asked to stop.
struct BusyToast : std::enable_shared_from_this<BusyToast> {
    std::string id;
    bool stopping = false;
    bool ended = false;

    void show() {
        Toasts& toasts = Toasts::shared();
        if (stopping) {
            id = toasts.show("Stopping…", Toasts::Tone::info, std::nullopt, 86400);
            return;
        }
        std::weak_ptr<BusyToast> weak = weak_from_this();
        id = toasts.show("Moving library…", Toasts::Tone::info, std::string("Stop"), 86400, [weak] { stop(weak); });
    }
    static void stop(const std::weak_ptr<BusyToast>& weak) {
        if (auto busy = weak.lock()) busy->stopping = true;
        LibraryMove::cancel();
        if (auto busy = weak.lock()) busy->show();
    }
    static void keepUp(const std::shared_ptr<BusyToast>& busy) {
        KitTimers::after(1.0, [busy] {
            if (busy->ended) return;
            // A Stop pressed before the move had taken its slot found nothing to stop: ask again.
            if (busy->stopping) LibraryMove::cancel();
            const auto& stack = Toasts::shared().stack();
            const bool up =
                std::any_of(stack.begin(), stack.end(), [&](const Toasts::Toast& t) { return t.id == busy->id; });
            if (!up) busy->show();
            keepUp(busy);
        });
    }
    void end() {
        ended = true;
        Toasts::shared().dismiss(id);
    }
};

void retryMove(Held held, const std::string& destination, const KnownLibrary& library) {
    if (held) moveTo(destination, library, *held);
}

void runMoveTask(LibraryPrefs prefs, const KnownLibrary& library, const std::string& destination, SidebarState& state,
                 AppModel& model) {
    auto busy = std::make_shared<BusyToast>();
    busy->show();
    BusyToast::keepUp(busy);
    Held held(&state);
    QPointer<AppModel> heldModel(&model);
    ThreadPool::userInitiated().async([busy, prefs, library, destination, held, heldModel]() mutable {
        std::exception_ptr failure;
        std::string moved;
        try {
            std::optional<fs::path> open = library.path;
            moved = LibraryMove::run(library.path, fs::path(destination), open, prefs);
        } catch (...) {
            failure = std::current_exception();
        }
        MainActor::post([busy, prefs, library, destination, held, heldModel, failure, moved] {
            busy->end();
            if (!failure) {
                if (held) mirrorPrefs(prefs, *held);
                // Moved while another library is open, the notice names the one that moved.
                const std::string named = nameUnlessOpen(library, heldModel);
                if (heldModel && heldModel->library() &&
                    LibraryMove::isSameFolder(heldModel->library()->path, library.path))
                    heldModel->switchLibrary(KnownLibrary::forPath(library, moved, prefs.data));
                Toasts::shared().show(named.empty() ? "Library moved" : named + " moved", Toasts::Tone::success,
                                      std::nullopt, 10);
                return;
            }
            const std::string message = LibraryActionError::messageFor(failure);
            if (message == LibraryMove::kChangedText || message.rfind("Some pictures are still only in ", 0) == 0) {
                Toasts::shared().show(message, Toasts::Tone::error, std::string("Try again"), 6,
                                      [held, destination, library] { retryMove(held, destination, library); });
                return;
            }
            if (message == LibraryMove::kStoppedText) {
                Toasts::shared().show(message, Toasts::Tone::quiet, std::string("Got it"), 6);
                return;
            }
            showFailure(failure);
        });
    });
}

} // namespace

void move(SidebarState& state) {
    AppModel* model = state.model();
    if (!model) return;
    if (!model->canWriteLibrary()) return refuseReadOnly(state);
    if (!readPrefs(state) || !model->library()) return;
    const KnownLibrary library = *model->library();
    Held held(&state);
    FolderPanel::chooseFolder({"Move library to", std::nullopt, {}}, askingWindow(),
                              [held, library](std::optional<std::string> chosen) {
                                  if (chosen && held) moveTo(*chosen, library, *held);
                              });
}

void moveTo(const std::string& destination, const KnownLibrary& library, SidebarState& state) {
    AppModel* model = state.model();
    std::optional<LibraryPrefs> prefs = model ? readPrefs(state) : std::nullopt;
    if (model && prefs && model->library() && LibraryMove::isSameFolder(model->library()->path, library.path)) {
        runMoveTask(std::move(*prefs), library, destination, state, *model);
        return;
    }
    Toasts::shared().show("Switch to this library first", Toasts::Tone::defaultTone, std::string("Got it"), 6);
}

// --- notices -------------------------------------------------------------------------------------

void announceEntry(const fs::path& folder, const std::string& name, AppModel& model, const Arrival& arrival) {
    auto notice = LibraryEnter::openingNotice(toastsOf(arrival), folder);
    QPointer<AppModel> held(&model);
    LibraryEnter::waitForReading(folder, model, [held, folder, name, notice, arrival](bool read) {
        Toasts& toasts = toastsOf(arrival);
        LibraryEnter::endOpeningNotice(notice, toasts);
        if (!held || !held->library() || held->library()->path != folder) return;
        const std::string loading = name + " is still loading. Its saves appear when they're ready.";
        if (read)
            toasts.show((arrival.added ? "Added " : "Now in ") + name, Toasts::Tone::success);
        else if (arrival.added)
            toasts.show(loading, Toasts::Tone::defaultTone, std::string("Got it"), 6);
        else
            toasts.show(loading, Toasts::Tone::info);
    });
}

std::string nameUnlessOpen(const KnownLibrary& library, const AppModel* model) {
    if (!model || model->isOpen(library)) return {};
    return "“" + tidyBoardName(library.name) + "”";
}

void showFailure(const std::exception_ptr& failure) {
    if (!failure) return;
    const std::string message = LibraryActionError::messageFor(failure);
    if (message == "cancelled") return;
    Toasts::shared().show(message, Toasts::Tone::error);
}

} // namespace roza::LibrarySwitcher
