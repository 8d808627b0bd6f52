#include "UI/Screens/Screens.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "chat/Chat.h"
#include "chat/ChatSession.h"
#include "desktop/NetworkWatch.h"
#include "desktop/Permissions.h"
#include "desktop/TextFields.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KeyFocus.h"
#include "kit/menu/MenuController.h"
#include "kit/OverlayStack.h"
#include "kit/ScreenSheet.h"
#include "kit/ShortcutsState.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "library/FirstLibrary.h"
#include "model/AppModel.h"
#include "prefs/LaunchClock.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/FullView/Viewer.h"
#include "UI/Screens/FeatureTour.h"
#include "UI/Screens/FeedbackCard.h"
#include "UI/Screens/FeedbackControls.h"
#include "UI/Screens/LibraryFolderChoice.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Screens/ShortcutTrainerCard.h"
#include "UI/Screens/TipHost.h"
#include "UI/Screens/WelcomeView.h"
#include "UI/Screens/WhatsNewCard.h"
#include "updates/Telemetry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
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

void Screens::setChat(std::shared_ptr<ChatScreenModel> chat) {
    chat_ = std::move(chat);
    watchChat();
    emit chatChanged();
}

void Screens::watchChat() {
    disconnect(chatWatch_);
    const bool open = chat_ && chat_->open();
    if (open != chatOpen_) {
        chatOpen_ = open;
        emit chatOpenChanged(open);
    }
    if (!chat_) return;
    chatWatch_ = connect(chat_.get(), &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        if (field != ChatScreenModel::Field::open || !chat_ || chat_->open() == chatOpen_) return;
        chatOpen_ = chat_->open();
        emit chatOpenChanged(chatOpen_);
        if (!chatOpen_) railClosed();
    });
}

void Screens::toggleChat() {
    if (!chat_) return;
    chat_->toggle();
    const Sounds::Event event = chat_->open() ? Sounds::Event::panelOpen : Sounds::Event::panelClose;
    Sounds::onMain([event](Sounds& sounds) { sounds.playEvent(event); });
}

std::unique_ptr<Chat> Screens::makeChat() const {
    if (!chat_ || !model_) return nullptr;
    return Chat::live(model_->prefs());
}

WelcomeView* Screens::welcomeView() const { return static_cast<WelcomeView*>(view_.data()); }

AppModel* Screens::model() const { return model_.data(); }

bool Screens::coversWindow() {
    // An open item has the keys, whatever it shows: Space plays and pauses its video, Escape takes
    // the window back to the library, and Tab walks the window's own chain of fields, which leaves
    // the library under the view out (LibraryMiddle).
    const Viewer& viewer = Viewer::shared();
    return shared().welcome() != nullptr || viewer.look() || viewer.fullID();
}

bool Screens::isQuietRun() {
    return Environment::value("ROZA_SNAPSHOT").has_value() || Environment::value("ROZA_SPEED_REPORT").has_value();
}

std::string Screens::appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? std::string("0.0") : version.toStdString();
}

Telemetry::Poster& Screens::telemetry() {
    static Telemetry::Poster poster;
    return poster;
}

QWidget* Screens::mainWindow() const {
    if (content_) return content_->window();
    return Dialogs::hostWindow();
}

