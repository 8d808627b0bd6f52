#pragma once

// A video of the full view: `VideoState` owns the player (looped, muted at first, its frames handed
// to the canvas), ticks ten times a second while it lives and decides when the bar shows; `VideoBar`
// is the floating pill over the bottom of the picture: play or pause, the elapsed time, the position
// track, the length, the sound switch and full screen. Main thread only.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace roza {

class GhostButton;

class VideoState : public QObject {
    Q_OBJECT
public:
    // The model of the video at `url`; it does not play until `play()`.
    explicit VideoState(const QUrl& url, QObject* parent = nullptr);
    ~VideoState() override;

    QMediaPlayer& player() const { return *player_; }
    bool playing() const { return playing_; }
    double time() const { return time_; }
    double length() const { return length_; }
    bool muted() const { return muted_; }
    bool showBar() const { return showBar_; }
    // Whether the bar's hide countdown runs (only while playing, after a reveal).
    bool hidesSoon() const { return hideTimer_.isActive(); }
    bool stopped() const { return stopped_; }
    // The last frame the player drew, empty before the first.
    const QImage& frame() const { return frame_; }

    void play();
    // Pauses a player that is not paused, else plays it (the bar's first button, Space, a click).
    void togglePlay();
    void toggleMute();
    void setMuted(bool muted);
    // Shows the bar and, while playing, hides it again after `hideSeconds` of stillness.
    void revealBar();
    // The pointer left the canvas: the bar stays up.
    void holdBar();
    // The track at `fraction` (held to 0...1) of the length: the time follows at once, and the seek
    // replaces one not yet begun. Nothing while the length is unknown.
    void scrub(double fraction);
    // Removes the clock and the hide timer, pauses and stops looping.
    void stop();
    // One beat of the clock (every 0.1 s while it runs).
    void tick();

    static constexpr double hideSeconds = 2.0;
    static constexpr int tickMillis = 100;

signals:
    void changed();
    void frameChanged();
    // The bar is to show or hide (with the bar animation).
    void barShownChanged(bool shown);

private:
    void setShowBar(bool shown);

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QAudioOutput> audio_; // none without a sound device
    QTimer clock_;
    QTimer hideTimer_;
    std::optional<double> pendingSeek_;
    QImage frame_;
    bool looping_ = true;
    bool playing_ = false;
    double time_ = 0;
    double length_ = 0;
    bool muted_ = true;
    bool showBar_ = true;
    bool stopped_ = false;
};

class VideoBar : public QWidget {
    Q_OBJECT
public:
    VideoBar(VideoState& state, std::function<void()> fullScreen, QWidget* parent = nullptr);

    // A time in seconds as minutes and two-digit seconds ("0:59", "62:05"); "0:00" for anything
    // that is not a finite number above 0.
    static std::string timeText(double seconds);
    // The track's filled fraction: time over length, held to 0...1 (0 without a length).
    static double filled(double time, double length);

    static constexpr int barHeight = 32;
    QSize sizeHint() const override { return {320, barHeight}; }

    QAbstractButton* playButton() const;
    QAbstractButton* soundButton() const;
    QAbstractButton* fullScreenButton() const;
    QWidget* track() const { return track_; }
    // How far the bar sinks below its place while hidden.
    static constexpr double sink = 6;
    // 1 while shown, 0 while hidden, between them during the animation.
    double shown() const { return shown_; }
    // Where the bar stands over the foot of a picture drawn in `media`: centred, 16 above its bottom
    // edge (sunk as far as it is hidden), at most 520 wide with at least 12 free at each side.
    QRect frameOver(const QRectF& media) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every press inside the bar is the bar's: its times, its padding and a button's corners neither
    // play nor pause the video, zoom it or pan the picture under it. A drag begun in it stays its own;
    // a movement with no button held goes on to the canvas, which keeps the bar up.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

signals:
    // `shown()` moved: the host places the bar again (it sinks 6 points while it hides).
    void shownMoved();

private:
    void animateShown(bool shown);
    void applyShown();

    QPointer<VideoState> state_;
    GhostButton* play_;
    GhostButton* sound_;
    GhostButton* fullScreen_;
    QWidget* elapsed_;
    QWidget* track_;
    QWidget* length_;
    QVariantAnimation motion_;
    double shown_ = 1;
};

} // namespace roza
