/*
 * Films a scripted drag and drop onto the notch as numbered PNG files, then ends the application.
 * `startClip` reads the settings and, after a pause, `setUp` stacks a pretend desk, the real notch
 * panel and a pretend pointer. A timer then drives `ClipRun::tick`, which works out the pointer
 * and the due steps from the clock, captures the stack and passes the picture to a serial queue
 * for writing. The script depends on elapsed time and not on the number of ticks, so a slow
 * machine repeats pictures but keeps the film's timing.
 */
#include "UI/Notch/DropStyleShots.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/OverlaySnapshot.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchSheet.h"
#include "UI/Notch/NotchWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace roza::DropStyleShots {

// Slow at both ends and fastest in the middle: 0.25 gives 4 × 0.015625 = 0.0625, and the two
// curves meet at 0.5. Values outside 0 to 1 are held at the ends, so callers can pass times from
// before or after their move.
double ease(double t) {
    if (t < 0) return 0;
    if (t < 0.5) return 4 * t * t * t;
    if (t < 1) return 1 - std::pow(2 - 2 * t, 3) / 2;
    return 1;
}

QPointF targetFor(bool box, double bar) { return {280, bar + (box ? 158 : 96)}; }

// Expects seconds from 0 up, as a negative time would make `shown` negative; `tick` returns before
// that can happen.
Pointer pointerAt(double seconds, bool box, double bar) {
    const QPointF from(96, 312);
    const QPointF target = targetFor(box, bar);
    const QPointF away(430, 300);
    const double toward = ease(seconds - 0.5);
    const double leaving = ease((seconds - 2.2) / 0.9);
    Pointer pointer;
    // Adds two legs that do not overlap: the first runs from 0.5 to 1.5 s, the second from 2.2 to
    // 3.1 s, and between them the pointer rests on the target. With the box and a bar of 24 the
    // target is (280, 182), so at 2.65 s, halfway through the second leg, the pointer is at (355,
    // 241).
    pointer.at = from + (target - from) * toward + (away - target) * leaving;
    // Fades in over the first 0.25 s and out between 3.9 and 4.2 s.
    pointer.shown = std::min(4 * seconds, 1.0) * (1 - std::clamp((seconds - 3.9) / 0.3, 0.0, 1.0));
    // The card starts to go at 1.9 s, the moment step 3 stages the saved message, and is gone at
    // 2.04 s.
    pointer.carried = 1 - std::clamp((seconds - 1.9) / 0.14, 0.0, 1.0);
    return pointer;
}

// Advances by one step at most. Step 4, the last, comes back unchanged, which is what ends the
// loop in `stepsDue`.
int nextStep(int step, double seconds) {
    static constexpr double kAt[] = {0.85, 1.4, 1.9, 3.9};
    if (step >= 0 && step < 4 && seconds >= kAt[step]) return step + 1;
    return step;
}

// A late tick gets each step it missed, in order: from step 0 at 2.0 s the result is 1, 2, 3. It
// is empty when nothing is due.
std::vector<int> stepsDue(int step, double seconds) {
    std::vector<int> due;
    for (int reached = nextStep(step, seconds); reached != step; reached = nextStep(step, seconds)) {
        step = reached;
        due.push_back(step);
    }
    return due;
}

int frameAt(double seconds) {
    // Matches the starting value of `written`, so no frame counts as missing before the film
    // begins.
    if (seconds < 0) return -1;
    // Held at the last frame, so ticks after it ask for no further files.
    return std::min(int(std::trunc(seconds * kFramesPerSecond)), kFrames - 1);
}

// Frame 7 ends in "-007.png", so the files sort by name in film order.
QString framePath(const QString& path, int frame) { return path + QString("-%1.png").arg(frame, 3, 10, QChar('0')); }

bool filmsBox(const std::optional<std::string>& style) { return style == "box"; }

