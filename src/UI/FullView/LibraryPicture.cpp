/*
 * Gets a picture for a list of candidate files at a given pixel size, and draws it or a
 * placeholder into a frame its owner supplies. Control runs from show to load, which sends a
 * request, and the answer comes back through received. A failed answer starts a presence check of
 * the last candidate on a worker thread, and a timer repeats that check while the file is away.
 * Two values shared by these steps tell late answers from current ones: key_ for picture requests
 * and looks_ for presence checks.
 */
#include "UI/FullView/LibraryPicture.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

namespace {
const QString awayWords = QStringLiteral("Not here yet");

// Runs `state(path)` off the main thread and gives the answer to `then` on it.
void lookOffMain(const std::function<FileHere::State(const std::string&)>& state, const std::string& path,
                 std::function<void(FileHere::State)> then) {
    // The hook and path are captured by copy, so the worker never touches the picture object;
    // `then` runs back on the main thread, where the callers test their QPointer before using it.
    ThreadPool::userInitiated().async([state, path, then = std::move(then)]() mutable {
        const FileHere::State answer = state(path);
        MainActor::post([then = std::move(then), answer] { then(answer); });
    });
}
} // namespace

LibraryPicture::Hooks LibraryPicture::systemHooks() {
    Hooks hooks;
    hooks.request = [](const Thumbnails::Request& request, Thumbnails::Completion completion) {
        return Thumbnails::shared().request(request, std::move(completion));
    };
    hooks.state = [](const std::string& path) { return FileHere::state(path); };
    hooks.kept = [](const std::string& source) -> std::optional<QImage> {
        if (auto box = Thumbnails::shared().cachedOfSource(source)) return box->image;
        return std::nullopt;
    };
    return hooks;
}

LibraryPicture::LibraryPicture(QObject* parent, Hooks hooks) : QObject(parent), hooks_(std::move(hooks)) {
    // Single shot, so the next look is timed from the answer to the last one and slow looks never
    // overlap.
    watch_.setSingleShot(true);
    watch_.setInterval(hooks_.watchMillis);
    connect(&watch_, &QTimer::timeout, this, &LibraryPicture::lookAgain);
}

LibraryPicture::~LibraryPicture() {
    if (ticket_) ticket_->cancel();
}

void LibraryPicture::show(const std::vector<std::string>& sources, QSizeF size, double scale) {
    const bool newSources = sources != sources_;
    const bool newSize = size != size_ || scale != scale_;
    sources_ = sources;
    size_ = size;
    scale_ = scale;
    // Done before load, so a presence answer for the old sources is already outdated when the new
    // request goes out.
    if (newSources) setAway(false);
    if (newSources || newSize) load();
}

void LibraryPicture::load() {
    if (sources_.empty()) {
        if (ticket_) ticket_->cancel();
        if (!image_.isNull() || !standIn_.isNull()) {
            image_ = standIn_ = QImage();
            emit changed();
        }
        // Reached on each load with no sources, even when there was no picture to clear, so the
        // handler must bear repeated calls.
        if (onMissing) onMissing();
        return;
    }
    // Returns before key_ is set, so sources given at width 0 are still asked for once show brings
    // a real width.
    if (!(size_.width() > 0)) return;
    // Rounded down to whole pixels: 100.5 points at scale 1.5 is 150.75, so 150 is asked for.
    Thumbnails::Request request{sources_, int(std::floor(size_.width() * scale_)),
                                int(std::floor(size_.height() * scale_)), Thumbnails::Crop::none()};
    std::string key = request.cacheKey();
    if (key == key_) return; // that picture is shown, or on its way
    key_ = key;
    if (ticket_) ticket_->cancel();
    ticket_.reset();
    QPointer<LibraryPicture> self(this);
    // A picture in the service's memory answers at once, inside the call.
    auto ticket = hooks_.request(request, [self, key](std::optional<QImage> image) {
        if (self) self->received(std::move(image), key);
    });
    // A callback run inside the request may have led to another load; keeping this ticket would
    // then overwrite the newer one.
    if (key_ != key) return; // answered at once
    ticket_ = std::move(ticket);
    // Only when nothing is drawn yet; after a resize the earlier picture stays up until the answer
    // replaces it.
    if (image_.isNull() && standIn_.isNull() && hooks_.kept)
        if (auto kept = hooks_.kept(sources_.front()); kept && !kept->isNull()) {
            standIn_ = std::move(*kept);
            emit changed();
        }
}

void LibraryPicture::received(std::optional<QImage> image, const std::string& requestKey) {
    if (requestKey != key_) return; // a newer request replaced it
    ticket_.reset();
    image_ = image && !image->isNull() ? std::move(*image) : QImage();
    // Dropped on failure too, because paint reaches the placeholder only when there is no image at
    // all.
    standIn_ = QImage();
    emit changed();
    if (!image_.isNull()) {
        setAway(false);
        if (onLoaded) onLoaded(image_.size());
        return;
    }
    if (onMissing) onMissing();
    if (sources_.empty()) return;
    QPointer<LibraryPicture> self(this);
    const std::uint64_t look = ++looks_;
    lookOffMain(hooks_.state, sources_.back(), [self, look, requestKey](FileHere::State state) {
        if (!self || self->looks_ != look || self->key_ != requestKey || !self->image_.isNull()) return;
        self->setAway(state != FileHere::State::here);
    });
}

void LibraryPicture::setAway(bool away) {
    // Counted before the early return, so a check still running is outdated even if away_ was
    // already false.
    if (!away) ++looks_; // a presence answer on its way is no longer wanted
    if (away == away_) return;
    away_ = away;
    if (away_)
        watch_.start();
    else
        watch_.stop();
    emit changed();
}

void LibraryPicture::lookAgain() {
    if (!away_ || sources_.empty()) return;
    QPointer<LibraryPicture> self(this);
    const std::uint64_t look = ++looks_;
    lookOffMain(hooks_.state, sources_.back(), [self, look](FileHere::State state) {
        if (!self || self->looks_ != look || !self->away_) return;
        if (state != FileHere::State::here) {
            self->watch_.start();
            return;
        }
        self->setAway(false);
        // The file is the same, so its request key would be too, and load would return without
        // asking again.
        self->key_.clear();
        self->load();
    });
}

void LibraryPicture::paint(QPainter& painter, const QRectF& frame) const {
    if (frame.isEmpty()) return;
    if (const QImage& image = shownImage(); !image.isNull()) {
        // A 200 by 100 image in a 100 by 100 frame is drawn at 100 by 50 when fitted, or at 200 by
        // 100 when filling, with 50 clipped from each side.
        QSizeF drawn =
            QSizeF(image.size()).scaled(frame.size(), fill_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRectF target(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(frame, Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
        return;
    }
    if (!away_) return;
    const TextStyle& style = TextStyle::caption;
    const double glyph = 16;
    const double spacing = 4;
    const double textWidth = std::min(style.width(awayWords), frame.width());
    const double height = glyph + spacing + style.lineHeight;
    const double top = frame.center().y() - height / 2;
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    IconDrawing::cloud().draw(painter, QRectF(frame.center().x() - glyph / 2, top, glyph, glyph),
                              Colours::secondaryInk.color(), true);
    style.draw(painter, QRectF(frame.center().x() - textWidth / 2, top + glyph + spacing, textWidth, style.lineHeight),
               awayWords, Colours::textSecondary.color());
    painter.restore();
}

} // namespace roza
