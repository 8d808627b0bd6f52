#include "UI/FullView/QuickLookLayer.h"

#include "design/Appearance.h"
#include "design/Colours.h"
#include "design/DesignSystem.h"
#include "design/Illustration.h"
#include "design/ShadowStyle.h"
#include "design/Shapes.h"
#include "design/Spring.h"
#include "design/TextStyle.h"
#include "library/LibraryReading.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/FullView/Viewer.h"
#include "UI/Kit/Kit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

namespace {
using QuickLookRules::Content;
using QuickLookRules::Size;

constexpr double entranceSeconds = 0.2;
constexpr double iconSide = 120;
constexpr double iconPadding = 20;
constexpr double messagePadding = 20;
constexpr double messageMinHeight = 240;
constexpr double cardRadius = 16;
constexpr double pictureRadius = 8;

bool isPicture(Content content) {
    return content == Content::picture || content == Content::movingPicture || content == Content::video ||
           content == Content::linkCover;
}

// The rounded size a request is made at, so small moves ask nothing new.
int step64(double pixels) { return int(std::ceil(std::max(pixels, 1.0) / 64) * 64); }

TextStyle titleStyle() {
    TextStyle style = TextStyle::bodyLarge;
    style.weight = TextStyle::Weight::medium;
    return style;
}
} // namespace

QuickLookLayer::QuickLookLayer(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
    setObjectName("quickLook");
    hide();
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        if (shownPart() >= 1) {
            openedAt_ = -1;
            tick_.stop();
        }
        update();
    });
    connect(&viewer_, &Viewer::lookChanged, this, &QuickLookLayer::lookChanged);
    connect(&viewer_, &Viewer::itemsChanged, this, &QuickLookLayer::lookChanged);
    lookChanged();
}

QuickLookLayer::~QuickLookLayer() { cancelLoads(); }

void QuickLookLayer::cancelLoads() {
    if (thumbTicket_) thumbTicket_->cancel();
    if (fullTicket_) fullTicket_->cancel();
    thumbTicket_.reset();
    fullTicket_.reset();
    requested_ = {};
}

void QuickLookLayer::lookChanged() {
    const auto& look = viewer_.look();
    const std::optional<LibraryItem> item = look ? viewer_.item(look->id) : std::nullopt;
    if (!item) {
        // No look, or a look whose item is gone: the window stays as it is until the look is cleared.
        cancelLoads();
        item_.reset();
        openedAt_ = -1;
        tick_.stop();
        hide();
        return;
    }
    const bool opening = !isVisible();
    if (!item_ || item_->id != item->id) {
        cancelLoads();
        measured_.reset();
        fullReady_ = false;
        thumb_ = full_ = icon_ = QImage();
    }
    item_ = item;
    pinned_ = look->pinned;
    setAttribute(Qt::WA_TransparentForMouseEvents, !pinned_);

    const AppModel* model = viewer_.model();
    const std::optional<LibraryReading>* reading = model ? &model->reading() : nullptr;
    const bool hasReading = reading && reading->has_value();
    FileHere::State state = FileHere::State::absent;
    bool coverListed = false;
    if (hasReading) {
        if (!item_->file.empty()) state = FileHere::state(item_->filePath((*reading)->root()));
        if (item_->previewImage) coverListed = (*reading)->thumbFilePath(*item_->previewImage).has_value();
    }
    shown_ = QuickLookRules::shown(*item_, hasReading, state, coverListed);

    if (opening) {
        const bool still = Kit::drawsStill() || IllustrationView::reduceMotion();
        openedAt_ = still ? -1 : FrameClock::now();
        if (!still) tick_.start();
        show();
    }
    load();
    update();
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
            QString::fromStdString(item_->previewTitle ? *item_->previewTitle : item_->title).simplified();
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

void QuickLookLayer::load() {
    if (!item_ || !isPicture(shown_.content)) return;
    const AppModel* model = viewer_.model();
    if (!model || !model->reading()) return;
    const LibraryReading& reading = *model->reading();
    const Size drawn = QuickLookRules::fitted({double(width()), double(height())}, natural());
    if (drawn.width <= 0) return;
    const double dpr = devicePixelRatioF();
    const Size asked{double(step64(drawn.width * dpr)), double(step64(drawn.height * dpr))};
    if (asked == requested_) return; // the same 64-pixel step asks nothing
    if (thumbTicket_) thumbTicket_->cancel();
    if (fullTicket_) fullTicket_->cancel();
    requested_ = asked;

    std::vector<std::string> thumbs;
    if (shown_.content == Content::linkCover) {
        if (const auto cover = reading.thumbFilePath(*item_->previewImage)) thumbs.push_back(*cover);
    } else {
        if (const auto grid = reading.gridThumbPath(*item_)) thumbs.push_back(*grid);
        if (const auto large = reading.thumbPath(*item_)) thumbs.push_back(*large);
    }
    const std::string file = item_->file.empty() ? std::string() : item_->filePath(reading.root());
    const bool full = shown_.content == Content::picture || shown_.content == Content::movingPicture;

    QPointer<QuickLookLayer> self(this);
    const std::string id = item_->id;
    auto answer = [self, id](bool isFull) {
        return [self, id, isFull](std::optional<QImage> image) {
            if (!self || !self->item_ || self->item_->id != id || !image || image->isNull()) return;
            self->reported(*image, isFull);
        };
    };
    // Without a thumbnail the file itself is the only layer.
    if (!thumbs.empty()) {
        Thumbnails::Request thumb{thumbs, int(asked.width), int(asked.height), Thumbnails::Crop::fit()};
        thumbTicket_ = Thumbnails::shared().request(thumb, answer(false));
    }
    if (full && !file.empty()) {
        Thumbnails::Request own{{file}, int(asked.width), int(asked.height), Thumbnails::Crop::fit()};
        fullTicket_ = Thumbnails::shared().request(own, answer(true));
    }
}

void QuickLookLayer::reported(const QImage& image, bool full) {
    // The first size reported stands for an item without a stored one; a later report leaves it.
    if (!(item_->width > 0 && item_->height > 0) && !measured_)
        measured_ = Size{double(image.width()), double(image.height())};
    if (full) {
        full_ = image;
        fullReady_ = true;
        thumb_ = QImage();
    } else if (!fullReady_) {
        thumb_ = image;
    }
    update();
}

double QuickLookLayer::shownPart() const {
    if (openedAt_ < 0) return 1;
    const double t = (FrameClock::now() - openedAt_) / entranceSeconds;
    return t >= 1 ? 1 : TimingCurve{0.22, 1, 0.36, 1}.at(t);
}

void QuickLookLayer::resizeEvent(QResizeEvent*) {
    load();
    update();
}

void QuickLookLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!pinned_ || event->button() != Qt::LeftButton) return;
    // A click on the card keeps the look; one on the backdrop around it closes it.
    if (!cardFrame().contains(event->position())) viewer_.endQuickLook();
}