std::string endLine(bool box, int written, const QString& path) {
    std::string line = "[snapshot] drop clip ";
    line.append(box ? "box" : "tab").append(": ").append(std::to_string(written)).append(" pictures → ");
    return line.append(path.toStdString()).append("-NNN.png");
}

// Encodes the picture once and writes the same bytes for every frame from `first` to `last`, both
// included. Returns how many files were written; a failed file is skipped, and a failed encoding
// gives 0.
int writeFrames(const QImage& picture, int first, int last, const QString& path) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) return 0;
    }
    int written = 0;
    for (int frame = first; frame <= last; ++frame) {
        if (writePictureBytes(png, framePath(path, frame))) ++written;
    }
    return written;
}

namespace {

// Outlasts the last step at 3.9 s and the pointer's fade at 4.2 s, so the film ends on a settled
// desk.
constexpr double kLength = 4.8;

// No path, an empty one and an unreadable file all give a null picture, which the callers test
// for.
QImage pictureAt(const std::optional<std::string>& path) {
    if (!path || path->empty()) return {};
    return QImage(QString::fromStdString(*path));
}

// A borderless window over the main window that neither takes focus nor activates the program.
Qt::WindowFlags filmWindowFlags() {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
}

// The pretend desk: its picture filling it (or plain grey) under the top-bar strip with the tray picture.
class Desk : public QWidget {
public:
    Desk(QImage backdrop, double bar) : QWidget(nullptr, filmWindowFlags()), backdrop_(std::move(backdrop)), bar_(bar) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(int(kDeskWidth), int(kDeskHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painted first, so it shows when there is no backdrop and through any transparent part of
        // one.
        painter.fillRect(rect(), Colours::gray4.color());
        if (!backdrop_.isNull()) {
            // Filled with its aspect kept, cut at the edges.
            const double scale = std::max(width() / double(backdrop_.width()), height() / double(backdrop_.height()));
            const QSizeF size(backdrop_.width() * scale, backdrop_.height() * scale);
            painter.drawImage(
                QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()),
                backdrop_);
        }
        const bool dark = Appearances::current() == Appearance::dark;
        QColor strip = dark ? Colours::black.color() : Colours::gray0.color();
        strip.setAlphaF(dark ? 0.28f : 0.42f);
        const QRectF bar(0, 0, width(), bar_);
        painter.fillRect(bar, strip);
        NotchSheet::paintTrayPicture(painter, bar.center(),
                                     dark ? Colours::dropPillText.color() : Colours::black.color());
    }

private:
    QImage backdrop_;
    double bar_;
};

// The pretend pointer: the carried picture as a small tilted card, and an arrow whose tip is the point.
class PointerLayer : public QWidget {
public:
    explicit PointerLayer(QImage picture)
        : QWidget(nullptr, filmWindowFlags() | Qt::WindowTransparentForInput), picture_(std::move(picture)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Lets the desk and the notch show through wherever neither card nor arrow is painted.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(kDeskWidth), int(kDeskHeight));
    }

