/*
 * Carries a sync action from a button press to its outcome in three hops: the flow starts on the
 * main thread, the bridge's work runs on the utility pool, and the result is posted back to the
 * main thread, where state and notices are touched. The state is held by a QPointer, which turns
 * null when the state is destroyed, so a late answer or result can test it first. Bridges are
 * shared pointers, so work under way keeps its bridge alive even after the state lets go of it.
 * The flows that ask also capture the library's root with the question and compare it again on a
 * yes. startSync and join make new bridges and must either hand them to the state or stop them.
 */
#include "app/SyncFlows.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryStore.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "sync/SyncBridge.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/plain/LibraryChoices.h"
#include "UI/Sidebar/SidebarState.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

namespace roza::SyncFlows {

namespace {

using Held = QPointer<SyncSettingsState>;

// Runs a bridge command off the main thread, then `done` with its result on it.
template <class Result, class Command, class Done>
void onBridge(std::shared_ptr<SyncBridge> bridge, Command command, Done done) {
    // The closure owns the bridge, so the reference given to the command stays valid until the
    // command returns, whatever the state does with its own pointer meanwhile.
    ThreadPool::utility().async([bridge = std::move(bridge), command = std::move(command),
                                 done = std::move(done)]() mutable {
        // The caller names Result, as in onBridge<bool>, because it cannot be deduced from the
        // arguments. It must be a real value, not void, since it is stored here and moved to the
        // main thread.
        Result result = command(*bridge);
        MainActor::post([result = std::move(result), done = std::move(done)]() mutable { done(std::move(result)); });
    });
}

// The same for a command whose end nobody waits for.
void onBridge(std::shared_ptr<SyncBridge> bridge, std::function<void(SyncBridge&)> command) {
    ThreadPool::utility().async([bridge = std::move(bridge), command = std::move(command)] { command(*bridge); });
}

// Returns once the dialog is asked for; the work goes in `confirmed`, which a no leaves uncalled.
// The answer may come much later, so `confirmed` must hold copies or weak pointers, not references
// to the caller's variables.
void ask(const SyncRules::SyncQuestion& question, std::string confirm, bool destructive, QWidget* window,
         std::function<void()> confirmed) {
    Dialogs::confirm({question.title, question.message, std::nullopt, std::move(confirm), "Cancel", destructive},
                     window, [confirmed = std::move(confirmed)](bool yes) {
                         if (yes) confirmed();
                     });
}

// Progress with nothing done yet: 12 pictures of 3000 bytes in total give {0, 12, 0, 3000}.
SyncFacts::Upload fromZero(const SyncUploadSize& size) { return {0, size.pictures, 0, size.bytes}; }

// A question is about the sync of the library followed when it was asked. Answered after a switch,
// that sync no longer runs here (its bridge stopped with the switch): the answer does nothing, and
// never reaches the sync of the library followed now.
bool stillAbout(const Held& held, const std::optional<Path>& asked) { return held && held->root() == asked; }

} // namespace

// The state keeps these flows, so they capture it weakly and each one that needs it tests it
// before use. Called after the state is destroyed, they do nothing.
SyncSettingsState::Flows make(SyncSettingsState& state) {
    Held held(&state);
    SyncSettingsState::Flows flows;
    // Needs no state, so it has no guard; an exception from opening the bridge goes on to whoever
    // called the flow.
    flows.open = [](const Path& library) { return std::shared_ptr<SyncBridge>(SyncBridge::open(library)); };
    flows.turnOn = [held](const Path& library, const SyncCloud& cloud, const Path& place) {
        if (held) startSync(*held, library, cloud, place);
    };
    flows.setPaused = [held](bool paused) {
        if (held) setPaused(*held, paused);
    };
    flows.leave = [held](QWidget* window) {
        if (held) askLeave(*held, window);
    };
    flows.join = [held](const SyncJoinable& library) {
        if (held) join(*held, library);
    };
    flows.add = [held](const std::string& name, const Path& other) {
        if (held) addExisting(*held, name, other);
    };
    flows.forget = [held](const SyncFacts::OtherMac& mac, QWidget* window) {
        if (held) askForget(*held, mac, window);
    };
    // This flow is given no window, so the host window is looked up when it is called, not when
    // the flows are made.
    flows.sendHeld = [held] {
        if (held) askSendHeld(*held, Dialogs::hostWindow());
    };
    flows.folderGone = [held] {
        if (held) askAfterFolderGone(*held, Dialogs::hostWindow());
    };
    return flows;
}

void install(SyncSettingsState& state) { state.installFlows(make(state)); }

void notify(const std::string& text, ToastTone tone) { SyncSettingsState::notify(text, tone); }

void startSync(SyncSettingsState& state, const Path& library, const SyncCloud& cloud, const Path& place) {
    Held held(&state);
    ThreadPool::utility().async([held, library, cloud, place] {
        // Declared outside the try so that it carries the outcome: a null bridge on the main
        // thread means that turning on failed.
        std::shared_ptr<SyncBridge> bridge;
        try {
            bridge = SyncBridge::turnOn(library, cloud, place);
        } catch (const std::exception&) {
            bridge.reset();
        }
        MainActor::post([held, cloud, bridge = std::move(bridge)]() mutable {
            if (!bridge) {
                // The phase goes back to off only while the state lives, but the failure notice
                // needs no state and is shown either way.
                if (held) held->setPhase(SyncPhase::off());
                notify(SyncRules::kTurnOnFailed, ToastTone::error);
                return;
            }
            // With the state gone nobody would own the running bridge, so it is stopped here
            // instead of being attached.
            if (!held) return SyncSettingsState::stopBridge(std::move(bridge));
            held->attach(std::move(bridge));
            notify(SyncRules::turnedOnNotice(cloud), ToastTone::success);
        });
    });
}

// A followed library at /home/a/Pictures/Trips gives /home/a/Pictures. With none followed, or with
// a bare relative name that has no parent, the Pictures folder is used.
Path joinParent(const std::optional<Path>& followed) {
    if (followed && followed->has_parent_path()) return followed->parent_path();
    return Places::pictures();
}

void join(SyncSettingsState& state, const SyncJoinable& library) {
    if (!library.found || !state.app()) return;
    // Copied because the worker uses it after this call has returned, when the caller's `library`
    // may be gone.
    const SyncBridge::Found found = *library.found;
    const Path parent = joinParent(state.root());
    notify("Joining " + found.name + "\u2026", ToastTone::info);
    Held held(&state);
    QPointer<AppModel> app(state.app());
    // A library chosen while this one is joined wins over it: the turn of the switches.
    QPointer<SidebarState> sidebar(SidebarState::current());
    // Claims the newest turn: a counter at 4 becomes 5 and this join remembers 5. If a second join
    // raises it to 6 before the first is done, the first no longer opens its library. Without a
    // sidebar the 0 is never compared and the library opens.
    const int turn = sidebar ? ++sidebar->openTurn : 0;
    // `beforeJoin` is copied here on the main thread, so changing it later does not affect a join
    // already started. It may be empty, hence the test before the call.
    ThreadPool::utility().async([held, app, found, parent, sidebar, turn, before = beforeJoin] {
        if (before) before();
        std::shared_ptr<SyncBridge> bridge;
        try {
            bridge = SyncBridge::join(found, parent);
        } catch (const std::exception&) {
            bridge.reset();
        }
        MainActor::post([held, app, sidebar, turn, name = found.name, bridge = std::move(bridge)]() mutable {
            const std::string failed = "Couldn't join " + name;
            if (!bridge) return notify(failed, ToastTone::error);
            if (!held || !app) return SyncSettingsState::stopBridge(std::move(bridge));
            // Read before the bridge is moved away below; rememberJoined still needs the folder.
            const Path folder = bridge->root();
            // Superseded, the joined library is listed and its sync starts when it is opened.
            const bool opens = !sidebar || sidebar->openTurn == turn;
            // The state receives the bridge before rememberJoined switches the window, so it
            // already holds it when the switch comes.
            if (opens)
                held->holdJoined(std::move(bridge));
            else
                SyncSettingsState::stopBridge(std::move(bridge));
            try {
                rememberJoined(folder, *app, opens);
            } catch (const std::exception&) {
                return notify(failed, ToastTone::error);
            }
            notify("Joined " + name + ". Its pictures arrive as they download.", ToastTone::success);
        });
    });
}

// The preferences are loaded from their file, changed, then mirrored to the app, and the switch
// comes last so that it follows the recorded choice.
void rememberJoined(const Path& folder, AppModel& app, bool open) {
    LibraryPrefs prefs = LibraryPrefs::load(app.prefs()->url());
    // The library being left is named only when the window really moves to the joined one; a
    // superseded join leaves nothing.
    const std::optional<Path> leaving = app.library() && open ? std::optional(app.library()->path) : std::nullopt;
    // Comes before the first preference is written, so a folder that cannot hold a library throws
    // while the preferences are still unchanged.
    LibraryStore(folder).ensureLibrary(leaving);
    if (open) prefs.setValue(PrefKeys::libraryRoot, JSONValue::string(folder.string()));
    // The listed name comes from the folder's last part, tidied: /home/a/Pictures/Trips starts
    // from "Trips".
    const std::string name = LibraryStore::tidyBoardName(folder.filename().string());
    JSONValue::Array list = LibraryChoices::adding(LibraryChoices::librariesOf(prefs.data), name, folder.string());
    prefs.setValue(PrefKeys::libraries, LibraryPrefs::clipLibraryNames(JSONValue::array(std::move(list))));
    LibrarySwitcher::mirrorPrefs(prefs, app);
    if (open) app.switchLibrary(KnownLibrary{name, folder, std::string(KnownLibrary::kOverrideChannel)});
}

void addExisting(SyncSettingsState& state, const std::string& name, const Path& other) {
    std::shared_ptr<SyncBridge> bridge = state.bridge();
    if (!bridge) return;
    // The bridge's count, zero included, goes to the notice's wording. The result touches no
    // state, so the notice is shown even if the state has gone meanwhile.
    onBridge<std::size_t>(
        std::move(bridge), [other](SyncBridge& running) { return running.addExisting(other); },
        [name](std::size_t added) { notify(SyncRules::addedNotice(added, name), ToastTone::success); });
}

void setPaused(SyncSettingsState& state, bool paused) {
    if (std::shared_ptr<SyncBridge> bridge = state.bridge())
        onBridge(std::move(bridge), [paused](SyncBridge& running) { running.setPaused(paused); });
}

void askSendHeld(SyncSettingsState& state, QWidget* window) {
    // Missing facts count as 0. The number serves the question's wording alone: sendHeld is given
    // no count.
    const std::int64_t count = state.facts() ? std::int64_t(state.facts()->holding) : 0;
    Held held(&state);
    // `asked` takes the root now, as the question opens, so that the yes can be compared with the
    // library followed by then.
    ask(SyncRules::heldQuestion(count), "Send", false, window, [held, asked = state.root()] {
        if (!stillAbout(held, asked)) return;
        if (std::shared_ptr<SyncBridge> bridge = held->bridge())
            onBridge(std::move(bridge), [](SyncBridge& running) { running.sendHeld(); });
    });
}

void askLeave(SyncSettingsState& state, QWidget* window) {
    Held held(&state);
    ask(SyncRules::leaveQuestion(), "Leave sync", false, window, [held, asked = state.root()] {
        if (stillAbout(held, asked)) leaveNow(*held);
    });
}

void leaveNow(SyncSettingsState& state) {
    // Takes the bridge out of the state instead of sharing it, so the state has let go before the
    // slow leave begins. A second call that finds no bridge goes straight to leftSync.
    std::shared_ptr<SyncBridge> bridge = state.takeBridge();
    if (!bridge) return state.leftSync();
    Held held(&state);
    onBridge<bool>(
        std::move(bridge),
        [](SyncBridge& leaving) {
            // True is only a value for onBridge to carry back; what matters is that leftSync runs
            // after leave has returned.
            leaving.leave();
            return true;
        },
        [held](bool) {
            if (held) held->leftSync();
        });
}

void askAfterFolderGone(SyncSettingsState& state, QWidget* window) {
    // A null window falls back to the host window; with no content view to show the dialog in,
    // nothing is asked.
    QWidget* host = window ? window : Dialogs::hostWindow();
    QWidget* content = host ? Dialogs::contentView(host) : nullptr;
    if (!content) return;
    const SyncRules::SyncQuestion question = SyncRules::folderGoneQuestion(state.facts());
    Held held(&state);
    const std::optional<Path> asked = state.root();
    using Style = DialogButton::Style;
    // Three answers do not fit the yes or no of `ask`, so the dialog is built here. Both acting
    // buttons make the same check of the root, and Cancel changes nothing.
    std::vector<DialogButton> buttons{DialogButton::make("Cancel", Style::secondary, [] {}),
                                      DialogButton::make("Leave sync", Style::secondary,
                                                         [held, asked] {
                                                             if (stillAbout(held, asked)) leaveNow(*held);
                                                         }),
                                      DialogButton::make("Upload again", Style::primary, [held, asked] {
                                          if (stillAbout(held, asked)) uploadAgain(*held);
                                      })};
    const QString title = QString::fromStdString(question.title);
    const QString message = QString::fromStdString(question.message);
    Dialogs::show(
        content, question.title, std::move(buttons), 0, false, [] {},
        [&](const std::shared_ptr<DialogSession>& session) {
            // The builder borrows `title` and `message` by reference, so it has to run before this
            // function returns.
            return new RozaDialog(title, message, WindowFit::Rule{360}, false, session, nullptr);
        });
}

void uploadAgain(SyncSettingsState& state) {
    std::shared_ptr<SyncBridge> bridge = state.bridge();
    if (!bridge) return;
    // Set before the command is queued, so the card shows the upload from zero while the bridge
    // may still be busy with other work.
    state.setPhase(SyncPhase::uploading(fromZero(state.size())));
    // Read while `bridge` is still ours: it is moved into the worker below, and the notice needs
    // the cloud afterwards.
    const SyncCloud cloud = bridge->cloud();
    Held held(&state);
    onBridge<bool>(
        std::move(bridge), [](SyncBridge& running) { return running.uploadAgain(); },
        [held, cloud](bool uploading) {
            if (uploading) return notify(SyncRules::uploadAgainNotice(cloud), ToastTone::info);
            // The bridge did not start the upload, so the uploading phase set earlier is taken
            // back to on.
            if (held) held->setPhase(SyncPhase::on());
            notify(SyncRules::kUploadAgainFailed, ToastTone::error);
        });
}

void askForget(SyncSettingsState& state, const SyncFacts::OtherMac& mac, QWidget* window) {
    Held held(&state);
    ask(SyncRules::forgetQuestion(mac.name), "Forget", true, window, [held, mac, asked = state.root()] {
        if (!stillAbout(held, asked)) return;
        // The state drops the computer at once, without waiting for the bridge, whose forget
        // reports nothing back.
        held->dropOther(mac);
        // A computer known by no id has nothing for the bridge to forget.
        std::shared_ptr<SyncBridge> bridge = held->bridge();
        if (bridge && !mac.id.empty())
            onBridge(std::move(bridge), [id = mac.id](SyncBridge& running) { running.forget(id); });
    });
}

} // namespace roza::SyncFlows
