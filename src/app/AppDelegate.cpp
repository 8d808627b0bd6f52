#include "app/AppDelegate.h"

#include "app/CaptureDesk.h"
#include "app/CommandTarget.h"
#include "app/CopyNotAnswering.h"
#include "app/DesktopHotKeys.h"
#include "app/LaunchReport.h"
#include "app/LaunchReveal.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/MemoryTrimSystem.h"
#include "app/QuitOnSignal.h"
#include "app/ScrollWatch.h"
#include "app/SingleInstance.h"
#include "app/SnapshotWindows.h"
#include "app/StatusItem.h"
#include "bridge/CaptureCommands.h"
#include "desktop/FrameHeadroomSystem.h"
#include "desktop/NetworkWatch.h"
#include "desktop/RunEnd.h"
#include "kit/AppearanceFollow.h"
#include "kit/design/Appearance.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KeyFocus.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/ShortcutsState.h"
#include "kit/Sounds.h"
#include "kit/TokenSheet.h"
#include "library/JournalBases.h"
#include "model/AppModel.h"
#include "model/CloudBackupState.h"
#include "platform/CrashLog.h"
#include "prefs/AppIconReset.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "prefs/HotKeys.h"
#include "prefs/LaunchClock.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Screens/Screens.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Shelf/ShelfWatch.h"
#include "updates/Telemetry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

namespace roza {

namespace {

// The application-wide appearance: ROZA_APPEARANCE when it is exactly "dark" or "light", else the
// preference "theme" ("light", "dark"; "system" and any other word follow the desktop).
std::optional<Appearance> themeOfTheRun() {
    const auto forced = Environment::value("ROZA_APPEARANCE");
    if (forced == "dark") return Appearance::dark;
    if (forced == "light") return Appearance::light;
    return Appearances::fromThemeWord(Prefs::load(Channel::current())->text(PrefKeys::theme));
}

// The visible and settled cards of the grid in `window`, found once (depth first) and held weakly.
std::function<std::pair<std::size_t, std::size_t>()> gridCardsOf(QWidget* window) {
    return [held = QPointer<QWidget>(window), canvas = QPointer<GridCanvas>()]() mutable {
        if (!canvas && held) canvas = findGridCanvas(held);
        if (!canvas || !canvas->window()) return std::pair<std::size_t, std::size_t>{0, 0};
        const auto [shown, settled] = canvas->visibleCards();
        return std::pair<std::size_t, std::size_t>{static_cast<std::size_t>(shown), static_cast<std::size_t>(settled)};
    };
}

} // namespace

// --- the deferred steps ----------------------------------------------------------------------------

void DeferredSteps::afterReveal(std::string name, std::function<void()> step) {
    afterRevealUntilDone(std::move(name), [step = std::move(step)](const std::function<void()>& done) {
        step();
        done();
    });
}

void DeferredSteps::afterRevealUntilDone(std::string name, std::function<void(std::function<void()> done)> step) {
    LaunchReveal::afterRevealUntilDone(
        [ran = ran_, name = std::move(name), step = std::move(step)](std::function<void()> done) {
            ran->push_back(name);
            step(std::move(done));
        });
}

// --- the delegate -------------------------------------------------------------------------------

AppDelegate::AppDelegate(Options options) : options_(std::move(options)) {
    if (options_.instanceName.isEmpty()) options_.instanceName = SingleInstance::currentSocketName();
    if (!options_.terminate) options_.terminate = [] { QTimer::singleShot(0, [] { QCoreApplication::quit(); }); };
    instance_ = new SingleInstance(options_.instanceName, this);
    connect(instance_, &SingleInstance::activateRequested, this, &AppDelegate::activateFromSecondStart);
    connect(instance_, &SingleInstance::tokenSheetRequested, this, &AppDelegate::showTokenSheet);
    asksForTokenSheet_ = QCoreApplication::arguments().contains(QString::fromLatin1(tokenSheetFlag));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationDidBecomeActive();
    });
    buildLaunch();
}

