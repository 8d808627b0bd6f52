/*
 * Holds the state behind the settings window: preferences and their side effects, theme,
 * permissions, the row to scroll to and flash, and the account's updates, diagnostics and
 * feedback. Panes listen to one signal, changed; state kept elsewhere, such as the updater's,
 * reaches them through bumpRevision. AccountState works through a back pointer to SettingsModel
 * for the app, the toasts and the window, and copes with that pointer or the app being null. Work
 * that finishes later holds a weak pointer to alive_ and does nothing once its owner is gone, so
 * new callbacks that capture this need the same check.
 */
#include "UI/Settings/SettingsModel.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/Permissions.h"
#include "kit/AppearanceFollow.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KitTimers.h"
#include "kit/OpenLink.h"
#include "kit/ShortcutsState.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "platform/CrashLog.h"
#include "prefs/Command.h"
#include "prefs/LoginItem.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Settings/FeedbackDialog.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "updates/Diagnostics.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

namespace roza {

namespace {

// One callback for the whole process, created on first use and empty until
// installStatusItemRefresh fills it.
std::function<void()>& statusItemRefresh() {
    static std::function<void()> refresh;
    return refresh;
}

// The application's own appearance, and every widget told to restyle and draw again.
void applyAppearance(std::optional<Appearance> own) {
    // The new appearance has to be in place before the restyle, since widgets that draw again read
    // it then.
    Appearances::setApplicationOwn(own);
    AppearanceFollow::restyleAll();
}

} // namespace

SettingsPermissions SettingsPermissions::from(const MacPermissions::States& states) {
    const auto granted = [&](MacPermission permission) {
        const auto found = states.find(permission);
        // A permission missing from the map counts as not granted, the same as one that was
        // refused.
        return found != states.end() && found->second == MacPermissions::State::granted;
    };
    return {granted(MacPermission::screenRecording), granted(MacPermission::accessibility),
            granted(MacPermission::notifications), states};
}

bool SettingsPermissions::granted(MacPermission permission) const {
    switch (permission) {
    case MacPermission::screenRecording:
        return screen;
    case MacPermission::accessibility:
        return accessibility;
    case MacPermission::notifications:
        return notifications;
    }
    // Reached when the value is none of the enumerators; it counts as not granted.
    return false;
}

// --- the account: updates ---------------------------------------------------------------------------

namespace {

std::string stepBackQuestion(const std::string& version) {
    return "Go back to Stable " + SettingsTexts::versionText(version) + "?";
}

} // namespace

Updater* AccountState::updater() const {
    // Null without a model or once the app is gone. Callers ask again in each callback instead of
    // keeping the pointer, because the app can go away while an answer is pending.
    AppModel* app = settings ? settings->app() : nullptr;
    return app ? &app->updater() : nullptr;
}

bool AccountState::hasFeed() const {
    if (const Updater* held = updater()) return held->hasFeed();
    // Without an updater the answer comes from the stable track's list of feed addresses.
    return !UpdateFeed::feedURLs(UpdateTrack::stable).empty();
}

bool AccountState::isBeta() const {
    if (const Updater* held = updater()) return held->track() == UpdateTrack::beta;
    // Without an updater the track is worked out from the preferences and the installed version.
    return UpdateFeed::track(prefs.get(), UpdateFeed::installedVersion()) == UpdateTrack::beta;
}

std::string AccountState::trackNote() const {
    if (!hasFeed()) return "Test builds don't update";
    return isBeta() ? "New things first. Sometimes rough." : "Finished releases only.";
}

std::optional<std::string> AccountState::offeredVersionText() const {
    const Updater* held = updater();
    if (!held || !held->release()) return std::nullopt;
    return SettingsTexts::channelVersionText(held->release()->version);
}

std::string AccountState::updateStatus() const {
    const Updater* held = updater();
    if (!held || !held->hasFeed()) return "Test builds don't update";
    // Asked before the updater's state, so a check or a track switch in progress hides the result
    // of the previous one.
    if (checkingUpdates) return "Checking\u2026";
    const Updater::State& state = held->state();
    if (const auto* downloading = std::get_if<Updater::Downloading>(&state))
        return "Downloading\u2026 " + std::to_string(downloading->percent) + "%";
    if (std::holds_alternative<Updater::Failed>(state)) return "Couldn't download the update";
    if (std::holds_alternative<Updater::Available>(state))
        return offeredVersionText().value_or("An update") + " is available";
    if (std::holds_alternative<Updater::Ready>(state))
        return offeredVersionText().value_or("The update") + " is ready. Restart to use it.";
    // The last look matters once no release is being offered, downloaded or waiting for a restart:
    // it tells a list that gave no answer from one with nothing newer.
    const Updater::Look& look = held->look();
    if (std::holds_alternative<UpdateLook::NoAnswer>(look)) return "Couldn't reach the update list";
    if (const auto* behind = std::get_if<UpdateLook::BetaBehind>(&look))
        return "The latest beta, " + SettingsTexts::versionText(behind->version) + ", is older than yours";
    return held->track() == UpdateTrack::beta ? "You're on the latest beta" : "You're on the latest version";
}

std::string AccountState::updateButtonTitle() const {
    const Updater* held = updater();
    if (!held) return "Check for updates";
    const Updater::State& state = held->state();
    if (std::holds_alternative<Updater::Downloading>(state)) return "Downloading\u2026";
    // A failed download shares the title of an available one because updateAction starts the
    // download again in both states.
    if (std::holds_alternative<Updater::Available>(state) || std::holds_alternative<Updater::Failed>(state))
        return "Download update";
    if (std::holds_alternative<Updater::Ready>(state)) return "Restart now";
    return "Check for updates";
}

bool AccountState::updateButtonDisabled() const {
    const Updater* held = updater();
    // setTrack and retrySwitch use this as their guard too, so it also keeps a second check or
    // switch from starting during the first.
    return checkingUpdates || !hasFeed() || (held && std::holds_alternative<Updater::Downloading>(held->state()));
}

void AccountState::announce() const {
    if (settings) settings->bumpRevision();
}

void AccountState::toast(const std::string& text, ToastTone tone, std::optional<std::string> action, double seconds,
                         std::function<void()> run) const {
    if (settings) settings->toasts().show(text, tone, std::move(action), seconds, std::move(run));
}

void AccountState::updateAction() {
    Updater* held = updater();
    if (!held) return;
    const Updater::State& state = held->state();
    // The state decides what the button does, in step with updateButtonTitle: Hidden checks,
    // Available and Failed download, Ready installs. While a download runs, a call falls through
    // and does nothing.
    if (std::holds_alternative<Updater::Hidden>(state)) {
        checkingUpdates = true;
        announce();
        std::weak_ptr<bool> alive = alive_;
        // The answer may come after the settings are closed. The flag is cleared before the
        // announcement, so panes that read again find the button usable.
        held->check([this, alive] {
            if (alive.expired()) return;
            checkingUpdates = false;
            announce();
        });
    } else if (std::holds_alternative<Updater::Available>(state) || std::holds_alternative<Updater::Failed>(state)) {
        // The release on offer comes down at once, an older stable one on a beta build too: the button
        // that says "Download update" is the user's yes. Only a track switch asks before going back.
        held->download();
    } else if (std::holds_alternative<Updater::Ready>(state)) {
        held->install();
    }
}

void AccountState::setTrack(Updater::Track chosen) {
    Updater* held = updater();
    if (!held || !hasFeed()) return;
    const Updater::Track current = held->track();
    // Choosing the current track is no switch and must not start a check. The second test has to
    // come before checkingUpdates is set, as it would refuse the switch afterwards.
    if (chosen == current || updateButtonDisabled()) return;
    checkingUpdates = true;
    announce();
    switchTrack(chosen, current);
}

// Shared by setTrack and retrySwitch, which have made their checks and announced by now. The old
// track is carried along so that a refused step back can return to it.
void AccountState::switchTrack(Updater::Track chosen, Updater::Track old) {
    Updater* held = updater();
    if (!held) return;
    checkingUpdates = true;
    std::weak_ptr<bool> alive = alive_;
    held->setTrack(chosen, [this, alive, chosen, old] {
        if (alive.expired()) return;
        checkingUpdates = false;
        announce();
        Updater* now = updater();
        if (!now) return;
        // A release on offer after the switch is either newer, and downloads without a question,
        // or a step back, which needs the user's agreement first.
        if (std::holds_alternative<Updater::Available>(now->state()) && now->release()) {
            const std::string version = now->release()->version;
            if (!now->isStepBack()) {
                downloadAfterSwitch(version);
                return;
            }
            Dialogs::confirm({stepBackQuestion(version),
                              "Roza downloads it and asks you to restart. Your library isn't changed.", std::nullopt,
                              "Go back", "Cancel", false},
                             settings ? settings->window() : nullptr, [this, alive, version, old](bool yes) {
                                 // The dialog can stay open for long, so both the account and the
                                 // updater are looked up again before the answer is used.
                                 Updater* asked = alive.expired() ? nullptr : updater();
                                 if (!asked) return;
                                 if (!yes) {
                                     // The updater is already on the chosen track, so "Cancel" has
                                     // to switch it back. No toast follows; the panes just read
                                     // the restored track.
                                     asked->setTrack(old, [this, alive] {
                                         if (!alive.expired()) announce();
                                     });
                                     return;
                                 }
                                 downloadAfterSwitch(version);
                             });
            return;
        }
        // Nothing is on offer on the chosen track, and the look says why. The switch itself stands
        // in each of these cases; the toast reports it, and after no answer offers another try.
        const Updater::Look& look = now->look();
        if (std::holds_alternative<UpdateLook::NoAnswer>(look))
            toast("Couldn't reach the update list", ToastTone::error, std::string("Try again"), 6,
                  [this, alive, chosen, old] {
                      if (!alive.expired()) retrySwitch(chosen, old);
                  });
        else if (std::holds_alternative<UpdateLook::BetaBehind>(look))
            toast("No newer beta yet. It comes here on its own.", ToastTone::info, std::nullopt, 2);
        else
            toast(chosen == UpdateTrack::beta ? "You're on the latest beta" : "You're up to date", ToastTone::success,
                  std::nullopt, 2);
    });
}

void AccountState::retrySwitch(Updater::Track chosen, Updater::Track old) {
    const Updater* held = updater();
    // The toast's button can be pressed seconds later. The retry is dropped if the user has since
    // picked another track or a check or download is running. It cannot go through setTrack, which
    // would return at once because the chosen track is already the current one.
    if (!held || held->track() != chosen || updateButtonDisabled()) return;
    checkingUpdates = true;
    announce();
    switchTrack(chosen, old);
}

void AccountState::downloadAfterSwitch(const std::string& version) {
    Updater* held = updater();
    if (!held) return;
    const std::string shown = SettingsTexts::channelVersionText(version);
    toast("Downloading " + shown + "\u2026", ToastTone::info, std::nullopt, 2);
    std::weak_ptr<bool> alive = alive_;
    // Failed offers another download and Ready offers the restart; any other state ends without a
    // toast. The text in shown is captured because the release may differ by then.
    held->download([this, alive, shown] {
        if (alive.expired()) return;
        announce();
        Updater* now = updater();
        if (!now) return;
        if (std::holds_alternative<Updater::Failed>(now->state()))
            toast("Couldn't download the update", ToastTone::error, std::string("Try again"), 6, [this, alive] {
                if (Updater* again = alive.expired() ? nullptr : updater()) again->download();
            });
        else if (std::holds_alternative<Updater::Ready>(now->state()))
            toast(shown + " is ready", ToastTone::success, std::string("Restart now"), 6, [this, alive] {
                if (Updater* ready = alive.expired() ? nullptr : updater()) ready->install();
            });
    });
}

// --- the account: diagnostics and feedback -------------------------------------------------------------

void AccountState::copyDiagnostics() {
    copying = true;
    announce();
    std::optional<std::size_t> items;
    // The library is counted here, before the work leaves for the pool. The count stays empty when
    // there is no app or no open library, which differs from a library of 0 items.
    if (AppModel* app = settings ? settings->app() : nullptr; app && app->reading())
        items = app->reading()->liveItems().size();
    std::weak_ptr<bool> alive = alive_;
    // The text is put together off the main thread. Nothing of this object is touched there; the
    // flag, the clipboard and the toast wait for the post back to the main actor.
    ThreadPool::utility().async([this, alive, items] {
        std::string text = Diagnostics::text(items, CrashLog::url());
        MainActor::post([this, alive, text = std::move(text)] {
            if (alive.expired()) return;
            copying = false;
            announce();
            QClipboard* clipboard = QGuiApplication::clipboard();
            const QString wanted = QString::fromStdString(text);
            if (clipboard) {
                clipboard->clear();
                clipboard->setText(wanted);
            }
            // Success is judged by reading the clipboard back, because setText returns no result
            // and another program may hold the clipboard.
            if (clipboard && clipboard->text() == wanted)
                toast("Diagnostics copied", ToastTone::success, std::nullopt, 2);
            else
                toast("Couldn't copy diagnostics", ToastTone::error, std::string("Got it"), 6, [] {});
        });
    });
}

void AccountState::openFeedback() {
    std::weak_ptr<bool> alive = alive_;
    // After a send that did not go through, the dialog opens on what was sent: nothing typed is lost
    // to a failed send, also once its toast has gone.
    presentFeedbackDialog(
        settings ? settings->window() : nullptr,
        [this, alive](std::optional<std::string> topic, std::string message) {
            if (!alive.expired()) sendFeedback(topic, message);
        },
        unsent_);
}

void AccountState::sendFeedback(const std::optional<std::string>& topic, const std::string& message) {
    std::weak_ptr<bool> alive = alive_;
    // Both ways of failing end here. The draft is kept for the next openFeedback, while the
    // toast's button sends the same topic and message again without the dialog.
    const auto failed = [this, alive, topic, message] {
        if (alive.expired()) return;
        unsent_ = std::make_shared<FeedbackDraft>(FeedbackDraft::resumed(topic, message));
        toast("Couldn't send feedback", ToastTone::error, std::string("Try again"), 6, [this, alive, topic, message] {
            if (!alive.expired()) sendFeedback(topic, message);
        });
    };
    // "Feedback sent" waits for the service's answer: a build that names no service, or a network
    // that refuses it, must not read as sent.
    const Telemetry telemetry{prefs, feedbackPoster};
    const bool handed = telemetry.sendFeedback(topic, message, [this, alive, failed](bool delivered) {
        if (alive.expired()) return;
        if (delivered) {
            // The kept draft goes away on delivery alone, so the next dialog starts empty just
            // when nothing is left to resend.
            unsent_.reset();
            toast("Feedback sent", ToastTone::success, std::nullopt, 2);
        } else {
            failed();
        }
    });
    // A false result means the message was not taken on for sending, so the failure is shown now
    // instead of waiting for an answer.
    if (!handed) failed();
}

// --- the model ------------------------------------------------------------------------------------

SettingsModel::SideEffects SettingsModel::defaultSideEffects() {
    SideEffects effects;
    effects.refreshStatusItem = [] {
        // Looked up at each call, so a refresh installed after the model was built still runs.
        if (statusItemRefresh()) statusItemRefresh()();
    };
    effects.setOpenAtLogin = [](bool on) { LoginItem::setOpenAtLogin(on); };
    effects.reloadSounds = [] {
        // The sounds read the preferences from storage, not from this model, so the new value must
        // be saved before this runs. SettingsModel::set keeps that order.
        Sounds::onMain([](Sounds& sounds) { sounds.readPrefs(Prefs::load(Channel::current())); });
    };
    effects.postAutoplayChanged = [] { postAutoplayChanged(); };
    effects.setAppearance = &applyAppearance;
    return effects;
}

void SettingsModel::installStatusItemRefresh(std::function<void()> refresh) {
    // Replaces the earlier callback; an empty function turns the refresh off.
    statusItemRefresh() = std::move(refresh);
}

SettingsModel::SettingsModel(std::shared_ptr<Prefs> prefs, Channel channel, AppModel* app)
    : prefs_(std::move(prefs)), channel_(std::move(channel)), app_(app), toasts_(std::make_unique<Toasts>()),
      account_(std::make_unique<AccountState>(prefs_)),
      shortcuts_(std::make_unique<ShortcutsState>(prefs_, std::nullopt, true)) {
    // Until this is set, the account has no app, no window and no toasts to work with.
    account_->settings = this;
    // The permissions stay all false until they are read: the window reads them once it is active.
    library_ = std::make_unique<LibrarySettingsState>(this);
    // Whatever the updater publishes, the account pane and the rail's foot read again.
    if (app) {
        std::weak_ptr<bool> heard = alive_;
        updaterEar_ = app->updater().observe([this, heard](const Updater::State&) {
            if (!heard.expired()) bumpRevision();
        });
    }
    // This and readPermissions are replaceable functions, and the callers allow for an empty one:
    // without a timer a highlight stays on, and without a reader the permissions keep their last
    // value.
    after = [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); };
    readPermissions = [](std::function<void(MacPermissions::States)> done) {
        Permissions::currentStates(std::move(done));
    };
    // Just the interval, 1.5 s; the timer runs between startPolling and stopPolling.
    pollTimer_.setInterval(1500);
    connect(&pollTimer_, &QTimer::timeout, this, &SettingsModel::refreshPermissions);
    // Autoplay changed somewhere (here or elsewhere): the panes read again.
    std::weak_ptr<bool> alive = alive_;
    autoplayEar_ = autoplayChanges::observe([this, alive] {
        if (!alive.expired()) bumpRevision();
    });
}

