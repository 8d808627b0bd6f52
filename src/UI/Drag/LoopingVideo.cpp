#include "UI/Drag/LoopingVideo.h"

#include "app/plain/MemoryTrim.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace roza {

namespace {

// How long after a pause the allocator is asked to return the player's pages: the pipeline's threads
// have ended by then.
constexpr double kReliefDelay = 1;

} // namespace

LoopingVideo::LoopingVideo(std::filesystem::path url, QObject* parent)
    : QObject(parent), url_(std::move(url)), sink_(std::make_unique<QVideoSink>()) {
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid() || resuming_) return;
        frame_ = frame.toImage();
        emit frameChanged();
    });
}

LoopingVideo::~LoopingVideo() {
    if (!player_) return;
    // The player lets go of its sink before either goes.
    player_->stop();
    player_->setVideoSink(nullptr);
}

bool LoopingVideo::playing() const { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }

void LoopingVideo::play() {
    if (!player_) {
        player_ = std::make_unique<QMediaPlayer>();
        // No audio output: the clip is silent.
        player_->setVideoSink(sink_.get());
        player_->setLoops(QMediaPlayer::Infinite);
        // A player made again goes on where the last pause left the clip, once it can seek (a seek
        // before the media is buffered is lost); until then the frame of that pause stays.
        resuming_ = resumeAt_ > 0;
        if (resuming_)
            connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
                if (!resuming_ || status != QMediaPlayer::BufferedMedia) return;
                resuming_ = false;
                player_->setPosition(resumeAt_);
            });
        player_->setSource(QUrl::fromLocalFile(QString::fromStdString(url_.string())));
    }
    if (!playing()) player_->play();
}

void LoopingVideo::pause() {
    if (!player_) return;
    resumeAt_ = player_->position();
    player_->stop();
    player_->setVideoSink(nullptr);
    player_.reset();
    MemoryTrim::shared().relieveSoon(kReliefDelay);
}

void LoopingVideo::paint(QPainter& painter, const QRectF& rect) const {
    if (frame_.isNull() || rect.isEmpty()) return;
    const double scale = std::max(rect.width() / frame_.width(), rect.height() / frame_.height());
    const QSizeF size(frame_.width() * scale, frame_.height() * scale);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                             size.height()),
                      frame_);
    painter.restore();
}

} // namespace roza
