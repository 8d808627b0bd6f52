#include "UI/Screens/Screens.h"

#include "app/plain/LaunchClock.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "library/FirstLibrary.h"
#include "UI/Dialogs/Dialogs.h"
#include "UI/Dialogs/RozaDialog.h"
#include "UI/Kit/KeyFocus.h"
#include "UI/Kit/OverlayStack.h"
#include "UI/Kit/ShortcutsState.h"
#include "UI/Kit/Sounds.h"
#include "UI/Model/AppModel.h"
#include "UI/Screens/LibraryFolderChoice.h"
#include "UI/Screens/WelcomeView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace roza {

namespace {

// Keeps the welcome the size of the content it covers.
class FollowSize : public QObject {
public:
    FollowSize(QWidget* content, QWidget* layer) : QObject(layer), layer_(layer) { content->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && layer_) layer_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> layer_;
};

Sounds::Event eventOf(WelcomeState::Cue cue) {
    switch (cue) {
    case WelcomeState::Cue::step:
        return Sounds::Event::onboardingStep;
    case WelcomeState::Cue::tap:
        return Sounds::Event::onboardingTap;
    case WelcomeState::Cue::complete:
        return Sounds::Event::onboardingComplete;
    }
    return Sounds::Event::onboardingTap;
}

} // namespace

Screens& Screens::shared() {
    static Screens* screens = new Screens; // lives for the process
    return *screens;
}

Screens::Screens() = default;
Screens::~Screens() = default;

WelcomeView* Screens::welcomeView() const { return static_cast<WelcomeView*>(view_.data()); }

AppModel* Screens::model() const { return model_.data(); }

bool Screens::isQuietRun() {
    return Environment::value("ROZA_SNAPSHOT").has_value() || Environment::value("ROZA_SPEED_REPORT").has_value();
}

std::string Screens::appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? std::string("0.0") : version.toStdString();
}

std::function<void(const std::string&, const JSONObject&, Prefs&)>& Screens::telemetry() {
    static std::function<void(const std::string&, const JSONObject&, Prefs&)> sender;
    return sender;
}

QWidget* Screens::mainWindow() const {
    if (content_) return content_->window();
    return Dialogs::hostWindow();
}

void Screens::install(AppModel& model, QWidget* content) {
    if (installed_) return;
    installed_ = true;
    model_ = &model;
    content_ = content;
    // The Ask AI panel, the feature tour and the shortcut trainer will answer their commands here,
    // and the "?" key open the trainer, once they are built.

    // While the welcome covers the window, the keyboard focus of the window's own controls stands aside.
    KeyFocus& focus = KeyFocus::shared();
    KeyFocus::Surroundings surroundings = focus.surroundings();
    auto over = surroundings.somethingOver;
    surroundings.somethingOver = [over] { return Screens::shared().welcome() != nullptr || (over && over()); };
    focus.setSurroundings(std::move(surroundings));

    ScreensLaunch::Hooks hooks;
    hooks.after = [this](double seconds, std::function<void()> work) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), this, std::move(work));
    };
    hooks.offMain = [](std::function<bool()> work, std::function<void(bool)> done) {
        ThreadPool::userInitiated().async([work = std::move(work), done = std::move(done)]() mutable {
            const bool answer = work();
            MainActor::post([done = std::move(done), answer] { done(answer); });
        });
    };
    hooks.quietRun = [] { return isQuietRun(); };
    hooks.welcomeCompleted = [this] {
        return model_ && model_->prefs()->value(PrefKeys::welcomeCompleted).boolValue() == std::optional<bool>(true);
    };
    hooks.firstLibraryStuck = [] { return FirstLibrary::stuck.load(); };
    hooks.libraryToCheck = [this]() -> std::optional<ScreensLaunch::Library> {
        if (!model_ || !model_->library() || !model_->canWriteLibrary()) return std::nullopt;
        return ScreensLaunch::Library{model_->library()->name, model_->library()->path};
    };
    hooks.showWelcome = [this] { showWelcome(false); };
    hooks.askForLibraryFolder = [this] { askForLibraryFolder(); };
    hooks.showMissingLibrary = [this](const std::string& name) { showMissingLibrary(name); };
    hooks.offerGuides = [this] { offerGuides(); };
    launch_ = std::make_unique<ScreensLaunch>(std::move(hooks));
    launch_->install();
}

void Screens::sendIfAllowed(const std::string& event, const JSONObject& payload) {
    if (!model_ || !WelcomeState::sharingAllowed(*model_->prefs())) return;
    if (auto& send = telemetry()) send(event, payload, *model_->prefs());
}