AppDelegate::~AppDelegate() {
    HotKeys::unregisterHotKeys();
    delete menuBar_;
}

QWidget* AppDelegate::window() const { return window_.get(); }

QWidget* AppDelegate::currentWindow() { return MainWindow::current(); }

bool AppDelegate::backgroundSnapshot() const { return Kit::readSnapshotBackgroundFlag(); }

const std::vector<std::string>& AppDelegate::deferredStepNames() {
    static const std::vector<std::string> names = {"scroll-watch", "frame-watch",   "app-icon",
                                                   "status-item",  "hot-keys",      "capture",
                                                   "shelf",        "network-watch", "journal-bases"};
    return names;
}

void AppDelegate::applicationDidFinishLaunching() { launch_.run(); }

void AppDelegate::buildLaunch() {
    LaunchClock& clock = LaunchClock::shared();
    // Told to end while a step waited in a loop of its own, the launch goes no further.
    launch_.setEndedWhen(QuitOnSignal::heardBeforeTheRun);
    launch_.add("launching", [&clock] {
        clock.mark("launching");
        LaunchReport::startMeter();
    });
    launch_.addStopping("single-instance", [this] {
        // A background snapshot run never brings the other copy forward; it only says why it ends.
        const bool background = backgroundSnapshot();
        const auto request = background           ? SingleInstance::Request::hello
                             : asksForTokenSheet_ ? SingleInstance::Request::showTokenSheet
                                                  : SingleInstance::Request::activate;
        for (;;) {
            if (!instance_->refuseSecondCopy(request)) return LaunchSequence::Next::goOn;
            const auto other = static_cast<long long>(instance_->otherProcessId());
            if (background) {
                RunEnd::say("[snapshot] another " + Channel::current().id + " is " +
                            (instance_->otherIsNotAnswering() ? "not answering" : "running") + " (" +
                            std::to_string(other) + "): quitting");
            }
            if (background || !instance_->otherIsNotAnswering()) break;
            // Told to end while it waited for that copy's answer: every loop has ended, and a window
            // asking what to do would return at once.
            if (QuitOnSignal::heardBeforeTheRun()) break;
            // The window comes before the theme step: it takes the run's look now, dark on a dark
            // desktop or with the dark theme, where it kept Qt's light grey.
            Appearances::setApplicationOwn(themeOfTheRun());
            AppearanceFollow::applyPalette();
            // A copy that holds the socket but does not answer. This one neither ends without a word nor
            // opens the library beside it: both copies rewrite the library's files, and the stuck one
            // would write what it holds over what was done here once it goes on. Quit leaves it as it
            // is; Try Again asks once more: once that copy has gone on or ended, this start hands over
            // or opens its own window.
            const auto why = instance_->otherAnswersUnsoundly() ? CopyNotAnswering::Why::unsound
                             : instance_->otherIsStopped()      ? CopyNotAnswering::Why::stopped
                                                                : CopyNotAnswering::Why::silent;
            const bool tryAgain = Dialogs::alertFallback(
                CopyNotAnswering::alert(Channel::current().name, other, why, instance_->waitForAnswer()));
            if (!tryAgain) break;
        }
        options_.terminate();
        return LaunchSequence::Next::stop;
    });
    launch_.add("prefs", [] {
        auto prefs = Prefs::load(Channel::current());
        prefs->keepOldHotkeys();
        prefs->keepHotkeysInUse();
    });
    launch_.add("name", [this] {
        // The desktop entry's name and version stand where the Mac's bundle keeps them.
        const QString name = QCoreApplication::applicationName();
        name_ = name.isEmpty() ? Channel::current().name : name.toStdString();
        const QString version = QCoreApplication::applicationVersion();
        version_ = version.isEmpty() ? "?" : version.toStdString();
    });
    launch_.add("menu", [this, &clock] {
        delete menuBar_;
        menuBar_ = MainMenu::build(name_);
        clock.mark("menu");
    });
    launch_.add("theme", [&clock] {
        Appearances::setApplicationOwn(themeOfTheRun());
        // Qt's own drawing (the menu row and its menus) in the same appearance, in front look when
        // a background rendering check asks for it.
        AppearanceFollow::applyPalette();
        clock.mark("theme");
    });
    launch_.add("diagnostics", [&clock] {
        CrashLog::installUncaughtExceptionHandler();
        // The welcome's allowed events go out as usage signals.
        Screens::telemetry() = Telemetry::post;
        clock.mark("diagnostics");
    });
    launch_.add("sounds", [] {
        Sounds& sounds = Sounds::shared();
        if (!sounds.quiet() && !sounds.isLoaded()) sounds.preload();
    });
    launch_.add("environment", [this] { environment_ = Environment::snapshot(); });
    launch_.add("window", [this, &clock] {
        // A save the window's paste announces before the deferred steps run shows its toast too.
        installCaptureNotice();
        window_ = std::make_unique<MainWindow>();
        window_->setWindowIcon(StatusItem::applicationIcon());
        if (menuBar_) {
            window_->setMenuBar(menuBar_); // the window owns it from here
            // A capture shortcut may not take keys one of its rows uses.
            MainMenu::installShortcutChecks(menuBar_);
            menuBar_ = nullptr;
        }
        clock.mark("window-made");
        MainWindow::setCurrent(window_.get());
        MainWindowSlot::set(window_.get());
        QPointer<QWidget> current(window_.get()); // empty once the window is gone
        installWindowCommandActions([current] { return current.data(); }, [this] { return backgroundSnapshot(); });
        // Closing only hides the window while the tray icon can bring it back; otherwise it quits.
        MainWindow::statusItemShown = [] { return StatusItem::isShown(); };
    });
    launch_.add("key-focus", [] {
        KeyFocus& focus = KeyFocus::shared();
        if (!focus.monitorInstalled()) focus.installMonitor();
    });
    launch_.add("reveal", [this] { LaunchReveal::begin(window_.get()); });
    launch_.add("show", [this] {
        if (backgroundSnapshot()) {
            window_->setAttribute(Qt::WA_ShowWithoutActivating);
            window_->show();
            window_->placeWindowButtons();
        } else {
            window_->show();
            window_->raise();
            window_->placeWindowButtons();
            window_->activateWindow();
        }
    });
    launch_.add("window-shown", [this, &clock] {
        clock.mark("window-shown");
        MainWindow* window = window_.get();
        LaunchReport::watch({window,
                             [window]() -> std::optional<std::size_t> {
                                 const auto& reading = window->model().reading();
                                 if (!reading) return std::nullopt;
                                 return reading->manifest().items.size();
                             },
                             gridCardsOf(window)});
    });
    launch_.add("deferred", [this] {
        StatusItem::readMenuIconsAhead(); // before the "status-item" step makes the menu
        queueDeferredSteps();
    });
    // "settings" opens the settings window on General; "backUpNow" backs the open library up (or turns
    // backup on); every other command is left to its own observers.
    launch_.add("commands", [this] {
        SettingsWindow::setAppModelSource([]() -> AppModel* {
            MainWindow* main = MainWindow::current();
            return main ? &main->model() : nullptr;
        });
        SettingsModel::installStatusItemRefresh(
            [this] { StatusItem::update(*Prefs::load(Channel::current()), name_, version_); });
        commands_ = Command::observe([](Command command) {
            if (command == Command::settings) SettingsWindow::open(SettingsTab::general);
            if (command == Command::backUpNow) CloudBackupState::shared().backUpNow(MainWindow::current());
        });
    });
    launch_.add("webpage-memory", [this] {
        if (webPageMemoryProbe) webPageMemoryProbe(window_.get());
    });
    launch_.add("snapshots", [this] { SnapshotWindows::dispatch(window_.get(), environment_); });
    launch_.add("speed-probe", [this] {
        const auto path = processEnvironmentValue("ROZA_SPEED_REPORT", environment_);
        if (path && !path->empty() && speedReportRun) speedReportRun(window_.get(), *path);
    });
    launch_.add("memory-trim", [] { MemoryTrimSystem::start(); });
    launch_.add("scroll-probe", [this] {
        if (launchedProbe) launchedProbe(window_.get());
    });
    launch_.add("launched", [this, &clock] {
        clock.mark("launched");
        // The first copy started with the flag performs it itself.
        if (asksForTokenSheet_) showTokenSheet();
    });
}

