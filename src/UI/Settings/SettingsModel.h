#pragma once

// The model behind the settings window: the pane shown, the search text, the row being revealed
// and flashed, the desktop permissions, the states the panes work on, and the one write path for
// preferences whose change acts in the running program at once (the tray icon, opening at login,
// the interface sounds, autoplay, the appearance). Panes never write those keys themselves: they
// call `set`, which stores and saves, raises `revision` (every pane's signal to read again) and
// applies the key's side effect. Main thread.

#include "base/JSONValue.h"
#include "kit/design/Appearance.h"
#include "platform/MacPermission.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "prefs/ToastTone.h"
#include "UI/Settings/plain/FeedbackDraft.h"
#include "UI/Settings/plain/SettingsTab.h"
#include "updates/Telemetry.h"
#include "updates/Updater.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class AppModel;
class ChatSettingsState;
class LibrarySettingsState;
class SettingsModel;
class ShortcutsState;
class Toasts;

// The three permission flags as last read, and the states they were read from (what the capture
// pane says of each).
struct SettingsPermissions {
    bool screen = false;
    bool accessibility = false;
    bool notifications = false;
    MacPermissions::States states;
    // The states count too, not only the three flags: the capture pane words a permission by its
    // state on this desktop (refused, not asked yet), which can change while its flag stays.
    bool operator==(const SettingsPermissions&) const = default;

    static SettingsPermissions from(const MacPermissions::States& states);
    bool granted(MacPermission permission) const;
};

// The account pane's state: the update track and the one update button over the main window's
// updater, copying the diagnostics text and sending feedback. Every change of its own it announces
// through the settings model's revision.
class AccountState {
public:
    explicit AccountState(std::shared_ptr<Prefs> prefs) : prefs(std::move(prefs)) {}
    SettingsModel* settings = nullptr; // set by the model that owns it
    std::shared_ptr<Prefs> prefs;
    bool copying = false;
    bool checkingUpdates = false;

    // The main window's updater; none without the window's model.
    Updater* updater() const;
    // Whether this build reads any update feed.
    bool hasFeed() const;
    bool isBeta() const;
    std::string trackNote() const;
    std::string updateStatus() const;
    std::string updateButtonTitle() const;
    bool updateButtonDisabled() const;
    // Check, download or restart, by the updater's state; nothing without the window's model.
    void updateAction();
    // The track choice was changed to `track`: switches, with its toasts.
    void setTrack(Updater::Track track);
    // "Stable v1.4" and the like for the offered release; none when nothing is offered.
    std::optional<std::string> offeredVersionText() const;

    // Builds the diagnostics text off the main thread and puts it on the clipboard.
    void copyDiagnostics();
    // The feedback dialog over the settings window; its Send calls sendFeedback.
    void openFeedback();
    // One feedback signal, then "Feedback sent" once the service took it, else "Couldn't send
    // feedback" with "Try again" (also when there was nothing to send).
    void sendFeedback(const std::optional<std::string>& topic, const std::string& message);
    // What feedback goes out through; checks put a recorder here.
    Telemetry::Poster feedbackPoster = Telemetry::post;
    // What the last send that did not go through held, which the next opening of the dialog shows
    // again; none once a send went through.
    const std::shared_ptr<FeedbackDraft>& unsentFeedback() const { return unsent_; }

private:
    void switchTrack(Updater::Track chosen, Updater::Track old);
    void retrySwitch(Updater::Track chosen, Updater::Track old);
    void downloadAfterSwitch(const std::string& version);
    void announce() const;
    void toast(const std::string& text, ToastTone tone, std::optional<std::string> action, double seconds,
               std::function<void()> run = {}) const;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<FeedbackDraft> unsent_;
};

class SettingsModel : public QObject {
    Q_OBJECT

public:
    // What the side effects of `set` and the theme call. The defaults act on this process; the
    // application adds the tray icon's refresh at launch, and checks put recorders in their place.
    struct SideEffects {
        std::function<void()> refreshStatusItem;
        std::function<void(bool on)> setOpenAtLogin;
        std::function<void()> reloadSounds;
        std::function<void()> postAutoplayChanged;
        std::function<void(std::optional<Appearance> own)> setAppearance;
    };
    static SideEffects defaultSideEffects();
    // The tray icon's refresh every model made from now on calls.
    static void installStatusItemRefresh(std::function<void()> refresh);

