/*
 * Films the drop shelf through a fixed list of scenes and writes the measurements as tables. run
 * warms the shelf and starts play, a coroutine that works out where the panel will stand, builds
 * the list and then, scene by scene, prepares, starts a recorder, fires the step and polls until
 * the film time is over. The scenes share the one Shelf and its model, so changing their order
 * changes what they measure. The shake table needs no shelf: it feeds made-up positions to fresh
 * detectors.
 */
#include "selftest/probes/ShelfMotion.h"

#include "app/MainWindow.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "desktop/Pasteboard.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/SnapshotShows.h"
#include "platform/Places.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/probes/FrameRecorder.h"
#include "selftest/probes/MotionMeasure.h"
#include "selftest/probes/ShelfProbe.h"
#include "selftest/probes/WindowCheck.h"
#include "UI/Drag/DropRead.h"
#include "UI/Shelf/plain/DropLiveReport.h"
#include "UI/Shelf/plain/ShakeDetector.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Shelf/ShelfActions.h"
#include "UI/Shelf/ShelfPanel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>

namespace fs = std::filesystem;

namespace roza::ShelfMotion {

using Checks::CheckTask;
using Checks::pauseFor;

namespace {

// Smooth noise: random colours at a quarter of the size, scaled up smoothly.
QImage noise(int width, int height, unsigned seed) {
    // A 4032 × 3024 picture starts from 1008 × 756 random pixels. The format must stay one of 32
    // bits a pixel, since the rows are written as QRgb below.
    QImage small(width / 4, height / 4, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < small.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(small.scanLine(y));
        for (int x = 0; x < small.width(); ++x)
            row[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
    }
    return small.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// A ROZA_SHELF_FILES that is set but empty counts as unset. A folder that is named but yields no
// files gives an empty list, not the noise photos.
std::vector<std::string> photos() {
    std::vector<std::string> paths;
    if (const auto folder = Environment::value("ROZA_SHELF_FILES"); folder && !folder->empty()) {
        for (const fs::path& file : ShelfProbe::filesIn(*folder)) paths.push_back(file.string());
        return paths;
    }
    const fs::path folder = Places::temporary() / "roza-shelf-photos";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    for (int i = 1; i <= 5; ++i) {
        const fs::path path = folder / ("photo-" + std::to_string(i) + ".jpg");
        // A photo already there is kept on the strength of its name alone, so a change to the
        // size, seed or quality shows only once the folder is cleared. The seed grows with the
        // number (977, 1954, 2931 and so on), which makes the five pictures differ.
        if (!fs::exists(path, ignored))
            writePicture(noise(4032, 3024, 977u * unsigned(i)), QString::fromStdString(path.string()), "JPEG", 85);
        paths.push_back(path.string());
    }
    return paths;
}

// A row is a speed and a column a sensitivity. Each cell has its own detector, so no crossing
// counted for one cell carries over into the next.
std::string shakeTable() {
    std::string table = "shake\tLow ms\tHigh ms\n";
    for (const double hertz : {3.0, 3.5, 4.0, 4.5, 5.0, 6.0}) {
        table += DropLiveReport::numberText(hertz) + " Hz";
        // Five crossings fill the Low column and four the High one, so this order has to match the
        // header's.
        for (const int needed : {5, 4}) {
            ShakeDetector detector;
            std::string result = "never";
            // Four seconds at 60 samples a second, the last at 239 / 60 = 3.98 s. A shake told at
            // sample 50 gives 50 / 60 s, written as 833; one not told by the end leaves "never".
            for (int i = 0; i < 240; ++i) {
                const double t = i / 60.0;
                // The position swings 40 to either side of zero. At 3 Hz a full swing takes 20
                // samples, at 6 Hz 10.
                if (detector.feed(40 * std::sin(2 * std::numbers::pi * hertz * t), t, needed)) {
                    result = std::to_string(std::lround(t * 1000));
                    break;
                }
            }
            table += "\t" + result;
        }
        table += "\n";
    }
    return table;
}

// The names follow the order in which momentRow puts its cells: three of its own, the eight from
// "frames" to "back %" that the measure's row fills, and the last. A change to one needs the same
// change in the other.
std::string momentsHeader() {
    return "moment\tcall ms\tmissed frames\tframes\tfps\tstarts ms\thalf ms\t95% ms\tsettled ms\tbiggest frame %\tback "
           "%\tpicture or Sent ms\n";
}

std::string momentRow(const std::string& name, long callMs, int missed, const MotionCheck::Measure& measure,
                      std::optional<double> until) {
    return name + "\t" + std::to_string(callMs) + "\t" + std::to_string(missed) + "\t" + measure.row() + "\t" +
           MotionCheck::msText(until) + "\n";
}

namespace {

// A scene's preparation is awaited before filming, so it may take its time. The act is a plain
// call timed on the main thread; what it sets going is seen while the film runs.
struct Scene {
    std::string name;
    std::function<CheckTask<void>()> prepare;
    std::function<void()> act;
    // Seconds counted from the start of the act, used both for the film and for counting missed
    // frames.
    double film = 0;
    // Null where there is no result to time. When it holds, the moment is noted but the film still
    // runs its full length.
    std::function<bool()> until;
};

void say(const std::string& text) { RunEnd::say("[shelf] " + text); }

void writeText(const std::string& path, const std::string& text) {
    try {
        writeReplacing(fs::path(path), text);
    } catch (const std::exception&) {
        // a table that cannot be written is left out
    }
}

// play calls every scene's preparation, and calling an empty std::function throws, so scenes
// without one need this.
CheckTask<void> nothingToPrepare() { co_return; }

// The picture dragged out of a browser: its address as the link and the words, and its bytes (PNG:
// this desktop's Qt writes no TIFF).
std::unique_ptr<QMimeData> webPicture() {
    const QString address = QStringLiteral("https://pictures.example.com/photos/harbour.jpg");
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl(address)});
    data->setText(address);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If the encoding fails, the picture's bytes are left out and the link and words remain.
    if (noise(2400, 1600, 8793u * 1179u).save(&buffer, "PNG")) data->setData(QStringLiteral("image/png"), bytes);
    return data;
}

// The photos as the shelf probe's files board delivers them.
ShelfDrop dropOfFiles(const std::vector<std::string>& files) {
    // The board is one static object that each call writes over, so its content is turned into a
    // drop at once.
    const SelfTest::PrivatePasteboard& board = ShelfProbe::filesPasteboard({files.begin(), files.end()});
    return ShelfPanel::shelfDrop(DropSnapshot::fromPasteboard(board.read()));
}

// The twelve moments, in their order, over the one shelf: each starts from what the ones before left.
// The steps call what a drag calls: the card's drag callbacks (a drag came over it, left it, dropped
// on it), the shelf's show, drag end and hide, and the model's send.
std::vector<Scene> scenes(QPointF point, std::vector<std::string> photos, std::shared_ptr<QMimeData> browser) {
    // Both names refer to the shared shelf and its model, not to locals, so the steps may capture
    // them by reference and run after this function has returned.
    Shelf& shelf = Shelf::shared();
    ShelfModel& model = shelf.model();
    const auto show = [&shelf, point] { shelf.show(point.x(), point.y()); };
    // The card's callbacks (shelf.panel() makes the panel as the shelf does when it has none yet).
    const auto fireEnter = [&shelf] { shelf.panel().dragOnCard(); };
    const auto fireExit = [&shelf] { shelf.panel().dragOffCard(); };
    // Brings the shelf to an emptied model, on screen, with a drag over the card. In a lambda that
    // is a coroutine the captures live in the lambda and not in the task's frame, so the scene
    // list must outlive the task; play holds it until the end.
    const auto ready = [&shelf, &model, show, fireEnter]() -> CheckTask<void> {
        model.reset();
        if (!shelf.hasPanel() || !shelf.panel().isVisible()) show();
        model.prepareToShow();
        fireEnter();
        co_await pauseFor(0.9);
    };
    // Nine crossings 60 ms apart, in and out, ending inside; the step itself returns at once.
    const auto shake = [fireEnter, fireExit] {
        // Even numbers enter and odd ones leave, so the last, i = 8, enters at 480 ms, well within
        // the one-second film. The two callbacks have different types, and the casts give the
        // choice between them a common one.
        for (int i = 0; i < 9; ++i)
            QTimer::singleShot(60 * i, QCoreApplication::instance(),
                               i % 2 ? std::function<void()>(fireExit) : std::function<void()>(fireEnter));
    };
    // A list of fewer than two photos is passed on whole, so front() is not called on an empty
    // one.
    const auto dropFirstPhoto = [&shelf, photos] {
        shelf.panel().dropOnCard(dropOfFiles(photos.size() < 2 ? photos : std::vector<std::string>{photos.front()}));
    };
    const auto dropPhotos = [&shelf, photos] { shelf.panel().dropOnCard(dropOfFiles(photos)); };
    // The pasteboard is given a bare pointer; the captured shared pointer keeps the data alive for
    // as long as the scene exists.
    const auto dropPasteboard = [&shelf, browser] {
        shelf.panel().dropOnCard(ShelfPanel::shelfDrop(DropSnapshot::fromPasteboard(Pasteboard(browser.get()))));
    };
    // The scene before ended with a drop on the card. Leaving first makes the filmed entry a real
    // crossing.
    const auto leave = [fireExit]() -> CheckTask<void> {
        fireExit();
        co_await pauseFor(0.3);
    };
    // The drop gets the same second here that its own scene films, so the send starts from a shelf
    // already holding the photos.
    const auto readyWithPhotos = [ready, dropPhotos]() -> CheckTask<void> {
        auto readied = ready();
        co_await std::move(readied);
        dropPhotos();
        co_await pauseFor(1.0);
    };
    // What the card's close button does: let go of the shelf, hide it, empty it once hidden.
    const auto pressClose = [&model] { ShelfActions::clear(model); };
    // Closing empties the shelf once it is hidden, so the 0.5 s wait has to come before showing it
    // again. The drag's end is then filmed on a shelf that no longer holds the sent photos.
    const auto closeAndReopen = [pressClose, show]() -> CheckTask<void> {
        pressClose();
        co_await pauseFor(0.5);
        show();
        co_await pauseFor(0.9);
    };
    const auto hideAtOnce = [&shelf]() -> CheckTask<void> {
        shelf.hideNow();
        co_return;
    };
    // Holds from the first picture on, so for five photos it times the first and not the last. A
    // picture left from an earlier drop would answer at once, which is why the drop scenes prepare
    // with a reset.
    const auto pictureShown = [&model] { return model.firstThumb() != nullptr; };
    const auto sendFinished = [&model] { return model.progress() >= 1; };
    return {
        {"Shelf appears (first time)", nothingToPrepare, show, 0.7, nullptr},
        {"Drag comes over the shelf", nothingToPrepare, fireEnter, 0.4, nullptr},
        {"Drag leaves the shelf", nothingToPrepare, fireExit, 0.5, nullptr},
        {"Drag crosses the edge (shaking)", nothingToPrepare, shake, 1.0, nullptr},
        {"Drop 1 photo", ready, dropFirstPhoto, 1.0, pictureShown},
        {"Drop 5 photos", ready, dropPhotos, 1.0, pictureShown},
        {"Drop a browser's picture", ready, dropPasteboard, 1.0, pictureShown},
        {"Drag comes over a shelf holding a drop", leave, fireEnter, 0.4, nullptr},
        {"Send 5 photos", readyWithPhotos, [&model] { model.send(std::nullopt); }, 2.4, sendFinished},
        {"Drag ends elsewhere: shelf goes", closeAndReopen, [&shelf] { shelf.dragEnded(); }, 1.4, nullptr},
        {"Shelf appears again", hideAtOnce, show, 0.7, nullptr},
        {"Close button", nothingToPrepare, pressClose, 0.5, nullptr},
    };
}

CheckTask<void> play(QPointer<MainWindow> window, QString prefix) {
    co_await pauseFor(2.5);
    const std::vector<std::string> shots = photos();
    // The window's screen comes first, then the main one; with no screen at all a 1440 × 900 area
    // stands in.
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const double mainHeight =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : area.height();
    // 200 points in from the left of the work area and 320 up from its bottom.
    const QPointF point(area.x() + 200, area.y() + area.height() - 320);
    // Qt counts y downwards while the shelf's placing rule counts it up from the main screen's
    // bottom, so the area is flipped on the way in and the panel on the way out. On a 1440 × 900
    // screen with no bars the point is (200, 580), handed over as 900 - 580 = 320.
    const NotchRules::Frame visible = NotchRules::flipped(
        {double(area.x()), double(area.y()), double(area.width()), double(area.height())}, mainHeight);
    const NotchRules::Frame panel =
        NotchRules::flipped(ShelfPlace::place(point.x(), mainHeight - point.y(), visible).panel, mainHeight);
    // Worked out from the placing rule because the panel may not exist before the first scene
    // shows it. The margin adds 24 points on each side, so a panel 200 wide is filmed 248 wide.
    const QRectF filmed = QRectF(panel.x, panel.y, panel.width, panel.height).adjusted(-24, -24, 24, 24);
    const std::vector<Scene> all = scenes(point, shots, std::shared_ptr<QMimeData>(webPicture()));
    auto meter = std::make_shared<BusyMeter>();
    meter->start();
    meter->watchFrames();
    say(std::to_string(all.size()) + " moments, " + std::to_string(shots.size()) + " photos");

    const std::string base = prefix.toStdString();
    std::string table = momentsHeader();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Scene& scene = all[i];
        auto prepared = scene.prepare();
        co_await std::move(prepared);
        // Lets motion begun by the preparation die down before the recorder starts.
        co_await pauseFor(0.6);
        std::vector<const QWidget*> skip;
        if (window) skip.push_back(window.data());
        FrameRecorder recorder(skip, filmed);
        recorder.keepsPictures = Environment::value("ROZA_SHELF_FILM") == "1";
        recorder.start();
        // Gives the recorder frames of the picture at rest before the step, against which its
        // first change can be told.
        co_await pauseFor(0.15);

        const double t0 = FrameRecorder::now();
        scene.act();
        const double t1 = FrameRecorder::now();
        std::optional<double> until;
        // The time is counted from before the act, so a step that holds the thread for 0.3 s
        // leaves 0.4 s of a 0.7 s film for polling.
        while (FrameRecorder::now() < t0 + scene.film) {
            // Keeps the first time the test holds. With a poll every 4 ms, the figure can be late
            // by that much, or by more when the main loop is held up.
            if (scene.until && !until && scene.until()) until = (FrameRecorder::now() - t0) * 1000;
            co_await pauseFor(0.004);
        }
        std::vector<FrameRecorder::Frame> frames = recorder.stop();
        SnapshotShows::lookAt(filmed.toAlignedRect()); // as the moment's film ends
        // The same span as the film, so missed frames from the preparation or the lead-in are not
        // charged to the step.
        const BusyMeter::Dropped dropped = meter->droppedFrames(t0, t0 + scene.film);
        const MotionCheck::Measure measure(frames, t0);
        const long callMs = std::lround((t1 - t0) * 1000);
        const std::string call = std::to_string(callMs);
        const std::string untilText = MotionCheck::msText(until);
        std::string line = measure.line(scene.name) + " \u00b7 call " + call + " ms \u00b7 missed " +
                           std::to_string(dropped.missed) + " of " + std::to_string(dropped.frames);
        if (scene.until) line += " \u00b7 until " + untilText + " ms";
        say(line);
        const std::string index = std::to_string(i);
        if (Environment::value("ROZA_MOTION_FRAMES") == "1") MotionCheck::writeStrip(frames, base + "-" + index, t0);
        if (recorder.keepsPictures) recorder.writeFilm(base + "-film/" + index, t0);
        table += momentRow(scene.name, callMs, dropped.missed, measure, until);
    }
    meter->stopFrames();
    meter->stop();
    // Both tables are written here, after the last scene, and the program is asked to quit only
    // after that.
    writeText(base + ".tsv", table);
    writeText(base + "-shake.tsv", shakeTable());
    say("done \u2192 " + base + ".tsv");
    RunEnd::quitSoon();
}

} // namespace

// A widget that is not a MainWindow becomes null here; play then takes the main screen and has no
// window to leave out of the film.
void run(QWidget* window, const QString& prefix) {
    Shelf::shared().prewarm();
    startCheck(play(QPointer<MainWindow>(qobject_cast<MainWindow*>(window)), prefix));
}

} // namespace roza::ShelfMotion
