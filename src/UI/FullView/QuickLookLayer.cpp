#include "UI/FullView/QuickLookLayer.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/AccessibleFactories.h"
#include "kit/BottomStack.h"
#include "kit/design/Appearance.h"
#include "kit/design/Bands.h"
#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/OverlayStack.h"
#include "library/LibraryReading.h"
#include "library/PanelText.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/FullView/MovingPicture.h"
#include "UI/FullView/QuickLookPlayer.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/FullView/Viewer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace roza {

namespace {
using QuickLookRules::Content;
using QuickLookRules::Size;

constexpr double entranceSeconds = 0.2;
constexpr double fadeSeconds = 0.08;
constexpr double entranceBlur = 2;
constexpr double iconSide = 120;
constexpr double iconPadding = 20;
constexpr double messagePadding = 20;
constexpr double messageMinHeight = 240;
constexpr double cardRadius = 16;    // the pictures' own radius of 8 lies inside the card's
constexpr double surfaceMargin = 40; // room for the card's shadow
constexpr double captionShare = 0.7;
constexpr double captionBottom = 28;
constexpr double captionPadX = 12;
constexpr double captionPadY = 4;

const TimingCurve motion = TimingCurve::settle();

TextStyle titleStyle() {
    TextStyle style = TextStyle::bodyLarge;
    style.weight = TextStyle::Weight::medium;
    return style;
}

// The whole pixels inside the card clear of its rounded corners.
QRect cardMiddle(const QRectF& card) {
    return QRect(
        QPoint(int(std::ceil(card.left() + cardRadius)), int(std::ceil(card.top() + cardRadius))),
        QPoint(int(std::floor(card.right() - cardRadius)) - 1, int(std::floor(card.bottom() - cardRadius)) - 1));
}

// The rectangle a picture of `size` takes inside `frame` with its aspect ratio kept.
QRectF fittedIn(QSizeF size, const QRectF& frame) {
    const QSizeF drawn = size.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

// A picture drawn fitted inside the card and cut to its rounded corners. An opaque picture is clipped
// by rectangles, which cost the painter next to nothing, and only its four corners by their curve
// (each corner reaches a point into the rectangles' part, so no seam shows where they meet); what
// lies under `faced`, whole points of its middle that the face draws over, is left out.
void drawInCard(QPainter& painter, const QImage& image, const QRectF& card, const QRect& faced = {}) {
    if (image.isNull() || card.isEmpty()) return;
    const QRectF target = fittedIn(QSizeF(image.size()), card);
    const QPainterPath round = Shapes::continuousRect(card, cardRadius);
    auto piece = [&](const QRectF& area, const QPainterPath* curve) {
        if (!area.intersects(target)) return;
        painter.save();
        if (!area.isNull()) painter.setClipRect(area, Qt::IntersectClip);
        if (curve) painter.setClipPath(*curve, Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
    };
    const double r = std::min({cardRadius, card.width() / 2, card.height() / 2});
    if (image.hasAlphaChannel() || r < 2) return piece(card, &round);
    const QRectF middle = card.adjusted(0, r, 0, -r);
    // A point short of the face on each side, so that no rounding of a fractional scale leaves a
    // row of pixels neither draws.
    const QRectF hole = QRectF(faced.adjusted(1, 1, -1, -1)) & middle;
    if (hole.isEmpty()) {
        piece(middle, nullptr);
    } else {
        // The middle around the hole: above and below it across, then beside it.
        piece(QRectF(middle.left(), middle.top(), middle.width(), hole.top() - middle.top()), nullptr);
        piece(QRectF(middle.left(), hole.bottom(), middle.width(), middle.bottom() - hole.bottom()), nullptr);
        piece(QRectF(middle.left(), hole.top(), hole.left() - middle.left(), hole.height()), nullptr);
        piece(QRectF(hole.right(), hole.top(), middle.right() - hole.right(), hole.height()), nullptr);
    }
    piece(QRectF(card.left() + r, card.top(), card.width() - 2 * r, r), nullptr);
    piece(QRectF(card.left() + r, card.bottom() - r, card.width() - 2 * r, r), nullptr);
    const double reach = r + 1;
    const std::array<QPointF, 4> corners = {card.topLeft(), QPointF(card.right() - reach, card.top()),
                                            QPointF(card.left(), card.bottom() - reach),
                                            QPointF(card.right() - reach, card.bottom() - reach)};
    // The corners' curves, cut again only when the card changes: a step between pictures of one
    // shape keeps the card.
    static QRectF cutFor;
    static std::array<QPainterPath, 4> cuts;
    if (cutFor != card) {
        for (std::size_t i = 0; i < corners.size(); ++i) {
            QPainterPath square;
            square.addRect(QRectF(corners[i], QSizeF(reach, reach)));
            cuts[i] = round.intersected(square);
        }
        cutFor = card;
    }
    for (std::size_t i = 0; i < corners.size(); ++i) piece(QRectF(corners[i], QSizeF(reach, reach)), &cuts[i]);
}

// Lets a picture go once the call that may be running inside it has returned; it tells nothing more.
void drop(std::unique_ptr<LibraryPicture>& held) {
    if (!held) return;
    held->disconnect();
    held->onLoaded = nullptr;
    held->onMissing = nullptr;
    held.release()->deleteLater();
}
void drop(std::unique_ptr<MovingPicture>& held) {
    if (!held) return;
    held->stop();
    held->disconnect();
    held->onFailed = nullptr;
    held.release()->deleteLater();
}

// A part the layer draws, as assistive technologies hear of it: the moving picture in the card (a
// picture named "Picture" where the card stands) or the caption under it ("Picture 24 · PNG ·
// 37 KB", a text where it is drawn). It stands for an object of its own (the moving picture, a
// plain object made for the caption), which the registry lets it go with.
class DrawnPartElement : public QAccessibleObject {
public:
    DrawnPartElement(QObject* stand, QuickLookLayer* layer, QAccessible::Role role, std::function<QString()> name,
                     std::function<QRectF()> frame)
        : QAccessibleObject(stand), layer_(layer), role_(role), name_(std::move(name)), frame_(std::move(frame)) {}

    QAccessibleInterface* parent() const override {
        return layer_ ? QAccessible::queryAccessibleInterface(layer_.data()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!layer_ || !layer_->isVisible()) state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && layer_ ? name_() : QString();
    }
    QRect rect() const override {
        if (!layer_) return {};
        const QRect frame = frame_().toAlignedRect();
        return QRect(layer_->mapToGlobal(frame.topLeft()), frame.size());
    }

private:
    QPointer<QuickLookLayer> layer_;
    QAccessible::Role role_;
    std::function<QString()> name_;
    std::function<QRectF()> frame_;
};

// What assistive technologies hear of quick look: a dialog named by the item's title ("Preview"
// without one), modal while the look is pinned, holding the moving picture when one shows and the
// caption when there is one.
class QuickLookElement : public QAccessibleWidget {
public:
    explicit QuickLookElement(QuickLookLayer* layer) : QAccessibleWidget(layer, QAccessible::Dialog), layer_(layer) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(drawn().size()); }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const auto parts = drawn();
        const auto at = std::size_t(index - widgets);
        return at < parts.size() ? parts[at] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto parts = drawn();
        for (std::size_t at = 0; at < parts.size(); ++at)
            if (child && parts[at] == child) return QAccessibleWidget::childCount() + int(at);
        return QAccessibleWidget::indexOfChild(child);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        const auto& item = layer_->item();
        if (!item || item->title.empty()) return QStringLiteral("Preview");
        return QString::fromStdString(item->title);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = layer_->pinned();
        return state;
    }

private:
    // What the layer draws that has an element: the moving picture, then the caption.
    std::vector<QAccessibleInterface*> drawn() const {
        std::vector<QAccessibleInterface*> parts;
        if (QAccessibleInterface* picture = moving()) parts.push_back(picture);
        if (!layer_->captionText().isEmpty()) parts.push_back(caption());
        return parts;
    }
    QAccessibleInterface* caption() const {
        static const char* const name = "quickLookCaption";
        QObject* stand = layer_->findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (!stand) {
            stand = new QObject(layer_);
            stand->setObjectName(QLatin1String(name));
        }
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(stand)) return known;
        auto* made = new DrawnPartElement(
            stand, layer_, QAccessible::StaticText, [layer = layer_] { return layer->captionText(); },
            [layer = layer_] { return layer->captionFrame(); });
        QAccessible::registerAccessibleInterface(made);
        return made;
    }
    // The moving picture's element, made once for each picture; the registry lets it go with it.
    QAccessibleInterface* moving() const {
        auto* picture = const_cast<MovingPicture*>(layer_->movingPicture());
        if (!picture) return nullptr;
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(picture)) return known;
        auto* made = new DrawnPartElement(
            picture, layer_, QAccessible::Graphic, [] { return QStringLiteral("Picture"); },
            [layer = layer_] { return layer->cardFrame(); });
        QAccessible::registerAccessibleInterface(made);
        return made;
    }

    QuickLookLayer* layer_;
};

