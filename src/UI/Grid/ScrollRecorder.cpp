/*
 * Gathers timing lines about wheel events, frames, scroll passes and busy event loop passes in
 * memory, and hands them in batches to a serial queue that appends them to a text log. start() has
 * to come first: it writes the header that creates the log, then hooks in the event filter, the
 * dispatcher signals and the flush timer. The record functions just push a finished line, so the
 * appending stays off the thread being measured. Lines stand in the order they were finished, not
 * by time: a B or S line carries the moment its pass began but is pushed when the pass ends.
 */
#include "UI/Grid/ScrollRecorder.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "kit/design/Appearance.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace roza {

namespace fs = std::filesystem;

namespace {

ScrollRecorder* running = nullptr;

std::string twoPlaces(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The date as the log's header writes it: "2025-01-05 14:03:09 +0000".
std::string dateText() { return formattedDate(std::floor(wallSeconds()), "yyyy-MM-dd HH:mm:ss '+0000'", "UTC"); }

// The platform's wheel phases as the log writes them: none 0, began 1, changed 4, ended 8; a
// momentum scroll is the momentum phase's "changed".
std::pair<unsigned, unsigned> phases(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin:
        return {1, 0};
    case Qt::ScrollUpdate:
        return {4, 0};
    case Qt::ScrollEnd:
        return {8, 0};
    case Qt::ScrollMomentum:
        return {0, 4};
    case Qt::NoScrollPhase:
        break;
    }
    return {0, 0};
}

} // namespace

fs::path ScrollRecorder::logFile() { return Places::logsFolder(Channel::current().id) / "Roza scroll record.txt"; }

bool ScrollRecorder::enabled() {
    // Loaded at the first call and kept, so a change of the setting counts from the next launch.
    static const bool on = Prefs::load(Channel::current())->flag(PrefKeys::scrollRecord);
    return on;
}

ScrollRecorder* ScrollRecorder::current() { return running; }
void ScrollRecorder::setCurrent(ScrollRecorder* recorder) { running = recorder; }

ScrollRecorder::ScrollRecorder(QScrollArea* scroll, fs::path file)
    : scroll_(scroll), t0_(monotonicSeconds()), file_(std::move(file)),
      writer_(std::make_shared<SerialQueue>("roza.scroll-record")) {}

ScrollRecorder::~ScrollRecorder() {
    // Another recorder may have become current since; that one stays.
    if (running == this) running = nullptr;
    for (const auto& connection : observers_) QObject::disconnect(connection);
    if (monitoring_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

// With t0_ at 10.5 s, a media time of 10.75 s gives "250.00".
std::string ScrollRecorder::timeText(double mediaTime) const { return twoPlaces((mediaTime - t0_) * 1000); }

std::string ScrollRecorder::offsetText() const {
    return twoPlaces(scroll_ ? double(scroll_->verticalScrollBar()->value()) : 0.0);
}

void ScrollRecorder::start() {
    // 1. The header, over whatever an earlier run left.
    int hertz = 0;
    int width = 0;
    int height = 0;
    bool dark = false;
    // Without a scroll view, or before its window has a native handle, the header says 0 Hz and
    // 0×0.
    if (scroll_) {
        if (QWidget* top = scroll_->window(); top && top->windowHandle()) {
            if (QScreen* screen = top->windowHandle()->screen()) hertz = int(std::lround(screen->refreshRate()));
            const QRect frame = top->frameGeometry();
            width = frame.width();
            height = frame.height();
        }
        dark = Appearances::effective() == Appearance::dark;
    }
    const std::string header = "# Roza scroll record " + dateText() + ", screen " + std::to_string(hertz) +
                               " Hz, window " + std::to_string(width) + "\u00d7" + std::to_string(height) + ", dark " +
                               (dark ? "true" : "false") + "\n";
    try {
        std::error_code ignored;
        fs::create_directories(file_.parent_path(), ignored);
        writeReplacing(file_, header);
    } catch (const std::exception&) {
        // the log is a measuring aid: without a header the appends find no file and drop their text
    }

    // 2. Wheel events, seen once each as the application hands them to a window.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        monitoring_ = true;
    }

    // 3. The event loop's passes: woken (the dispatcher says so, or the first event after a wait
    //    arrives), then about to wait again.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
        observers_.push_back(connect(loop, &QAbstractEventDispatcher::awake, this, [this] { woke(); }));
        observers_.push_back(connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // The pass ends here. The one in which start() ran has no start noted, as it began
            // before these hooks were in, so it is left out.
            waiting_ = true;
            if (!busySince_) return;
            const double began = *busySince_;
            busySince_.reset();
            const double busy = (monotonicSeconds() - began) * 1000;
            // A pass of 6 ms is written; one of exactly 4 ms is not.
            if (busy > kBusyMost) recordBusy(began, busy);
        }));
    }

    // 4. The flush clock.
    flush_ = std::make_unique<QTimer>();
    flush_->setInterval(kFlushMs);
    // Flushes whichever recorder is current, so one not given to setCurrent() keeps its lines
    // until flushLines() is called on it.
    connect(flush_.get(), &QTimer::timeout, this, [] {
        if (ScrollRecorder* recorder = current()) recorder->flushLines();
    });
    flush_->start();
}