SettingsModel::~SettingsModel() {
    // The app may be gone already, and its updater with it; then there is nothing to unregister
    // from. Both observers are removed before alive_ goes, and the reset turns away answers still
    // on their way.
    if (AppModel* app = this->app(); app && updaterEar_) app->updater().unobserve(updaterEar_);
    autoplayChanges::stopObserving(autoplayEar_);
    alive_.reset();
}

ChatSettingsState& SettingsModel::chat() {
    // Built on first use and kept, so later calls return the same state with its open folds.
    if (chat_) return *chat_;
    ChatSettingsState::Hooks hooks;
    hooks.readClipboard = []() -> std::optional<std::string> {
        const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
        // A null string means the clipboard holds no text and becomes no value; an empty string
        // that isn't null comes through as "".
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    };
    hooks.clearClipboard = [] { QApplication::clipboard()->clear(QClipboard::Clipboard); };
    hooks.openPage = [](const std::string& page) { OpenLink::open(page, nullptr); };
    hooks.play = [](ChatSettingsState::Cue cue) {
        const Sounds::Event event =
            cue == ChatSettingsState::Cue::inlineError ? Sounds::Event::inlineError : Sounds::Event::inlineSuccess;
        Sounds::onMain([event](Sounds& sounds) { sounds.playEvent(event); });
    };
    chat_ = std::make_unique<ChatSettingsState>(Chat::live(prefs_), std::move(hooks));
    return *chat_;
}