    void set(const Pointer& pointer) {
        pointer_ = pointer;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF at = pointer_.at;
        // A product, so the card goes when it is dropped and also when the whole pointer fades.
        // With `carried` at 0.5 and `shown` at 1 it is drawn at 0.45 opacity and 0.7 scale.
        const double cardOpacity = 0.9 * pointer_.carried * pointer_.shown;
        if (cardOpacity > 0 && !picture_.isNull()) {
            painter.save();
            painter.setOpacity(cardOpacity);
            // The origin moves to the point before turning and scaling, so the card, centred on
            // the origin, tilts and shrinks about the pointer.
            painter.translate(at);
            painter.rotate(-4);
            const double scale = 0.4 + 0.6 * pointer_.carried;
            painter.scale(scale, scale);
            const QRectF card(-38, -28.5, 76, 57);
            painter.setClipPath(Shapes::continuousRect(card, 6));
            // The larger ratio makes the picture cover the card with its aspect kept; the clip
            // cuts off the rest.
            const double fill = std::max(card.width() / picture_.deviceIndependentSize().width(),
                                         card.height() / picture_.deviceIndependentSize().height());
            const QSizeF size = picture_.deviceIndependentSize() * fill;
            painter.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), picture_);
            // Drops the tilt, the scale and the clip, so the arrow is drawn upright and whole.
            painter.restore();
        }
        if (pointer_.shown > 0) {
            // The desktop's arrow: black with a white rim, its tip on the point.
            painter.setOpacity(pointer_.shown);
            QPainterPath arrow;
            arrow.moveTo(0, 0);
            arrow.lineTo(0, 17);
            arrow.lineTo(4, 13);
            arrow.lineTo(7, 20);
            arrow.lineTo(9.5, 19);
            arrow.lineTo(6.5, 12);
            arrow.lineTo(12, 12);
            arrow.closeSubpath();
            painter.translate(at);
            painter.setPen(QPen(Qt::white, 1.2));
            painter.setBrush(Qt::black);
            painter.drawPath(arrow);
        }
    }

private:
    QImage picture_;
    Pointer pointer_;
};

// What the writing queue keeps: the frames it could write. Touched on that queue only.
struct Tally {
    int written = 0;
};

// The film's state, advanced by the timer. The windows are held by `QPointer`, which turns null if
// one is destroyed. Jobs for the writer take copies and the shared tally, never the run itself.
struct ClipRun {
    QPointer<Desk> desk;
    QPointer<PointerLayer> pointer;
    QPointer<NotchPanel> panel;
    QRect area;
    QString path;
    bool box = false;
    double bar = 0;
    NotchMessage offer;
    NotchMessage saved;
    QImage picture;
    int step = 0;
    // The last frame handed to the writer, which is not yet proof of a file; `tally` counts those.
    int written = -1;
    double began = 0;
    std::shared_ptr<Tally> tally = std::make_shared<Tally>();
    SerialQueue writer{"drop-clip"};
    QTimer timer;

    // One tick of the film; true once it has ended.
    bool tick() {
        const double c = monotonicSeconds() - began;
        // The start lies a little ahead when the timer begins, so the first ticks do nothing.
        if (c < 0) return false;
        if (pointer) pointer->set(pointerAt(c, box, bar));
        // The pointer and the steps are brought up to date before the capture below.
        for (const int reached : stepsDue(step, c)) {
            step = reached;
            const NotchShape offerShape = box ? NotchShape::box : NotchShape::notch;
            NotchCenter& center = NotchCenter::shared();
            if (step == 1) center.stage(offer, offerShape, false);
            if (step == 2) center.stage(offer, offerShape, true);
            if (step == 3) {
                center.stage(saved, NotchShape::notch, false);
                if (panel) panel->showPicture(picture);
            }
            if (step == 4) center.stage(std::nullopt, NotchShape::notch, false);
        }
        const int frame = frameAt(c);
        // Several ticks can fall within one frame, and only the first that captures it takes a
        // picture. After a delay one picture fills the gap: with `written` at 10 and `frame` at 13
        // it is saved as 11, 12 and 13.
        if (written < frame) {
            // Listed from bottom to top, in the order the windows are stacked.
            std::vector<QWidget*> stack{desk.data(), panel.data(), pointer.data()};
            QImage shot = OverlaySnapshot::captureScreen(area, stack);
            // A capture that gives nothing leaves the frame for the next tick, whose picture fills it too.
            if (!shot.isNull()) {
                const int first = written + 1;
                written = frame;
                writer.async([shot, first, frame, path = path, tally = tally] {
                    tally->written += writeFrames(shot, first, frame, path);
                });
            }
        }
        // Tested after the capture, so the final tick can still fill frames left open.
        if (c < kLength) return false;
        // Queued behind the frame jobs on the same serial queue, so the tally is complete when the
        // line is made and quitting cuts off no file.
        writer.async([box = box, path = path, tally = tally] {
            // Frames whose file could not be written are not counted.
            const std::string line = endLine(box, tally->written, path);
            RunEnd::say(line);
            MainActor::post([] { QCoreApplication::quit(); });
        });
        return true;
    }
};