void Screens::showWelcome(bool still) {
    if (!model_) return;
    const std::string folder = model_->library() ? model_->library()->path.string() : std::string();
    welcomeShortcuts_ = std::make_unique<ShortcutsState>(model_->prefs(), std::nullopt, true);
    ShortcutsState* keys = welcomeShortcuts_.get();
    WelcomeState::Shortcuts shortcuts;
    shortcuts.stopRecording = [keys] { keys->stopRecording(); };
    shortcuts.restore = [keys](const WelcomeState::SavedKeys& saved) { keys->restore({saved.keys, saved.off}); };
    shortcuts.countOn = [keys] { return keys->onCount(); };
    shortcuts.bumpRevision = [keys] { keys->applyAndAnnounce(); };
    WelcomeState::Track track;
    if (still)
        track = [](const std::string&, const JSONObject&) {};
    else
        track = [this](const std::string& event, const JSONObject& payload) { sendIfAllowed(event, payload); };
    delete view_;
    welcome_ = std::make_unique<WelcomeState>(model_->prefs(), folder, std::move(shortcuts), std::move(track));
    WelcomeState& state = *welcome_;
    state.still = still;
    QPointer<QWidget> window(mainWindow());
    QPointer<AppModel> model(model_);
    state.chooser = [window, model](std::function<void(std::optional<std::string>)> done) {
        if (!model) return done(std::nullopt);
        LibraryFolderChoice::chooseAndOpen(*model, window, std::move(done));
    };
    state.done = [this] { QTimer::singleShot(0, this, [this] { finishWelcome(); }); };
    state.play = [](WelcomeState::Cue cue) {
        Sounds::onMain([cue](Sounds& sounds) { sounds.playEvent(eventOf(cue)); });
    };
    if (content_) {
        view_ = new WelcomeView(state, *keys, content_);
        OverlayStack::place(view_, content_, OverlayStack::Level::welcome);
        view_->setGeometry(content_->rect());
        new FollowSize(content_, view_);
        view_->show();
        view_->setFocus();
    }
    state.changed = [this](bool animated) {
        if (WelcomeView* view = welcomeView()) view->stateChanged(animated);
    };
    emit welcomeChanged();
}

void Screens::useStillShortcuts() {
    if (!welcome_ || !content_) return;
    welcomeShortcuts_ = ShortcutsState::still();
    ShortcutsState* keys = welcomeShortcuts_.get();
    WelcomeState::Shortcuts shortcuts;
    shortcuts.stopRecording = [keys] { keys->stopRecording(); };
    shortcuts.restore = [keys](const WelcomeState::SavedKeys& saved) { keys->restore({saved.keys, saved.off}); };
    shortcuts.countOn = [keys] { return keys->onCount(); };
    shortcuts.bumpRevision = [keys] { keys->applyAndAnnounce(); };
    welcome_->replaceShortcuts(std::move(shortcuts));
    delete view_;
    view_ = new WelcomeView(*welcome_, *keys, content_);
    OverlayStack::place(view_, content_, OverlayStack::Level::welcome);
    view_->setGeometry(content_->rect());
    new FollowSize(content_, view_);
    view_->show();
}

void Screens::finishWelcome() {
    if (view_) view_->deleteLater();
    view_ = nullptr;
    welcome_.reset();
    welcomeShortcuts_.reset();
    emit welcomeChanged();
    if (launch_) launch_->welcomeFinished();
}

void Screens::showFolderQuestion(const std::string& title, const char* message, const std::string& second,
                                 std::function<void()> action) {
    QWidget* content = Dialogs::contentView(mainWindow());
    if (!content) return;
    std::vector<DialogButton> buttons{DialogButton::make("Not now", DialogButton::Style::secondary, [] {}),
                                      DialogButton::make(second, DialogButton::Style::primary, std::move(action))};
    const QString shownTitle = QString::fromStdString(title);
    const QString shownMessage = message;
    Dialogs::show(
        content, title, std::move(buttons), 1, false, [] {},
        [&](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(shownTitle, shownMessage, WindowFit::Rule{360}, false, session, nullptr);
        });
}

void Screens::askForLibraryFolder() {
    QPointer<AppModel> model(model_);
    QPointer<QWidget> window(mainWindow());
    showFolderQuestion(chooseFolderTitle(), chooseFolderMessage(), "Choose folder", [model, window] {
        if (model) LibraryFolderChoice::chooseLibraryFolder(*model, window);
    });
}

void Screens::showMissingLibrary(const std::string& name) {
    QPointer<AppModel> model(model_);
    showFolderQuestion(missingTitle(name), missingMessage(), "Start a new library", [model] {
        if (model) LibraryFolderChoice::startNewLibrary(*model);
    });
}

void Screens::offerGuides() {
    // What's new, the feature tour and the tips are offered here once they are built.
    LaunchClock::shared().mark("whats-new");
}

} // namespace roza
