#include "UI/Shelf/ShelfPanel.h"

#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"
#include "desktop/Pasteboard.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropRead.h"
#include "UI/Menu/MenuController.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfOut.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/ShelfActions.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QtMath>

#include <cmath>
#include <map>
#include <memory>

namespace roza {

namespace {

constexpr double cardRadius = 46;
// The pile's middle, below the card's top.
constexpr double pileMiddle = 112;

QImage imageOf(const Picture::Pixels& pixels) {
    const QImage::Format format = pixels.bands == 4   ? QImage::Format_RGBA8888
                                  : pixels.bands == 3 ? QImage::Format_RGB888
                                                      : QImage::Format_Grayscale8;
    return QImage(pixels.data.data(), pixels.width, pixels.height, pixels.width * pixels.bands, format)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pile's pictures as drawable images, made once per thumbnail and kept while it lives.
const QImage& drawable(const std::shared_ptr<const Picture::Pixels>& thumb) {
    static std::map<const Picture::Pixels*, std::pair<std::weak_ptr<const Picture::Pixels>, QImage>> made;
    std::erase_if(made, [](const auto& entry) { return entry.second.first.expired(); });
    auto [at, fresh] = made.try_emplace(thumb.get());
    if (fresh) at->second = {thumb, imageOf(*thumb)};
    return at->second.second;
}

// The scale the painter's device draws at.
double deviceScale(const QPainter& painter) { return painter.device() ? painter.device()->devicePixelRatioF() : 1.0; }

// A picture's tile as the pile shows it: the rounded thumbnail on its fill with its edge, drawn
// once per thumbnail, scale and appearance into an image the pile then only turns and places.
QImage tileImage(const std::shared_ptr<const Picture::Pixels>& thumb, const QRectF& tile, double scale) {
    struct Made {
        std::weak_ptr<const Picture::Pixels> thumb;
        double scale;
        Appearance appearance;
        QImage image;
    };
    static std::vector<Made> made;
    std::erase_if(made, [](const Made& entry) { return entry.thumb.expired(); });
    const Appearance appearance = Appearances::current();
    for (const Made& entry : made)
        if (entry.thumb.lock() == thumb && entry.scale == scale && entry.appearance == appearance) return entry.image;
    const QRectF bounds = tile.adjusted(-1, -1, 1, 1);
    QImage image((bounds.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(-bounds.topLeft());
        const QPainterPath shape = Shapes::continuousRect(tile, 10);
        painter.fillPath(shape, Colours::shelfPictureFill.color());
        painter.setClipPath(shape);
        painter.drawImage(tile, drawable(thumb));
        painter.setClipping(false);
        painter.setPen(QPen(Colours::shelfPictureEdge.color(), 1));
        painter.drawPath(shape);
    }
    made.push_back({thumb, scale, appearance, std::move(image)});
    return made.back().image;
}

// The pile: up to four pictures fanned about the card's middle, the newest on top, and "+N" for the
// rest; a drawn tile where a picture has no thumbnail.
void paintPile(QPainter& painter, const ShelfModel& model, const QRectF& card) {
    const auto pile = model.pileItems();
    const QPointF centre(card.center().x(), card.top() + pileMiddle);
    static constexpr double angles[] = {-9, 6, -4, 0};
    const std::size_t first = 4 - pile.size();
    const double scale = deviceScale(painter);
    for (std::size_t at = 0; at < pile.size(); ++at) {
        const ShelfItem& item = *pile[at];
        painter.save();
        painter.translate(centre);
        painter.rotate(angles[first + at]);
        QRectF tile(-56, -44, 112, 88);
        if (item.thumb && item.thumb->width > 0 && item.thumb->height > 0) {
            const double ratio = double(item.thumb->width) / item.thumb->height;
            tile = ratio >= 112.0 / 88 ? QRectF(-56, -56 / ratio, 112, 112 / ratio)
                                       : QRectF(-44 * ratio, -44, 88 * ratio, 88);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(tile.adjusted(-1, -1, 1, 1), tileImage(item.thumb, tile, scale));
        } else {
            const QPainterPath shape = Shapes::continuousRect(tile, 10);
            painter.fillPath(shape, Colours::shelfPictureFill.color());
            painter.setPen(Colours::shelfMutedText.color());
            painter.setFont(TextStyle::callout.font());
            painter.drawText(tile.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere,
                             QString::fromStdString(item.name));
            painter.setPen(QPen(Colours::shelfPictureEdge.color(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
        painter.restore();
    }
    if (const int more = model.moreCount(); more > 0) {
        const QRectF badge(centre.x() + 40, centre.y() - 62, 40, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::shelfRing.color());
        painter.drawRoundedRect(badge, 11, 11);
        painter.setPen(Qt::white);
        painter.setFont(TextStyle::calloutEmphasis.font());
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("+%1").arg(more));
    }
}

// The card's fill, its glow while a drag is over it, and its rim: drawn once per state, scale and
// appearance.
QImage cardImage(bool over, double scale) {
    struct Made {
        bool over;
        double scale;
        Appearance appearance;
        QImage image;
    };
    static std::vector<Made> made;
    const Appearance appearance = Appearances::current();
    for (const Made& entry : made)
        if (entry.over == over && entry.scale == scale && entry.appearance == appearance) return entry.image;
    const QRectF card(1, 1, ShelfPlace::cardWidth, ShelfPlace::cardHeight);
    QImage image((QSizeF(card.width() + 2, card.height() + 2) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = Shapes::continuousRect(card, cardRadius);
        painter.fillPath(shape, Colours::popover.color());
        painter.fillPath(shape, Colours::shelfShade.color());
        if (over) {
            painter.fillPath(shape, Colours::shelfGlowFill.color());
            painter.setPen(QPen(Colours::shelfGlowEdge.color(), 1.5));
            painter.drawPath(Shapes::continuousRect(card.adjusted(0.75, 0.75, -0.75, -0.75), cardRadius - 0.75));
        }
        painter.setPen(QPen(Colours::shelfBorder.color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5));
    }
    made.push_back({over, scale, appearance, std::move(image)});
    return made.back().image;
}

// The send pill with its ring while a send runs, and its tick once it is done.
void paintPill(QPainter& painter, const ShelfModel& model, const QRectF& pill, bool hover) {
    const ShelfModel::Pill state = model.sendPill();
    const QColor fill = state.active ? Colours::shelfRing.color() : Colours::shelfButtonFill.color();
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover && state.enabled ? fill.lighter(112) : fill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    QRectF text = pill;
    if (model.phase() == ShelfModel::Phase::importing || model.phase() == ShelfModel::Phase::done) {
        const QRectF ring(pill.left() + 12, pill.center().y() - 8, 16, 16);
        painter.setPen(QPen(QColor(255, 255, 255, 70), 2.2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        if (model.phase() == ShelfModel::Phase::done) {
            QPainterPath tick;
            tick.moveTo(ring.left() + 4, ring.center().y());
            tick.lineTo(ring.center().x() - 1, ring.bottom() - 4);
            tick.lineTo(ring.right() - 3.5, ring.top() + 4.5);
            painter.drawPath(tick);
        } else if (model.ringUp()) {
            painter.drawArc(ring, 90 * 16, -int(std::lround(model.progress() * 360 * 16)));
        }
        text.adjust(20, 0, 0, 0);
    }
    painter.setPen(state.active ? QColor(Qt::white) : Colours::shelfMutedText.color());
    painter.setFont(TextStyle::calloutEmphasis.font());
    painter.drawText(text, Qt::AlignCenter, QString::fromStdString(state.title));
}

} // namespace

ShelfPanel::ShelfPanel(ShelfModel& model, std::function<void()> movedByHand)
    : OverlayPanel(QSize(int(ShelfPlace::panelWidth), int(ShelfPlace::panelHeight))), model_(model),
      movedByHand_(std::move(movedByHand)) {
    setAcceptDrops(true);
    setMouseTracking(true);
    scaleTicker_ = new QTimer(this);
    scaleTicker_->setInterval(16);
    connect(scaleTicker_, &QTimer::timeout, this, [this] { tickScale(); });
    model_.observe([this] {
        if (model_.over() != over_) overChanged(model_.over());
        update();
    });
}

QRectF ShelfPanel::cardRect() {
    return {ShelfPlace::sideRoom, ShelfPlace::topRoom, ShelfPlace::cardWidth, ShelfPlace::cardHeight};
}

QRectF ShelfPanel::closeRect() {
    const QRectF card = cardRect();
    return {card.left() + 22, card.top() + 22, 34, 34};
}

QRectF ShelfPanel::actionsRect() {
    const QRectF card = cardRect();
    return {card.right() - 22 - 34, card.top() + 22, 34, 34};
}

QRectF ShelfPanel::grabRect() {
    const QRectF card = cardRect();
    return {card.center().x() - 48, card.top(), 96, 32};
}

QRectF ShelfPanel::pileRect() {
    const QRectF card = cardRect();
    return {card.center().x() - 80, card.top() + pileMiddle - 62, 160, 124};
}

QRectF ShelfPanel::sendPillRect(const ShelfModel& model) {
    const QRectF card = cardRect();
    // While staged the board button sits beside the pill, the two centred together.
    const double shift = model.phase() == ShelfModel::Phase::staged ? (6 + 34) / 2.0 : 0;
    return {card.center().x() - 70 - shift, card.bottom() - 22 - 36, 140, 36};
}

QRectF ShelfPanel::boardRect(const ShelfModel& model) {
    if (model.phase() != ShelfModel::Phase::staged) return {};
    const QRectF pill = sendPillRect(model);
    return {pill.right() + 6, pill.center().y() - 17, 34, 34};
}

ShelfPanel::Part ShelfPanel::partAt(const ShelfModel& model, QPointF point) {
    if (closeRect().contains(point)) return Part::close;
    if (actionsRect().contains(point)) return Part::actions;
    if (grabRect().contains(point)) return Part::grab;
    if (sendPillRect(model).contains(point)) return Part::send;
    if (boardRect(model).contains(point)) return Part::board;
    // The pile catches the pointer only while it holds something to drag out.
    if (model.phase() == ShelfModel::Phase::staged && pileRect().contains(point)) return Part::pile;
    return Part::none;
}

void ShelfPanel::paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, Part hovered, double scale) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    if (scale != 1) {
        painter.translate(card.center());
        painter.scale(scale, scale);
        painter.translate(-card.center());
    }
    // Without a compositor nothing can show through the card: it always draws its own fill.
    (void)standIn;
    painter.drawImage(card.adjusted(-1, -1, 1, 1), cardImage(model.over(), deviceScale(painter)));
    const bool sending = model.phase() == ShelfModel::Phase::importing || model.phase() == ShelfModel::Phase::done;
    if (!sending) paintPile(painter, model, card);

    // The round buttons: clear, the actions menu and, while staged, send to a board.
    const auto round = [&](const QRectF& frame, const IconDrawing& icon, Part part) {
        painter.setPen(Qt::NoPen);
        painter.setBrush((hovered == part ? Colours::shelfButtonHover : Colours::shelfButtonFill).color());
        painter.drawEllipse(frame);
        Icon{icon, 14, true}.paint(painter, frame, Colours::shelfText.color());
    };
    round(closeRect(), IconDrawing::close(), Part::close);
    round(actionsRect(), IconDrawing::chevronDown(), Part::actions);
    if (model.phase() == ShelfModel::Phase::staged) round(boardRect(model), IconDrawing::folder(), Part::board);
    // The move handle's capsule.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::shelfBorder.color());
    painter.drawRoundedRect(QRectF(card.center().x() - 20, card.top() + 12, 40, 5), 2.5, 2.5);

    const QRectF pill = sendPillRect(model);
    if (!sending) {
        const bool failed = model.phase() == ShelfModel::Phase::failed;
        painter.setPen(failed ? Colours::alertRed.color() : Colours::shelfText.color());
        painter.setFont(TextStyle::calloutEmphasis.font());
        const QRectF caption(card.left() + 22, pill.top() - 10 - 40, card.width() - 44, 40);
        painter.drawText(caption, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                         QString::fromStdString(model.headline()));
    }
    paintPill(painter, model, pill, hovered == Part::send);

    if (const auto& toast = model.toast()) {
        painter.setFont(TextStyle::callout.font());
        const QString text = QString::fromStdString(*toast);
        const double width = std::min(224.0, painter.fontMetrics().horizontalAdvance(text) + 36.0);
        const QRectF bubble(card.center().x() - width / 2, card.bottom() + 8, width, 28);
        painter.setPen(QPen(Colours::shelfBorder.color(), 0.5));
        painter.setBrush(Colours::popover.color());
        painter.drawPath(Shapes::continuousRect(bubble, 8));
        Icon{IconDrawing::info(), 12, true}.paint(painter, QRectF(bubble.left() + 8, bubble.top() + 8, 12, 12),
                                                  Colours::popoverForeground.color());
        painter.setPen(Colours::popoverForeground.color());
        painter.drawText(bubble.adjusted(24, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void ShelfPanel::scaleCard(double scale, double seconds, TimingCurve curve) {
    if (seconds <= 0) {
        scale_.set(scale);
        scaleTicker_->stop();
    } else {
        scale_.tweenTo(scale, seconds, curve, FrameClock::now());
        scaleTicker_->start();
    }
    update();
}

double ShelfPanel::cardScale() const { return scale_.value(FrameClock::now()); }

void ShelfPanel::tickScale() {
    if (!scale_.isMoving(FrameClock::now())) scaleTicker_->stop();
    update();
}

void ShelfPanel::overChanged(bool over) {
    over_ = over;
    if (over)
        scaleCard(1.02, 0.14, {0.22, 1, 0.36, 1});
    else
        scaleCard(1.0, 0.2, TimingCurve::dismiss());
}

void ShelfPanel::setAppearance(Appearance appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    update();
}

void ShelfPanel::paintEvent(QPaintEvent*) {
    DrawingAppearance scope(appearance_);
    QPainter painter(this);
    paintShelf(painter, model_, false, hovered_, cardScale());
}

void ShelfPanel::setHovered(Part part) {
    if (part == hovered_) return;
    hovered_ = part;
    switch (part) {
    case Part::grab:
        setCursor(grabbed_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case Part::pile:
        setCursor(Qt::PointingHandCursor);
        break;
    default:
        unsetCursor();
    }
    update();
}

void ShelfPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressedPart_ = partAt(model_, event->position());
    if (pressedPart_ == Part::grab) {
        MenuController::shared().closeAll(false);
        grabbed_ = std::make_pair(event->globalPosition().toPoint(), pos());
        setCursor(Qt::ClosedHandCursor);
    } else if (pressedPart_ == Part::pile) {
        pilePress_ = event->position();
    }
}

void ShelfPanel::mouseMoveEvent(QMouseEvent* event) {
    if (grabbed_) {
        move(grabbed_->second + (event->globalPosition().toPoint() - grabbed_->first));
        return;
    }
    if (pilePress_) {
        const QPointF moved = event->position() - *pilePress_;
        if (std::hypot(moved.x(), moved.y()) > 3) {
            pilePress_.reset();
            dragOut();
        }
        return;
    }
    setHovered(partAt(model_, event->position()));
}

void ShelfPanel::leaveEvent(QEvent*) {
    if (!grabbed_) setHovered(Part::none);
}

void ShelfPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Part pressed = std::exchange(pressedPart_, Part::none);
    if (grabbed_) {
        const QPoint from = grabbed_->second;
        grabbed_.reset();
        setCursor(Qt::OpenHandCursor);
        if (pos() != from && movedByHand_) movedByHand_();
        return;
    }
    if (pilePress_) {
        // A press that never moved more than 3 points is a click: a look at the newest file.
        pilePress_.reset();
        ShelfActions::quickLook(model_);
        return;
    }
    const Part released = partAt(model_, event->position());
    if (released != pressed) return;
    switch (released) {
    case Part::send:
        if (model_.sendPill().enabled) model_.send(std::nullopt);
        break;
    case Part::close:
        ShelfActions::clear(model_);
        break;
    case Part::actions:
        openActions();
        break;
    case Part::board:
        ShelfActions::openBoardMenu(model_, this);
        break;
    default:
        break;
    }
}

void ShelfPanel::openActions() {
    const QRectF button = actionsRect().translated(QPointF(pos()));
    ShelfActions::openMenu(model_, this, button);
}

void ShelfPanel::dragOut() {
    const ShelfOut::Travelling travelling = ShelfOut::travelling(model_);
    if (travelling.legs.empty()) return;
    std::vector<Pasteboard::Written> items;
    for (const auto& leg : travelling.legs) items.push_back(ShelfActions::written(leg.object));
    // One picture of up to four 64-point images, each further one 4 points right and down.
    const double scale = devicePixelRatioF();
    const double spread = travelling.legs.size() > 1 ? travelling.legs.back().offset : 0;
    QPixmap picture(QSizeF((64 + spread) * scale, (64 + spread) * scale).toSize());
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const std::size_t shown = std::min<std::size_t>(travelling.legs.size(), 4);
        for (std::size_t at = shown; at-- > 0;) {
            const auto& leg = travelling.legs[at];
            const QRectF frame(leg.offset, leg.offset, 64, 64);
            if (leg.item->thumb && leg.item->thumb->width > 0) {
                const QImage& image = drawable(leg.item->thumb);
                QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(frame.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), image);
            } else {
                DragOut::Entry entry;
                if (leg.object.kind == ShelfOut::Object::Kind::file) entry.file = leg.object.value;
                const QPixmap icon = DragOut::dragImage(entry);
                painter.drawPixmap(frame, icon, QRectF(icon.rect()));
            }
        }
    }
    going_ = travelling.keys;
    std::unique_ptr<QMimeData> data = Pasteboard::mimeData(items);
    if (auto& perform = dragPerformer()) {
        dragOutEnded(perform(*data, picture));
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(32, 32));
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    drag->deleteLater();
    dragOutEnded(action);
}

std::function<Qt::DropAction(const QMimeData&, const QPixmap&)>& ShelfPanel::dragPerformer() {
    static std::function<Qt::DropAction(const QMimeData&, const QPixmap&)> perform;
    return perform;
}

void ShelfPanel::dragOutEnded(Qt::DropAction action) {
    std::set<std::string> taken = std::exchange(going_, {});
    // A cancelled or refused drag leaves everything on the shelf.
    if (action == Qt::IgnoreAction) return;
    model_.remove(taken);
}
void ShelfPanel::dragEnterEvent(QDragEnterEvent* event) {
    // A drag out of this program (the grid's cards, the shelf's own pile) is never taken back here.
    if (event->source()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    model_.dragEntered();
}

void ShelfPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ShelfPanel::dragLeaveEvent(QDragLeaveEvent*) { model_.dragExited(); }

void ShelfPanel::dropEvent(QDropEvent* event) {
    if (event->source() || !event->mimeData()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(event->mimeData()));
    ShelfDrop drop;
    drop.paths = snapshot.read.paths;
    drop.uris = snapshot.read.uris;
    drop.html = snapshot.read.html;
    drop.types = snapshot.read.types;
    drop.text = snapshot.read.text;
    drop.imagePath = snapshot.imagePath;
    drop.whole = std::make_shared<const std::any>(std::move(snapshot));
    model_.takeDrop(drop);
}

} // namespace roza