QAccessibleInterface* accessibleElement(const QString&, QObject* object) {
    if (auto* layer = dynamic_cast<QuickLookLayer*>(object)) return new QuickLookElement(layer);
    return nullptr;
}
} // namespace

// The middle of the card under an opaque picture, which it paints alone. An opaque widget is drawn
// without what lies under it (the layer's backdrop and the grid beneath it), so the window repaints
// only the picture there when a step or a new frame changes it. Mouse events go to the layer.
class QuickLookFace : public QWidget {
public:
    explicit QuickLookFace(QuickLookLayer* layer) : QWidget(layer), layer_(layer) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-pos()); // drawn as the layer draws it
        const QRectF card = layer_->cardFrame();
        // QRegion::contains(QRect) answers whether they overlap; the face needs all of it hidden.
        if (!QRegion(geometry()).subtracted(layer_->coveredArea(card)).isEmpty()) {
            // The picture no longer hides all of it (a full picture starting to fade in over the
            // card): the card's own fill under it for this frame, as the layer draws it there, and
            // the layer takes the place back.
            painter.fillRect(geometry(), Colours::card.color());
            QTimer::singleShot(0, layer_, [layer = QPointer<QuickLookLayer>(layer_)] {
                if (layer) layer->placeFace(QRegion());
            });
        }
        layer_->paintContent(painter, card);
    }

private:
    QuickLookLayer* layer_;
};

