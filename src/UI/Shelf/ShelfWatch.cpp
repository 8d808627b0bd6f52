#include "UI/Shelf/ShelfWatch.h"

#include "app/plain/Channel.h"
#include "app/plain/PrefKeys.h"
#include "app/plain/Prefs.h"
#include "bridge/DragOffers.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/plain/MenuBarWatch.h"
#include "UI/Shelf/plain/ShakeDetector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>

namespace roza::ShelfWatch {

namespace {

struct Watch {
    DragShake press;
    MenuBarWatch menuBar;
    bool watchesMenuBar = false;
    long baseline = 0;
    QTimer* timer = nullptr;
};

Watch& watch() {
    static Watch state;
    return state;
}

double uptime() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long changeCount() { return DragWatch::installed() ? DragWatch::installed()->changeCount() : 0; }

// A drag that carries something: one the browser extension announced, or one whose selection
// changed since the press began. What another program's drag holds is read when it is dropped.
bool dragIsReal() {
    if (DragOffers::shared().hasFreshOffer()) return true;
    return DragWatch::installed() && changeCount() != watch().baseline;
}

NotchRules::Frame frameOf(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

// The screen under the point and the tray icon's strip on it.
std::optional<TestIcon> iconAt(double x, double y) {
    if (const auto& test = testIconFrame()) {
        if (!NotchRules::contains(test->screen, x, y)) return std::nullopt;
        return test;
    }
    QScreen* screen = QGuiApplication::screenAt(QPoint(int(x), int(y)));
    if (!screen) return std::nullopt;
    return TestIcon{NotchWindow::notchAnchorRect(*screen), frameOf(screen->geometry())};
}

void applyMenuBar(double x, double y, double now, bool escape, bool real) {
    NotchCenter& center = NotchCenter::shared();
    const auto icon = iconAt(x, y);
    std::string style = NotchCenter::dropStyleOverride().value_or("");
    if (!NotchCenter::dropStyleOverride())
        if (const auto prefs = center.services().prefs ? center.services().prefs() : nullptr)
            style = prefs->text(PrefKeys::dropStyle);
    MenuBarWatch::Sample sample{x,
                                y,
                                now,
                                escape,
                                real,
                                icon ? std::optional(icon->screen) : std::nullopt,
                                icon ? icon->icon : NotchRules::Frame{},
                                NotchRules::isBoxStyle(style)};
    switch (watch().menuBar.step(sample, {center.offeringDrop(), center.anchor(), center.boxed()})) {
    case MenuBarWatch::Decision::offer:
        center.offerDrop(icon->screen, icon->icon);
        break;
    case MenuBarWatch::Decision::putAway:
        center.withdrawDropOffer();
        break;
    case MenuBarWatch::Decision::none:
        break;
    }
}

void start(bool newBaseline) {
    Watch& state = watch();
    const auto prefs = Prefs::load(Channel::current());
    const DragShake::Settings settings = DragShake::readSettings(*prefs);
    state.watchesMenuBar = DragShake::watchesMenuBar(*prefs);
    state.menuBar.reset();
    if (!settings.shake && !settings.modifier && !state.watchesMenuBar) return;
    if (newBaseline) state.baseline = changeCount();
    state.press.start(settings);
    if (!state.timer) {
        state.timer = new QTimer();
        state.timer->setTimerType(Qt::PreciseTimer);
        state.timer->setInterval(1000 / DragShake::sampleRate);
        QObject::connect(state.timer, &QTimer::timeout, [] { watchTick(); });
    }
    state.timer->start();
    watchTick();
}

} // namespace

void install() {
    NotchWindow::ShelfWatchHooks& hooks = NotchWindow::shelfWatchHooks();
    hooks.dragMonitorHandler = handle;
    hooks.startingCount = setBaseline;
}

void handle(DragWatch::Event event) {
    switch (event) {
    case DragWatch::Event::leftDown:
        start(true);
        break;
    case DragWatch::Event::leftDragged:
        if (!watch().timer || !watch().timer->isActive()) start(false);
        break;
    case DragWatch::Event::leftUp:
        if (watch().timer && watch().timer->isActive()) watchTick();
        break;
    }
}

void setBaseline(long count) { watch().baseline = count; }

std::function<void(double, double)>& summonHook() {
    static std::function<void(double, double)> hook;
    return hook;
}

std::function<void()>& dragEndedHook() {
    static std::function<void()> hook;
    return hook;
}

void watchTick() {
    Watch& state = watch();
    const DragWatch* live = DragWatch::installed();
    const DragWatch::Sample sample = live ? live->sample() : DragWatch::Sample{};
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const double x = sample.x / ratio, y = sample.y / ratio, now = uptime();
    if (!state.press.active) return;
    if (!sample.leftDown) {
        state.press.step(false, false, x, now);
        if (state.timer) state.timer->stop();
        state.baseline = changeCount();
        if (const auto& ended = dragEndedHook()) ended();
        if (state.watchesMenuBar) dragEnded();
        return;
    }
    const DragShake::Action action = state.press.step(true, sample.shift, x, now);
    if (action == DragShake::Action::summon) {
        if (dragIsReal()) {
            if (const auto& summon = summonHook()) summon(x, y);
            return;
        }
        state.press.detector.fired = false; // a later shake in the same press may summon
    }
    if (state.watchesMenuBar) applyMenuBar(x, y, now, sample.escape, dragIsReal());
}

void dragMoved(double x, double y, double now, bool real) { applyMenuBar(x, y, now, false, real); }

void dragEnded() {
    watch().menuBar.reset();
    NotchCenter& center = NotchCenter::shared();
    const long offers = center.offers();
    KitTimers::after(MenuBarWatch::endDelay, [offers] {
        NotchCenter& now = NotchCenter::shared();
        if (now.offers() == offers && now.offeringDrop()) now.withdrawDropOffer();
    });
}

void resetWatch() { watch().menuBar.reset(); }

std::optional<TestIcon>& testIconFrame() {
    static std::optional<TestIcon> icon;
    return icon;
}

} // namespace roza::ShelfWatch
