#include "UI/Settings/SettingsModel.h"

#include "app/plain/LoginItem.h"
#include "desktop/Permissions.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Kit/ShortcutsState.h"
#include "UI/Kit/Sounds.h"
#include "UI/Kit/Toasts.h"
#include "UI/Model/AppModel.h"
#include "UI/Settings/plain/ChatSettingsState.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>
#include <QWidget>

namespace roza {

namespace {

std::function<void()>& statusItemRefresh() {
    static std::function<void()> refresh;
    return refresh;
}

// The application's own appearance, and every widget told to restyle and draw again.
void applyAppearance(std::optional<Appearance> own) {
    Appearances::setApplicationOwn(own);
    if (!qApp) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent restyle(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &restyle);
        widget->update();
    }
}

} // namespace

SettingsPermissions SettingsPermissions::from(const MacPermissions::States& states) {
    const auto granted = [&](MacPermission permission) {
        const auto found = states.find(permission);
        return found != states.end() && found->second == MacPermissions::State::granted;
    };
    return {granted(MacPermission::screenRecording), granted(MacPermission::accessibility),
            granted(MacPermission::notifications)};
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
    return false;
}

// --- the account's update word and button ------------------------------------------------------------

std::string AccountState::updateStatus() const {
    AppModel* app = settings ? settings->app() : nullptr;
    if (!app) return "Test builds don't update";
    if (checkingUpdates) return "Checking\u2026";
    const Updater::State& state = app->updater().state();
    if (const auto* downloading = std::get_if<Updater::Downloading>(&state))
        return "Downloading\u2026 " + std::to_string(downloading->percent) + "%";
    if (std::holds_alternative<Updater::Failed>(state)) return "Couldn't download the update";
    if (std::holds_alternative<Updater::Available>(state)) return "An update is available";
    if (std::holds_alternative<Updater::Ready>(state)) return "The update is ready. Restart to use it.";
    return "You're on the latest version";
}

void AccountState::updateAction() {
    AppModel* app = settings ? settings->app() : nullptr;
    if (!app) return;
    Updater& updater = app->updater();
    const Updater::State& state = updater.state();
    if (std::holds_alternative<Updater::Available>(state) || std::holds_alternative<Updater::Failed>(state))
        updater.download();
    else if (std::holds_alternative<Updater::Ready>(state))
        updater.install();
}

// --- the model ------------------------------------------------------------------------------------

SettingsModel::SideEffects SettingsModel::defaultSideEffects() {
    SideEffects effects;
    effects.refreshStatusItem = [] {
        if (statusItemRefresh()) statusItemRefresh()();
    };
    effects.setOpenAtLogin = [](bool on) { LoginItem::setOpenAtLogin(on); };
    effects.reloadSounds = [] {
        Sounds::onMain([](Sounds& sounds) { sounds.readPrefs(Prefs::load(Channel::current())); });
    };
    effects.postAutoplayChanged = [] { postAutoplayChanged(); };
    effects.setAppearance = &applyAppearance;
    return effects;
}

void SettingsModel::installStatusItemRefresh(std::function<void()> refresh) {
    statusItemRefresh() = std::move(refresh);
}

SettingsModel::SettingsModel(std::shared_ptr<Prefs> prefs, Channel channel, AppModel* app)
    : prefs_(std::move(prefs)), channel_(std::move(channel)), app_(app), toasts_(std::make_unique<Toasts>()),
      account_(std::make_unique<AccountState>(prefs_)),
      shortcuts_(std::make_unique<ShortcutsState>(prefs_, std::nullopt, true)) {
    account_->settings = this;
    after = [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); };
    readPermissions = [](std::function<void(MacPermissions::States)> done) {
        Permissions::currentStates(std::move(done));
    };
    pollTimer_.setInterval(1500);
    connect(&pollTimer_, &QTimer::timeout, this, &SettingsModel::refreshPermissions);
    // Autoplay changed somewhere (here or elsewhere): the panes read again.
    std::weak_ptr<bool> alive = alive_;
    autoplayEar_ = autoplayChanges::observe([this, alive] {
        if (!alive.expired()) bumpRevision();
    });
}

SettingsModel::~SettingsModel() {
    autoplayChanges::stopObserving(autoplayEar_);
    alive_.reset();
}

ChatSettingsState& SettingsModel::chat() {
    if (chat_) return *chat_;
    ChatSettingsState::Hooks hooks;
    hooks.readClipboard = []() -> std::optional<std::string> {
        const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    };
    hooks.clearClipboard = [] { QApplication::clipboard()->clear(QClipboard::Clipboard); };
    hooks.openPage = [](const std::string& page) { QDesktopServices::openUrl(QUrl(QString::fromStdString(page))); };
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
    shortcuts_ = std::move(shortcuts);
    emit changed();
}

AppModel* SettingsModel::app() const { return static_cast<AppModel*>(app_.data()); }

void SettingsModel::setTab(SettingsTab tab) {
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
    ++revision_;
    emit changed();
}

void SettingsModel::setPermissions(const SettingsPermissions& permissions) {
    if (permissions == permissions_) return; // an unchanged poll tells nobody
    permissions_ = permissions;
    emit changed();
}

void SettingsModel::set(const PrefKey& key, JSONValue value) {
    const bool on = value.boolValue().value_or(false);
    prefs_->set(key, std::move(value)); // clips "libraries", saves the file whole
    bumpRevision();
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
    if (applySideEffects && effects.setAppearance) {
        switch (theme) {
        case SettingsTheme::light:
            effects.setAppearance(Appearance::light);
            break;
        case SettingsTheme::dark:
            effects.setAppearance(Appearance::dark);
            break;
        case SettingsTheme::system:
            effects.setAppearance(std::nullopt);
            break;
        }
    }
    set(PrefKeys::theme, JSONValue::string(std::string(SettingsThemes::rawValue(theme))));
}

void SettingsModel::reveal(const std::string& anchor, bool highlight) {
    // A row inside a fold shows once its fold is open.
    if (anchor == "gemini" || anchor == "openrouter") chat().setMoreOpen(true);
    if (anchor.starts_with("aiApps")) chat().setOthersOpen(true);
    scrollTarget_ = anchor;
    if (highlight) highlighted_ = anchor;
    emit changed();
    if (!highlight || !after) return;
    std::weak_ptr<bool> alive = alive_;
    after(flashSeconds, [this, alive, anchor] {
        if (alive.expired() || highlighted_ != anchor) return;
        highlighted_.reset();
        emit changed();
    });
}

void SettingsModel::startPolling() {
    refreshPermissions();
    pollTimer_.start(); // restarts a running timer: one at most
}

void SettingsModel::stopPolling() { pollTimer_.stop(); }

void SettingsModel::refreshPermissions() {
    if (!readPermissions) return;
    std::weak_ptr<bool> alive = alive_;
    readPermissions([this, alive](MacPermissions::States states) {
        if (!alive.expired()) setPermissions(SettingsPermissions::from(states));
    });
}

void SettingsModel::allow(MacPermission permission) {
    // Nothing on this desktop asks the user: the desktop's own settings grant each one.
    Permissions::openSettings(permission);
    refreshPermissions();
}

std::string SettingsModel::shortVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? "0.1" : version.toStdString();
}

} // namespace roza
