// The motion check's run: every scene filmed, measured, logged and tabled, then a normal quit.

#include "selftest/probes/MotionCheck.h"

#include "app/MainWindow.h"
#include "desktop/RunEnd.h"
#include "model/AppModel.h"
#include "selftest/probes/FrameRecorder.h"
#include "selftest/probes/MotionMeasure.h"
#include "selftest/probes/WindowCheck.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <optional>

namespace roza::MotionCheck {

using Checks::CheckTask;
using Checks::pauseFor;

double busyMs(const std::vector<BusyMeter::Stretch>& stretches, double from, double to) {
    double busy = 0;
    for (const BusyMeter::Stretch& stretch : stretches)
        if (stretch.start <= to && stretch.start + stretch.ms / 1000 >= from) busy += stretch.ms;
    return busy;
}

std::string busyText(double busy, const BusyMeter::Dropped& dropped) {
    char text[160];
    std::snprintf(text, sizeof text, " \u00b7 main thread %.0f ms \u00b7 missed %d of %d (worst %.0f ms)", busy,
                  dropped.missed, dropped.frames + dropped.missed, dropped.worstMs);
    return text;
}

std::string table(const std::vector<std::string>& rows) {
    std::string out = "animation\tframes\tfps\tstarts ms\thalf ms\t95% ms\tsettled ms\tbiggest frame %\tback %\n";
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

namespace {

// How long after its act a scene's change may take to show.
constexpr double kChangeSeconds = 60;

void say(const std::string& text) { RunEnd::say("[motion] " + text); }

CheckTask<> run(QPointer<MainWindow> window, QString prefix, bool film, bool strips) {
    co_await pauseFor(2.5);
    if (!window) {
        say("done \u2192 " + prefix.toStdString() + ".tsv (no window)");
        RunEnd::quitSoon();
        co_return;
    }
    auto held = std::make_shared<Held>();
    const std::vector<Scene> all = scenes(window, held, pickItem(window->model().items()));
    // Runs until the process ends.
    auto meter = std::make_shared<BusyMeter>();
    meter->start();
    meter->watchFrames();
    const QRect frame = window->frameGeometry();
    say(std::to_string(all.size()) + " animations, the main window " + std::to_string(frame.width()) + "\u00d7" +
        std::to_string(frame.height()) + "; the missed frames are of the main loop's 60 Hz ticks, not the display's");

    const std::string base = prefix.toStdString();
    std::vector<std::string> rows;
    if (!all.empty()) all.front().prepare();
    co_await pauseFor(0.9);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Scene& scene = all[i];
        if (!window) break;
        FrameRecorder recorder({}, QRectF(window->frameGeometry()));
        recorder.keepsPictures = film;
        recorder.start();
        // Still frames before the act, the starting state: 0.15 s of them, and at least one however
        // long the first takes to come (a busy machine can hold it back), up to 30 s more.
        co_await pauseFor(0.15);
        auto first = Checks::waitUntil(600, 0.05, [&recorder] { return recorder.frameCount() > 0; });
        co_await std::move(first);

        const std::optional<FrameRecorder::Frame> starting = recorder.latest();
        const double t0 = FrameRecorder::now();
        const bool acted = scene.act();
        co_await pauseFor(scene.film);
        // A main thread held up (a busy machine) can draw the change after the filmed stretch: then
        // the film runs on until the picture has left the starting state, and `scene.film` more for
        // the animation to play out, a minute from the act at most. An act that had nothing to start
        // shows no change, and its film ends on time.
        const auto shows = [acted, &recorder, &starting] {
            if (!acted || !starting) return true; // nothing started, or no starting state to leave
            const std::optional<FrameRecorder::Frame> last = recorder.latest();
            return last && visiblyDifferent(starting->grey, last->grey);
        };
        bool late = false;
        while (!shows() && FrameRecorder::now() < t0 + kChangeSeconds) {
            late = true;
            co_await pauseFor(0.05);
        }
        const bool waitedOut = late && !shows();
        if (late && !waitedOut) co_await pauseFor(scene.film);
        std::vector<FrameRecorder::Frame> frames = recorder.stop();
        const double t1 = FrameRecorder::now();

        const Measure measure(frames, t0);
        say(measure.line(scene.name) + busyText(busyMs(meter->stretches, t0, t1), meter->droppedFrames(t0, t1)) +
            (waitedOut
                 ? " \u00b7 the picture never left its starting state in " + std::to_string(int(kChangeSeconds)) + " s"
                 : ""));
        const std::string index = std::to_string(i);
        if (strips) writeStrip(frames, base + "-" + index, t0);
        if (film) recorder.writeFilm(base + "-film/" + index, t0);
        rows.push_back(scene.name + "\t" + measure.row());

        if (i + 1 < all.size()) {
            all[i + 1].prepare();
            co_await pauseFor(0.9);
        }
    }

    QSaveFile out(prefix + ".tsv");
    if (out.open(QIODevice::WriteOnly)) {
        const std::string text = table(rows);
        out.write(text.data(), qint64(text.size()));
        out.commit();
    }
    say("done \u2192 " + base + ".tsv");
    RunEnd::quitSoon();
}

} // namespace

void start(MainWindow* window, const QString& prefix, bool film, bool strips) {
    startCheck(run(QPointer<MainWindow>(window), prefix, film, strips));
}

} // namespace roza::MotionCheck
