/*
 * Lays out found items as a strip of tiles and draws, loads and handles the clicks of each tile.
 * The strip matches stored items to library items by id and passes each tile its match, or null,
 * together with the current reading, both when the tiles are made and when the library is read
 * again. A tile takes its words from both sources, loads its picture once it is shown with an item
 * and a reading, and draws a glyph until then. Its face is kept as one image, which has to be
 * reset whenever the words, picture or palette change.
 */
#include "UI/Chat/FoundStrip.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FlowRowsLayout.h"
#include "kit/Kit.h"
#include "kit/TooltipAnchor.h"
#include "model/AppModel.h"
#include "UI/Chat/plain/FoundTileText.h"
#include "UI/FullView/SavedIcon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

#include <cmath>
#include <filesystem>
#include <map>

namespace roza {

namespace {

constexpr SpringCurve kLiftSpring{0.08, 1};
constexpr double kPressScale = 0.97;

// The overload with an error code makes an unreadable path count as absent instead of throwing.
bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

} // namespace

// --- the strip -----------------------------------------------------------------------------------

FoundStrip::FoundStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("foundStrip");
    setAttribute(Qt::WA_NoSystemBackground);
    // Each tile widget has a margin of 1 around its face, so the widgets are laid 4 - 2 = 2 apart
    // to leave the faces 4 apart.
    layout_ = new FlowRowsLayout(kSpacing - 2 * FoundTile::kMargin, this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

FoundStrip::~FoundStrip() = default;

void FoundStrip::setItems(const std::vector<JSONValue>& items) {
    // The list is cut before it is compared, so a change past the eighth item rebuilds nothing.
    std::vector<JSONValue> shown(items.begin(), items.begin() + std::ptrdiff_t(std::min(items.size(), kMostTiles)));
    if (shown == items_ && !tiles_.empty()) return;
    items_ = std::move(shown);
    // Deleting a tile also takes it out of the layout and cancels its thumbnail request. The
    // vector holds plain pointers, so it is cleared straight after.
    for (FoundTile* tile : tiles_) delete tile;
    tiles_.clear();
    std::set<std::string> ids;
    for (const JSONValue& stored : items_) ids.insert(FoundTileText::idOf(stored));
    Found found = libraryItems(model_, ids);
    for (const JSONValue& stored : items_) {
        // The pointer is copied out of the map, so two stored items with one id both get the
        // library item. An item of another library gets null even if its id happens to match one
        // here.
        auto item = ofShownLibrary(model_, stored) ? found[FoundTileText::idOf(stored)] : nullptr;
        auto* tile = new FoundTile(model_, stored, std::move(item), model_.reading(), this);
        layout_->addWidget(tile);
        tiles_.push_back(tile);
    }
    updateGeometry();
}

// Every id starts out mapped to null, and the count of those still missing ends the pass early;
// with no ids nothing is scanned. If two library items share an id, the first one is kept. The
// items are copied, so a tile's item stays valid when the model's list changes.
FoundStrip::Found FoundStrip::libraryItems(const AppModel& model, const std::set<std::string>& ids) {
    Found found;
    for (const std::string& id : ids) found.emplace(id, nullptr);
    std::size_t missing = found.size();
    for (const LibraryItem& item : model.items()) {
        if (missing == 0) break;
        const auto at = found.find(item.id);
        if (at == found.end() || at->second) continue;
        at->second = std::make_shared<const LibraryItem>(item);
        --missing;
    }
    return found;
}

bool FoundStrip::ofShownLibrary(const AppModel& model, const JSONValue& stored) {
    const std::optional<std::string> library = FoundTileText::libraryOf(stored);
    // A stored item that names no library counts as belonging to the one shown.
    return !library || model.isOpen(std::filesystem::path(*library));
}

std::set<std::string> FoundStrip::ids() const {
    std::set<std::string> ids;
    for (const FoundTile* tile : tiles_) ids.insert(tile->id());
    return ids;
}

void FoundStrip::followLibrary(const Found& found) {
    for (FoundTile* tile : tiles_) {
        const auto at = found.find(tile->id());
        const bool shown = ofShownLibrary(model_, tile->stored());
        // Null is passed on as well, so a tile whose item has gone, or whose library is no longer
        // shown, drops the item it held.
        tile->setLibrary(at == found.end() || !shown ? nullptr : at->second, model_.reading());
    }
}

QSizeF FoundStrip::sizeFor(double width) const {
    const double side = FoundTile::kSide + 2 * FoundTile::kMargin;
    const FlowRows rows{kSpacing - 2 * FoundTile::kMargin};
    const std::vector<FlowRows::Size> sizes(tiles_.size(), FlowRows::Size{side, side});
    double widest = 0;
    for (const FlowRows::Row& row : rows.rows(sizes, width)) widest = std::max(widest, row.width);
    return {widest, rows.sizeThatFits(sizes, width).height};
}

QSize FoundStrip::sizeHint() const {
    // A width this large puts all tiles in one row: eight of them ask for 8 x 66 + 7 x 2 = 542 by
    // 66.
    const QSizeF size = sizeFor(1e9);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// --- a tile --------------------------------------------------------------------------------------

FoundTile::FoundTile(AppModel& model, JSONValue stored, std::shared_ptr<const LibraryItem> item,
                     std::optional<LibraryReading> reading, QWidget* parent)
    : QWidget(parent), model_(model), stored_(std::move(stored)), item_(std::move(item)), reading_(std::move(reading)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setMouseTracking(true); // the face, not the whole tile, lifts under the pointer
    id_ = FoundTileText::idOf(stored_);
    AccessibleRole::set(this, QAccessible::Button, {[this] { open(); }});
    if (!Kit::drawsStill()) tooltip_ = new TooltipAnchor(this, std::nullopt, std::nullopt);
    // This has to follow the making of the tooltip, whose text it sets.
    readWords();
}

void FoundTile::readWords() {
    title_ = FoundTileText::titleOf(stored_, item_.get());
    kind_ = FoundTileText::kindOf(stored_, item_.get());
    // The glyph is worked out from the title and kind just read, so it comes after both.
    glyph_ = FoundTileText::glyphOf(title_, kind_);
    setAccessibleName(title_.empty() ? QStringLiteral("Item") : QString::fromStdString(title_));
    if (tooltip_)
        tooltip_->update(title_.empty() ? std::nullopt : std::optional(QString::fromStdString(title_)), std::nullopt);
}

// A picture already loaded is kept and not asked for again; the face is dropped because the glyph
// on it may have changed. A hidden tile leaves its loading to showEvent.
void FoundTile::setLibrary(std::shared_ptr<const LibraryItem> item, std::optional<LibraryReading> reading) {
    item_ = std::move(item);
    reading_ = std::move(reading);
    readWords();
    face_.reset();
    update();
    if (isVisible()) loadPicture();
}

FoundTile::~FoundTile() {
    if (ticket_) ticket_->cancel();
}

void FoundTile::open() {
    // Found in a library switched away from, the id names nothing here.
    if (!FoundStrip::ofShownLibrary(model_, stored_)) return;
    model_.setSelection({id_});
    model_.setFocusedItem(id_);
    model_.noteRecent(id_);
}

void FoundTile::loadPicture() {
    // A tile made before the library was read (the chat shown at launch) loads once it has both.
    if (loaded_ || picture_ || !item_ || !reading_) return;
    // Set before any source is looked for, so a tile makes one attempt, and later shows or
    // readings don't repeat it.
    loaded_ = true;
    std::vector<std::string> sources;
    if (kind_ == "image" || kind_ == "video") {
        for (const auto& path : {reading_->gridThumbPath(*item_), reading_->thumbPath(*item_)})
            if (path && exists(*path)) sources.push_back(*path);
        // An image's own file comes last, after the two thumbnails. A video has the thumbnails
        // alone, as its own file is not listed.
        if (kind_ == "image")
            if (const std::string own = item_->filePath(reading_->root()); exists(own)) sources.push_back(own);
    } else if (kind_ == "link") {
        if (item_->rare().previewImage)
            if (auto path = reading_->thumbFilePath(*item_->rare().previewImage)) sources.push_back(*path);
    } else if (kind_ == "icon") {
        // An icon is drawn here and now, with no request or ticket, so askedForThumbnail stays
        // false for it.
        picture_ = SavedIcon::render(*item_, Appearances::current(), kIconPixels);
        face_.reset();
        update();
        return;
    }
    if (sources.empty()) return;
    asked_ = true;
    // The answer can come after the tile is gone, so the callback holds a guarded pointer. An
    // answer without an image leaves the glyph in place.
    QPointer<FoundTile> self(this);
    ticket_ = Thumbnails::shared().request({sources, kThumbPixels, kThumbPixels, Thumbnails::Crop::none()},
                                           [self](std::optional<QImage> image) {
                                               if (!self || !image) return;
                                               self->picture_ = std::move(image);
                                               self->face_.reset();
                                               self->update();
                                           });
}

void FoundTile::showEvent(QShowEvent*) { loadPicture(); }

void FoundTile::setHover(bool hover) {
    if (hover == hover_) return;
    hover_ = hover;
    // The spring heads for its new end, and one timer repaints the tile about every 16 ms while it
    // moves. A change of hover midway reuses the timer already running.
    lift_.springTo(hover ? 1 : 0, kLiftSpring, FrameClock::now());
    if (!timer_) timer_ = startTimer(16, Qt::PreciseTimer);
    update();
}

void FoundTile::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    // The repaint is asked for before the check for rest, so the frame where the spring has
    // settled is drawn too.
    update();
    if (!lift_.isMoving(FrameClock::now())) {
        killTimer(timer_);
        timer_ = 0;
    }
}

// The tile takes the pointer on its rounded face only: it lifts under the pointer there, and a press
// in a corner outside it misses.
void FoundTile::enterEvent(QEnterEvent* event) { setHover(onFace(event->position())); }
void FoundTile::leaveEvent(QEvent*) { setHover(false); }

void FoundTile::mouseMoveEvent(QMouseEvent* event) {
    const bool over = onFace(event->position());
    // Moves inside the tile can cross the edge of the rounded face without any enter or leave
    // event, so hover is worked out again on each one.
    setHover(over);
    // A press dragged off the face lets the tile out of its press, and back on takes it in again.
    if (held_ && pressed_ != over) {
        pressed_ = over;
        update();
    }
}

void FoundTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onFace(event->position())) return event->ignore();
    held_ = true;
    pressed_ = true;
    update();
}

void FoundTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !held_) return;
    held_ = false;
    pressed_ = false;
    update();
    // The press began on the face, and the release has to be on it too; dragging off before
    // letting go cancels the click.
    if (onFace(event->position())) open();
}

bool FoundTile::onFace(QPointF point) { return Shapes::continuousRect(face(), kCorner).contains(point); }

void FoundTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The cached face holds colours of the old palette. An icon's picture is itself drawn for
        // an appearance, so it is rendered again, but not before its first load; thumbnails stay
        // as they are.
        face_.reset();
        if (kind_ == "icon" && item_ && loaded_)
            picture_ = SavedIcon::render(*item_, Appearances::current(), kIconPixels);
    }
    QWidget::changeEvent(event);
}

QImage FoundTile::drawFace(double scale) const {
    // The image is sized in device pixels, rounded up: at a scale of 1.5 it is 96 by 96. The
    // device pixel ratio set next lets the drawing below keep to the 64-point square.
    QImage image(int(std::ceil(kSide * scale)), int(std::ceil(kSide * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face(0, 0, kSide, kSide);
    const QPainterPath shape = Shapes::continuousRect(face, kCorner);
    painter.fillPath(shape, Colours::tileFill.color());
    if (picture_ && !picture_->isNull()) {
        painter.save();
        painter.setClipPath(shape);
        const QSizeF size = QSizeF(picture_->size()) / 2; // pictures of scale 2
        // An icon is fitted whole into 22 points, while other pictures cover the face and are
        // clipped to it. A picture of 128 by 96 pixels is 64 by 48 points and grows to about 85 by
        // 64, losing some 11 points at each side.
        const QSizeF drawn = kind_ == "icon" ? size.scaled(QSizeF(kIconSide, kIconSide), Qt::KeepAspectRatio)
                                             : size.scaled(face.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(face.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *picture_);
        painter.restore();
    } else {
        const TextStyle style = TextStyle::callout.withWeight(TextStyle::Weight::medium);
        const QString glyph = QString::fromStdString(glyph_);
        const double width = style.width(glyph);
        style.draw(painter,
                   QRectF(face.center().x() - width / 2, face.center().y() - style.lineHeight / 2, width + 1,
                          style.lineHeight),
                   glyph, Colours::gray11.color());
    }
    painter.setPen(QPen(Colours::border.color(), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The line is 0.5 wide and centred on its path, so insetting the path by 0.25 keeps all of it
    // within the face; the corner shrinks by as much to stay parallel.
    painter.drawPath(Shapes::continuousRect(face.adjusted(0.25, 0.25, -0.25, -0.25), kCorner - 0.25));
    return image;
}

void FoundTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double scale = painter.device()->devicePixelRatioF();
    const Appearance appearance = Appearances::current();
    // Hover and press change just the placing below, so their repaints reuse the image. It is
    // drawn again when it was reset, or when the tile moves to a screen of another scale.
    if (!face_ || face_->scale != scale || face_->appearance != appearance)
        face_ = Face{drawFace(scale), scale, appearance};
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face = FoundTile::face();
    const double shrink = pressed_ ? kPressScale : 1;
    // Read from the last step up, the face is centred on the origin, shrunk, then put back higher
    // by the lift. The lift lies outside the scale, so a pressed tile still rises its full point,
    // into the margin kept for it. At 0.97 the face is about 62 points wide.
    painter.translate(face.center() - QPointF(0, lift_.value(FrameClock::now())));
    painter.scale(shrink, shrink);
    painter.translate(-face.center());
    painter.drawImage(face, face_->image);
}

} // namespace roza
