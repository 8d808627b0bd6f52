// A card's motion: videos and motion previews through a silent media player drawing into the
// card's video layer, animated pictures through a frame player drawing into its picture.

#include "UI/Grid/CardView.h"

#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "intake/MotionPreviews.h"
#include "platform/FileHere.h"
#include "UI/Grid/FramePlayer.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace roza {

namespace {

// Cards at most this many pixels wide play motion previews in place of the file itself.
constexpr double kPreviewWidth = 832;

} // namespace

// The sink lives as long as the layer, so the bare layer pointer its frame handler captures stays
// valid whenever that handler runs.
CardVideoLayer::CardVideoLayer() : sink(std::make_unique<QVideoSink>()) {}
CardVideoLayer::~CardVideoLayer() = default;

SerialQueue& CardView::openerQueue() {
    static SerialQueue queue("roza.card.opener");
    return queue;
}

// A card whose video is still being opened counts as playing although its player has not started,
// so a caller sees one steady answer from the start request on. A held frame player counts as not
// playing.
bool CardView::isPlaying() const {
    if (animating) return !animating->isHeld();
    if (player) return player->playbackState() == QMediaPlayer::PlayingState || opening;
    return false;
}

void CardView::updatePlayback() {
    if (!wantsPlay(look, state)) {
        // The board keeps its videos loaded and paused; the grid lets them go.
        setPlaying(false, look.bare);
        return;
    }
    // Reached only when the card wants to play. A still hold unloads the motion and brings the
    // picture back, while a frame hold pauses it in place with the last frame on show.
    switch (state.hold) {
    case CardState::Hold::none:
        setPlaying(true, false);
        break;
    case CardState::Hold::still:
        setPlaying(false, false);
        break;
    case CardState::Hold::frame:
        // A held card no longer counts as playing while its file opens. The pending open still
        // sets the source, but it reads the hold again and does not play.
        opening = false;
        if (player) player->pause();
        if (animating) animating->setHeld(true);
        break;
    }
}

void CardView::setPlaying(bool on, bool pauseOnly) {
    if (on) {
        if (!item || !reading) return;
        // A loaded or paused player is simply resumed. An empty source means the queued open has
        // not delivered yet, so the card is marked as opening and that open starts the playback.
        if (player && playerLayer) {
            if (player->source().isEmpty()) opening = true;
            player->play();
            return;
        }
        if (animating) {
            animating->setHeld(false);
            return;
        }
        // A file that is not here starts nothing, and no preview is asked for either.
        const std::filesystem::path file = item->filePath(reading->root());
        if (FileHere::state(file.string()) != FileHere::State::here) return;

        const double scale = backingScale();
        const double w = well.frame.width();
        const double h = well.frame.height();
        std::optional<MotionPreviews::Preview> preview;
        // The width is compared in device pixels: at scale 2 a well 400 wide gives 800 and takes
        // the preview, while one 420 wide gives 840 and plays the file itself.
        if (scale * w <= kPreviewWidth) preview = MotionPreviews::preview(*item, *reading);
        // Asks the store again because a wide card skipped the lookup above. Without it, a wide
        // card would request a preview that already exists.
        if (!preview && MotionPreviews::wanted(*item) && !MotionPreviews::preview(*item, *reading))
            MotionPreviews::shared().make(*item, *reading, file, MotionPreviews::Priority::high);

        if (isAnimatedPicture(*item)) {
            if (preview) {
                startVideo(preview->url, preview->loops, true);
                return;
            }
            playing = file;
            // The callback holds the card weakly, so a frame that comes after the card is gone
            // finds nothing to lock. One that comes after the frame player was dropped is ignored
            // too, and cannot overwrite the still.
            std::weak_ptr<CardView*> weak = alive_;
            animating = FramePlayer::make(
                file,
                [weak](const QImage& frame) {
                    auto self = weak.lock();
                    if (!self || !(*self)->animating) return;
                    CardView& card = **self;
                    card.pictureContents = frame;
                    card.requestPaint();
                },
                QSize(int(scale * w), int(scale * h)));
            if (!animating) playing.reset();
            return;
        }
        if (isPlayableVideo(*item)) {
            if (preview)
                startVideo(preview->url, preview->loops, false);
            else
                startVideo(file, true, false);
        }
        return;
    }

    // A frame player is dropped even when only a pause is asked for. Its last frame then stays in
    // the picture, and the next start makes a new player.
    if (animating) {
        animating->stop();
        animating.reset();
        playing.reset();
        if (!pauseOnly) {
            // The still takes the place of the last frame shown.
            requestKey.reset();
            loadPicture();
        }
    }
    opening = false;
    // A pause leaves the source, the layer and the turn alone, so an open still under way can
    // deliver its source to the paused player.
    if (pauseOnly) {
        if (player) player->pause();
        return;
    }
    if (player) {
        player->stop();
        player->setSource(QUrl());
    }
    // The player and sink live on in the spare pair, so these connections would outlive the stop.
    // They are cut by hand, or the next video would inherit the loop of the last.
    if (readyWatch) QObject::disconnect(*readyWatch);
    readyWatch.reset();
    if (looping) QObject::disconnect(*looping);
    looping.reset();
    player.reset();
    playing.reset();
    // A new turn makes opens, retries and readiness watches from before the stop give up when they
    // run.
    ++turn;
    if (playerLayer) {
        playerLayer->hidden = true;
        // The layer is used again for the next video, which would otherwise show this one's last
        // frame until its own first frame came.
        playerLayer->contents = QImage();
        playerLayer.reset();
        requestPaint();
    }
    if (stillCleared) {
        stillCleared = false;
        // Forgetting the request key keeps the load from being skipped as a repeat, since the
        // picture itself was let go.
        requestKey.reset();
        loadPicture();
    }
}

