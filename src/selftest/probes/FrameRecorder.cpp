/*
 * Collects timed grey frames of one rectangle by one of two routes chosen in start(): a loop on
 * the recorder's queue under X11, or a main-thread timer elsewhere. Both reduce the picture and
 * hand it to append(), which stores it under lock_. The running_ flag ends either route, and
 * stop() clears it before waiting for the queue. Frames and kept pictures stay in the recorder
 * afterwards, so writeFilm() can follow stop().
 */
#include "selftest/probes/FrameRecorder.h"

#include "base/Clock.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "desktop/ScreenCapture.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace roza {

namespace {

constexpr std::chrono::milliseconds kBlankPause{4};

void sayOnceGrabbedOnMain() {
    // exchange returns the old value, so only the first caller in the process gets past the test,
    // whichever recorder it is.
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    RunEnd::say("[motion] no X server: frames are the windows' own drawings, taken on the main thread, "
                "which slows what they measure");
}

} // namespace

double FrameRecorder::now() { return monotonicSeconds(); }

// A 640 × 480 rectangle gives 480 * 320 / 640 = 240 rows; a 1000 × 2 one gives 0.64, rounded to 1.
int FrameRecorder::greyRows(double width, double height) {
    const double w = width <= 1 ? 1 : width;
    const double rows = std::round(height * kGreyWidth / w);
    return rows < 2 ? 1 : int(rows);
}

// toAlignedRect grows outward to whole pixels, so no edge is cut: at scale 1.25, x 1 and width 3
// span 1.25 to 5 and become x 1, width 4.
QRect FrameRecorder::toPixels(const QRectF& logical, double scale) {
    const QRectF scaled(logical.x() * scale, logical.y() * scale, logical.width() * scale, logical.height() * scale);
    return scaled.toAlignedRect();
}

