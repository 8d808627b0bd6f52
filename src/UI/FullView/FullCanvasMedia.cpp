// What the full canvas shows in its media box: the picture (the saved thumbnail first, then the
// file decoded at its own size off the main thread), an animated picture through a frame player,
// a video with its bar, an icon, a link's cover, a video's note, and the missing and not-here notes
// with the arrival watcher. Every load has a token; work that comes back late is dropped.

#include "UI/FullView/FullCanvasView.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "platform/CloudPlace.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/FullView/VideoBar.h"
#include "UI/Grid/FramePlayer.h"
#include "UI/Grid/GridController.h"

#include <QEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace roza {

namespace fs = std::filesystem;

std::function<ArrivalWatch::Hooks()> FullCanvasView::watchHooks = [] { return ArrivalWatch::systemHooks(); };

// `work` runs on a pool thread and must not touch widgets; `then` is posted to the main thread
// after it ends. Callers pass the result through a shared pointer held by both, so it is written
// before it is read.
std::function<void(std::function<void()>, std::function<void()>)> FullCanvasView::offMain =
    [](std::function<void()> work, std::function<void()> then) {
        ThreadPool::userInitiated().async([work = std::move(work), then = std::move(then)]() mutable {
            work();
            MainActor::post(std::move(then));
        });
    };