void AppDelegate::queueDeferredSteps() {
    LaunchClock& clock = LaunchClock::shared();
    deferred_.afterReveal("scroll-watch", [this] { ScrollWatch::install(window_.get()); });
    deferred_.afterReveal("frame-watch", [] { FrameHeadroomSystem::watchSystem(); });
    deferred_.afterReveal("app-icon", [&clock] {
        auto prefs = Prefs::load(Channel::current());
        resetCustomAppIcon(*prefs, Channel::current(), appIconRecordFile(),
                           [] { QApplication::setWindowIcon(StatusItem::applicationIcon()); });
        clock.mark("app-icon");
    });
    deferred_.afterReveal("status-item", [this, &clock] {
        StatusItem::update(*Prefs::load(Channel::current()), name_, version_);
        clock.mark("status-item");
    });
    deferred_.afterReveal("hot-keys", [&clock] {
        HotKeys::setGrabber(&DesktopHotKeys::shared());
        // The shortcut settings register the keys again after every change, release them while a
        // new combination is being recorded, and show the new keys in the tray menu.
        ShortcutsState::installSystemHooks({
            [](Prefs& prefs) { HotKeys::registerHotKeys(prefs); },
            [] { HotKeys::unregisterHotKeys(); },
            [] {
                if (!StatusItem::rememberedName().empty()) // only once the launch made it
                    StatusItem::update(*Prefs::load(Channel::current()), StatusItem::rememberedName(),
                                       StatusItem::rememberedVersion());
            },
        });
        HotKeys::registerHotKeys(*Prefs::load(Channel::current()));
        clock.mark("hot-keys");
    });
    // The shelf's step waits for the bridge, which starts behind the window.
    deferred_.afterRevealUntilDone("capture", [this](std::function<void()> done) {
        installCaptureDesk();
        CaptureCommands::startUp(version_, !Environment::value("ROZA_SNAPSHOT"), std::move(done));
    });
    deferred_.afterReveal("shelf", [&clock] {
        // Saves from the capture commands and the local bridge end at the notch from here on, and
        // the drag watch of the shelf and the "Drop here" offer starts (never in a snapshot or
        // speed-report run, which keep the toast).
        const auto speedReport = Environment::value("ROZA_SPEED_REPORT");
        if (!Environment::value("ROZA_SNAPSHOT") && !(speedReport && !speedReport->empty())) {
            ShelfWatch::install();
            Shelf::install();
            NotchWindow::startNotchWatchers();
        }
        clock.mark("shelf");
    });
    // The feedback's Send reads whether the computer is online; the watch meets the system bus.
    deferred_.afterReveal("network-watch", [] { NetworkWatch::start(); });
    // The journal's bases held since the launch began: the copy of a long list taken as the base
    // runs behind the shown window.
    deferred_.afterReveal("journal-bases", [] { Journal::releaseBases(); });
}

void AppDelegate::applicationDidBecomeActive() {
    clearDockBadge();
    if (backgroundSnapshot()) {
        RunEnd::say("[snapshot] ✗ came forward in background mode (D128): stepping back");
        // Behind the others rather than hidden: a hidden or minimised window stops drawing the
        // picture being taken.
        if (window_) window_->lower();
    }
}

void AppDelegate::showTokenSheet() { TokenSheetWindow::show(); }

void AppDelegate::activateFromSecondStart() {
    // Brings back a hidden or minimised window too.
    if (window_) bringMainWindowForward();
}

} // namespace roza
