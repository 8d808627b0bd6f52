#include "UI/Drag/LoopingVideo.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace roza {

LoopingVideo::LoopingVideo(std::filesystem::path url, QObject* parent)
    : QObject(parent), url_(std::move(url)), sink_(std::make_unique<QVideoSink>()),
      player_(std::make_unique<QMediaPlayer>()) {
    // No audio output: the clip is silent.
    player_->setVideoSink(sink_.get());
    player_->setLoops(QMediaPlayer::Infinite);
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid()) return;
        frame_ = frame.toImage();
        emit frameChanged();
    });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(url_.string())));
}

LoopingVideo::~LoopingVideo() {
    // The player lets go of its sink before either goes.
    player_->stop();
    player_->setVideoSink(nullptr);
}

bool LoopingVideo::playing() const { return player_->playbackState() == QMediaPlayer::PlayingState; }

void LoopingVideo::play() {
    if (!playing()) player_->play();
}

void LoopingVideo::pause() {
    if (playing()) player_->pause();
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
