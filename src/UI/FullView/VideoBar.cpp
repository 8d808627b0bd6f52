/*
 * Plays one video and draws its floating control bar. VideoState wraps the media player: its clock
 * polls position, length and playing state into plain fields and emits changed() when one of them
 * moves, while new frames are announced by frameChanged(). VideoBar keeps no playback state of its
 * own: its buttons and track call back into VideoState, and its glyphs, times and groove read the
 * fields when they paint. Whether the bar shows is decided in VideoState too and reaches the bar
 * as barShownChanged(), which it turns into a fade and a sink.
 */
#include "UI/FullView/VideoBar.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "UI/FullView/ViewerParts.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace roza {

VideoState::VideoState(const QUrl& url, QObject* parent)
    : QObject(parent), player_(std::make_unique<QMediaPlayer>()), sink_(std::make_unique<QVideoSink>()) {
    player_->setVideoSink(sink_.get());
    // Without a sound device the film still plays, silent, and the sound switch still flips.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        audio_ = std::make_unique<QAudioOutput>();
        // muted_ starts true and setMuted() returns early on an equal value, so the output has to
        // be muted here to agree with it.
        audio_->setMuted(true);
        player_->setAudioOutput(audio_.get());
    }
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // A frame can still arrive after stop(); dropping it leaves the last picture standing.
        if (stopped_ || !frame.isValid()) return;
        frame_ = frame.toImage();
        emit frameChanged();
    });
    // Looped as the cards loop: back to the start at the end.
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // stop() clears looping_, so a film that reaches its end after that is not started again.
        if (status != QMediaPlayer::EndOfMedia || !looping_) return;
        player_->setPosition(0);
        player_->play();
    });
    // Set after the outputs and handlers are in place, so the first frames and status changes find
    // them.
    player_->setSource(url);
    clock_.setInterval(tickMillis);
    connect(&clock_, &QTimer::timeout, this, &VideoState::tick);
    clock_.start();
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(int(hideSeconds * 1000));
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        if (playing_) setShowBar(false);
    });
}

VideoState::~VideoState() {
    stop();
    // The film's pipeline goes down, its streaming threads joined, before the player (whose own
    // destructor takes its outputs away) and then the sink and the sound output it feeds.
    player_->setSource(QUrl());
    // player_ is declared before sink_ and audio_, so by member order it would be destroyed after
    // them while still pointing at both; hence the explicit reset.
    player_.reset();
}

void VideoState::play() {
    // This just asks the player: playing_ and the bar follow at the next tick, within about 100
    // ms.
    if (!stopped_) player_->play();
}

