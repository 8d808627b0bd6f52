#include "UI/Drag/LoopingVideo.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "platform/AnimatedPicture.h"
#include "UI/Grid/FramePlayer.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace roza {

namespace {

// Frames are drawn at the clip's own size (never enlarged): the view scales them where it paints.
constexpr QSize kNativeSize(1 << 14, 1 << 14);

// Each clip that cannot be read is said once a run, however often a view tries it.
void sayUnreadable(const std::filesystem::path& url) {
    static std::set<std::string> said;
    if (said.insert(url.string()).second) std::fprintf(stderr, "[clips] cannot play %s\n", url.c_str());
}

} // namespace

LoopingVideo::LoopingVideo(std::filesystem::path url, QObject* parent) : QObject(parent), url_(std::move(url)) {}

LoopingVideo::~LoopingVideo() {
    if (player_) player_->stop();
}

void LoopingVideo::play() {
    if (playing_ || failed_) return;
    playing_ = true;
    const std::uint64_t token = ++token_;
    QPointer<LoopingVideo> self(this);
    // Opening reads the file and decodes its first frame: never on the main thread.
    ThreadPool::userInitiated().async([self, token, url = url_] {
        auto clip = std::make_shared<std::unique_ptr<AnimatedPicture>>(AnimatedPicture::openMovie(url));
        MainActor::post([self, token, clip] {
            if (self) self->opened(token, std::move(*clip));
        });
    });
}

void LoopingVideo::opened(std::uint64_t token, std::unique_ptr<AnimatedPicture> clip) {
    if (token != token_ || !playing_) return; // paused (or played again) meanwhile
    const int count = clip ? clip->count() : 0;
    // A pause left the clip at frameIndex_: it goes on with the frame after it.
    const int first = count > 0 && frameIndex_ >= 0 ? (frameIndex_ + 1) % count : 0;
    QPointer<LoopingVideo> self(this);
    player_ = FramePlayer::make(
        std::move(clip),
        [self, token](const QImage& frame) {
            if (!self || self->token_ != token || !self->player_) return;
            self->frame_ = frame;
            self->frameIndex_ = self->player_->shown();
            emit self->frameChanged();
        },
        kNativeSize, first);
    if (player_) return;
    playing_ = false;
    failed_ = true;
    sayUnreadable(url_);
}

void LoopingVideo::pause() {
    if (!playing_) return;
    playing_ = false;
    ++token_;
    if (player_) {
        player_->stop();
        passedOverBefore_ += player_->passedOver();
    }
    player_.reset();
}

int LoopingVideo::framesPassedOver() const { return passedOverBefore_ + (player_ ? player_->passedOver() : 0); }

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