namespace {

// `view` only borrows the bytes of `pixels`. The conversion goes to a different format, so it
// makes a copy of its own that outlives them.
QImage imageOf(Picture::Pixels&& pixels) {
    const int bands = pixels.bands;
    const QImage::Format format = bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // The row length is given because QImage otherwise expects rows padded to 4 bytes: a row 5
    // pixels wide with 3 bands is 15 bytes here, not 16.
    const QImage view(pixels.data.data(), pixels.width, pixels.height, qsizetype(pixels.width) * bands, format);
    // Formats the painter draws fastest; the pixels are copied once, into them.
    return view.convertToFormat(bands == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

// With `ownSize` the file's size is read first and sets the bound, and `largest` is ignored;
// without it `largest` is the bound. It runs both on the pool and, for thumbnails, on the main
// thread, so it must stay free of view state.
std::optional<FullCanvasView::CanvasPicture> FullCanvasView::decodeCanvasPicture(const fs::path& path, int largest,
                                                                                 bool ownSize) {
    Picture::DecodeOptions options;
    options.keepAlpha = true;
    options.pagesLarger = true;
    QSize own;
    if (ownSize) {
        // A page (PDF, and Illustrator files, which are PDF inside) has no pixel size of its own.
        const auto size = Picture::typeOf(path) == "pdf" ? std::nullopt : Picture::pixelSize(path);
        if (!size || size->width < 1 || size->height < 1) {
            // `own` stays empty on this path, so the size of the decoded picture is reported as
            // its own.
            options.maxSide = 3200;
        } else {
            const double pixels = double(size->width) * double(size->height);
            // Refused from the size alone, before any pixel is decoded.
            if (pixels > double(Picture::kMaxPixels)) return std::nullopt;
            // Pixels grow with the square of the side, hence the root below: a picture with four
            // times `decodeMostPixels` gets a bound of half its longer side, while `own` keeps the
            // full size.
            own = QSize(int(size->width), int(size->height));
            // A huge canvas is decoded smaller; its own size still counts for the zoom.
            if (pixels > decodeMostPixels)
                options.maxSide =
                    int(std::floor(std::max(size->width, size->height) * std::sqrt(decodeMostPixels / pixels)));
        }
    } else {
        options.maxSide = std::max(largest, 1);
    }
    auto pixels = Picture::decode(path, options);
    if (!pixels || pixels->width < 1 || pixels->height < 1) return std::nullopt;
    CanvasPicture picture;
    picture.image = imageOf(std::move(*pixels));
    picture.own = own.isEmpty() ? picture.image.size() : own;
    return picture;
}

// The first picture is decoded only when the probe gives no usable size. Nothing comes back when
// both fail, and the caller then leaves the natural size unset.
std::optional<QSize> FullCanvasView::videoDisplaySize(const fs::path& file) {
    if (const auto facts = VideoProbe::probe(file); facts && facts->width > 0 && facts->height > 0)
        return QSize(int(facts->width), int(facts->height));
    if (const auto first = VideoProbe::firstPicture(file, 0); first && first->width > 0 && first->height > 0)
        return QSize(first->width, first->height);
    return std::nullopt;
}

// Drops whatever the media box shows but leaves `loadToken_` alone: `load` raises it beforehand,
// while `showMissing` and `showNotHere` clear within a load that must stay current.
void FullCanvasView::clear() {
    picture_ = QImage();
    movingFrame_ = QImage();
    icon_ = QImage();
    note_.reset();
    // Stopped explicitly, since letting go of one shared pointer does not end a player that
    // something else still holds.
    if (moving_) moving_->stop();
    moving_.reset();
    discardWidget(nullptr, overlay_);
    overlay_ = nullptr;
    // The bar was built on `*video_`, so it is discarded before the video state is.
    discardWidget(nullptr, videoBar_);
    videoBar_ = nullptr;
    if (video_) video_->stop();
    video_.reset();
    watch_.reset();
    update();
}

// Starts the item from nothing, also for "Try again" and for a file that has arrived. Video and
// icon items have branches of their own; the rest settle on a path, show what they have, and look
// at the file off the main thread before choosing a still, an animated picture or a note.
void FullCanvasView::load() {
    // Raised before anything else, so callbacks of the previous load find a different token and
    // drop their result.
    const std::uint64_t token = ++loadToken_;
    clear();
    model_.setMissing(false);
    // The stored size lets the box take its final shape before the file has been read.
    if (item_.width > 0 && item_.height > 0) model_.setNatural(QSizeF(item_.width, item_.height));
    QPointer<FullCanvasView> self(this);
    if (item_.kind == "video") {
        if (item_.converting || item_.rare().convertError) {
            note_ =
                item_.converting ? QStringLiteral("Converting video…") : QStringLiteral("This video can't play here");
            relayout(true);
            return;
        }
        const std::string path = item_.filePath(reading_.root());
        auto state = std::make_shared<FileHere::State>(FileHere::State::here);
        offMain([state, path] { *state = FileHere::state(path); },
                [self, token, state, path] {
                    if (!self || self->loadToken_ != token) return;
                    if (*state != FileHere::State::here) return self->showNotHere(*state, path);
                    self->startVideo();
                    // A zoom chosen while the file was looked at stays.
                    self->relayout(self->model_.fitted());
                });
        return;
    }
    if (item_.kind == "icon") {
        // Without a natural size `fitZoom` gives 1.
        model_.setNatural(std::nullopt);
        // Rendered in device pixels, so the icon is sharp on a dense screen. If rendering fails,
        // `icon_` stays null and `overlaySize` gives 0 × 0.
        if (auto image = SavedIcon::render(item_, Appearances::current(), iconSide * devicePixelRatioF()))
            icon_ = *image;
        relayout(true);
        return;
    }
    // Stays empty for a link without a cover on disk and for an item without a file; both end in
    // the missing note below.
    std::string path;
    if (item_.kind == "link") {
        if (item_.rare().previewImage)
            if (const auto cover = reading_.thumbFilePath(*item_.rare().previewImage)) path = *cover;
    } else if (!item_.file.empty()) {
        path = item_.filePath(reading_.root());
    }
    const bool animated = item_.movesAsPicture();
    // The saved thumbnail shows at once, while the file is looked at and decoded.
    if (!animated && !path.empty())
        if (const auto thumb = reading_.thumbPath(item_))
            if (auto shown = decodeCanvasPicture(*thumb, 8000, false)) picture_ = std::move(shown->image);
    relayout(true);
    if (path.empty()) return showMissing();

    struct Look {
        FileHere::State state = FileHere::State::here;
        bool exists = false;
    };
    auto look = std::make_shared<Look>();
    const bool image = item_.kind == "image";
    offMain(
        [look, path, image] {
            // Only an image asks where its file stands; other kinds are just tested for existence.
            // The error code keeps `exists` from throwing on the pool thread.
            if (image) look->state = FileHere::state(path);
            std::error_code error;
            look->exists = look->state == FileHere::State::here && fs::exists(path, error);
        },
        [self, token, look, path, image, animated] {
            if (!self || self->loadToken_ != token) return;
            // Tested before `exists`, which is false too for a file that is not here; in the other
            // order such a file would be called missing.
            if (image && look->state != FileHere::State::here) return self->showNotHere(look->state, path);
            if (!look->exists) return self->showMissing();
            if (animated)
                self->animatedPicture(token, path);
            else
                self->stillPicture(token, path);
        });
}

// Decodes the file at its own size while the thumbnail, if there is one, stays up. What was on
// show is noted now, because `pictureDecoded` needs it to choose between keeping the preview and
// the missing note. That method also checks the token.
void FullCanvasView::stillPicture(std::uint64_t token, const std::string& path) {
    const QSize preview = picture_.size();
    const bool noPreview = picture_.isNull();
    QPointer<FullCanvasView> self(this);
    auto full = std::make_shared<std::optional<CanvasPicture>>();
    offMain([full, path] { *full = decodeCanvasPicture(path, 0, true); },
            [self, token, full, preview, noPreview] {
                if (self) self->pictureDecoded(token, std::move(*full), preview, noPreview);
            });
    relayout(model_.fitted());
}

void FullCanvasView::animatedPicture(std::uint64_t token, const std::string& path) {
    QPointer<FullCanvasView> self(this);
    struct Opened {
        std::shared_ptr<FramePlayer> player;
        std::optional<Picture::Size> size;
    };
    auto opened = std::make_shared<Opened>();
    // Runs for each frame of the player; frames from an earlier load are dropped here.
    auto show = [self, token](const QImage& frame) {
        if (!self || self->loadToken_ != token) return;
        self->movingFrame_ = frame;
        self->update();
        if (self->fullScreen_) self->fullScreen_->update();
    };
    // Frames are drawn at the file's own size, so they stay sharp at any zoom.
    const QSize box = model_.natural() ? model_.natural()->toSize() * devicePixelRatioF() : QSize(4096, 4096);
    // A natural size of 400 × 300 at a pixel ratio of 2 gives a box of 800 × 600; with no size
    // known the box is 4096 a side.
    offMain(
        [opened, path, show, box] {
            opened->size = Picture::pixelSize(path);
            opened->player = FramePlayer::make(path, show, box);
        },
        [self, token, opened, path] {
            if (!self || self->loadToken_ != token) {
                // The player was already made on the pool, and as it never reaches `moving_`,
                // `clear` could not stop it later.
                if (opened->player) opened->player->stop();
                return;
            }
            if (!opened->player) {
                // One frame only: shown as a still picture; no picture at all: missing.
                if (!opened->size) return self->showMissing();
                return self->stillPicture(token, path);
            }
            // A size that is already known wins over the one read from the file.
            if (!self->model_.natural() && opened->size)
                self->model_.setNatural(QSizeF(opened->size->width, opened->size->height));
            self->moving_ = opened->player;
            self->relayout(self->model_.fitted());
        });
}

void FullCanvasView::pictureDecoded(std::uint64_t token, std::optional<CanvasPicture> full, QSize preview,
                                    bool noPreview) {
    if (token != loadToken_) return;
    if (full) {
        // A link's cover always takes its own size over the stored one.
        if (!model_.natural() || item_.kind == "link") model_.setNatural(QSizeF(full->own.width(), full->own.height()));
        picture_ = std::move(full->image);
        // Passing the current state keeps a zoom the user chose while the thumbnail was showing.
        relayout(model_.fitted());
        if (fullScreen_) fullScreen_->update();
        return;
    }
    // The decode failed. With no preview there is nothing to show; otherwise the thumbnail stays,
    // and its size serves as the natural one if none is known.
    if (noPreview) return showMissing();
    if (!model_.natural() && !preview.isEmpty()) model_.setNatural(QSizeF(preview));
    relayout(true);
}

// Called only once the file is known to be here. The video state has to exist before the bar,
// which is built on it, and playing starts without waiting for the size.
void FullCanvasView::startVideo() {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(item_.filePath(reading_.root())));
    video_ = std::make_unique<VideoState>(url);
    // The poster shows behind the film until its first frame.
    if (const auto thumb = reading_.thumbPath(item_))
        if (auto poster = decodeCanvasPicture(*thumb, 8000, false)) picture_ = std::move(poster->image);
    QPointer<FullCanvasView> self(this);
    connect(video_.get(), &VideoState::frameChanged, this, [self] {
        if (!self) return;
        // `box_` is in canvas coordinates, so the scroll offset is taken off: a box at x 100
        // scrolled by 30 is repainted from 70. The rectangle is rounded outwards so that no edge
        // is left stale.
        self->update(self->box_.translated(-self->offset_).toAlignedRect());
        if (self->fullScreen_) self->fullScreen_->update();
    });
    auto* bar = new VideoBar(
        *video_,
        [self] {
            if (self) self->toggleFullScreen();
        },
        this);
    connect(bar, &VideoBar::shownMoved, this, [self] {
        if (self) self->placeChildren();
    });
    videoBar_ = bar;
    bar->show();
    video_->play();
    // Only an item without a stored size is probed. If the probe finds none, the film plays on
    // with no natural size.
    if (!model_.natural()) {
        const std::uint64_t token = loadToken_;
        const fs::path file = item_.filePath(reading_.root());
        auto size = std::make_shared<std::optional<QSize>>();
        offMain([size, file] { *size = videoDisplaySize(file); },
                [self, token, size] {
                    if (!self || self->loadToken_ != token || !*size) return;
                    self->model_.setNatural(QSizeF(**size));
                    self->relayout(self->model_.fitted());
                });
    }
    placeChildren();
}

// Replaces `overlay_` without discarding the old one, so callers run `clear` or `discardWidget`
// first.
void FullCanvasView::showOverlay(QWidget* overlay) {
    overlay_ = overlay;
    overlay->show();
    relayout(true);
}

void FullCanvasView::showMissing() {
    clear();
    model_.setMissing(true);
    showOverlay(new MissingFileNote(this));
}

// Shows the note and watches for the file. The token is not raised, so the watch stays current
// until the next `load`, which may come from the button, from the arrival or from elsewhere.
void FullCanvasView::showNotHere(FileHere::State state, const std::string& path) {
    const std::uint64_t token = loadToken_;
    std::optional<std::string> cloud;
    if (const auto place = CloudPlace::classifyByPath(reading_.root(), Places::home()))
        cloud = std::string(CloudPlace::progressWord(place));
    // Also ends an earlier watch, so there is one at a time.
    clear();
    model_.setMissing(true);
    QPointer<FullCanvasView> self(this);
    auto again = [self] {
        if (self) self->load();
    };
    showOverlay(new NotHereNote(state, cloud, false, again, this));
    ArrivalWatch::Hooks hooks = watchHooks();
    hooks.current = [self, token] { return self && self->loadToken_ == token; };
    hooks.arrived = [self] {
        if (!self) return;
        self->load();
        // The grid's card shows the arrived file too.
        if (GridController* grid = GridController::current()) grid->refresh(false);
    };
    // The waiting note is swapped for one marked as failed, in the same load; pressing its button
    // starts a new one.
    hooks.gaveUp = [self, cloud, again] {
        if (!self) return;
        discardWidget(nullptr, self->overlay_);
        self->showOverlay(new NotHereNote(FileHere::State::inCloud, cloud, true, again, self));
    };
    watch_ = ArrivalWatch::start(state, path, std::move(hooks));
}

// `at` is in canvas coordinates, like `box_`, with the scroll offset already added.
void FullCanvasView::click(QPointF at) {
    if (video_ && box_.contains(at)) video_->togglePlay();
}

// The live picture comes first, and `picture_` stands in until the first frame is there. The
// reference is to a member that the next frame or `clear` replaces, so it should not be kept.
const QImage& FullCanvasView::shownImage() const {
    if (video_ && !video_->frame().isNull()) return video_->frame();
    if (!movingFrame_.isNull()) return movingFrame_;
    return picture_;
}

// Images are named by their cache key, which changes with their content, so two of these can be
// compared without reading pixels.
FullCanvasView::Drawn FullCanvasView::drawn() const {
    return {picture_.cacheKey(), shownImage().cacheKey(), icon_.cacheKey(), note_, overlay_.data(), box_, offset_,
            model_.missing()};
}

TextStyle::Block FullCanvasView::noteLines(const QString& words) {
    // Its own lines only (no width bounds a note), each 18 points, centred on the widest.
    const TextStyle::Block unbound(TextStyle::body, words, 1e6);
    // Laid out a second time at the widest line's width, because centring needs a real width.
    // Rounding up keeps that line from wrapping.
    return TextStyle::Block(TextStyle::body, words, std::ceil(unbound.widest()), true);
}

// Leaves 20 points on each side and is at least 240 high: one line of 18 points needs 58 and so
// gets 240.
QSizeF FullCanvasView::noteSize(const QString& words) {
    const TextStyle::Block lines = noteLines(words);
    return {std::ceil(lines.widest()) + 40, std::max(240.0, std::ceil(lines.height()) + 40)};
}

// An overlay comes before a note, and a note before an icon. A size of 0 × 0 means that none of
// them is shown.
QSizeF FullCanvasView::overlaySize() const {
    if (overlay_) return QSizeF(overlay_->sizeHint());
    if (note_) return noteSize(*note_);
    if (!icon_.isNull()) return {iconSide + 2 * iconPadding, iconSide + 2 * iconPadding};
    return {0, 0};
}

// Child widgets live in view coordinates, so they must be placed again whenever the box or the
// offset moves. The overlay keeps its ideal size whatever the zoom.
void FullCanvasView::placeChildren() {
    const QRectF box = box_.translated(-offset_);
    if (overlay_) {
        const QSizeF fit = QSizeF(overlay_->sizeHint());
        overlay_->setGeometry(QRectF(box.x() + (box.width() - fit.width()) / 2,
                                     box.y() + (box.height() - fit.height()) / 2, fit.width(), fit.height())
                                  .toRect());
    }
    if (videoBar_) videoBar_->setGeometry(videoBar_->frameOver(box));
}

// The painter must already be moved by the scroll offset, as all drawing here is in canvas
// coordinates. Without `fitInside` the image is stretched to the box.
void FullCanvasView::paintMedia(QPainter& painter, const QImage& image, bool fitInside) {
    if (image.isNull() || box_.isEmpty()) return;
    QRectF target = box_;
    if (fitInside) {
        // A 1600 × 900 frame in a box of 800 × 800 becomes 800 × 450, with 175 left free above and
        // below.
        const QSizeF shown = QSizeF(image.size()).scaled(box_.size(), Qt::KeepAspectRatio);
        target = QRectF(box_.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    }
    // Only the part in view is scaled: at a high zoom the rest of a large picture is never touched.
    const QRectF visible = target.intersected(QRectF(offset_, QSizeF(size())));
    if (visible.isEmpty()) return;
    const double sx = image.width() / target.width();
    const double sy = image.height() / target.height();
    // For a 4000 × 3000 image in a box of 1000 × 750 at the origin, a view of 800 × 600 scrolled
    // 200 to the right draws the source from x 800, 3200 × 2400 in size.
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                        visible.width() * sx, visible.height() * sy);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fitInside) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(Shapes::continuousRect(target, 8));
    }
    painter.drawImage(visible, image, source);
    painter.restore();
}

// The token is 0 until the first `load`, so a palette change before that does not start one.
void FullCanvasView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // An icon is drawn in the window's ink: a new appearance draws it again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && item_.kind == "icon" &&
        loadToken_ > 0)
        load();
}

void FullCanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The pointer going to the full-screen window is no leave: the bar there goes after its delay.
    if (video_ && !fullScreen_) video_->holdBar();
}

} // namespace roza
