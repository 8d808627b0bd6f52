#include "app/LaunchReveal.h"

#include "app/MainWindow.h"
#include "base/Clock.h"
#include "base/Environment.h"
#include "desktop/WindowOpacity.h"
#include "model/AppModel.h"
#include "model/UserActivityFilter.h"
#include "prefs/LaunchClock.h"
#include "prefs/UserActivity.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace roza {

LaunchShown& LaunchShown::shared() {
    static LaunchShown* instance = new LaunchShown;
    return *instance;
}

void LaunchShown::setShown() {
    if (shown_) return;
    shown_ = true;
    emit shownChanged(true);
}

namespace LaunchReveal {

namespace {

double now() { return monotonicSeconds(); }

struct State {
    std::deque<std::function<void(std::function<void()>)>> steps; // each is handed its end
    bool draining = false;
    std::optional<double> shownAt;
    QTimer* observer = nullptr; // looks at the window on every turn of the main loop until the reveal
    bool revealed = false;
    std::optional<double> cardsSeenAt;
    QPointer<GridCanvas> gridCanvas;      // found in the window once, while it lives
    std::uint64_t generation = 0;         // a reset cancels the timers of the run before it
    std::vector<QPointer<QTimer>> timers; // the pending waits
};

State& state() {
    static State s;
    return s;
}

void later(double seconds, std::function<void()> work) {
    State& s = state();
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer, generation = s.generation, work = std::move(work)] {
        timer->deleteLater();
        if (state().generation == generation) work();
    });
    std::erase_if(s.timers, [](const QPointer<QTimer>& pending) { return pending.isNull(); });
    s.timers.emplace_back(timer);
    timer->start(int(std::lround(std::max(0.0, seconds) * 1000)));
}

void drain();

void runNext() {
    State& s = state();
    if (s.steps.empty()) {
        s.draining = false;
        return;
    }
    const double t = now();
    if (auto wait = busyWait(UserActivity::idleSeconds(), t - s.shownAt.value_or(t))) {
        later(*wait, runNext);
        return;
    }
    auto step = std::move(s.steps.front());
    s.steps.pop_front();
    step([generation = s.generation, ended = std::make_shared<bool>(false)] {
        if (std::exchange(*ended, true) || state().generation != generation) return;
        later(stepGap, runNext);
    });
}

void drain() {
    State& s = state();
    if (!LaunchShown::shared().shown() || s.draining || s.steps.empty()) return;
    s.draining = true;
    const double t = now();
    later(std::max(0.0, s.shownAt.value_or(t) + firstStepDelay - t), runNext);
}

void markShown() {
    LaunchShown::shared().setShown();
    state().shownAt = now();
}

void stopObserving() {
    State& s = state();
    if (!s.observer) return;
    s.observer->stop();
    s.observer->deleteLater(); // it may be the caller
    s.observer = nullptr;
}

// Whether the window can be held see-through until it is ready: Qt's Wayland platform sets no
// window's opacity (and says so on standard error at every try), so there it shows as it fills in.
bool hidesByOpacity() { return QGuiApplication::platformName() != QLatin1String("wayland"); }

// Once: the window shows, and the deferred steps start 0.3 s later, whether it was ready or the
// fallback's second had passed.
void reveal(QPointer<QWidget> window) {
    State& s = state();
    if (s.revealed) return;
    s.revealed = true;
    stopObserving();
    if (window && hidesByOpacity()) WindowOpacity::set(*window, 1);
    LaunchClock::shared().mark("window-revealed");
    markShown();
    drain();
}

// The first widget of the tree, depth first, that is the grid's canvas.
GridCanvas* findGrid(QWidget* root) {
    if (!root) return nullptr;
    if (auto* canvas = qobject_cast<GridCanvas*>(root)) return canvas;
    for (QObject* child : root->children())
        if (child->isWidgetType())
            if (GridCanvas* canvas = findGrid(static_cast<QWidget*>(child))) return canvas;
    return nullptr;
}

bool windowReady(QWidget* window) {
    Look look;
    if (const auto* main = qobject_cast<MainWindow*>(window)) {
        look.hasLibrary = main->model().library().has_value();
        look.hasReading = main->model().reading().has_value();
    }
    State& s = state();
    if (look.hasLibrary && look.hasReading) {
        if (!s.gridCanvas) s.gridCanvas = findGrid(window);
        GridCanvas* canvas = s.gridCanvas.data();
        look.hasGrid = canvas && canvas->window() == window && canvas->controller();
        if (look.hasGrid) {
            look.loaded = canvas->controller()->loaded();
            look.empty = canvas->controller()->isEmpty();
            if (look.loaded && !look.empty) {
                const auto [shown, settled] = canvas->visibleCards();
                look.cards = {shown, settled};
            }
        }
    }
    return isReady(look, s.cardsSeenAt, now());
}

} // namespace

bool isReady(const Look& look, std::optional<double>& cardsSeenAt, double at) {
    if (!look.hasLibrary) return true;
    if (!look.hasReading) return false;
    if (!look.hasGrid) return true; // the window shows no grid
    if (!look.loaded) return false;
    if (look.empty) return true;
    if (look.cards.shown <= 0) return false;
    if (!cardsSeenAt) cardsSeenAt = at;
    return look.cards.settled >= look.cards.shown || at - *cardsSeenAt >= 0.15;
}

std::optional<double> busyWait(double idle, double sinceShown) {
    if (idle < 0.2 && sinceShown < 3) return std::max(0.2 - idle, 0.02);
    return std::nullopt;
}

void begin(QWidget* window) {
    UserActivityFilter::installOnce();
    if (Environment::value("ROZA_SNAPSHOT")) {
        markShown();
        drain();
        return;
    }
    QPointer<QWidget> held(window);
    if (window && hidesByOpacity()) WindowOpacity::set(*window, 0);
    // The window is looked at on every turn of the main loop, at most once a frame. (Qt's GLib event
    // dispatcher gives no signal before it waits.)
    auto* observer = new QTimer;
    observer->setInterval(8);
    QObject::connect(observer, &QTimer::timeout, [held] {
        if (windowReady(held.data())) reveal(held);
    });
    if (state().observer) state().observer->deleteLater();
    state().observer = observer;
    observer->start();
    later(fallbackSeconds, [held] { reveal(held); });
}

void afterReveal(std::function<void()> step) {
    afterRevealUntilDone([step = std::move(step)](const std::function<void()>& done) {
        step();
        done();
    });
}

void afterRevealUntilDone(std::function<void(std::function<void()> done)> step) {
    state().steps.push_back(std::move(step));
    if (LaunchShown::shared().shown()) drain();
}

std::size_t waiting() { return state().steps.size(); }

void resetForChecks() {
    State& s = state();
    delete s.observer;
    for (const QPointer<QTimer>& timer : s.timers) delete timer.data();
    const std::uint64_t generation = s.generation + 1;
    s = State{};
    s.generation = generation;
    LaunchShown::shared().resetForChecks();
}

} // namespace LaunchReveal

} // namespace roza