void VideoState::togglePlay() {
    if (stopped_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
    // Read back at once, so the button's glyph need not wait for the clock.
    tick();
}

void VideoState::toggleMute() { setMuted(!muted_); }

void VideoState::setMuted(bool muted) {
    if (muted_ == muted) return;
    muted_ = muted;
    if (audio_) audio_->setMuted(muted);
    emit changed();
}

void VideoState::setShowBar(bool shown) {
    // revealBar() and holdBar() come here even when the bar is up; returning early keeps its
    // animation from starting over.
    if (showBar_ == shown) return;
    showBar_ = shown;
    emit barShownChanged(shown);
    emit changed();
}

void VideoState::revealBar() {
    // Each call restarts the countdown, so the bar goes 2 seconds after the last reveal, not the
    // first.
    hideTimer_.stop();
    setShowBar(true);
    // A still snapshot keeps the bar up.
    if (playing_ && !stopped_ && !Kit::drawsStill()) hideTimer_.start();
}

void VideoState::holdBar() {
    hideTimer_.stop();
    setShowBar(true);
}

void VideoState::scrub(double fraction) {
    // Written as a negation so that a NaN length is refused as well.
    if (stopped_ || !(length_ > 0)) return;
    const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // A fraction of 0.25 in a film of 120 seconds shows 30 at once; the player is told 30000 ms
    // when the event loop next runs.
    time_ = f * length_;
    emit changed();
    // A fast drag keeps one seek waiting, the newest.
    const bool queued = pendingSeek_.has_value();
    // While this is set, tick() leaves time_ alone, so the player's old position does not pull the
    // track back before the seek is made.
    pendingSeek_ = time_;
    if (queued) return;
    QTimer::singleShot(0, this, [this] {
        if (!pendingSeek_) return;
        const double seconds = *pendingSeek_;
        pendingSeek_.reset();
        if (!stopped_) player_->setPosition(qint64(std::llround(seconds * 1000)));
    });
}

// There is no way back: after it play(), togglePlay(), scrub() and tick() return at once, and the
// frame last drawn is kept. A second call does nothing, so the destructor may call it again.
void VideoState::stop() {
    if (stopped_) return;
    stopped_ = true;
    hideTimer_.stop();
    clock_.stop();
    pendingSeek_.reset();
    looping_ = false;
    player_->pause();
}

void VideoState::tick() {
    if (stopped_) return;
    bool moved = false;
    const double position = double(player_->position()) / 1000;
    const double time = std::isfinite(position) ? position : 0;
    if (!pendingSeek_ && time != time_) {
        time_ = time;
        moved = true;
    }
    const double duration = double(player_->duration()) / 1000;
    // A length once known is kept when the player later reports 0 or less.
    if (std::isfinite(duration) && duration > 0 && duration != length_) {
        length_ = duration;
        moved = true;
    }
    // Waiting to play counts as playing: only a paused or stopped player is not.
    const bool now = player_->playbackState() == QMediaPlayer::PlayingState;
    if (now != playing_) {
        // Updated before revealBar(), which starts its countdown only if playing_ is already true.
        playing_ = now;
        moved = true;
        if (now) {
            revealBar();
        } else {
            // A paused film keeps its bar: the countdown left from playing must not take it away.
            hideTimer_.stop();
            setShowBar(true);
        }
    }
    if (moved) emit changed();
}

QRect VideoBar::frameOver(const QRectF& media) const {
    // An 800-wide picture at x 0 gets a 520-wide bar from x 140, a 300-wide one a bar of 276 with
    // 12 free at each side; below 24 the width is held at 0.
    const double barWidth = std::max(0.0, std::min(media.width() - 24, 520.0));
    // In a picture 600 high with its top at 0, the bar's top stands at 552 while shown and at 558
    // once hidden.
    const double sunk = (1 - shown_) * sink;
    return QRectF(media.x() + (media.width() - barWidth) / 2, media.bottom() - 16 - barHeight + sunk, barWidth,
                  barHeight)
        .toRect();
}

std::string VideoBar::timeText(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return "0:00";
    // Rounded down and not carried into hours: 59.9 reads 0:59 and 3725 reads 62:05.
    const auto whole = static_cast<long long>(std::floor(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

double VideoBar::filled(double time, double length) {
    if (!(length > 0)) return 0;
    const double f = time / length;
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

namespace {

QEasingCurve barCurve() { return easingCurve(TimingCurve::settle()); }

// A time of the bar in the caption style, in at least 34 points.
class TimeLabel : public QWidget {
public:
    TimeLabel(std::function<double()> seconds, QWidget* parent) : QWidget(parent), seconds_(std::move(seconds)) {
        // Presses on a time fall through to the bar, which takes them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(TextStyle::caption.font());
    }
    // Sized and drawn with equal-width digits, so the time does not shift as it runs.
    QSize sizeHint() const override {
        // The 34-point floor keeps short times at one width; beyond it the label grows with its
        // text, and the bar's refresh asks the layout to measure it again.
        const double wide =
            TextStyle::caption.widthWithEqualDigits(QString::fromStdString(VideoBar::timeText(seconds_())));
        return {int(std::ceil(std::max(34.0, wide))), 28};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QString text = QString::fromStdString(VideoBar::timeText(seconds_()));
        const TextStyle& style = TextStyle::caption;
        const double wide = style.widthWithEqualDigits(text);
        style.drawWithEqualDigits(painter, QPointF((width() - wide) / 2, (height() - style.lineHeight) / 2), text,
                                  Colours::textSecondary.color());
    }

private:
    std::function<double()> seconds_;
};

// The position track: a groove with the played part in blue; pressing or dragging seeks.
class Track : public QWidget {
public:
    Track(VideoState& state, QWidget* parent) : QWidget(parent), state_(&state) {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(20);
        setAccessibleName(QStringLiteral("Position"));
        // One slider, read as the time it stands at; a reader's step seeks 5 seconds, as a drag would.
        AccessibleRole::slider(
            this, {[this] { return state_ ? state_->time() : 0.0; },
                   [] { return 0.0; },
                   [this] { return state_ ? std::max(0.0, state_->length()) : 0.0; },
                   kStepSeconds,
                   [this](double seconds) {
                       if (state_ && state_->length() > 0) state_->scrub(seconds / state_->length());
                   },
                   {},
                   [this] { return state_ ? QString::fromStdString(VideoBar::timeText(state_->time())) : QString(); }});
    }
    static constexpr double kStepSeconds = 5;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!state_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF groove(0, (height() - 4) / 2.0, width(), 4);
        painter.fillPath(Shapes::continuousRect(groove, 2), Colours::divider.color());
        // Before the length is known this is 0 and the groove alone is drawn.
        const double w = VideoBar::filled(state_->time(), state_->length()) * width();
        if (w > 0) painter.fillPath(Shapes::continuousRect(QRectF(0, groove.top(), w, 4), 2), Colours::blue9.color());
    }
    void mousePressEvent(QMouseEvent* event) override { seek(event); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) seek(event);
    }

private:
    void seek(QMouseEvent* event) {
        event->accept();
        if (!state_ || width() <= 0) return;
        // Pressing at 150 of 600 points gives 0.25; a drag that leaves the track gives values
        // below 0 or above 1, which scrub() holds.
        state_->scrub(event->position().x() / width());
    }
    QPointer<VideoState> state_;
};

} // namespace

VideoBar::VideoBar(VideoState& state, std::function<void()> fullScreen, QWidget* parent)
    : QWidget(parent), state_(&state) {
    setAttribute(Qt::WA_Hover);
    // A movement over the bar is one over the canvas too (mouseMoveEvent lets it on): without
    // tracking here, Qt would end it at the bar, and the bar would go from under the pointer.
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    auto button = [this](std::function<Icon()> icon, std::function<double()> shift) {
        // The glyph takes the primary ink only while the pointer is over its own 16-point square.
        auto* made = new GhostButton(
            {{28, 28}, 999, 0.92, false, true, nullptr},
            [icon, shift](QPainter& painter, const QRectF& bounds) {
                // In a 28-point button the glyph's left edge is at 6; the play glyph is shifted to
                // 7, the pause glyph is not.
                const QRectF glyph(bounds.center().x() - 8 + shift(), bounds.center().y() - 8, 16, 16);
                painter.save();
                QWidget* device = dynamic_cast<QWidget*>(painter.device());
                const bool over =
                    device && device->underMouse() && glyph.contains(device->mapFromGlobal(QCursor::pos()).toPointF());
                icon().paint(painter, glyph, (over ? Colours::primaryInk : Colours::secondaryInk).color());
                painter.restore();
            },
            this);
        made->setMouseTracking(true);
        made->setFixedSize(28, 28);
        // The ink depends on where in the button the pointer is, so a movement has to repaint it:
        // tracking sends the movements and eventFilter() answers them.
        made->installEventFilter(this);
        return made;
    };
    // The bar does not own the state. Through this guarded pointer the closures below read a
    // destroyed one as paused, muted and at time 0.
    QPointer<VideoState> watched(&state);
    play_ = button(
        [watched] {
            const bool playing = watched && watched->playing();
            return Icon{playing ? IconDrawing::pause() : IconDrawing::play(), 16, true};
        },
        [watched] { return watched && watched->playing() ? 0.0 : 1.0; });
    sound_ = button(
        [watched] {
            const bool muted = !watched || watched->muted();
            return Icon{muted ? IconDrawing::volumeOff() : IconDrawing::volume(), 16, true};
        },
        [] { return 0.0; });
    fullScreen_ = button([] { return Icon{IconDrawing::fullscreen(), 16, true}; }, [] { return 0.0; });
    fullScreen_->setAccessibleName(QStringLiteral("Full screen"));
    elapsed_ = new TimeLabel([watched] { return watched ? watched->time() : 0.0; }, this);
    length_ = new TimeLabel([watched] { return watched ? watched->length() : 0.0; }, this);
    track_ = new Track(state, this);
    row->addWidget(play_);
    row->addWidget(elapsed_);
    row->addWidget(track_, 1);
    row->addWidget(length_);
    row->addWidget(sound_);
    row->addWidget(fullScreen_);
    connect(play_, &QAbstractButton::clicked, this, [watched] {
        if (watched) watched->togglePlay();
    });
    connect(sound_, &QAbstractButton::clicked, this, [watched] {
        if (watched) watched->toggleMute();
    });
    connect(fullScreen_, &QAbstractButton::clicked, this, [fullScreen = std::move(fullScreen)] {
        if (fullScreen) fullScreen();
    });
    auto refresh = [this] {
        if (!state_) return;
        // The names say what a press would do, not the present state.
        play_->setAccessibleName(state_->playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
        sound_->setAccessibleName(state_->muted() ? QStringLiteral("Sound on") : QStringLiteral("Sound off"));
        // A time that gains a digit, 9:59 to 10:00, may need a wider label, so the row is laid out
        // again.
        elapsed_->updateGeometry();
        length_->updateGeometry();
        update();
        for (QWidget* child : {static_cast<QWidget*>(play_), static_cast<QWidget*>(sound_), elapsed_, track_, length_})
            child->update();
    };
    // Run once by hand, so the names are right before the first changed().
    refresh();
    connect(&state, &VideoState::changed, this, refresh);

    motion_.setDuration(80);
    motion_.setEasingCurve(barCurve());
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        applyShown();
    });
    connect(&state, &VideoState::barShownChanged, this, [this](bool shown) { animateShown(shown); });
    shown_ = state.showBar() ? 1 : 0;
    applyShown();
}

QAbstractButton* VideoBar::playButton() const { return play_; }
QAbstractButton* VideoBar::soundButton() const { return sound_; }
QAbstractButton* VideoBar::fullScreenButton() const { return fullScreen_; }

void VideoBar::animateShown(bool shown) {
    // Clicks reach the bar only while it shows.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    const double target = shown ? 1 : 0;
    motion_.stop();
    if (IllustrationView::reduceMotion() || Kit::drawsStill()) {
        shown_ = target;
        applyShown();
        return;
    }
    // Starts from where the bar is now: one called back at 0.4 of its fade goes from 0.4 to 1
    // without a jump.
    motion_.setStartValue(shown_);
    motion_.setEndValue(target);
    motion_.start();
}

void VideoBar::applyShown() {
    // The whole bar, its buttons, times and track with the pill, fades and sinks; once hidden it is
    // gone from the screen and takes no clicks.
    drawAtOpacity(this, shown_);
    setVisible(shown_ > 0);
    update();

    // Sent after the new value is in place, since frameOver() reads shown_ when the host places
    // the bar.
    emit shownMoved();
}

bool VideoBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove || event->type() == QEvent::Leave)
        if (auto* widget = qobject_cast<QWidget*>(watched)) widget->update();
    // The event is watched, not taken, so the button still gets it.
    return QWidget::eventFilter(watched, event);
}

void VideoBar::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VideoBar::mouseMoveEvent(QMouseEvent* event) { event->setAccepted(event->buttons() != Qt::NoButton); }
void VideoBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VideoBar::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void VideoBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DesignSystem::cardSurface(painter, QRectF(rect()), 999);
}

} // namespace roza