void Screens::install(AppModel& model, QWidget* content) {
    // A window made after the one the coordinator served has gone (a run makes one; a test program
    // many) has its sheets and the welcome from then on; what is set up once stays.
    if (installed_ && content_) return;
    model_ = &model;
    content_ = content;
    if (installed_) return;
    installed_ = true;
    // The Ask AI rail's model lives as long as the coordinator.
    setChat(std::make_shared<ChatScreenModel>(model.prefs(), nullptr, ChatSessionStore::forChannel()));
    // The Ask AI panel, the feature tour and the keyboard shortcuts answer their commands here, and
    // the "?" key opens the trainer, for the life of the process.
    commands_ = Command::observe([this](Command command) {
        if (command == Command(Command::featureTour)) showTour(false, 0);
        if (command == Command(Command::keyboardShortcuts)) showTrainer(true, 0, false);
        if (command == Command(Command::toggleChat)) toggleChat();
        if (command == Command(Command::feedback)) showFeedback(std::nullopt);
    });
    // The mail program has had the last run's feedback pictures. The network is watched from after
    // the launch's reveal (the desktop's system bus is not met on the way to the first cards); a Send
    // before that starts the watch itself.
    if (!isQuietRun()) FeedbackState::removeOldPictures();
    Dialogs::spotMarker = [](QWidget* button, const std::string& name) { ScreenSpots::mark(button, name); };
    Dialogs::spotPart = [](const QWidget* owner, const std::string& name, const QRectF& rect) {
        ScreenSpots::recordPart(owner, QTransform(), name, rect);
    };
    keyMonitor_ = KeyMonitors::add([this](const QKeyEvent& event) { return questionKey(event); });

    // While the welcome, quick look or an open item covers the window, the keyboard focus of the
    // window's own controls stands aside.
    KeyFocus& focus = KeyFocus::shared();
    KeyFocus::Surroundings surroundings = focus.surroundings();
    auto over = surroundings.somethingOver;
    surroundings.somethingOver = [over] { return coversWindow() || (over && over()); };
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
    if (!model_ || !telemetry()) return;
    Telemetry{model_->prefs(), telemetry()}.signalIfAllowed(event, payload);
}

void Screens::showWelcome(bool still) {
    if (!model_) return;
    const std::string folder = model_->library() ? model_->library()->path.string() : std::string();
    // The welcome shown before goes first: its shortcut recorders let go of the keys they were given
    // as they go.
    delete view_;
    welcomeShortcuts_ = std::make_unique<ShortcutsState>(model_->prefs(), std::nullopt, true);
    ShortcutsState* keys = welcomeShortcuts_.get();
    WelcomeState::Track track;
    if (still)
        track = [](const std::string&, const JSONObject&) {};
    else
        track = [this](const std::string& event, const JSONObject& payload) { sendIfAllowed(event, payload); };
    welcome_ = std::make_unique<WelcomeState>(model_->prefs(), folder, welcomeHooks(*keys), std::move(track));
    WelcomeState& state = *welcome_;
    state.still = still;
    const Permissions::Session session = Permissions::session();
    state.watchesOtherApps = session.watchesOtherApps;
    state.keysReachOtherApps = session.keysReachOtherApps;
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
        OverlayStack::show(view_);
        view_->setFocus();
    }
    state.changed = [this](bool animated) {
        if (WelcomeView* view = welcomeView()) view->stateChanged(animated);
    };
    emit welcomeChanged();
}

WelcomeState::Shortcuts Screens::welcomeHooks(ShortcutsState& keys) {
    ShortcutsState* state = &keys;
    WelcomeState::Shortcuts shortcuts;
    shortcuts.stopRecording = [state] { state->stopRecording(); };
    shortcuts.restore = [state](const WelcomeState::SavedKeys& saved) { state->restore({saved.keys, saved.off}); };
    shortcuts.countOn = [state] { return state->onCount(); };
    shortcuts.bumpRevision = [state] { state->applyAndAnnounce(); };
    return shortcuts;
}

void Screens::useStillShortcuts() {
    if (!welcome_ || !content_) return;
    delete view_; // before the keys its recorders let go of
    welcomeShortcuts_ = ShortcutsState::still();
    ShortcutsState* keys = welcomeShortcuts_.get();
    welcome_->replaceShortcuts(welcomeHooks(*keys));
    view_ = new WelcomeView(*welcome_, *keys, content_);
    OverlayStack::place(view_, content_, OverlayStack::Level::welcome);
    view_->setGeometry(content_->rect());
    new FollowSize(content_, view_);
    OverlayStack::show(view_);
}