QuickLookLayer::QuickLookLayer(Viewer& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer), face_(new QuickLookFace(this)) {
    installAccessibleFactory(&accessibleElement);
    setObjectName("quickLook");
    // A pinned look takes the keyboard, so a screen reader says where it is, by the item's name.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true); // the pointer over a video brings its controls up
    hide();
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        bool entranceEnded = false;
        if (openedAt_ >= 0 && shownPart() >= 1) {
            openedAt_ = -1;
            dropEntrancePictures(); // they are no longer drawn, and the window is drawn under the layer again
            entranceEnded = true;
        }
        if (fullAt_ >= 0 && FrameClock::now() - fullAt_ >= fadeSeconds) {
            fullAt_ = -1;
            place(); // the full picture is in: the thumbnail under it goes
        }
        if (entranceEnded) placeVideoBar();
        if (openedAt_ < 0 && fullAt_ < 0) tick_.stop();
        // The entrance moves the whole card; the full picture fading in changes only the card's middle.
        if (openedAt_ >= 0 || entranceEnded)
            redraw(rect());
        else
            redraw(cardFrame().toAlignedRect());
    });
    connect(&BottomStack::shared(), &BottomStack::changed, this, [this] {
        if (isVisible() && captionFrame() != drawnCaption_) redrawAreas();
    });
    connect(&viewer_, &Viewer::lookChanged, this, &QuickLookLayer::lookChanged);
    connect(&viewer_, &Viewer::itemsChanged, this, &QuickLookLayer::lookChanged);
    lookChanged();
}

QuickLookLayer::~QuickLookLayer() { stopVideo(); }

