#include "UI/Shelf/ShelfPanel.h"

#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"
#include "desktop/Pasteboard.h"
#include "UI/Drag/DropRead.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfPlace.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <map>
#include <memory>

namespace roza {

namespace {

constexpr double cardRadius = 46;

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

// The pile: up to four pictures fanned about the card's middle, the newest on top, and "+N" for the
// rest; a drawn tile where a picture has no thumbnail.
void paintPile(QPainter& painter, const ShelfModel& model, const QRectF& card) {
    const auto pile = model.pileItems();
    const QPointF centre(card.center().x(), card.top() + 112);
    static constexpr double angles[] = {-9, 6, -4, 0};
    const std::size_t first = 4 - pile.size();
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
        }
        const QPainterPath shape = Shapes::continuousRect(tile, 10);
        painter.fillPath(shape, Colours::shelfPictureFill.color());
        if (item.thumb && item.thumb->width > 0) {
            painter.setClipPath(shape);
            painter.drawImage(tile, drawable(item.thumb));
            painter.setClipping(false);
        } else {
            painter.setPen(Colours::shelfMutedText.color());
            painter.setFont(TextStyle::callout.font());
            painter.drawText(tile.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWrapAnywhere,
                             QString::fromStdString(item.name));
        }
        painter.setPen(QPen(Colours::shelfPictureEdge.color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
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

ShelfPanel::ShelfPanel(ShelfModel& model, std::function<void()> clear)
    : OverlayPanel(QSize(int(ShelfPlace::panelWidth), int(ShelfPlace::panelHeight))), model_(model),
      clear_(std::move(clear)) {
    setAcceptDrops(true);
    setMouseTracking(true);
    model_.observe([this] { update(); });
}

QRectF ShelfPanel::cardRect() {
    return {ShelfPlace::sideRoom, ShelfPlace::topRoom, ShelfPlace::cardWidth, ShelfPlace::cardHeight};
}

QRectF ShelfPanel::sendPillRect() {
    const QRectF card = cardRect();
    return {card.center().x() - 70, card.bottom() - 22 - 36, 140, 36};
}

QRectF ShelfPanel::closeRect() {
    const QRectF card = cardRect();
    return {card.left() + 22, card.top() + 22, 34, 34};
}

void ShelfPanel::paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, bool hoverSend) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const QPainterPath shape = Shapes::continuousRect(card, cardRadius);
    // Without a compositor nothing can show through the card: it always draws its own fill.
    (void)standIn;
    painter.fillPath(shape, Colours::popover.color());
    painter.fillPath(shape, Colours::shelfShade.color());
    if (model.over()) {
        painter.fillPath(shape, Colours::shelfGlowFill.color());
        painter.setPen(QPen(Colours::shelfGlowEdge.color(), 1.5));
        painter.drawPath(Shapes::continuousRect(card.adjusted(0.75, 0.75, -0.75, -0.75), cardRadius - 0.75));
    }
    const bool sending = model.phase() == ShelfModel::Phase::importing || model.phase() == ShelfModel::Phase::done;
    if (!sending) paintPile(painter, model, card);

    // The close button and the move handle's capsule.
    const QRectF close = closeRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::shelfButtonFill.color());
    painter.drawEllipse(close);
    Icon{IconDrawing::close(), 14, true}.paint(painter, close, Colours::shelfText.color());
    painter.setBrush(Colours::shelfBorder.color());
    painter.drawRoundedRect(QRectF(card.center().x() - 20, card.top() + 12, 40, 5), 2.5, 2.5);

    if (!sending) {
        const bool failed = model.phase() == ShelfModel::Phase::failed;
        painter.setPen(failed ? Colours::alertRed.color() : Colours::shelfText.color());
        painter.setFont(TextStyle::calloutEmphasis.font());
        const QRectF caption(card.left() + 22, sendPillRect().top() - 10 - 40, card.width() - 44, 40);
        painter.drawText(caption, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                         QString::fromStdString(model.headline()));
    }
    paintPill(painter, model, sendPillRect(), hoverSend);
    painter.setPen(QPen(Colours::shelfBorder.color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::continuousRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5));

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

void ShelfPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintShelf(painter, model_, false, hoverSend_);
}

void ShelfPanel::mouseMoveEvent(QMouseEvent* event) {
    const bool over = sendPillRect().contains(event->position());
    if (over != hoverSend_) {
        hoverSend_ = over;
        update();
    }
}

void ShelfPanel::leaveEvent(QEvent*) {
    hoverSend_ = false;
    update();
}

void ShelfPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (sendPillRect().contains(event->position()) && model_.sendPill().enabled) {
        model_.send(std::nullopt);
    } else if (closeRect().contains(event->position()) && clear_) {
        clear_();
    }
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
    drop.imagePath = snapshot.imagePath;
    drop.whole = std::make_shared<const std::any>(std::move(snapshot));
    model_.takeDrop(drop);
}

} // namespace roza