void Screens::finishWelcome() {
    // The welcome is over at once; its view fades away with what it draws from.
    auto kept = std::make_shared<std::pair<std::unique_ptr<ShortcutsState>, std::unique_ptr<WelcomeState>>>(
        std::move(welcomeShortcuts_), std::move(welcome_));
    if (WelcomeView* view = welcomeView()) view->leave(std::move(kept));
    view_ = nullptr;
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
    showFolderQuestion(chooseFolderTitle(), chooseFolderMessage().c_str(), "Choose folder", [model, window] {
        if (model) LibraryFolderChoice::chooseLibraryFolder(*model, window);
    });
}

void Screens::showMissingLibrary(const std::string& name) {
    QPointer<AppModel> model(model_);
    showFolderQuestion(missingTitle(name), missingMessage(), "Start a new library", [model] {
        if (model) LibraryFolderChoice::startNewLibrary(*model);
    });
}

Prefs* Screens::prefs() const { return model_ ? model_->prefs().get() : nullptr; }

FeatureTourCard* Screens::tourCard() const { return tourCard_.data(); }

WhatsNewCard* Screens::whatsNewCard() const { return whatsNewCard_.data(); }

namespace {

bool isTrue(const JSONValue& value) { return value.boolValue() == std::optional<bool>(true); }

std::optional<ReleaseNote> runningNote() {
    return ReleaseNote::forVersion(Screens::appVersion(), ReleaseNote::load(WhatsNewCard::releasesFolder()));
}

std::string seenVersion(const std::optional<ReleaseNote>& note) {
    return ReleaseNote::seenMark(Screens::appVersion(), note);
}

} // namespace

void Screens::offerGuides() {
    if (model_ && !welcome_) {
        Prefs& stored = *prefs();
        const std::optional<ReleaseNote> note = runningNote();
        const std::string version = note ? note->version : appVersion();
        const auto decision = ReleaseNote::launchDecision(stored.value(PrefKeys::changelogSeenVersion),
                                                          stored.value(PrefKeys::onboardingComplete), version);
        using Launch = ReleaseNote::Launch;
        if (decision == Launch::show && note) {
            QPointer<Screens> self(this);
            QTimer::singleShot(0, this, [this] {
                if (!ScreenSheet::anyOpen(mainWindow())) showWhatsNew(true, 0);
            });
        } else {
            if (decision == Launch::recordQuietly && !isQuietRun())
                stored.set(PrefKeys::changelogSeenVersion, JSONValue::string(seenVersion(note)));
            if (!offerTour()) offerTip();
        }
    }
    LaunchClock::shared().mark("whats-new");
}

bool Screens::tourDue(const JSONValue& onboardingComplete, const JSONValue& tourSeen) {
    return isTrue(onboardingComplete) && !isTrue(tourSeen);
}

bool Screens::offerTour() {
    if (!model_ || welcome_ || isQuietRun()) return false;
    Prefs& stored = *prefs();
    if (!tourDue(stored.value(PrefKeys::onboardingComplete), stored.value(PrefKeys::tourSeen))) return false;
    QTimer::singleShot(140, this, [this] {
        if (!ScreenSheet::anyOpen(mainWindow())) showTour(true, 0);
    });
    return true;
}

void Screens::offerTip() {
    if (!model_ || welcome_ || isQuietRun()) return;
    Prefs& stored = *prefs();
    const auto tip = Tip::next(stored.value(PrefKeys::tipsSeen), stored.value(PrefKeys::onboardingComplete),
                               stored.value(PrefKeys::tourSeen), Tip::all(Permissions::session().watchesOtherApps));
    if (!tip) return;
    QTimer::singleShot(1200, this, [this, tip = *tip] {
        if (!ScreenSheet::anyOpen(mainWindow())) showTip(tip, true);
    });
}