void SettingsModel::replaceShortcuts(std::unique_ptr<ShortcutsState> shortcuts) {
    if (!shortcuts) return;
    // The old state is destroyed here, so references taken from it earlier end with it. The signal
    // lets the panes fetch the new one.
    shortcuts_ = std::move(shortcuts);
    emit changed();
}

// The constructor puts an AppModel in app_, which is what makes the cast hold. The result is null
// for a model built without an app.
AppModel* SettingsModel::app() const { return static_cast<AppModel*>(app_.data()); }

void SettingsModel::setTab(SettingsTab tab) {
    // Setting the same value again emits nothing, here and in the setters below, so a listener
    // that writes back what it just read does not start a loop.
    if (tab == tab_) return;
    tab_ = tab;
    emit changed();
}

void SettingsModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    emit changed();
}

void SettingsModel::clearScrollTarget() {
    if (!scrollTarget_) return;
    scrollTarget_.reset();
    emit changed();
}

void SettingsModel::bumpRevision() {
    // For changes the model has no value of its own to compare, so it signals at each call.
    ++revision_;
    emit changed();
}

void SettingsModel::setPermissions(const SettingsPermissions& permissions) {
    if (permissions == permissions_) return; // an unchanged poll tells nobody
    permissions_ = permissions;
    emit changed();
}

