#pragma once

// A clip played muted and looping for ever, its newest frame kept for the view that shows it (filled
// into its frame by `paint`). The view plays it while it shows in a visible window and pauses it when
// it is hidden; nothing keeps the display awake and nothing is sent to another screen. Only a playing
// clip holds a player: a media pipeline and its decoder cost tens of megabytes even for a small clip,
// so a pause lets go of it (keeping the newest frame and the place to go on from) and gives the memory
// back. Main thread only.

#include <QImage>
#include <QObject>

#include <filesystem>
#include <memory>

class QMediaPlayer;
class QPainter;
class QVideoSink;

namespace roza {

class LoopingVideo : public QObject {
    Q_OBJECT
public:
    explicit LoopingVideo(std::filesystem::path url, QObject* parent = nullptr);
    ~LoopingVideo() override;

    const std::filesystem::path& url() const { return url_; }
    // The newest frame; null until the first one arrives.
    const QImage& frame() const { return frame_; }
    bool playing() const;
    // Whether a player (and its pipeline) is held: only between a play and the next pause.
    bool holdsPlayer() const { return player_ != nullptr; }

    void play();
    void pause();
    // Draws the newest frame filling `rect` with its aspect ratio kept (cut at the edges).
    void paint(QPainter& painter, const QRectF& rect) const;

signals:
    void frameChanged();

private:
    std::filesystem::path url_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QMediaPlayer> player_;
    QImage frame_;
    qint64 resumeAt_ = 0;   // milliseconds into the clip where the last pause left it
    bool resuming_ = false; // a player made again has not sought to resumeAt_ yet
};

} // namespace roza
