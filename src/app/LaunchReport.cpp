/*
 * Measures one launch and writes it down. The meter's ticks look at the watched window, set the
 * grid's marks and decide when the launch has settled; a timer set by watch is the deadline. Both
 * ways end in write, which runs its body once, gathers marks, stalls, counts and load, and asks
 * the application to quit. Without a report path, startMeter, watch and write do nothing.
 */
#include "app/LaunchReport.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "desktop/RunEnd.h"
#include "prefs/LaunchClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace roza::LaunchReport {

namespace {

// Milliseconds since the process started.
double sinceStart() { return (wallSeconds() - LaunchClock::shared().started()) * 1000.0; }

// Everything below is touched on the main thread only.
std::unique_ptr<MainThreadMeter> meter;
Watched watched;
// Follows the window's life, unlike the plain pointer in `watched`: it turns null when the window
// is destroyed, and the counts are then no longer asked for.
QPointer<QWidget> watchedWindow;
bool written = false;
// When the wait for the marks ended, in milliseconds since the process start; set once.
std::optional<double> settleStart;

std::pair<std::size_t, std::size_t> cardsOfWindow() {
    if (!watchedWindow || !watched.visibleCards) return {0, 0};
    return watched.visibleCards();
}

// The scale is the power of ten to keep: 1234.56 at scale 10 gives 1234.6, and 0.256 at scale 100
// gives 0.26.
double rounded(double value, double scale) { return std::round(value * scale) / scale; }

} // namespace

const std::optional<std::string>& path() {
    static const std::optional<std::string> value = [] {
        auto text = Environment::value("ROZA_LAUNCH_REPORT");
        return text && !text->empty() ? text : std::nullopt;
    }();
    return value;
}

const std::vector<std::string>& awaitedMarks() {
    static const std::vector<std::string> marks = {"sweeps-done",    "words-done",     "looks-done",
                                                   "meanings-ready", "update-checked", "whats-new"};
    return marks;
}

double stallsOverMs() {
    // Zero or a negative number falls back to the meter's own limit.
    const std::optional<double> asked = numberIn(Environment::value("ROZA_LAUNCH_STALLS_OVER"));
    return asked && *asked > 0 ? *asked : MainThreadMeter::kStallMs;
}

// With the monotonic clock at 500.0 s and the process 200 ms old, the meter's zero is 499.8 s.
std::unique_ptr<MainThreadMeter> meterFromProcessStart(std::function<void()> onTick) {
    // The meter runs on the monotonic clock; the process start is placed on it once, here.
    return std::make_unique<MainThreadMeter>(monotonicSeconds() - sinceStart() / 1000.0, std::move(onTick),
                                             stallsOverMs());
}

void startMeter() {
    // A second call leaves the running meter as it is.
    if (!path() || meter) return;
    meter = meterFromProcessStart([] { tick(); });
    meter->start(monotonicSeconds());
}

void watch(Watched next) {
    if (!path()) return;
    watched = std::move(next);
    watchedWindow = watched.window;
    // The first turn of the event loop after the window was shown hands its first frame to the
    // window system.
    QTimer::singleShot(0, [] { LaunchClock::shared().mark("first-frame"); });
    // Calls write directly, so it needs neither the grid nor any mark; after an earlier report it
    // finds `written` set and returns.
    QTimer::singleShot(40000, [] { write(); });
}

void tick() {
    if (written) return;
    LaunchClock& clock = LaunchClock::shared();
    // Kept up to date at each tick, before any early return for the window, so that a stall can be
    // told by the stage it fell in.
    if (meter) meter->phase = clock.latest();
    if (!watchedWindow) return;
    if (watched.readingItems && watched.readingItems()) {
        const auto [cards, settled] = cardsOfWindow();
        // An empty grid sets neither mark, so such a launch is reported at the deadline.
        if (cards > 0) {
            clock.mark("grid-cards");
            if (settled == cards) clock.mark("grid-pictures");
        }
    }
    const auto pictures = clock.millis("grid-pictures");
    if (!pictures) return; // only the deadline writes a report without the grid's pictures
    const double now = sinceStart();
    // Each missing mark holds the report back for at most 5 s after the pictures. With pictures at
    // 2000 ms, a mark that never comes stops counting once the time passes 7000 ms.
    for (const auto& mark : awaitedMarks())
        if (!clock.has(mark) && now - *pictures <= 5000) return;
    if (!settleStart) settleStart = now;
    // Ticks go on for over a second after settling, so stalls just behind the last mark are still
    // caught.
    if (now - *settleStart > 1000) write();
}

// Works from the contents alone, without the clock or the window, so it can be called with made-up
// values.
std::string encode(const Contents& contents) {
    JSONObject marks;
    for (const auto& [name, ms] : contents.marks) marks.set(name, JSONValue::number(rounded(ms, 10)));
    JSONValue::Array stalls;
    for (const auto& stall : contents.stalls) {
        JSONObject one;
        one.set("at", JSONValue::integer(static_cast<std::int64_t>(std::llround(stall.at))));
        one.set("ms", JSONValue::integer(static_cast<std::int64_t>(std::llround(stall.ms))));
        one.set("phase", JSONValue::string(stall.phase));
        stalls.push_back(JSONValue::object(std::move(one)));
    }
    JSONValue::Array load;
    for (double average : contents.load) load.push_back(JSONValue::number(rounded(average, 100)));
    JSONObject report;
    report.set("marks", JSONValue::object(std::move(marks)));
    report.set("stalls", JSONValue::array(std::move(stalls)));
    report.set("items", JSONValue::integer(static_cast<std::int64_t>(contents.items)));
    report.set("cards", JSONValue::integer(static_cast<std::int64_t>(contents.cards)));
    report.set("pictures", JSONValue::integer(static_cast<std::int64_t>(contents.pictures)));
    report.set("load", JSONValue::array(std::move(load)));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(report)));
    return writer.takeBytes();
}

void write() {
    if (written || !path()) return;
    // Set before the work starts, so the deadline and later ticks turn back even if the file
    // cannot be written.
    written = true;
    Contents contents;
    if (meter) {
        // The stalls are taken out now because the meter is destroyed in a later turn of the event
        // loop.
        contents.stalls = meter->takeStalls();
        // The meter goes once this pass is over: it may be the one calling.
        QTimer::singleShot(0, [] { meter.reset(); });
    }
    double load[3] = {0, 0, 0};
    // Fewer than three averages count as none, and the zeros stay.
    if (getloadavg(load, 3) == 3)
        for (int i = 0; i < 3; ++i) contents.load[i] = load[i];
    // With the window gone, items, cards and pictures are reported as 0.
    if (watchedWindow) {
        std::tie(contents.cards, contents.pictures) = cardsOfWindow();
        if (watched.readingItems) contents.items = watched.readingItems().value_or(0);
    }
    contents.marks = LaunchClock::shared().marks();
    try {
        writeReplacing(*path(), encode(contents));
    } catch (const std::exception&) {
        // A report that cannot be written is lost; the run still ends.
    }
    RunEnd::say("[launch] report → " + *path());
    const bool paused = Environment::value("ROZA_LAUNCH_PAUSE") == "1";
    // Quitting goes through the event loop, so the pass that called this finishes first;
    // ROZA_LAUNCH_PAUSE=1 keeps the program up for 5 s more.
    QTimer::singleShot(paused ? 5000 : 0, [] { QCoreApplication::quit(); });
}

} // namespace roza::LaunchReport