void SettingsModel::set(const PrefKey& key, JSONValue value) {
    // Read before the value is moved away on the next line. A value that isn't a boolean gives
    // false, which matters to openAtLogin alone.
    const bool on = value.boolValue().value_or(false);
    prefs_->set(key, std::move(value)); // clips "libraries", saves the file whole
    bumpRevision();
    // Storing and announcing happen in any case; this switch holds back the effects outside the
    // model. They run last, so they find the new value already saved.
    if (!applySideEffects) return;
    const std::string_view name = key.name;
    if (name == PrefKeys::menuBarIcon.name) {
        if (effects.refreshStatusItem) effects.refreshStatusItem();
    } else if (name == PrefKeys::openAtLogin.name) {
        if (effects.setOpenAtLogin) effects.setOpenAtLogin(on);
    } else if (name == PrefKeys::interfaceSounds.name || name == PrefKeys::interfaceSoundLevel.name) {
        if (effects.reloadSounds) effects.reloadSounds();
    } else if (name == PrefKeys::autoplayMedia.name) {
        if (effects.postAutoplayChanged) effects.postAutoplayChanged();
    }
}

bool SettingsModel::flag(const FlagKey& key) const {
    // A stored value of the wrong type is treated like a missing one: the built-in default answers
    // next, and false when there is no boolean default either.
    if (const auto stored = prefs_->value(key).boolValue()) return *stored;
    if (const auto* fallback = Prefs::makeDefaults().find(key.name))
        if (const auto value = fallback->boolValue()) return *value;
    return false;
}