    // Delays of the reveal's flash; the main thread's timer unless a check puts a clock in.
    using After = std::function<void(double seconds, std::function<void()> work)>;

    SettingsModel(std::shared_ptr<Prefs> prefs, Channel channel, AppModel* app);
    ~SettingsModel() override;

    Prefs& prefs() const { return *prefs_; }
    const std::shared_ptr<Prefs>& prefsPointer() const { return prefs_; }
    const Channel& channel() const { return channel_; }
    AppModel* app() const;
    QWidget* window() const { return window_; }
    void setWindow(QWidget* window) { window_ = window; }
    Toasts& toasts() const { return *toasts_; }
    AccountState& account() const { return *account_; }
    ShortcutsState& shortcuts() const { return *shortcuts_; }
    // The Library pane's list, actions and jobs, as long as this model lives.
    LibrarySettingsState& library() const { return *library_; }
    // The AI pane's chat services, over an engine of its own on these preferences; made on first use,
    // with the desktop's clipboard, browser and sounds.
    ChatSettingsState& chat();
    // Another shortcut state in its place (the snapshot's sample states), before a pane shows it.
    void replaceShortcuts(std::unique_ptr<ShortcutsState> shortcuts);

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    const std::optional<std::string>& scrollTarget() const { return scrollTarget_; }
    // The pane scrolled to the target (or found none): the request is spent.
    void clearScrollTarget();
    std::int64_t revision() const { return revision_; }
    void bumpRevision();
    const SettingsPermissions& permissions() const { return permissions_; }
    void setPermissions(const SettingsPermissions& permissions);

    SideEffects effects = defaultSideEffects();
    bool applySideEffects = true;
    After after;

    // Stores the value, saves the file, raises `revision` once, then (with side effects on) applies
    // the key's side effect by its exact name.
    void set(const PrefKey& key, JSONValue value);
    // The stored boolean; else the defaults table's; else false. A value of another kind counts as
    // not stored.
    bool flag(const FlagKey& key) const;
    // "theme" as a theme: "system" for anything but the three exact words.
    SettingsTheme theme() const;
    // Nothing at all when it equals the reading; else the appearance first (with side effects on),
    // then "theme" stored through `set`.
    void setTheme(SettingsTheme theme);

    // Scrolls the open pane to a row and, with `highlight`, flashes it for 1.2 s (a later reveal of
    // another row is not cleared by this one's timer). The AI pane's lists unfold for their rows.
    void reveal(const std::string& anchor, bool highlight);
    static constexpr double flashSeconds = 1.2;

    // Reads the permissions at once, then every 1.5 s, until stopped; one timer at most.
    void startPolling();
    void stopPolling();
    bool polling() const { return pollTimer_.isActive(); }
    // Reads the permissions and publishes them when a flag changed.
    void refreshPermissions();
    // The reader of the permissions (the desktop's unless a check puts another in).
    std::function<void(std::function<void(MacPermissions::States)>)> readPermissions;

    // The short version string of this build ("0.1" when it has none).
    static std::string shortVersion();

signals:
    // Any published field changed: tab, query, highlight, scroll target, revision, permissions.
    void changed();

private:
    std::shared_ptr<Prefs> prefs_;
    Channel channel_;
    QPointer<QObject> app_;
    QPointer<QWidget> window_;
    std::unique_ptr<Toasts> toasts_;
    std::unique_ptr<AccountState> account_;
    std::unique_ptr<ShortcutsState> shortcuts_;
    std::unique_ptr<ChatSettingsState> chat_;
    SettingsTab tab_ = SettingsTab::general;
    std::string query_;
    std::optional<std::string> highlighted_;
    std::int64_t revision_ = 0;
    SettingsPermissions permissions_;
    std::optional<std::string> scrollTarget_;
    QTimer pollTimer_;
    int autoplayEar_ = 0;
    int updaterEar_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so it goes first: it reads the model while it leaves.
    std::unique_ptr<LibrarySettingsState> library_;
};

} // namespace roza