void QuickLookLayer::lookChanged() {
    const auto& look = viewer_.look();
    std::optional<LibraryItem> item = look ? viewer_.item(look->id) : std::nullopt;
    if (!item) {
        // No look, or a look whose item is gone: the window stays as it is until the look is cleared.
        item_.reset();
        itemChanged();
        openedAt_ = fullAt_ = -1;
        tick_.stop();
        // A look closed while it came in lets go of the entrance's pictures too.
        dropEntrancePictures();
        hide();
        return;
    }
    const bool opening = !isVisible();
    const bool another = !item_ || item_->id != item->id;
    item_ = std::move(item);
    if (another) itemChanged();
    pinned_ = look->pinned;
    setAttribute(Qt::WA_TransparentForMouseEvents, !pinned_);

    const AppModel* model = viewer_.model();
    const LibraryReading* reading = model && model->reading() ? &*model->reading() : nullptr;
    FileHere::State state = FileHere::State::absent;
    bool coverListed = false;
    file_.clear();
    thumbs_.clear();
    if (reading) {
        if (!item_->file.empty()) {
            file_ = item_->filePath(reading->root());
            state = FileHere::state(file_);
        }
        if (item_->rare().previewImage) {
            const auto cover = reading->thumbFilePath(*item_->rare().previewImage);
            coverListed = cover.has_value();
            if (item_->kind == "link" && cover) thumbs_.push_back(*cover);
        }
        if (item_->kind != "link") {
            if (const auto grid = reading->gridThumbPath(*item_)) thumbs_.push_back(*grid);
            if (const auto large = reading->thumbPath(*item_)) thumbs_.push_back(*large);
        }
    }
    shown_ = QuickLookRules::shown(*item_, reading != nullptr, state, coverListed);

    if (opening) {
        const bool still = Kit::drawsStill() || IllustrationView::reduceMotion();
        openedAt_ = still ? -1 : FrameClock::now();
        // The pictures are asked for first, so they decode while the window under the layer is drawn.
        startContent();
        if (!still) {
            tick_.start();
            setUnderneath(windowUnderneath());
        }
        OverlayStack::show(this);
        placeVideoBar(); // at once when there is no entrance
    } else {
        if (another && QAccessible::isActive()) {
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        startContent();
    }
    entrance_.stale = true;
    if (opening)
        redraw(rect());
    else
        redrawAreas();
    // Its keys come through the viewer's own watch; the keyboard's place is for those who listen.
    if (pinned_ && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

QImage QuickLookLayer::windowUnderneath() const {
    QWidget* top = window();
    if (!top || top == this || isVisible()) return {};
    const double dpr = devicePixelRatioF();
    QImage picture(size() * dpr, QImage::Format_RGB32);
    if (picture.isNull()) return picture;
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    top->render(&painter, QPoint(), QRegion(QRect(mapTo(top, QPoint()), size())));
    return picture;
}

void QuickLookLayer::dropEntrancePictures() {
    entrance_ = Entrance{};
    setUnderneath(QImage());
}

void QuickLookLayer::setUnderneath(QImage picture) {
    underneath_ = std::move(picture);
    // While the layer draws what lies under it, the window draws nothing there.
    setAttribute(Qt::WA_OpaquePaintEvent, !underneath_.isNull());
}

QRegion QuickLookLayer::drawnArea() const {
    QRegion area;
    const QRectF card = cardFrame();
    if (!card.isEmpty())
        area += card.adjusted(-surfaceMargin, -surfaceMargin, surfaceMargin, surfaceMargin).toAlignedRect();
    if (const QRectF caption = captionFrame(); !caption.isEmpty())
        area += caption.toAlignedRect().adjusted(-1, -1, 1, 1);
    return area;
}

void QuickLookLayer::redraw(const QRegion& area) {
    asked_ += area;
    placeFace(area);
    update(area);
}

void QuickLookLayer::placeFace(const QRegion& area) {
    // The widest band of what the picture hides: the card's middle between the corners' rows. Not
    // while the entrance moves the card.
    QRect frame;
    const QRectF card = cardFrame();
    if (!card.isEmpty() && shownPart() >= 1)
        for (const QRect& band : coveredArea(card))
            if (band.width() * band.height() > frame.width() * frame.height()) frame = band;
    if (frame.isEmpty()) return face_->hide();
    if (face_->geometry() != frame) face_->setGeometry(frame);
    if (face_->isHidden())
        face_->show();
    else
        face_->update(area.translated(-frame.topLeft()) & face_->rect());
}

QRect QuickLookLayer::faceFrame() const { return face_->isHidden() ? QRect() : face_->geometry(); }

void QuickLookLayer::redrawAreas() {
    // What was drawn last and what is to be drawn now: the rest of the backdrop stays as it is.
    if (openedAt_ >= 0) return redraw(rect());
    const QRectF card = cardFrame();
    if (card.isEmpty() || card != drawnCard_) return redraw(drawn_ + drawnArea());
    // A card of the same size in the same place (a step to a picture of the same shape): its shadow
    // and the backdrop around it stay as they are, and only the card and the captions change.
    auto caption = [](const QRectF& frame) {
        return frame.isEmpty() ? QRegion() : QRegion(frame.toAlignedRect().adjusted(-1, -1, 1, 1));
    };
    redraw(QRegion(card.toAlignedRect()) + caption(drawnCaption_) + caption(captionFrame()));
}

void QuickLookLayer::contentChanged() {
    entrance_.stale = true;
    // While the entrance runs the whole card moves; after it only the card's own area changes.
    if (openedAt_ >= 0)
        redraw(rect());
    else
        redraw(cardFrame().toAlignedRect());
}

void QuickLookLayer::itemChanged() {
    ++itemToken_;
    itemPainted_ = false;
    measured_.reset();
    fullReady_ = false;
    fullAt_ = -1;
    drop(under_);
    drop(over_);
    drop(moving_);
    icon_ = QImage();
    if (!item_) stopVideo();
}

void QuickLookLayer::stopVideo() {
    dropVideoBar();
    QuickLookPlayer& player = QuickLookPlayer::shared();
    if (player.video()) player.stop();
}

void QuickLookLayer::placeVideoBar() {
    QuickLookPlayer& player = QuickLookPlayer::shared();
    VideoState* video =
        item_ && shown_.content == Content::video && player.id() == item_->id ? player.video() : nullptr;
    const QRectF card = cardFrame();
    // Narrower than this, the buttons and times leave the track no room.
    constexpr double leastCard = 200;
    const bool wanted = video && pinned_ && isVisible() && shownPart() >= 1 && card.width() >= leastCard;
    if (videoBar_ && barFor_ != video) dropVideoBar(); // its video is gone or another plays
    if (!wanted) {
        dropVideoBar();
        return;
    }
    if (!videoBar_) {
        // The card has no full screen of its own: the bar plays, pauses, scrubs and sounds.
        videoBar_ = new VideoBar(*video, {}, this);
        videoBar_->fullScreenButton()->hide();
        barFor_ = video;
        connect(videoBar_.data(), &VideoBar::shownMoved, this, [this] { placeVideoBar(); });
    }
    videoBar_->setGeometry(videoBar_->frameOver(card));
    videoBar_->raise();
}

void QuickLookLayer::dropVideoBar() {
    // This may run inside the bar's own signal: it goes once that has returned, and tells nothing more.
    if (videoBar_) {
        videoBar_->disconnect(this);
        discardWidget(nullptr, videoBar_);
    }
    videoBar_ = nullptr;
    barFor_ = nullptr;
}

void QuickLookLayer::startContent() {
    const Content content = shown_.content;
    if (content != Content::video) stopVideo();
    if (content != Content::movingPicture) drop(moving_);
    if (content != Content::picture && content != Content::movingPicture && content != Content::video &&
        content != Content::linkCover) {
        drop(under_);
        drop(over_);
    }
    if (content == Content::video) {
        QuickLookPlayer& player = QuickLookPlayer::shared();
        // A redraw of the item already playing neither restarts nor rewinds it.
        if (player.id() != item_->id || !player.video()) {
            dropVideoBar(); // the controls of the video about to stop
            VideoState& video = player.start(item_->id, QUrl::fromLocalFile(QString::fromStdString(file_)));
            QPointer<QuickLookLayer> self(this);
            connect(&video, &VideoState::frameChanged, this, [self] {
                if (self) self->contentChanged();
            });
        }
        measureVideo();
    }
    placeVideoBar();
    if (content == Content::movingPicture && !moving_) {
        moving_ = std::make_unique<MovingPicture>();
        connect(moving_.get(), &MovingPicture::changed, this, [this] { contentChanged(); });
        // A file that gives nothing leaves the rounded area empty.
        moving_->onFailed = [] {};
    }
    if (content == Content::icon && icon_.isNull())
        if (auto drawn = SavedIcon::render(*item_, Appearances::current(), iconSide * devicePixelRatioF()))
            icon_ = *drawn;
    place();
}

void QuickLookLayer::measureVideo() {
    if ((item_->width > 0 && item_->height > 0) || measured_ || file_.empty()) return;
    const std::uint64_t token = itemToken_;
    const std::string path = file_;
    QPointer<QuickLookLayer> self(this);
    ThreadPool::userInitiated().async([self, token, path] {
        const std::optional<QSize> size = FullCanvasView::videoDisplaySize(path);
        MainActor::post([self, token, size] {
            if (!self || self->itemToken_ != token || !size || self->measured_) return;
            self->measured_ = Size{double(size->width()), double(size->height())};
            self->place();
            self->entrance_.stale = true;
            self->redrawAreas(); // the card takes its measured size
            self->placeVideoBar();
        });
    });
}

Size QuickLookLayer::natural() const {
    const Size window{double(width()), double(height())};
    const Size room = QuickLookRules::box(window);
    if (!item_) return {};
    if (item_->width > 0 && item_->height > 0 && shown_.content != Content::linkCover)
        return {double(item_->width), double(item_->height)};
    if (measured_) return *measured_;
    switch (shown_.content) {
    case Content::video:
        return {16, 9};
    case Content::linkCover:
        return {room.width, room.width / 1.91};
    default:
        return room; // a picture starts at the whole box and settles when it reports its size
    }
}

QRectF QuickLookLayer::cardFrame() const {
    if (!item_ || !isVisible()) return {};
    const Size window{double(width()), double(height())};
    const Size room = QuickLookRules::box(window);
    Size size;
    switch (shown_.content) {
    case Content::none:
        return {};
    case Content::icon:
        size = {iconSide + 2 * iconPadding, iconSide + 2 * iconPadding};
        break;
    case Content::message: {
        const double text = TextStyle::body.width(QString::fromStdString(shown_.message));
        size = {std::min(text + 2 * messagePadding, room.width), messageMinHeight};
        break;
    }
    case Content::linkTitle: {
        const TextStyle style = titleStyle();
        const QString title =
            QString::fromStdString(item_->rare().previewTitle ? std::string(*item_->rare().previewTitle)
                                                              : item_->title.str())
                .simplified();
        const double wide = std::min(style.width(title) + 2 * messagePadding, room.width);
        const int lines = std::max(1, style.lineCount(title, wide - 2 * messagePadding));
        size = {wide, std::min(style.heightOf(lines) + 2 * messagePadding, room.height)};
        break;
    }
    default:
        size = QuickLookRules::fitted(window, natural());
        break;
    }
    return QRectF((width() - size.width) / 2, (height() - size.height) / 2, size.width, size.height);
}

void QuickLookLayer::place() {
    if (!item_) return;
    const Content content = shown_.content;
    if (content != Content::picture && content != Content::movingPicture && content != Content::video &&
        content != Content::linkCover)
        return;
    const Size drawn = QuickLookRules::fitted({double(width()), double(height())}, natural());
    const QSizeF size(drawn.width, drawn.height);
    const double dpr = devicePixelRatioF();
    auto picture = [this](std::unique_ptr<LibraryPicture>& held, bool full) {
        if (held) return held.get();
        held = std::make_unique<LibraryPicture>();
        connect(held.get(), &LibraryPicture::changed, this, [this] { contentChanged(); });
        const std::uint64_t token = itemToken_;
        held->onLoaded = [this, token, full](QSize loaded) {
            if (token == itemToken_) reported(loaded, full);
        };
        return held.get();
    };

    // Without a thumbnail the file itself is the one layer, and its picture is the full one.
    const bool stillPicture = content == Content::picture;
    const bool soleLayer = stillPicture && thumbs_.empty();
    // The thumbnail stays under the full picture while that fades in over it, and goes after.
    if (stillPicture && fullReady_ && fullAt_ < 0 && !soleLayer) {
        drop(under_);
    } else if (soleLayer) {
        picture(under_, true)->show(file_.empty() ? std::vector<std::string>{} : std::vector{file_}, size, dpr);
    } else if (!thumbs_.empty()) {
        // The thumbnail under a still picture, the poster of a video or a moving picture, a link's cover.
        picture(under_, false)->show(thumbs_, size, dpr);
    }
    if (stillPicture && !soleLayer && !file_.empty()) picture(over_, true)->show({file_}, size, dpr);
    if (moving_) moving_->load(file_, QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
}

void QuickLookLayer::reported(QSize size, bool full) {
    // The first size reported stands for an item without a stored one; a later report leaves it.
    const bool stored = shown_.content != Content::linkCover && item_->width > 0 && item_->height > 0;
    bool placeAgain = false;
    if (!stored && !measured_) {
        measured_ = Size{double(size.width()), double(size.height())};
        placeAgain = true;
    }
    if (full && !fullReady_) {
        fullReady_ = true;
        const bool still = Kit::drawsStill() || IllustrationView::reduceMotion();
        // The full picture fades in over the thumbnail, whose layer then goes; one that is at hand
        // before the item's first frame (a step to a picture already in memory) has nothing to fade
        // over and shows at once.
        fullAt_ = still || !over_ || !itemPainted_ ? -1 : FrameClock::now();
        if (fullAt_ >= 0) tick_.start();
        placeAgain = true;
    }
    entrance_.stale = true;
    redrawAreas(); // the card may take another size, and the full picture shows
    if (placeAgain) place();
}

double QuickLookLayer::shownPart() const {
    if (openedAt_ < 0) return 1;
    const double t = (FrameClock::now() - openedAt_) / entranceSeconds;
    return t >= 1 ? 1 : motion.at(t);
}

std::size_t QuickLookLayer::entranceBytes() const {
    std::size_t bytes = 0;
    for (const QImage* picture : {&entrance_.sharp, &entrance_.one, &entrance_.half, &entrance_.frame, &underneath_})
        bytes += std::size_t(picture->sizeInBytes());
    return bytes;
}

double QuickLookLayer::fullOpacity() const {
    if (!fullReady_) return 0;
    if (fullAt_ < 0) return 1;
    const double t = (FrameClock::now() - fullAt_) / fadeSeconds;
    return t >= 1 ? 1 : motion.at(t);
}

const QuickLookLayer::Caption& QuickLookLayer::caption() const {
    // Laying the text out is most of a caption's cost, and a step asks for it several times.
    std::string words = item_ ? PanelText::quickLookCaption(*item_) : std::string();
    const double room = std::max(captionShare * width() - 2 * captionPadX, 0.0);
    if (words != caption_.words || room != caption_.room) {
        const QString text = words.empty() ? QString()
                                           : QFontMetricsF(TextStyle::caption.font())
                                                 .elidedText(QString::fromStdString(words), Qt::ElideRight, room);
        caption_ = {std::move(words), room, text, text.isEmpty() ? 0.0 : TextStyle::caption.width(text),
                    text.isEmpty() ? std::nullopt : std::optional(TextStyle::Line(TextStyle::caption, text))};
    }
    return caption_;
}

QString QuickLookLayer::captionText() const { return caption().text; }

QRectF QuickLookLayer::captionFrame() const {
    const Caption& shown = caption();
    if (shown.text.isEmpty()) return {};
    const double wide = std::min(shown.textWidth + 2 * captionPadX, captionShare * width());
    const double high = TextStyle::caption.lineHeight + 2 * captionPadY;
    // 28 above the window's bottom edge, and above what stands at the bottom of the content (the view
    // pill, the selection bar) where that reaches higher: words laid on a control, dimmed as it is
    // under the backdrop, read as neither.
    const double bottom =
        BottomStack::shared().floor(this, BottomStack::Floating::quickLookCaption, height() - captionBottom);
    return QRectF((width() - wide) / 2, bottom - high, wide, high);
}

void QuickLookLayer::resizeEvent(QResizeEvent*) {
    setUnderneath(QImage()); // what lay under the old size
    place();
    placeVideoBar();
    entrance_.stale = true;
    redraw(rect());
}

void QuickLookLayer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) caption_ = Caption{};
    // An icon is drawn in the window's ink: a new appearance draws it again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && item_ &&
        shown_.content == Content::icon) {
        icon_ = QImage();
        startContent();
        redraw(rect());
    }
}

void QuickLookLayer::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (videoBar_ && barFor_ && cardFrame().contains(event->position())) barFor_->revealBar();
}

void QuickLookLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!pinned_ || event->button() != Qt::LeftButton) return;
    // A click on the card keeps the look; one on the backdrop around it (or the caption) closes it.
    if (!cardFrame().contains(event->position())) viewer_.endQuickLook();
}

void QuickLookLayer::paintContent(QPainter& p, const QRectF& card, const QRect& faced) {
    switch (shown_.content) {
    case Content::message: {
        const TextStyle& style = TextStyle::body;
        const QRectF line(card.left() + messagePadding, card.center().y() - style.lineHeight / 2,
                          card.width() - 2 * messagePadding, style.lineHeight);
        p.setFont(style.font());
        p.setPen(Colours::textSecondary.color());
        p.drawText(line, Qt::AlignCenter, QString::fromStdString(shown_.message));
        return;
    }
    case Content::linkTitle: {
        const TextStyle style = titleStyle();
        const QString title =
            QString::fromStdString(item_->rare().previewTitle ? std::string(*item_->rare().previewTitle)
                                                              : item_->title.str())
                .simplified();
        style.draw(p, card.adjusted(messagePadding, messagePadding, -messagePadding, -messagePadding), title,
                   Colours::textPrimary.color(), true);
        return;
    }
    case Content::icon:
        if (!icon_.isNull())
            p.drawImage(QRectF(card.left() + iconPadding, card.top() + iconPadding, iconSide, iconSide), icon_);
        return;
    case Content::none:
        return;
    default:
        break;
    }
    // A picture shows fitted in the card; a LibraryPicture without one may show its placeholder.
    auto picture = [&](const LibraryPicture* shown) {
        if (!shown) return;
        if (!shown->shownImage().isNull())
            drawInCard(p, shown->shownImage(), card, faced);
        else
            shown->paint(p, card);
    };
    if (shown_.content == Content::video) {
        const QuickLookPlayer& player = QuickLookPlayer::shared();
        const VideoState* video = player.id() == item_->id ? player.video() : nullptr;
        if (video && !video->frame().isNull())
            drawInCard(p, video->frame(), card, faced);
        else
            picture(under_.get()); // the poster until the first frame
        return;
    }
    if (shown_.content == Content::movingPicture && moving_ && !moving_->frame().isNull()) {
        drawInCard(p, moving_->frame(), card, faced);
        return;
    }
    // The full picture over its thumbnail; without a thumbnail the one layer is the file itself.
    const double full = over_ ? fullOpacity() : 0;
    if (full < 1) picture(under_.get());
    if (over_ && full > 0) {
        p.setOpacity(p.opacity() * full);
        picture(over_.get());
    }
}