void Screens::showWhatsNew(bool record, int startPage) {
    const std::optional<ReleaseNote> note = runningNote();
    const auto folder = WhatsNewCard::releasesFolder();
    QImage picture = note ? WhatsNewCard::releasePicture(note->version, folder) : QImage();
    const auto pages = WhatsNewCard::pages(note, appVersion());
    auto pager = std::make_shared<WhatsNewPager>(int(pages.size()), startPage);
    auto holder = std::make_shared<std::weak_ptr<ScreenSheet>>();
    const auto closeSheet = [holder] {
        if (auto sheet = holder->lock()) sheet->close(false);
    };
    auto* card = new WhatsNewCard(note, appVersion(), std::move(picture), pager, closeSheet, folder);
    QPointer<Screens> self(this);
    // Closed any way at all ("Maybe later" too), a What's New shown at launch stores its version and
    // hands on to the tour; the tour, skipped or done, counts as seen, and a tip waits for a later
    // launch. So a first start meets What's New and the tour, and the second the tip.
    auto onClose = [self, record, note] {
        if (!record || !self) return;
        if (Prefs* stored = self->prefs(); stored && !isQuietRun())
            stored->set(PrefKeys::changelogSeenVersion, JSONValue::string(seenVersion(note)));
        self->offerTour();
    };
    auto sheet = ScreenSheet::present("whats-new", mainWindow(), true, std::move(onClose), card);
    if (!sheet) return;
    *holder = sheet;
    whatsNewCard_ = card;
    std::weak_ptr<ScreenSheet> weak = sheet;
    QPointer<WhatsNewCard> shown(card);
    sheet->onReturn = [weak, pager, shown] {
        auto held = weak.lock();
        if (!held) return;
        if (pager->onLast()) {
            held->close(false);
            return;
        }
        pager->advance();
        if (shown) shown->pageChanged(true);
    };
    watchWhatsNew(sheet);
}

void Screens::showFeedback(std::optional<FeedbackKind> kind) {
    if (!model_) return;
    std::shared_ptr<Prefs> stored = model_->prefs();
    auto state =
        std::make_shared<FeedbackState>([stored](const std::optional<std::string>& topic, const std::string& message,
                                                 FeedbackState::Answered answered) {
            return Telemetry{stored, Telemetry::post}.sendFeedback(topic, message, std::move(answered));
        });
    state->setKind(kind);
    state->online = [] { return NetworkWatch::online(); };
    state->choose = [] { return choosePictures(); };
    state->notice = [](const std::string& title, const std::string& line) { Toasts::shared().showNotice(title, line); };
    auto* card = new FeedbackCard(state);
    auto sheet = ScreenSheet::present("feedback", mainWindow(), true, {}, card);
    feedbackForStill_ = state;
    if (!sheet) return;
    std::weak_ptr<ScreenSheet> weak = sheet;
    state->close = [weak] {
        if (auto held = weak.lock()) held->close(false);
    };
}

FeedbackState::Pictures Screens::choosePictures() {
    // The desktop's open panel for picture files, several at a time, with "Add" on its choosing
    // button, modal until it is answered. A scripted sweep answers it as a cancelling user.
    QWidget* window = Screens::shared().mainWindow();
    QFileDialog panel(window && window->isVisible() ? window : nullptr, QStringLiteral("Choose pictures to add"));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setNameFilter(QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.tif *.tiff *.heic *.heif *.bmp "
                                       "*.avif)"));
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    panel.setWindowModality(Qt::ApplicationModal);
    FeedbackState::Pictures pictures;
    if (panel.exec() != QDialog::Accepted) return pictures;
    // What reads as a picture, in the panel's order; a file that does not is passed over.
    for (const QString& file : panel.selectedFiles())
        if (auto picture = pictureFromFile(file.toStdString())) pictures.push_back(std::move(*picture));
    return pictures;
}