// The result has the same length whatever happens: a null picture or a failed scaling gives an
// all-black frame, so frames can be compared byte by byte.
std::vector<std::uint8_t> FrameRecorder::reduce(const QImage& picture, int rows) {
    std::vector<std::uint8_t> grey(std::size_t(kGreyWidth) * std::size_t(rows), 0);
    if (picture.isNull()) return grey;
    const QImage small = picture.scaled(kGreyWidth, rows, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
    if (small.width() != kGreyWidth || small.height() != rows) return grey;
    for (int y = 0; y < rows; ++y)
        std::memcpy(grey.data() + std::size_t(y) * kGreyWidth, small.constScanLine(y), kGreyWidth);
    return grey;
}

// Rows and pixels are worked out once here, so a later change of screen scale does not alter the
// size of the frames.
FrameRecorder::FrameRecorder(const std::vector<const QWidget*>& skip, const QRectF& rect) : logical_(rect) {
    rows_ = greyRows(rect.width(), rect.height());
    onX11_ = QGuiApplication::platformName() == QLatin1String("xcb");
    const QScreen* first = QGuiApplication::primaryScreen();
    pixels_ = toPixels(rect, first ? first->devicePixelRatio() : 1.0);
    for (const QWidget* widget : skip) {
        skipWidgets_.insert(widget ? widget->window() : nullptr);
        if (std::uint32_t id = ScreenCapture::windowOf(widget)) skip_.insert(id);
    }
    // Follows the list as given, not the window ids found, so it holds even when a skipped widget
    // has no id yet.
    blankWhenNone_ = !skip.empty();
}

// The capture loop uses this object's members, so it has to end before they are destroyed.
FrameRecorder::~FrameRecorder() {
    if (running()) stop();
}

// Takes lock_, which is not recursive: a caller already holding it would deadlock.
bool FrameRecorder::running() const {
    std::lock_guard guard(lock_);
    return running_;
}

void FrameRecorder::start() {
    {
        // Set before either route begins, since both return at once when it is false. The lock is
        // let go first because grabOnMain() takes it again.
        std::lock_guard guard(lock_);
        running_ = true;
    }
    if (onX11_) {
        queue_.async([this] { capture(); });
        return;
    }
    sayOnceGrabbedOnMain();
    mainTimer_ = std::make_unique<QTimer>();
    mainTimer_->setTimerType(Qt::PreciseTimer);
    mainTimer_->setInterval(16);
    QObject::connect(mainTimer_.get(), &QTimer::timeout, [this] { grabOnMain(); });
    mainTimer_->start();
    // Takes the first frame now instead of one interval later.
    grabOnMain();
}

std::size_t FrameRecorder::frameCount() const {
    std::lock_guard guard(lock_);
    return frames_.size();
}

std::optional<FrameRecorder::Frame> FrameRecorder::latest() const {
    std::lock_guard guard(lock_);
    if (frames_.empty()) return std::nullopt;
    return frames_.back();
}

std::vector<FrameRecorder::Frame> FrameRecorder::stop() {
    {
        std::lock_guard guard(lock_);
        running_ = false;
    }
    if (mainTimer_) mainTimer_->stop();
    // An empty job on a serial queue runs only after capture() has returned. The flag must be
    // cleared first or this would wait forever, and lock_ must be free because the pass under way
    // still needs it to append.
    queue_.sync([] {});
    std::lock_guard guard(lock_);
    return frames_;
}

void FrameRecorder::append(double time, std::vector<std::uint8_t> grey, QImage picture) {
    std::lock_guard guard(lock_);
    frames_.push_back(Frame{time, std::move(grey)});
    // Blank frames, and all frames when pictures are not kept, come with a null image, so
    // pictures_ can be shorter than frames_ and is matched by time, not index.
    if (!picture.isNull()) pictures_.emplace_back(time, std::move(picture));
}

void FrameRecorder::capture() {
    ScreenCapture screen;
    if (!running()) return;
    do {
        // Asked anew on each pass, so windows that open or close during the animation are
        // followed.
        const std::vector<std::uint32_t> ids = screen.ownWindows(skip_);
        if (!ids.empty()) {
            QImage picture = screen.grab(ids, pixels_);
            if (!picture.isNull()) {
                // Stamped before the reduction, whose cost would otherwise shift the frame's time.
                const double t = now();
                std::vector<std::uint8_t> grey = reduce(picture, rows_);
                append(t, std::move(grey), keepsPictures ? std::move(picture) : QImage());
            } else {
                // Windows found and none could be read: wait as for a blank frame instead of spinning.
                std::this_thread::sleep_for(kBlankPause);
            }
        } else if (blankWhenNone_) {
            append(now(), std::vector<std::uint8_t>(std::size_t(kGreyWidth) * std::size_t(rows_), 0), QImage());
            std::this_thread::sleep_for(kBlankPause);
        } else {
            // Nothing of ours on screen yet: look again soon, without spinning the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } while (running());
}

void FrameRecorder::grabOnMain() {
    if (!running()) return;
    QImage picture = ScreenCapture::grabWidgets(logical_.toAlignedRect(), skipWidgets_);
    if (picture.isNull()) {
        if (blankWhenNone_)
            append(now(), std::vector<std::uint8_t>(std::size_t(kGreyWidth) * std::size_t(rows_), 0), QImage());
        return;
    }
    const double t = now();
    std::vector<std::uint8_t> grey = reduce(picture, rows_);
    append(t, std::move(grey), keepsPictures ? std::move(picture) : QImage());
}

// Copies the list under the lock and writes outside it, so slow PNG writing does not hold up a
// capture. QImage shares its pixels, so the copy is cheap.
void FrameRecorder::writeFilm(const std::string& folder, double since) const {
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<std::pair<double, QImage>> pictures;
    {
        std::lock_guard guard(lock_);
        pictures = pictures_;
    }
    for (const auto& [time, picture] : pictures) {
        if (const auto name = filmName(time, since))
            writePicture(picture, QString::fromStdString(folder + "/" + *name));
    }
}

// With `since` 10.0, a picture at 9.96 is -40 + 50 and becomes "00010.png", one at 10.25 becomes
// "00300.png", and one at 9.9 gets no name. Two pictures in the same millisecond get the same
// name.
std::optional<std::string> FrameRecorder::filmName(double time, double since) {
    if (time < since - 0.05) return std::nullopt;
    const long ms = std::max(0L, std::lround((time - since) * 1000) + 50);
    char name[32];
    std::snprintf(name, sizeof name, "%05ld.png", ms);
    return std::string(name);
}

} // namespace roza