void CardView::startVideo(const std::filesystem::path& address, bool loops, bool watchReadiness) {
    playing = address;
    // The pair is built once per card and kept, so its two handlers are connected once and serve
    // every later start.
    if (!spare) {
        auto newPlayer = std::make_shared<QMediaPlayer>();
        auto newLayer = std::make_shared<CardVideoLayer>();
        // No audio output: the card's videos are silent.
        newPlayer->setVideoSink(newLayer->sink.get());
        std::weak_ptr<CardView*> weak = alive_;
        const CardVideoLayer* layer = newLayer.get();
        QObject::connect(newLayer->sink.get(), &QVideoSink::videoFrameChanged, newLayer->sink.get(),
                         [weak, layer](const QVideoFrame& frame) {
                             auto self = weak.lock();
                             if (!self || !frame.isValid()) return;
                             (*self)->videoFrameArrived(layer, frame.toImage());
                         });
        // Some drivers drop a stream now and then while it starts; a card tries its video again
        // a couple of times before it settles for its still.
        const QMediaPlayer* made = newPlayer.get();
        QObject::connect(newPlayer.get(), &QMediaPlayer::errorOccurred, newPlayer.get(), [weak, made] {
            if (auto self = weak.lock()) (*self)->videoFailed(made);
        });
        spare = std::make_pair(newPlayer, newLayer);
    }
    videoRetries_ = 0;
    auto [pairPlayer, pairLayer] = *spare;
    // The player runs through once and reports the end of the media. Looping hangs on that report,
    // in the handler connected when the source is set.
    pairPlayer->setLoops(1);
    pairLayer->fills = look.fit != GridFit::fixed;
    pairLayer->frame = QRectF(QPointF(0, 0), well.frame.size());
    pairLayer->inWell = true;
    pairLayer->hidden = false;
    player = pairPlayer;
    playerLayer = pairLayer;
    ++turn;
    const int myTurn = turn;
    std::weak_ptr<CardView*> weak = alive_;

    if (watchReadiness) {
        if (readyWatch) QObject::disconnect(*readyWatch);
        const CardVideoLayer* layer = pairLayer.get();
        // This handler was connected after the layer's own frame handler, so it runs second: the
        // video frame is already stored when the still is cleared, and no empty well shows between
        // them.
        readyWatch = QObject::connect(pairLayer->sink.get(), &QVideoSink::videoFrameChanged, pairLayer->sink.get(),
                                      [weak, layer, myTurn](const QVideoFrame& frame) {
                                          auto self = weak.lock();
                                          if (!self || !frame.isValid()) return;
                                          CardView& card = **self;
                                          if (card.playerLayer.get() != layer || card.turn != myTurn) return;
                                          if (card.readyWatch) QObject::disconnect(*card.readyWatch);
                                          card.readyWatch.reset();
                                          // The moving preview covers the still, so the still is let go.
                                          card.stillCleared = true;
                                          // A picture still on its way is cancelled, or it could
                                          // arrive later and fill the still again.
                                          if (card.ticket) card.ticket->cancel();
                                          card.pictureContents = QImage();
                                          card.requestPaint();
                                      });
    }

    opening = true;
    const QMediaPlayer* expected = pairPlayer.get();
    const std::string path = address.string();
    // The job carries plain values and a bare player pointer that is only compared, never
    // followed. The player itself is touched back on the main thread.
    openerQueue().async([weak, path, loops, myTurn, expected] {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        MainActor::post([weak, url, loops, myTurn, expected] {
            auto self = weak.lock();
            if (!self) return;
            CardView& card = **self;
            // Both checks are needed: the spare player is reused, so the same pointer may already
            // belong to a later start, which only the turn tells apart.
            if (card.turn != myTurn || card.player.get() != expected) return;
            card.opening = false;
            QMediaPlayer* mediaPlayer = card.player.get();
            mediaPlayer->setSource(url);
            if (loops) {
                std::weak_ptr<QMediaPlayer> weakPlayer = card.player;
                card.looping = QObject::connect(mediaPlayer, &QMediaPlayer::mediaStatusChanged, mediaPlayer,
                                                [weakPlayer](QMediaPlayer::MediaStatus status) {
                                                    if (status != QMediaPlayer::EndOfMedia) return;
                                                    if (auto looped = weakPlayer.lock()) {
                                                        looped->setPosition(0);
                                                        looped->play();
                                                    }
                                                });
            }
            // The look or the hold may have changed while the file was opening, so they are read
            // afresh. A card that no longer wants motion keeps its source loaded but stays paused.
            if (card.wantsPlay(card.look, card.state) && card.state.hold == CardState::Hold::none) mediaPlayer->play();
        });
    });
}

