#pragma once

// How a video player was taken down, for tests of the views that own one: a player's pipeline must
// reach its null state (its source emptied, its streaming threads joined) while the sink it draws
// into is still in place, and the player must be gone before that sink goes. The player's own
// destructor takes the sink away first, which renegotiates a pipeline that still decodes.

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>

#include <memory>

namespace roza::test {

class PlayerTeardown {
public:
    // Watches `player`, which draws into its video sink, from now on.
    explicit PlayerTeardown(QMediaPlayer& player) : seen_(std::make_shared<Seen>()) {
        QPointer<QMediaPlayer> watched(&player);
        QPointer<QVideoSink> sink(player.videoSink());
        std::shared_ptr<Seen> seen = seen_;
        QObject::connect(&player, &QMediaPlayer::sourceChanged, &player, [seen, watched, sink](const QUrl& source) {
            if (source.isEmpty() && sink && watched && watched->videoSink() == sink)
                seen->stoppedWithSinkInPlace = true;
        });
        if (sink) {
            QObject::connect(sink, &QObject::destroyed, [seen, watched] {
                seen->sinkGone = true;
                seen->playerGoneBeforeSink = watched.isNull();
            });
        }
    }

    bool stoppedWithSinkInPlace() const { return seen_->stoppedWithSinkInPlace; }
    bool sinkGone() const { return seen_->sinkGone; }
    bool playerGoneBeforeSink() const { return seen_->playerGoneBeforeSink; }

private:
    struct Seen {
        bool stoppedWithSinkInPlace = false;
        bool sinkGone = false;
        bool playerGoneBeforeSink = false;
    };
    std::shared_ptr<Seen> seen_;
};

} // namespace roza::test
