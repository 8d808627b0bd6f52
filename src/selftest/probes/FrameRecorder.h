#pragma once

// Films what this program's windows show over one rectangle while an animation plays: every frame
// as a small grey picture, 320 pixels wide, with the time it was taken, and on request the full
// picture too, from which a film of PNG files is written. Other programs' windows are never filmed.
//
// Under X11 the capture loop runs on the recorder's own queue "roza.motion-check" with an X
// connection of its own (ScreenCapture), filming as fast as the server gives pictures. Without an X
// server the frames are the windows' own drawings, taken on the main thread every 16 ms, which
// perturbs the figures (said once per process).

#include "base/SerialQueue.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QTimer;
class QWidget;

namespace roza {

class FrameRecorder {
public:
    static constexpr int kGreyWidth = 320;

    struct Frame {
        double time = 0;                // `now()` right after the capture
        std::vector<std::uint8_t> grey; // kGreyWidth × rows, top row first
    };

    // `rect` in the desktop's logical coordinates (Qt's global ones: origin at the top left of the
    // first screen). With windows to skip, a pass that finds no other window records a blank frame.
    // Main thread.
    FrameRecorder(const std::vector<const QWidget*>& skip, const QRectF& rect);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // Set before `start`: every frame also keeps its full picture.
    bool keepsPictures = false;

    void start();
    // How many frames it has taken so far.
    std::size_t frameCount() const;
    // The latest frame taken so far; none before the first.
    std::optional<Frame> latest() const;
    // Returns once the pass under way has ended (its frame included), with every frame taken.
    std::vector<Frame> stop();
    // The kept pictures from 50 ms before `since` on, as "<ms + 50, five digits>.png" in `folder`.
    void writeFilm(const std::string& folder, double since) const;

    // The film's file name of a picture taken at `time`, or none when it is more than 50 ms early.
    static std::optional<std::string> filmName(double time, double since);
    // The frames' clock: seconds on the monotonic clock.
    static double now();
    // The rows of a grey frame of a rectangle: its height scaled to 320 wide (a width of 1 or less
    // counts as 1), rounded half away from zero, at least 1.
    static int greyRows(double width, double height);
    // A rectangle of logical coordinates in the X server's pixels.
    static QRect toPixels(const QRectF& logical, double scale);
    // The grey frame of a picture: scaled fast to kGreyWidth × rows, one byte of grey per pixel.
    static std::vector<std::uint8_t> reduce(const QImage& picture, int rows);

    int rows() const { return rows_; }

private:
    bool running() const;
    void capture();
    void grabOnMain();
    void append(double time, std::vector<std::uint8_t> grey, QImage picture);

    QRectF logical_;
    QRect pixels_;
    int rows_ = 1;
    std::set<std::uint32_t> skip_;
    std::set<const QWidget*> skipWidgets_;
    bool blankWhenNone_ = false;
    bool onX11_ = false;

    mutable std::mutex lock_;
    bool running_ = false;
    std::vector<Frame> frames_;
    std::vector<std::pair<double, QImage>> pictures_;

    SerialQueue queue_{"roza.motion-check"};
    std::unique_ptr<QTimer> mainTimer_;
};

} // namespace roza
