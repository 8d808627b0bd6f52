/*
 * Opens a picture file on the thread pool and brings the result back to the main thread as a
 * player, a single still or a call to `onFailed`. Both `load` and `stop` raise `token_`, and a
 * callback holding an older value changes nothing here.
 */
#include "UI/FullView/MovingPicture.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "UI/Grid/FramePlayer.h"
#include "UI/Grid/Thumbnails.h"

#include <QPointer>

#include <optional>

namespace roza {

MovingPicture::MovingPicture(QObject* parent) : QObject(parent) {}

MovingPicture::~MovingPicture() { stop(); }

void MovingPicture::stop() {
    // The first load holds token 1; a second raises it to 2, so the first one's late result is
    // refused.
    ++token_;
    if (player_) player_->stop();
    player_.reset();
}

void MovingPicture::load(const std::string& path, QSize pixels) {
    if (path == path_) return;
    stop();
    path_ = path;
    frame_ = QImage();
    emit changed();
    // Read after `stop()` has raised it, or this load's own frames would be refused.
    const std::uint64_t token = token_;
    QPointer<MovingPicture> self(this);
    auto show = [self, token](const QImage& frame) {
        if (!self || self->token_ != token) return;
        self->frame_ = frame;
        emit self->changed();
    };
    // A side of 0 becomes 1: 0 × 300 gives 1 × 300.
    const QSize box = pixels.expandedTo(QSize(1, 1));
    // Opening reads the file's head and may wait on a slow disk: never on the main thread.
    ThreadPool::userInitiated().async([self, token, path, show, box] {
        std::shared_ptr<FramePlayer> player = FramePlayer::make(path, show, box);
        std::optional<QImage> still;
        if (!player) still = Thumbnails::decode({{path}, box.width(), box.height(), Thumbnails::Crop::none()});
        MainActor::post([self, token, player = std::move(player), still = std::move(still)]() mutable {
            if (!self || self->token_ != token) {
                // This player never reached `player_`, so `stop()` could not have stopped it.
                if (player) player->stop();
                return;
            }
            if (player) {
                self->player_ = std::move(player);
                return;
            }
            if (still && !still->isNull()) {
                self->frame_ = std::move(*still);
                emit self->changed();
                return;
            }
            if (self->onFailed) self->onFailed();
        });
    });
}

int MovingPicture::frameCount() const { return player_ ? player_->count() : 0; }

} // namespace roza
