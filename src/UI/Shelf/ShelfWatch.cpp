#include "UI/Shelf/ShelfWatch.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "bridge/DragOffers.h"
#include "desktop/Pasteboard.h"
#include "kit/KitTimers.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "UI/Drag/DropRead.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/plain/MenuBarWatch.h"
#include "UI/Shelf/plain/ShakeDetector.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace roza::ShelfWatch {

namespace {

struct Watch {
    DragShake press;
    MenuBarWatch menuBar;
    bool watchesMenuBar = false;
    long baseline = 0;
    QTimer* timer = nullptr;
    // The last asking of a drag's source: the change count it was for, and its answer once given.
    long askedCount = -1;
    std::optional<bool> answer;
    // Where a fired shake waits for that answer, in the press under way.
    std::optional<std::pair<double, double>> waitingAt;
    long askingsStarted = 0;
    long askingsSettled = 0;
    // The menu-bar offer's reading of the drag, kept across presses for the change count it read: whether
    // that drag suits the offer, how many reads it took, and whether one is out now.
    std::optional<long> seenCount;
    bool seenSuits = false;
    int seenReads = 0;
    bool seenReading = false;
};

Watch& watch() {
    static Watch state;
    return state;
}

long changeCount() { return DragWatch::installed() ? DragWatch::installed()->changeCount() : 0; }

// A drag's source still filling in its data is read again on later ticks, this many times at most.
constexpr int kMenuBarReads = 45;

// What the menu-bar offer asks of a drag's source: what the shelf asks, and this program's own item
// list, so that a drag out of the grid is told from another program's.
const std::vector<std::string>& menuBarTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> asked = askedTypes();
        asked.emplace_back(Pasteboard::kItemIdsMime);
        return asked;
    }();
    return types;
}

// A real drag, for the "Drop here" offer: one the browser extension announced, or one whose
// selection changed since the press began and whose data suits the offer. The source is read off
// the main thread (this program's own windows may be the source, and answer here), one read at a time,
// at most 45 for a change count and none once it suited; until an answer suits, the drag is not real.
bool dragIsReal() {
    if (DragOffers::shared().hasFreshOffer()) return true;
    const DragWatch* live = DragWatch::installed();
    Watch& state = watch();
    const long count = changeCount();
    if (!live || count == state.baseline) return false;
    if (state.seenCount != count) {
        state.seenCount = count;
        state.seenSuits = false;
        state.seenReads = 0;
    } else if (state.seenSuits) {
        return true;
    } else if (state.seenReading || state.seenReads >= kMenuBarReads) {
        return false;
    }
    ++state.seenReads;
    state.seenReading = true;
    std::thread([live, count] {
        const auto offered = live->readDrag(menuBarTypes(), askLimit);
        const bool suits = offered && suitsMenuBarDrop(*offered);
        MainActor::post([count, suits] {
            Watch& now = watch();
            if (now.seenCount != count) return; // a newer drag's read is the one that counts
            now.seenReading = false;
            now.seenSuits = suits;
        });
    }).detach();
    return false;
}

enum class Carries { yes, no, asking };

void answered(long count, bool something);

// Whether the drag carries something for the shelf: one the browser extension announced, or one
// whose source, asked when a shake fires (a yes kept for the rest of that drag), offers something
// to save.
Carries carries() {
    Watch& state = watch();
    if (DragOffers::shared().hasFreshOffer()) return Carries::yes;
    const DragWatch* live = DragWatch::installed();
    if (!live || changeCount() == state.baseline) return Carries::no;
    const long count = changeCount();
    if (state.askedCount == count) {
        if (!state.answer) return Carries::asking;
        return *state.answer ? Carries::yes : Carries::no;
    }
    state.askedCount = count;
    state.answer.reset();
    ++state.askingsStarted;
    // Off the main thread: this program's own windows may be the drag's source, and answer here.
    std::thread([live, count] {
        const auto offered = live->readDrag(askedTypes(), askLimit);
        const bool something = offered && offersSomethingToSave(*offered);
        MainActor::post([count, something] { answered(count, something); });
    }).detach();
    return Carries::asking;
}