void Screens::watchWhatsNew(const std::shared_ptr<ScreenSheet>& sheet) {
    whatsNewWatch_.stop();
    whatsNewWatch_.disconnect();
    whatsNewWatch_.setInterval(400);
    std::weak_ptr<ScreenSheet> weak = sheet;
    connect(&whatsNewWatch_, &QTimer::timeout, this, [this, weak] {
        auto held = weak.lock();
        if (!held || held->closed()) {
            whatsNewWatch_.stop();
            return;
        }
        // Another sheet or an in-window dialog came up: What's New gives way without recording.
        bool other = false;
        for (const auto& [id, open] : ScreenSheet::openSheets())
            if (id != "whats-new") other = true;
        if (other || Dialogs::isShowing(mainWindow())) held->close(true);
    });
    whatsNewWatch_.start();
}

void Screens::showTour(bool record, int startPage) {
    TipHost::shared().hide(false);
    // The capture page says how this session captures, as the desktop lets it: a shortcut from any
    // app only where the desktop hears keys in other apps and a capture key is set.
    const Permissions::Session session = Permissions::session();
    const Prefs* stored = prefs();
    const bool tray = session.tray && (!stored || stored->flag(PrefKeys::menuBarIcon));
    const bool keysSet = !stored || ShortcutsState::onCount(*stored) > 0;
    tour_ = std::make_shared<TourState>(TourPage::all(session.keysReachOtherApps && keysSet, tray), startPage);
    tour_->still = isQuietRun();
    auto holder = std::make_shared<std::weak_ptr<ScreenSheet>>();
    const auto closeSheet = [holder] {
        if (auto sheet = holder->lock()) sheet->close(false);
    };
    auto* card = new FeatureTourCard(tour_, closeSheet);
    QPointer<Screens> self(this);
    auto onClose = [self, record] {
        if (!self) return;
        self->tour_.reset();
        if (!record || isQuietRun()) return;
        // Nothing follows the tour: a launch starts one guide, and the tour after What's New is the
        // only one that follows another. The tip waits for a later launch.
        if (Prefs* stored = self->prefs()) stored->set(PrefKeys::tourSeen, JSONValue::boolean(true));
    };
    auto sheet = ScreenSheet::present("tour", mainWindow(), true, std::move(onClose), card);
    if (!sheet) return;
    *holder = sheet;
    tourCard_ = card;
    QPointer<FeatureTourCard> shown(card);
    sheet->onReturn = [shown] {
        if (shown) shown->nextStep();
    };
}

void Screens::showTip(const Tip& tip, bool record) {
    QPointer<Screens> self(this);
    const auto markSeen = [self, record, id = tip.id] {
        if (!record || !self || isQuietRun()) return;
        if (Prefs* stored = self->prefs())
            stored->set(PrefKeys::tipsSeen, Tip::markingSeen(id, stored->value(PrefKeys::tipsSeen)));
    };
    TipHost::shared().show(
        tip, mainWindow(),
        [self, markSeen, page = tip.tourPage] {
            markSeen();
            if (self) self->showTour(false, TourPage::indexOf(page));
        },
        markSeen);
}

ShortcutTrainerCard* Screens::trainerCard() const { return trainerCard_.data(); }

