#pragma once

// A measuring aid for scrolling smoothness. When the setting "RozaScrollRecord" is on, the grid
// makes one recorder for its scroll view, which writes to a plain text log one line per wheel event
// ("E"), one per display frame while the grid moves ("F": the grid canvas's frame tick, at the
// screen's refresh rate), one per busy pass of the event loop that kept the main thread more than
// 4 ms ("B") and one per pass of the grid's own scroll handling ("S"). Lines wait in memory and are
// appended to the log every 2 seconds on a utility queue; nothing in the program reads the log back.
// The platform gives widgets no display-frame clock of their own, so a grid at rest draws no frames
// and writes no F lines. Once started a recorder runs until the process ends. Main thread only, but
// for the appends.

#include "base/SerialQueue.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QWheelEvent;

namespace roza {

class ScrollRecorder : public QObject {
    Q_OBJECT
public:
    // Busy passes shorter than this (milliseconds) are not written.
    static constexpr double kBusyMost = 4;
    static constexpr int kFlushMs = 2000;

    // The log the recorder of this process writes: "Roza scroll record.txt" in the logs folder.
    static std::filesystem::path logFile();
    // The setting, read once per process (off when it is missing).
    static bool enabled();
    // The running recorder; none until the grid starts one, and never cleared after.
    static ScrollRecorder* current();
    static void setCurrent(ScrollRecorder* recorder);

    ScrollRecorder(QScrollArea* scroll, std::filesystem::path file);
    ~ScrollRecorder() override;

    // Writes the header over the log and installs the sources of lines.
    void start();

    // Milliseconds since the recorder was made, as the log writes a time.
    std::string timeText(double mediaTime) const;
    // The scroll view's offset, "0.00" when it is gone.
    std::string offsetText() const;

    void recordEvent(const QWheelEvent& event);
    // One display frame: when it was drawn and when it is due on the screen (media times).
    void recordFrame(double time, double target);
    void recordBusy(double began, double milliseconds);
    // The end of one pass of the grid's scroll handling that began at `began` (media time).
    void recordScrollPass(double began);
    // Hands the waiting lines to the writer queue.
    void flushLines();
    // Waits until every append handed to the writer has run.
    void waitForWrites();

    const std::vector<std::string>& pendingLines() const { return lines_; }
    const std::filesystem::path& file() const { return file_; }
    double startTime() const { return t0_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void append(std::string text);
    void woke();

    QPointer<QScrollArea> scroll_;
    double t0_ = 0;
    std::vector<std::string> lines_;
    std::filesystem::path file_;
    std::shared_ptr<SerialQueue> writer_;
    bool monitoring_ = false;
    std::vector<QMetaObject::Connection> observers_;
    std::optional<double> busySince_;
    bool waiting_ = false;
    std::unique_ptr<QTimer> flush_;
};

} // namespace roza