void ScrollRecorder::woke() {
    // Both the dispatcher and the event filter call this; the first call after a wait sets the
    // start and the later ones must not move it.
    if (!waiting_) return;
    waiting_ = false;
    busySince_ = monotonicSeconds();
}

bool ScrollRecorder::eventFilter(QObject* watched, QEvent* event) {
    woke();
    if (event->type() == QEvent::Wheel && qobject_cast<QWindow*>(watched))
        recordEvent(*static_cast<QWheelEvent*>(event));
    // False lets the event go on to its receiver: the recorder watches and takes nothing.
    return false;
}

void ScrollRecorder::recordEvent(const QWheelEvent& event) {
    const auto [phase, momentum] = phases(event.phase());
    // Touchpads give pixels, written as they are. A plain wheel gives angle units, 120 to a notch,
    // so a turn of 240 is written as 2.00 with a closing 0.
    const bool precise = !event.pixelDelta().isNull();
    const double delta = precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0;
    lines_.push_back("E " + timeText(monotonicSeconds()) + " " + std::to_string(phase) + " " +
                     std::to_string(momentum) + " " + twoPlaces(delta) + " " + (precise ? "1" : "0") + " " +
                     offsetText());
}

void ScrollRecorder::recordFrame(double time, double target) {
    lines_.push_back("F " + timeText(time) + " " + timeText(target) + " " + offsetText());
}

void ScrollRecorder::recordBusy(double began, double milliseconds) {
    lines_.push_back("B " + timeText(began) + " " + twoPlaces(milliseconds));
}

void ScrollRecorder::recordScrollPass(double began) {
    lines_.push_back("S " + timeText(began) + " " + twoPlaces((monotonicSeconds() - began) * 1000));
}

void ScrollRecorder::flushLines() {
    if (lines_.empty()) return;
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    lines_.clear();
    append(std::move(text));
}

void ScrollRecorder::append(std::string text) {
    // The job holds its own path and text and no pointer to the recorder, so it does not depend on
    // the recorder still being there when it runs.
    writer_->async([file = file_, text = std::move(text)] {
        // Only a log that a start wrote takes lines: one deleted meanwhile stays gone until then.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (::lseek(fd, 0, SEEK_END) >= 0) {
            std::size_t done = 0;
            while (done < text.size()) {
                // A write may take just part of the text; the loop goes on from there and gives up
                // the rest of the batch on an error.
                const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
                if (wrote <= 0) break;
                done += std::size_t(wrote);
            }
        }
        (void)::close(fd);
    });
}

void ScrollRecorder::waitForWrites() {
    // An empty job on a serial queue runs after those queued before it. Lines still in lines_ are
    // not covered: call flushLines() first.
    writer_->sync([] {});
}

} // namespace roza