void QuickLookLayer::paintSurface(QPainter& painter, const QRectF& card, const QRegion& covered,
                                  const QRegion* within) {
    const double dpr = devicePixelRatioF();
    const Appearance appearance = Appearances::current();
    if (surface_.image.isNull() || surface_.size != card.size() || surface_.dpr != dpr ||
        surface_.appearance != appearance) {
        const QSizeF whole = card.size() + QSizeF(2 * surfaceMargin, 2 * surfaceMargin);
        QImage image(QSize(int(std::ceil(whole.width() * dpr)), int(std::ceil(whole.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        image.fill(Qt::transparent);
        {
            QPainter offscreen(&image);
            offscreen.scale(dpr, dpr);
            DesignSystem::surface(offscreen, QRectF(QPointF(surfaceMargin, surfaceMargin), card.size()), Colours::card,
                                  &ShadowStyle::float_(), cardRadius, nullptr);
        }
        surface_ = {std::move(image), card.size(), dpr, appearance};
    }
    // The shadow and the rounded edge come from the kept picture, drawn piece by piece where it is
    // asked for; the middle is one plain fill. Neither is drawn where an opaque picture hides it.
    const QRectF area = card.adjusted(-surfaceMargin, -surfaceMargin, surfaceMargin, surfaceMargin);
    const QRect middle = cardMiddle(card);
    QRegion edge = QRegion(area.toAlignedRect()) - covered;
    if (middle.isValid()) edge -= middle;
    if (within) edge &= *within;
    for (const QRect& piece : edge) {
        painter.save();
        painter.setClipRect(piece, Qt::IntersectClip);
        painter.drawImage(area, surface_.image);
        painter.restore();
    }
    if (!middle.isValid()) return;
    QRegion fill = QRegion(middle) - covered;
    if (within) fill &= *within;
    const QColor colour = Colours::card.color();
    for (const QRect& piece : fill) painter.fillRect(piece, colour);
}

const QImage* QuickLookLayer::topPicture() const {
    auto shown = [](const QImage& image) { return image.isNull() ? nullptr : &image; };
    switch (shown_.content) {
    case Content::video: {
        const QuickLookPlayer& player = QuickLookPlayer::shared();
        const VideoState* video = player.id() == item_->id ? player.video() : nullptr;
        if (video && !video->frame().isNull()) return &video->frame();
        return under_ ? shown(under_->shownImage()) : nullptr;
    }
    case Content::movingPicture:
        if (moving_ && !moving_->frame().isNull()) return &moving_->frame();
        [[fallthrough]];
    case Content::picture:
    case Content::linkCover:
        // The full picture over its thumbnail, as paintContent draws them: once it is fully in, the
        // thumbnail is not drawn; while it fades in, the thumbnail is drawn whole under it.
        if (over_ && fullOpacity() >= 1) return shown(over_->shownImage());
        return under_ ? shown(under_->shownImage()) : nullptr;
    default:
        return nullptr;
    }
}

QRegion QuickLookLayer::coveredArea(const QRectF& card) const {
    const QImage* picture = topPicture();
    if (!picture || picture->hasAlphaChannel()) return {};
    // The whole points inside both the picture and the card: its edges may cover a point in part.
    const QRectF inside = fittedIn(QSizeF(picture->size()), card) & card;
    const QRect whole(QPoint(int(std::ceil(inside.left())), int(std::ceil(inside.top()))),
                      QPoint(int(std::floor(inside.right())) - 1, int(std::floor(inside.bottom())) - 1));
    if (!whole.isValid()) return {};
    // Short of the corners, where drawInCard cuts the picture to the card's curve.
    QRegion covered(whole);
    const double reach = std::min({cardRadius, card.width() / 2, card.height() / 2}) + 1;
    for (const QPointF corner :
         {card.topLeft(), QPointF(card.right() - reach, card.top()), QPointF(card.left(), card.bottom() - reach),
          QPointF(card.right() - reach, card.bottom() - reach)})
        covered -= QRectF(corner, QSizeF(reach, reach)).toAlignedRect();
    return covered;
}

void QuickLookLayer::paintCard(QPainter& painter, const QRectF& card, const QRegion& covered, const QRegion* within,
                               const QRect& faced) {
    paintSurface(painter, card, covered, within);
    painter.save();
    paintContent(painter, card, faced);
    painter.restore();
}

void QuickLookLayer::paintCaption(QPainter& painter) {
    const QRectF frame = captionFrame();
    if (frame.isEmpty()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::pictureScrim.color());
    painter.drawPath(Shapes::continuousRect(frame, frame.height() / 2));
    if (const Caption& shown = caption(); shown.line)
        shown.line->draw(painter, frame.topLeft() + QPointF(captionPadX, captionPadY), Colours::onFill.color());
}

void QuickLookLayer::paintEvent(QPaintEvent* event) {
    if (!item_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double part = shownPart();
    itemPainted_ = true;
    drawn_ = drawnArea();
    asked_ = QRegion();
    const QRectF card = cardFrame();
    drawnCard_ = card;
    drawnCaption_ = captionFrame();
    if (part < 1) return paintEntrance(painter, card, part);
    // What an opaque picture hides, worked out once for the frame: the picture's opacity only grows
    // while it fades in, so what hides at the start of the frame still hides when it is drawn.
    const QRegion covered = card.isEmpty() ? QRegion() : coveredArea(card);
    const QColor scrim = Colours::scrim.color();
    if (!card.isEmpty()) {
        // The card's middle and an opaque picture hide the backdrop: it goes only around them, in
        // the parts of the window asked for (a few small rectangles fill faster than the window
        // through a clip).
        for (const QRect& band : (QRegion(rect()) - cardMiddle(card) - covered) & event->region())
            painter.fillRect(band, scrim);
    } else {
        painter.fillRect(rect(), scrim);
    }
    paintCaption(painter);
    if (card.isEmpty()) return;
    const QRegion asked = event->region();
    // The face, an opaque child, draws the picture's middle over the layer.
    paintCard(painter, card, covered, &asked, faceFrame());
}

QImage QuickLookLayer::cardPicture(const QRectF& area, const QRectF& card, double scale) {
    QImage picture(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return picture;
    picture.fill(Qt::transparent);
    QPainter offscreen(&picture);
    offscreen.setRenderHint(QPainter::Antialiasing);
    offscreen.setRenderHint(QPainter::SmoothPixmapTransform);
    offscreen.scale(scale, scale);
    offscreen.translate(-area.topLeft());
    paintCard(offscreen, card, coveredArea(card));
    return picture;
}

void QuickLookLayer::paintEntrance(QPainter& painter, const QRectF& card, double part) {
    // Turning from −0.6° upright, growing from 97 %, sharpening from a blur of 2.
    const QPointF centre = card.center();
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(-0.6 * (1 - part));
    const double scale = 0.97 + 0.03 * part;
    turn.scale(scale, scale);
    turn.translate(-centre.x(), -centre.y());
    const QImage drawn = card.isEmpty() ? QImage() : entrancePicture(card, part);
    const QRectF area = entrance_.area;
    // The frame is made in bands at once (what lies under the layer, the backdrop, the turned card),
    // then laid on the window pixel for pixel. The card's picture is drawn without antialiasing at
    // its edge, which would cost more than the rest of its band: its margin is wider than the shadow
    // and the blur reach, so its outermost pixels are clear.
    const double dpr = devicePixelRatioF();
    const bool opaque = !underneath_.isNull();
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage& frame = entrance_.frame;
    if (frame.size() != size() * dpr || frame.format() != format) {
        frame = QImage(size() * dpr, format);
        if (frame.isNull()) return;
        frame.setDevicePixelRatio(dpr);
    }
    const QRectF whole = rect();
    const QColor scrim = Colours::scrim.color();
    Bands::paint(frame, [&](QPainter& band) {
        band.setCompositionMode(QPainter::CompositionMode_Source);
        if (opaque)
            band.drawImage(QPointF(), underneath_);
        else
            band.fillRect(whole, Qt::transparent);
        band.setCompositionMode(QPainter::CompositionMode_SourceOver);
        band.setOpacity(part);
        band.fillRect(whole, scrim);
        if (drawn.isNull()) return;
        band.setRenderHint(QPainter::SmoothPixmapTransform);
        band.setTransform(turn, true);
        band.drawImage(area, drawn);
    });
    if (opaque) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(), frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(part);
    paintCaption(painter);
    if (drawn.isNull() && !card.isEmpty()) {
        // No picture of the card could be made: the card itself, drawn turned.
        painter.setTransform(turn, true);
        paintCard(painter, card, coveredArea(card));
    }
}

QImage QuickLookLayer::entrancePicture(const QRectF& card, double part) {
    // Drawn from a picture of the card, so the card and its shadow are not drawn again in each frame.
    const double margin = 32 + 3 * entranceBlur;
    const QRectF area = card.adjusted(-margin, -margin, margin, margin);
    if (entrance_.stale || entrance_.area != area) {
        // Each picture is drawn when a frame first needs it, and again only once what the card shows
        // changes: a point's worth of pixels for the blurred frames (at half that for the stronger
        // blur), the screen's scale for the last, sharp ones. A change in those last frames (the
        // full picture arriving) draws only the sharp picture.
        QImage frame = std::move(entrance_.frame); // the same size again
        entrance_ = Entrance{};
        entrance_.frame = std::move(frame);
        entrance_.area = area;
        entrance_.stale = false;
    }
    const double blur = entranceBlur * (1 - part);
    const double dpr = devicePixelRatioF();
    if (blur >= 0.25 || dpr == 1) {
        if (entrance_.one.isNull()) entrance_.one = cardPicture(area, card, 1);
        if (blur >= 0.25 && !entrance_.one.isNull() && entrance_.half.isNull())
            entrance_.half =
                entrance_.one.scaled(entrance_.one.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (blur < 0.25 || entrance_.half.isNull()) {
        if (entrance_.sharp.isNull()) entrance_.sharp = dpr == 1 ? entrance_.one : cardPicture(area, card, dpr);
        return entrance_.sharp;
    }
    // A stronger blur needs fewer pixels.
    const bool strong = blur >= 1;
    const QImage& kept = strong ? entrance_.half : entrance_.one;
    const double sigma = blur * (strong ? 0.5 : 1.0);
    // A deviation this small makes boxes of one pixel, which leave the picture as it is.
    int boxes[3];
    Blur::boxSizes(sigma, boxes);
    if (boxes[0] == 1 && boxes[1] == 1 && boxes[2] == 1) return kept;
    QImage soft = kept.copy();
    Blur::gaussian(soft, sigma);
    return soft;
}

} // namespace roza