void setUp(QWidget* mainWindow, const EnvironmentTable& environment, QImage picture, const QString& path, bool box,
           double bar) {
    // Without a main window the desk is centred on an assumed 1280 by 800 area at the screen's
    // origin.
    const QRect frame = mainWindow ? mainWindow->frameGeometry() : QRect(0, 0, 1280, 800);
    // Centred on the main window, its top edge the window's.
    const double middle = frame.x() + frame.width() / 2.0;
    const QRect area(int(std::lround(middle - kDeskWidth / 2)), frame.top(), int(kDeskWidth), int(kDeskHeight));
    // The run and its windows live until the application ends.
    auto* run = new ClipRun;
    run->area = area;
    run->path = path;
    run->box = box;
    run->bar = bar;
    run->picture = picture;
    run->offer = NotchSheet::sampleMessage(NotchMessage::Kind::catchDrop, "Drop here", "Saves at once", false);
    run->saved = NotchSheet::sampleMessage(NotchMessage::Kind::saved, "Poster", "Added to Roza", true);

    run->desk = new Desk(pictureAt(processEnvironmentValue("ROZA_NOTICE_BACKDROP", environment)), bar);
    run->desk->move(area.topLeft());
    // Stacked desk, notch window, pointer, each shown over the one before (raised where the platform
    // stacks windows at all).
    const bool stacks = QGuiApplication::platformName() == QLatin1String("xcb");
    run->desk->show();
    if (stacks) run->desk->raise();
    NotchPanel& panel = NotchWindow::panel();
    // The panel belongs to `NotchWindow` and is only borrowed here, unlike the desk and the
    // pointer, which the run creates.
    run->panel = &panel;
    // Hung under the desk's strip.
    panel.move(int(std::lround(area.x() + kDeskWidth / 2 - 190)), int(std::lround(area.top() + bar)));
    panel.show();
    if (stacks) panel.raise();
    // The run took its own copy above; this parameter must not be used after the move.
    run->pointer = new PointerLayer(std::move(picture));
    run->pointer->move(area.topLeft());
    run->pointer->show();
    if (stacks) run->pointer->raise();

    // Gives the windows 0.6 s to appear before the film's time starts at zero.
    run->began = monotonicSeconds() + 0.6;
    run->timer.setTimerType(Qt::PreciseTimer);
    // Whole-number division gives 8 ms, so about 125 ticks a second at best.
    run->timer.setInterval(1000 / 120);
    QObject::connect(&run->timer, &QTimer::timeout, [run] {
        // Stops at the first true, so the closing line and the quit are queued only once.
        if (run->tick()) run->timer.stop();
    });
    run->timer.start();
}

} // namespace

void startClip(QWidget* mainWindow, const QString& path, const EnvironmentTable& environment) {
    const bool box = filmsBox(processEnvironmentValue("ROZA_DROP_STYLE", environment));
    QImage picture = pictureAt(processEnvironmentValue("ROZA_NOTICE_THUMB", environment));
    // A missing or unreadable picture is replaced here, so the card and the saved message have
    // something to show.
    if (picture.isNull()) picture = OverlaySnapshot::samplePicture();
    const double bar = NotchSheet::menuBarThickness();
    // The main window may be destroyed during the two-second wait; the pointer is then null and
    // `setUp` uses its assumed area. The other values are captured as copies because this function
    // has returned by then.
    QPointer<QWidget> main(mainWindow);
    QTimer::singleShot(2000, [main, environment, picture, path, box, bar] {
        setUp(main.data(), environment, picture, path, box, bar);
    });
}

} // namespace roza::DropStyleShots