void answered(long count, bool something) {
    Watch& state = watch();
    ++state.askingsSettled;
    if (count != state.askedCount) return; // a newer drag took the selection meanwhile
    state.answer = something;
    // A no is not kept: a source busy starting its drag may not have answered in time, so the next
    // shake of the same drag asks again.
    if (!something) state.askedCount = -1;
    const auto at = std::exchange(state.waitingAt, std::nullopt);
    if (!at || !state.press.active) return;
    if (!something) {
        state.press.detector.fired = false; // a later shake in the same press may summon
        return;
    }
    if (const auto& summon = summonHook()) summon(at->first, at->second);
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
    // The count as the press went down, which the watch noted then: a drag that starts at once may
    // take the selection before this runs.
    if (newBaseline) state.baseline = DragWatch::installed() ? DragWatch::installed()->changeCountAtPress() : 0;
    state.waitingAt.reset();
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

long askingsStarted() { return watch().askingsStarted; }

long askingsSettled() { return watch().askingsSettled; }

const std::vector<std::string>& askedTypes() {
    static const std::vector<std::string> types{
        "text/uri-list", "text/x-moz-url", "text/html", "text/plain;charset=utf-8", "text/plain", "UTF8_STRING"};
    return types;
}

namespace {

// A drag's offered data read as its drop will be, with the types its source names.
DropRead readOf(const DragWatch::Offered& offered) {
    QMimeData mime;
    for (const std::string& type : offered.types) {
        const auto given = offered.data.find(type);
        if (given == offered.data.end()) continue;
        // UTF-8 text, under X11's own name or with its character set named, is the drop's plain text.
        const std::string as = type == "UTF8_STRING" || type.starts_with("text/plain;") ? "text/plain" : type;
        if (!mime.hasFormat(QString::fromStdString(as)))
            mime.setData(QString::fromStdString(as), QByteArray::fromStdString(given->second));
    }
    DropRead read = DropRead::fromPasteboard(Pasteboard(&mime));
    read.types.clear();
    for (const std::string& type : offered.types) read.types.push_back(Pasteboard::typeFor(type));
    return read;
}

} // namespace

bool suitsMenuBarDrop(const DragWatch::Offered& offered) { return readOf(offered).worthOffering(); }

bool offersSomethingToSave(const DragWatch::Offered& offered) {
    const DropRead read = readOf(offered);
    if (read.hasSomethingToSave()) return true;
    const bool namesFiles =
        std::find(offered.types.begin(), offered.types.end(), "text/uri-list") != offered.types.end();
    return namesFiles && !offered.data.count("text/uri-list") && !read.fromDesignApp();
}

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
    DragWatch* live = DragWatch::installed();
    // Where the pointer went since the last tick, taken before the sample, so the sample is the newest.
    const std::vector<DragWatch::TrackPoint> track = live ? live->takeTrack() : std::vector<DragWatch::TrackPoint>{};
    const DragWatch::Sample sample = live ? live->sample() : DragWatch::Sample{};
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const double x = sample.x / ratio, y = sample.y / ratio, now = monotonicSeconds();
    if (!state.press.active) return;
    if (!sample.leftDown) {
        state.press.step(false, false, x, now);
        state.waitingAt.reset();
        if (state.timer) state.timer->stop();
        state.baseline = changeCount();
        if (const auto& ended = dragEndedHook()) ended();
        if (state.watchesMenuBar) dragEnded();
        return;
    }
    // Every place the pointer went through since the last tick counts, oldest first, then where it is
    // now: a quick shake swings farther between two ticks than a swing.
    DragShake::Action action = DragShake::Action::none;
    for (const DragWatch::TrackPoint& point : track)
        if (state.press.step(true, sample.shift, point.x / ratio, std::min(point.at, now)) == DragShake::Action::summon)
            action = DragShake::Action::summon;
    if (state.press.step(true, sample.shift, x, now) == DragShake::Action::summon) action = DragShake::Action::summon;
    if (action == DragShake::Action::summon) {
        switch (carries()) {
        case Carries::yes:
            if (const auto& summon = summonHook()) summon(x, y);
            return;
        case Carries::no:
            state.press.detector.fired = false; // a later shake in the same press may summon
            break;
        case Carries::asking:
            state.waitingAt = std::make_pair(x, y);
            break;
        }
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