void QuickLookLayer::paintEvent(QPaintEvent*) {
    if (!item_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double part = shownPart();
    painter.setOpacity(part);
    painter.fillRect(rect(), Colours::scrim.color());

    const QRectF card = cardFrame();
    if (card.isEmpty()) return;
    if (part < 1) {
        const QPointF centre = card.center();
        painter.translate(centre);
        painter.rotate(-0.6 * (1 - part));
        const double scale = 0.97 + 0.03 * part;
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    DesignSystem::surface(painter, card, Colours::card, &ShadowStyle::float_(), cardRadius, [&](QPainter& p) {
        p.save();
        p.setClipPath(Shapes::continuousRect(card, cardRadius));
        switch (shown_.content) {
        case Content::message: {
            const TextStyle& style = TextStyle::body;
            const QRectF line(card.left() + messagePadding, card.center().y() - style.lineHeight / 2,
                              card.width() - 2 * messagePadding, style.lineHeight);
            p.setFont(style.font());
            p.setPen(Colours::textSecondary.color());
            p.drawText(line, Qt::AlignCenter, QString::fromStdString(shown_.message));
            break;
        }
        case Content::linkTitle: {
            const TextStyle style = titleStyle();
            const QString title =
                QString::fromStdString(item_->previewTitle ? *item_->previewTitle : item_->title).simplified();
            style.draw(p, card.adjusted(messagePadding, messagePadding, -messagePadding, -messagePadding), title,
                       Colours::textPrimary.color(), true);
            break;
        }
        case Content::icon: {
            const double dpr = devicePixelRatioF();
            if (icon_.isNull())
                if (auto drawn = SavedIcon::render(*item_, Appearances::current(), iconSide * dpr)) icon_ = *drawn;
            if (!icon_.isNull())
                p.drawImage(QRectF(card.left() + iconPadding, card.top() + iconPadding, iconSide, iconSide), icon_);
            break;
        }
        default: {
            const QImage& picture = fullReady_ ? full_ : thumb_;
            if (!picture.isNull()) {
                p.setClipPath(Shapes::continuousRect(card, pictureRadius), Qt::IntersectClip);
                p.drawImage(card, picture);
            }
            break;
        }
        }
        p.restore();
    });
}

} // namespace roza