void CardView::videoFailed(const QMediaPlayer* failed) {
    // Each start allows two retries. Errors from a player no longer in use, or during opening, do
    // not count.
    if (!player || player.get() != failed || opening || videoRetries_ >= 2) return;
    ++videoRetries_;
    const QUrl source = player->source();
    if (source.isEmpty()) return;
    std::weak_ptr<CardView*> weak = alive_;
    const int myTurn = turn;
    QTimer::singleShot(100, [weak, failed, source, myTurn] {
        auto self = weak.lock();
        if (!self) return;
        CardView& card = **self;
        if (card.player.get() != failed || card.turn != myTurn) return;
        // Setting the source it already has would change nothing, so the player passes through an
        // empty source to load the file anew.
        card.player->setSource(QUrl());
        card.player->setSource(source);
        if (card.wantsPlay(card.look, card.state) && card.state.hold == CardState::Hold::none) card.player->play();
    });
}

void CardView::videoFrameArrived(const CardVideoLayer* layer, const QImage& frame) {
    if (playerLayer.get() != layer || playerLayer->hidden) return;
    playerLayer->contents = frame;
    requestPaint();
}

void CardView::paintVideo(QPainter& painter, const QPointF& wellOrigin) const {
    // Until the first frame is stored nothing is drawn here, so the still picture beneath stays
    // visible.
    if (!playerLayer || playerLayer->hidden || playerLayer->contents.isNull()) return;
    const QRectF rect = playerLayer->frame.translated(wellOrigin);
    if (rect.isEmpty()) return;
    painter.save();
    QPainterPath clip;
    // A filling video reaches past the well, so it is cut to the well's rounded corners, within
    // whatever clip the painter already has.
    clip.addRoundedRect(rect, well.cornerRadius, well.cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF image = playerLayer->contents.size();
    const double fx = rect.width() / image.width();
    const double fy = rect.height() / image.height();
    // The larger ratio covers the well and the smaller fits inside it. A 1920 by 1080 frame in a
    // 192 by 192 well has ratios 0.1 and about 0.178: filling draws about 341 by 192, fitting 192
    // by 108, both centred.
    const double f = playerLayer->fills ? std::max(fx, fy) : std::min(fx, fy);
    const QSizeF drawn(image.width() * f, image.height() * f);
    painter.drawImage(QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                             drawn.width(), drawn.height()),
                      playerLayer->contents);
    painter.restore();
}

} // namespace roza