SettingsTheme SettingsModel::theme() const {
    const JSONValue stored = prefs_->value(PrefKeys::theme);
    if (const auto* text = stored.stringValue())
        if (const auto theme = SettingsThemes::fromRaw(*text)) return *theme;
    return SettingsTheme::system;
}

void SettingsModel::setTheme(SettingsTheme theme) {
    if (theme == this->theme()) return;
    // Applied before the preference is written, so the panes that redraw on set's signal already
    // do so in the new appearance. The effect belongs here because set has no branch for the theme
    // key.
    if (applySideEffects && effects.setAppearance) {
        switch (theme) {
        case SettingsTheme::light:
            effects.setAppearance(Appearance::light);
            break;
        case SettingsTheme::dark:
            effects.setAppearance(Appearance::dark);
            break;
        case SettingsTheme::system:
            // No appearance of its own: the application then follows the system's.
            effects.setAppearance(std::nullopt);
            break;
        }
    }
    set(PrefKeys::theme, JSONValue::string(std::string(SettingsThemes::rawValue(theme))));
}

void SettingsModel::reveal(const std::string& anchor, bool highlight) {
    // A row inside a fold shows once its fold is open.
    if (anchor == "gemini" || anchor == "openrouter") chat().setMoreOpen(true);
    // A prefix test, so every anchor that begins with "aiApps" opens this fold, not just the exact
    // word.
    if (anchor.starts_with("aiApps")) chat().setOthersOpen(true);
    scrollTarget_ = anchor;
    if (highlight) highlighted_ = anchor;
    // Sent after the folds, the target and the highlight are all set, so a pane that scrolls on
    // this signal finds the row in place.
    emit changed();
    if (!highlight || !after) return;
    std::weak_ptr<bool> alive = alive_;
    after(flashSeconds, [this, alive, anchor] {
        // The timer ends its own flash alone. If "a" is revealed and then "openrouter" before the
        // time is up, the timer for "a" finds another anchor and leaves the newer highlight on.
        if (alive.expired() || highlighted_ != anchor) return;
        highlighted_.reset();
        emit changed();
    });
}

void SettingsModel::startPolling() {
    // Read at once, since the timer's first tick comes a whole interval later.
    refreshPermissions();
    pollTimer_.start(); // restarts a running timer: one at most
}

void SettingsModel::stopPolling() { pollTimer_.stop(); }

void SettingsModel::refreshPermissions() {
    if (!readPermissions) return;
    std::weak_ptr<bool> alive = alive_;
    // The answer may arrive after the window's model is gone, hence the check. setPermissions then
    // drops an answer equal to the last, so steady polling causes no redraws.
    readPermissions([this, alive](MacPermissions::States states) {
        if (!alive.expired()) setPermissions(SettingsPermissions::from(states));
    });
}

std::string SettingsModel::shortVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // "0.1" stands in when the application has set no version.
    return version.isEmpty() ? "0.1" : version.toStdString();
}

} // namespace roza
