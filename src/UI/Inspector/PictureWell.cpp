/*
 * Lays out and paints one item's picture well and decides which image fills it: a drawn icon, the
 * running frames of an animated picture, or the still from `LibraryPicture`. `show()` stores the
 * item and sizes first, then requests the picture and starts or stops the frames; `setMoving()`
 * makes that last choice again when playing is allowed or forbidden. Loads, frames and hover
 * changes report through `changed_`, and the owner then calls `paint()`, which reads the stored
 * state and changes none of it.
 */
#include "UI/Inspector/PictureWell.h"

#include "base/Text.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "library/PanelText.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Inspector/plain/PanelLayout.h"
#include "UI/Inspector/plain/PictureSources.h"

#include <QPainter>

#include <cmath>

namespace roza {

namespace {

constexpr double kBadgeMargin = PictureWellSizes::badgeMargin;
// The height the badge takes above the picture, with the margin counted on both sides: a margin of
// 8 would give 32.
constexpr double kBadgeRow = kBadgeMargin * 2 + 16;

// A picture of that size fitted inside the frame and centred.
QRectF fitted(QSizeF picture, const QRectF& frame) {
    // An empty picture takes the whole frame, which also keeps the next line from dividing by
    // zero.
    if (picture.isEmpty() || frame.isEmpty()) return frame;
    // The smaller ratio wins, so neither side overflows: 200 by 100 in a 100 by 100 frame gives
    // 0.5, a picture of 100 by 50.
    const double scale = std::min(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

QSizeF KindBadge::size() const {
    const TextStyle& style = TextStyle::caption;
    // The 12 and the 2 are the padding of both sides together, and `paint()` insets the text by
    // half of each. A text 20.3 wide gives a box of 21 + 12 = 33.
    return {std::ceil(style.width(text.toUpper())) + 12, style.lineHeight + 2};
}

void KindBadge::paint(QPainter& painter, QPointF topLeft) const {
    const QSizeF box = size();
    const QRectF frame(topLeft, box);
    painter.fillPath(Shapes::continuousRect(frame, box.height() / 2), Colours::pictureScrim.color());
    const TextStyle& style = TextStyle::caption;
    style.draw(painter, QRectF(frame.left() + 6, frame.top() + 1, box.width() - 12 + 1, style.lineHeight),
               text.toUpper(), Colours::overPictureWhite.color());
}

void PlayDisc::paint(QPainter& painter, QPointF centre, double scale) const {
    const double radius = side / 2 * scale;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::stackCardFill.color());
    painter.drawEllipse(centre, radius, radius);
    // Glyph, radius and the glyph's shift to the right all take the same scale, so the mark keeps
    // its proportions as it grows: at 1.06 the radius is 21.2 and the glyph 16.96.
    const double glyph = 16 * scale;
    Icon{IconDrawing::play(), glyph, true}.paint(
        painter, QRectF(centre.x() - glyph / 2 + 1 * scale, centre.y() - glyph / 2, glyph, glyph),
        Colours::textPrimary.color());
    painter.restore();
}

PictureWell::PictureWell(std::function<void()> changed) : changed_(std::move(changed)) {
    QObject::connect(&picture_, &LibraryPicture::changed, [this] {
        if (changed_) changed_();
    });
}

PictureWell::~PictureWell() = default;

bool PictureWell::animatedImage() const { return item_ && item_->kind == "image" && item_->movesAsPicture(); }

void PictureWell::show(const LibraryItem& item, const LibraryReading& reading, double width, double scale) {
    // Both comparisons need the previous `item_` and `file_`, so they come before the assignments.
    // The full path is compared too, since the library's root can differ while the item's own file
    // entry stays the same.
    const bool other = !item_ || item_->id != item.id;
    const bool sameFile = item_ && item_->file == item.file && file_ == item.filePath(reading.root());
    item_ = item;
    file_ = item.filePath(reading.root());
    // A failure is remembered for the item: showing the same one again, say at a new width, does
    // not retry its frames.
    if (other) failed_ = false;
    if (other || !sameFile) {
        stopFrames();
        icon_ = QImage();
    }
    width_ = width;
    scale_ = scale;
    badge_ = QString::fromStdString(PanelText::badge(item));
    // `pictureArea()` reads `item_` and `width_`, so it is asked only after both are stored.
    const QRectF area = pictureArea();
    if (item.kind == "icon") {
        // An icon is drawn by `drawIcon()`, so the picture loader is given no sources.
        picture_.show({}, {}, scale);
        if (icon_.isNull()) drawIcon();
    } else {
        const QSizeF size = item.kind == "link"
                                ? area.size()
                                : QSizeF(PictureWellSizes::pictureContentWidth(width), PictureWellSizes::pictureHeight);
        picture_.setFill(item.kind == "link");
        picture_.show(pictureSources(item, reading), size, scale);
    }
    if (playsInPanel(item, moving_) && !failed_)
        startFrames();
    else
        stopFrames();
}

void PictureWell::drawIcon() {
    // Cleared first, so that a failed render leaves a null image and `paint()` shows the bare
    // tile.
    icon_ = QImage();
    if (auto image = SavedIcon::render(*item_, Appearances::current(), iconSide * scale_)) {
        // The image is rendered in device pixels and marked with its ratio: at scale 2 it is asked
        // for at 112 and still covers 56 points.
        image->setDevicePixelRatio(scale_);
        icon_ = *image;
    }
}

void PictureWell::appearanceChanged() {
    if (!item_ || item_->kind != "icon") return;
    drawIcon();
    if (changed_) changed_();
}

void PictureWell::setMoving(bool allowedAndShown) {
    if (moving_ == allowedAndShown) return;
    moving_ = allowedAndShown;
    if (item_ && playsInPanel(*item_, moving_) && !failed_)
        startFrames();
    else
        stopFrames();
    if (changed_) changed_();
}

void PictureWell::startFrames() {
    // `show()` and `setMoving()` can both ask again for a file that is already running; returning
    // here keeps it from starting over.
    if (gif_ && gif_->path() == file_.string()) return;
    const QRectF area = pictureArea();
    // The box is in device pixels, rounded up: a width of 100.2 at scale 2 gives 201. An area
    // without width still asks for 1.
    const QSize box(std::max(1, int(std::ceil(area.width() * scale_))),
                    std::max(1, int(std::ceil(area.height() * scale_))));
    const std::string id = item_->id;
    gif_ = std::make_unique<MovingPicture>();
    QObject::connect(gif_.get(), &MovingPicture::changed, [this] {
        if (changed_) changed_();
    });
    // Told on the main queue, after the load that found the file unreadable: the still takes over.
    gif_->onFailed = [this, id] {
        if (!item_ || item_->id != id) return;
        failed_ = true;
        gif_.reset();
        if (changed_) changed_();
    };
    gif_->load(file_.string(), box);
}

void PictureWell::stopFrames() { gif_.reset(); }

void PictureWell::setDiscHover(bool hover) {
    // The disc's growth and shade ease under Reduce Motion too: it grows in place, travelling nowhere.
    if (!disc_.to(hover ? 1 : 0, FrameClock::now(), Fade::goesAtOnce())) return;
    if (changed_) changed_();
}

bool PictureWell::animating() const { return disc_.isMoving(FrameClock::now()); }

double PictureWell::height() const {
    return item_ ? PictureWellSizes::height(item_->kind, width_) : PictureWellSizes::otherHeight;
}

QRectF PictureWell::pictureArea() const {
    if (item_ && item_->kind == "link") return QRectF(0, 0, width_, PictureWellSizes::linkHeight(width_));
    const double areaWidth = PictureWellSizes::pictureAreaWidth(width_);
    // The badge row and picture are centred in the well as one block, and the picture starts below
    // the row. With a height of 200, a row of 32 and a picture of 120, that is 24 + 32 = 56.
    const double top = (PictureWellSizes::otherHeight - kBadgeRow - PictureWellSizes::pictureHeight) / 2 + kBadgeRow;
    return QRectF((width_ - areaWidth) / 2, top, areaWidth, PictureWellSizes::pictureHeight);
}

std::optional<QRectF> PictureWell::playArea() const {
    if (!item_ || item_->kind != "video") return std::nullopt;
    return pictureArea();
}

void PictureWell::paint(QPainter& painter, QPointF origin) const {
    if (!item_) return;
    painter.save();
    painter.translate(origin);
    const QRectF well(0, 0, width_, height());
    painter.setClipPath(Shapes::continuousRect(well, corner), Qt::IntersectClip);
    painter.fillRect(well, Colours::gray3.color());
    const KindBadge badge{badge_};
    if (item_->kind == "link") {
        picture_.paint(painter, well);
        badge.paint(painter, QPointF(kBadgeMargin, kBadgeMargin));
        painter.restore();
        return;
    }
    // The top of the same centred block as in `pictureArea()`, without the row added; the two sums
    // must change together or the badge leaves its place above the picture.
    const double top = (PictureWellSizes::otherHeight - kBadgeRow - PictureWellSizes::pictureHeight) / 2;
    badge.paint(painter, QPointF(kBadgeMargin, top + kBadgeMargin));
    const QRectF area = pictureArea();
    if (area.width() > 0) {
        painter.save();
        painter.setClipPath(Shapes::continuousRect(area, areaCorner), Qt::IntersectClip);
        // The content is built at least 1 wide, centred on the area.
        const double contentWidth = PictureWellSizes::pictureContentWidth(width_);
        // In a very narrow well the content can be wider than the area; the clip set above cuts it
        // to the area.
        const QRectF content(area.center().x() - contentWidth / 2, area.top(), contentWidth, area.height());
        if (item_->kind == "icon") {
            painter.fillRect(area, Colours::iconTile.color());
            if (!icon_.isNull())
                painter.drawImage(
                    QRectF(area.center().x() - iconSide / 2, area.center().y() - iconSide / 2, iconSide, iconSide),
                    icon_);
        } else if (gif_ && !gif_->frame().isNull() && animatedImage()) {
            // This branch needs a frame to exist: until the first one arrives, the still below is
            // painted.
            const QImage& frame = gif_->frame();
            // Turns pixels into points, so 200 pixels at ratio 2 count as 100. A ratio of zero or
            // less counts as 1.
            const double ratio = frame.devicePixelRatio() > 0 ? frame.devicePixelRatio() : 1;
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(fitted(QSizeF(frame.width() / ratio, frame.height() / ratio), content), frame);
        } else {
            picture_.paint(painter, content);
        }
        // The hover fade runs from 0 to 1, so halfway the disc is drawn at 1.03.
        if (item_->kind == "video") PlayDisc{}.paint(painter, area.center(), 1 + 0.06 * disc_.value());
        painter.restore();
    }
    painter.restore();
}

} // namespace roza
