#pragma once

// A clip played muted and looping for ever, its newest frame kept for the view that shows it (filled
// into its frame by `paint`). The view plays it while it shows in a visible window and pauses it when
// it is hidden; nothing keeps the display awake and nothing is sent to another screen. The clip is
// decoded with FFmpeg on one decoding thread, a frame at a time off the main thread, and each frame is
// handed over at the clip's own frame time (the moving pictures' `FramePlayer`); no frame is cached.
// Only a playing clip holds its decoder: a pause lets it go, keeping the newest frame and the place to
// go on from. A clip that cannot be read draws nothing, plays no more, and says so once on standard
// error. Main thread only.

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>

class QPainter;

namespace roza {

class AnimatedPicture;
class FramePlayer;

class LoopingVideo : public QObject {
    Q_OBJECT
public:
    explicit LoopingVideo(std::filesystem::path url, QObject* parent = nullptr);
    ~LoopingVideo() override;

    const std::filesystem::path& url() const { return url_; }
    // The newest frame; null until the first one arrives.
    const QImage& frame() const { return frame_; }
    // The newest frame's place in the clip (0 is its first frame); -1 until the first one arrives.
    int frameIndex() const { return frameIndex_; }
    // How many frames the players handed over and a newer one took the place of before the main thread
    // took them, over every play, up to the newest frame: a busy main thread shows fewer frames.
    int framesPassedOver() const;
    // Between a play and the next pause, while the clip can be read.
    bool playing() const { return playing_; }
    // Whether a decoder is held (or being opened): only while playing.
    bool holdsDecoder() const { return playing_; }
    // The clip could not be read: nothing is drawn and a play does nothing.
    bool failed() const { return failed_; }

    void play();
    void pause();
    // Draws the newest frame filling `rect` with its aspect ratio kept (cut at the edges).
    void paint(QPainter& painter, const QRectF& rect) const;

signals:
    void frameChanged();

private:
    // On the main thread, once the clip is opened off it (nothing when it cannot be read).
    void opened(std::uint64_t token, std::unique_ptr<AnimatedPicture> clip);

    std::filesystem::path url_;
    std::shared_ptr<FramePlayer> player_;
    QImage frame_;
    int frameIndex_ = -1;
    int passedOverBefore_ = 0; // by the players of earlier plays
    std::uint64_t token_ = 0;  // the play an opening belongs to
    bool playing_ = false;
    bool failed_ = false;
};

} // namespace roza