void Screens::showTrainer(bool toggle, int startIndex, bool showAll) {
    if (toggle)
        if (auto open = ScreenSheet::open("shortcuts")) {
            open->close(false);
            return;
        }
    // The capture rows carry the user's own hot keys, and say where they work in this session.
    std::vector<ShortcutGroup> groups = ShortcutGroup::inThisSession(
        prefs() ? ShortcutGroup::withCaptureKeys(*prefs(), ShortcutGroup::all()) : ShortcutGroup::all(),
        Permissions::session().watchesOtherApps);
    auto state = std::make_shared<TrainerState>(TrainerShortcut::all(), startIndex);
    state->still = isQuietRun();
    state->setShowAll(showAll);
    state->playDone = [] { Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::onboardingTap); }); };
    trainerForStill_ = state;
    auto holder = std::make_shared<std::weak_ptr<ScreenSheet>>();
    const auto closeSheet = [holder] {
        if (auto sheet = holder->lock()) sheet->close(false);
    };
    auto* card = new ShortcutTrainerCard(state, std::move(groups), closeSheet);
    QPointer<Screens> self(this);
    auto onClose = [self, state] {
        state->stopDemo();
        if (self) self->removeTrainerKeys();
    };
    auto sheet = ScreenSheet::present("shortcuts", mainWindow(), true, std::move(onClose), card);
    if (sheet) {
        *holder = sheet;
        trainerCard_ = card;
        sheet->onReturn = [holder, state] {
            if (!state->showAll() && !state->isLast()) {
                state->goTo(state->index() + 1);
                return;
            }
            if (auto open = holder->lock()) open->close(false);
        };
    }
    // The trainer's own keys: it sees every key while its sheet is the one up and no menu is open.
    removeTrainerKeys();
    std::weak_ptr<ScreenSheet> weak = sheet;
    const auto ours = [weak] {
        auto open = weak.lock();
        return open && !open->closed() && ScreenSheet::open("shortcuts") == open && !MenuController::shared().isOpen();
    };
    trainerKeys_ = KeyMonitors::add([ours, state](const QKeyEvent& event) {
        if (!ours()) return false;
        const TrainerKeyEvent read = trainerKeyEvent(event);
        const bool used = state->handleKey(read);
        return used && read.type != TrainerKeyEvent::Type::modifiersChanged;
    });
    // A chord the trainer takes is its own, not a menu's: Ctrl+Shift+N on its lesson makes no board.
    trainerClaim_ = KeyMonitors::addShortcutClaim([ours, state](const QKeyEvent& event) {
        if (!ours() || state->showAll()) return false;
        const TrainerKeyEvent read = trainerKeyEvent(event);
        if (read.type != TrainerKeyEvent::Type::keyDown) return false;
        return !(read.macKeyCode && TrainerState::isPassKey(*read.macKeyCode) && read.modifiers.empty());
    });
    trainerKeyUps_ = KeyMonitors::addKeyUp([ours, state](const QKeyEvent& event) {
        // Until a key goes down on the lesson, what is let go was held from before it opened: the
        // keys of the shortcut or the "?" that opened it. Letting them go is no try, and the demo
        // goes on with the lesson's keys shown.
        if (!ours() || !state->live()) return;
        const TrainerKeyEvent read = trainerKeyEvent(event);
        if (read.type == TrainerKeyEvent::Type::modifiersChanged)
            state->handleKey(read); // a modifier let go
        else
            state->release(TrainerKeyboard::heldKeyIds(read));
    });
}

void Screens::removeTrainerKeys() {
    if (trainerKeys_) KeyMonitors::remove(*trainerKeys_);
    if (trainerKeyUps_) KeyMonitors::removeKeyUp(*trainerKeyUps_);
    if (trainerClaim_) KeyMonitors::removeShortcutClaim(*trainerClaim_);
    trainerKeys_.reset();
    trainerKeyUps_.reset();
    trainerClaim_.reset();
}

bool Screens::questionKey(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Question && event.text() != QStringLiteral("?")) return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (event.isAutoRepeat() || welcome_ || MenuController::shared().isOpen()) return false;
    QWidget* window = mainWindow();
    if (!window || ScreenSheet::anyOpen(window) || QApplication::activeWindow() != window) return false;
    if (isTextField(window->focusWidget())) return false;
    showTrainer(false, 0, false);
    return true;
}

void Screens::railClosed() {
    if (!model_ || Viewer::shared().fullID()) return;
    if (model_->inspectorOpen()) model_->setInspectorOpen(false);
}

} // namespace roza
