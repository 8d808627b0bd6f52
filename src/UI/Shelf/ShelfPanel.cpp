#include "UI/Shelf/ShelfPanel.h"

#include "desktop/Pasteboard.h"
#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/EqualDigitLines.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/DragSlideBack.h"
#include "kit/menu/MenuController.h"
#include "kit/PaintedParts.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropRead.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfOut.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/ShelfActions.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace roza {

namespace {

constexpr double cardRadius = 46;
// The pile's middle below the card's top: 10 points above the card's centre.
constexpr double pileMiddle = 128;
// Where the pile goes while a send runs: into the send pill, 109 points lower, at 0.12 of its size.
constexpr double pileDrop = 109;
constexpr double pileShrunk = 0.12;
constexpr TimingCurve settle = TimingCurve::settle();
constexpr TimingCurve quickIn = TimingCurve::dismiss();
// The pile's moves overshoot a little and settle back.
constexpr TimingCurve pileSettle{0.34, 1.36, 0.64, 1};
// The send row's shift left of the middle while the board button stands beside the pill.
constexpr double boardRoom = (6 + 34) / 2.0;
constexpr double pictureWidth = 128;
constexpr double pictureHeight = 92;

// The toast under the card: its words' room above and below, and its margins before the glyph and
// after the words, in a bubble at most 224 points wide.
constexpr double toastRoom = 6;
constexpr double toastLeading = 8;
constexpr double toastTrailing = 12;
constexpr double toastWidest = 224;

struct ToastLayout {
    QRectF bubble; // at the origin
    TextStyle::Block words;
};

ToastLayout toastLayout(const std::string& text) {
    TextStyle style = TextStyle::callout;
    style.weight = TextStyle::Weight::semibold;
    const double glyph = 12 + 4;
    TextStyle::Block words(style, QString::fromStdString(text), toastWidest - toastLeading - glyph - toastTrailing);
    const double width = toastLeading + glyph + words.widest() + toastTrailing;
    const double height = toastRoom + std::max(2.0 + 12, words.height()) + toastRoom;
    return {QRectF(0, 0, std::ceil(width), std::ceil(height)), std::move(words)};
}

// The fan: each picture's turn (degrees, clockwise) and offset by its place in the pile, the
// oldest shown at 0.
struct Fan {
    double angle, dx, dy;
};
constexpr Fan fan[] = {{0, 0, 0}, {-7, -10, 4}, {6, 10, 6}, {-3, -4, 8}};

// The fan's place at a fractional position, moving on along the nearest leg past either end.
Fan fanAt(double place) {
    const int last = int(std::size(fan)) - 1;
    const int low = std::clamp(int(std::floor(place)), 0, last - 1);
    const double t = place - low;
    const Fan& a = fan[low];
    const Fan& b = fan[low + 1];
    return {a.angle + (b.angle - a.angle) * t, a.dx + (b.dx - a.dx) * t, a.dy + (b.dy - a.dy) * t};
}

// A clear picture of `points` at `scale` pixels per point, to draw a kept look into.
QImage clearPicture(const QSizeF& points, double scale) {
    QImage image((points * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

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

// The part of a picture that covers a frame of another shape: its middle, cut on the longer side.
QRectF coverSource(const QSizeF& picture, const QSizeF& frame) {
    const double scale = std::max(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    return {(picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

// A picture of the pile as it shows: its thumbnail filling the 128 × 92 frame inside rounded edges
// of 12 with their stroke, drawn once per thumbnail, scale and appearance into an image the pile
// then only turns and places.
QImage tileImage(const std::shared_ptr<const Picture::Pixels>& thumb, double scale) {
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
    const QRectF tile(1, 1, pictureWidth, pictureHeight);
    QImage image = clearPicture(QSizeF(pictureWidth + 2, pictureHeight + 2), scale);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPainterPath shape = Shapes::continuousRect(tile, 12);
        painter.fillPath(shape, Colours::shelfPictureFill.color());
        painter.setClipPath(shape);
        const QImage& picture = drawable(thumb);
        painter.drawImage(tile, picture, coverSource(QSizeF(picture.size()), tile.size()));
        painter.setClipping(false);
        painter.setPen(QPen(Colours::shelfBorder.color(), 1));
        painter.drawPath(Shapes::continuousRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }
    made.push_back({thumb, scale, appearance, std::move(image)});
    return made.back().image;
}

// The desktop's icon for an item without a thumbnail: its first dropped file's, or web addresses'
// for a link or text drop; looked up once per item.
const QPixmap& fileIcon(const ShelfItem& item) {
    static std::map<std::string, QPixmap> made;
    if (made.size() > 64) made.clear();
    auto [at, fresh] = made.try_emplace(item.key);
    if (fresh) {
        DragOut::Entry entry;
        if (!item.drop.paths.empty()) entry.file = item.drop.paths.front();
        at->second = DragOut::dragImage(entry);
    }
    return at->second;
}

// The "+N" badge in a picture's bottom-trailing corner.
void paintBadge(QPainter& painter, const QRectF& picture, int more) {
    // Its figures at equal width, so the badge keeps its size as the count changes.
    const TextStyle& style = TextStyle::calloutEmphasis;
    const QString text = QStringLiteral("+%1").arg(more);
    const double words = style.widthWithEqualDigits(text);
    const double width = words + 12;
    const QRectF badge(picture.right() - 6 - width, picture.bottom() - 6 - 24, width, 24);
    painter.setPen(Qt::NoPen);
    painter.fillPath(Shapes::continuousRect(badge, 12), Colours::frostInk.color());
    style.drawWithEqualDigits(painter, QPointF(badge.left() + 6, badge.center().y() - style.lineHeight / 2), text,
                              Colours::white.color());
}

struct PilePicture {
    const ShelfItem* item;
    double place, landing;
    int more;
};

// The pile's pictures, bottom first, about `centre`, at `scale` pixels per point.
void paintPictures(QPainter& painter, const std::vector<PilePicture>& drawn, const QPointF& centre, double scale) {
    const QRectF frame(-pictureWidth / 2, -pictureHeight / 2, pictureWidth, pictureHeight);
    for (const PilePicture& each : drawn) {
        const ShelfItem& item = *each.item;
        const double landing = each.landing;
        const Fan spot = fanAt(each.place);
        painter.save();
        painter.translate(centre + QPointF(spot.dx, spot.dy - 8 * landing));
        painter.rotate(spot.angle);
        painter.scale(1 + 0.05 * landing, 1 + 0.05 * landing);
        if (item.thumb && item.thumb->width > 0 && item.thumb->height > 0) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(frame.adjusted(-1, -1, 1, 1), tileImage(item.thumb, scale));
        } else {
            const QPainterPath shape = Shapes::continuousRect(frame, 12);
            painter.fillPath(shape, Colours::shelfShade.color());
            // The desktop's icon of the dropped file, or of web addresses, fitted in 40 × 40.
            const QPixmap& icon = fileIcon(item);
            if (!icon.isNull()) {
                const QSizeF fitted =
                    (QSizeF(icon.size()) / icon.devicePixelRatio()).scaled(40, 40, Qt::KeepAspectRatio);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawPixmap(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), icon,
                                   QRectF(icon.rect()));
            }
            painter.setPen(QPen(Colours::shelfBorder.color(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Shapes::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
        }
        if (each.more > 0) paintBadge(painter, frame, each.more);
        painter.restore();
    }
}

// The pile: up to four pictures fanned about their middle, the newest on top, each at its place
// and landing as the looks have them; the top one badged with the count of the rest. A pile at
// rest is drawn once into a picture that frames then only place: turning four pictures each frame
// costs the most of the card.
void paintPile(QPainter& painter, const ShelfModel& model, const QPointF& centre, const ShelfPanel::Looks& looks) {
    using Drawn = PilePicture;
    // Pictures on their way out first, so one that shares a place with a staying picture lies under it.
    std::vector<Drawn> drawn;
    for (const auto& gone : looks.leaving) drawn.push_back({gone.item.get(), gone.place, gone.landing, 0});
    const auto pile = model.pileItems();
    const int more = model.moreCount();
    for (std::size_t at = 0; at < pile.size(); ++at) {
        double place = double(at), landing = 0;
        if (const auto moving = looks.pile.find(pile[at]->key); moving != looks.pile.end())
            std::tie(place, landing) = moving->second;
        drawn.push_back({pile[at], place, landing, at + 1 == pile.size() ? more : 0});
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.place < b.place; });
    const double scale = deviceScale(painter);
    const bool resting = std::all_of(drawn.begin(), drawn.end(), [](const Drawn& each) {
        return each.landing == 0 && each.place == std::floor(each.place);
    });
    if (!resting) {
        paintPictures(painter, drawn, centre, scale);
        return;
    }
    // Room for the fanned pictures with their turns and offsets, about the pile's middle.
    const QRectF room(-100, -85, 200, 170);
    struct Made {
        std::string key;
        std::vector<std::shared_ptr<const Picture::Pixels>> thumbs; // held, so no other takes their address
        QImage image;
    };
    static Made made;
    std::string key = std::to_string(scale) + "|" + std::to_string(int(Appearances::current()));
    std::vector<std::shared_ptr<const Picture::Pixels>> thumbs;
    for (const Drawn& each : drawn) {
        key += "|" + each.item->key + "@" + std::to_string(int(each.place)) + "+" + std::to_string(each.more) + "#" +
               std::to_string(reinterpret_cast<std::uintptr_t>(each.item->thumb.get()));
        thumbs.push_back(each.item->thumb);
    }
    if (key != made.key) {
        QImage image = clearPicture(room.size(), scale);
        {
            QPainter into(&image);
            into.setRenderHint(QPainter::Antialiasing);
            paintPictures(into, drawn, -room.topLeft(), scale);
        }
        made = {std::move(key), std::move(thumbs), std::move(image)};
    }
    // In bands, as the card's back: the raster painter hands a picture this tall to Qt's pool and waits.
    DesignSystem::drawImageInBands(painter, room.translated(centre), made.image);
}

// A look kept per scale and appearance: `draw` paints it once into a clear picture of `points`.
const QImage& keptLook(std::vector<std::tuple<double, Appearance, QImage>>& made, const QSizeF& points, double scale,
                       const std::function<void(QPainter&)>& draw) {
    const Appearance appearance = Appearances::current();
    for (const auto& [atScale, atAppearance, image] : made)
        if (atScale == scale && atAppearance == appearance) return image;
    QImage image = clearPicture(points, scale);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    made.emplace_back(scale, appearance, std::move(image));
    return std::get<2>(made.back());
}

// The drop glow: the glow fill with its soft inner shadow and its rim, over the card and 1 point
// around it.
const QImage& glowImage(double scale) {
    static std::vector<std::tuple<double, Appearance, QImage>> made;
    const QRectF card(1, 1, ShelfPlace::cardWidth, ShelfPlace::cardHeight);
    return keptLook(made, card.size() + QSizeF(2, 2), scale, [&](QPainter& painter) {
        const QPainterPath shape = Shapes::continuousRect(card, cardRadius);
        painter.fillPath(shape, Colours::shelfGlowFill.color());
        // The inner shadow: rings inside the edge, fading over its 14-point radius.
        painter.setClipPath(shape);
        painter.setBrush(Qt::NoBrush);
        QColor shadow = Colours::shelfGlowShadow.color();
        const double alpha = shadow.alphaF();
        for (int ring = 0; ring < 14; ++ring) {
            const double inset = ring + 0.5;
            shadow.setAlphaF(alpha * 0.35 * std::exp(-(inset * inset) / (2 * 5.0 * 5.0)));
            painter.setPen(QPen(shadow, 1));
            painter.drawPath(Shapes::continuousRect(card.adjusted(inset, inset, -inset, -inset), cardRadius - inset));
        }
        painter.setClipping(false);
        painter.setPen(QPen(Colours::shelfGlowEdge.color(), 1.5));
        painter.drawPath(Shapes::continuousRect(card.adjusted(0.75, 0.75, -0.75, -0.75), cardRadius - 0.75));
    });
}

// The whole panel's back: the card's soft two-layer shadow, cut away where the card lies so it shows
// only outside it, then the card's fill and rim; a frame draws it as one picture. Without `shadow`, the
// card alone.
const QImage& backImage(double scale, bool shadow) {
    static std::vector<std::tuple<double, Appearance, QImage>> made, madeBare;
    return keptLook(shadow ? made : madeBare, QSizeF(ShelfPlace::panelWidth, ShelfPlace::panelHeight), scale,
                    [&](QPainter& painter) {
                        const QRectF card = ShelfPanel::cardRect();
                        const QPainterPath shape = Shapes::continuousRect(card, cardRadius);
                        if (shadow)
                            for (const ShadowLayer& layer : ShadowStyle::shelfPanel().layers) {
                                const auto& cast = Blur::shape(Shapes::grownRect(card, cardRadius, layer.spread),
                                                               layer.color.color(), layer.blur / 2, scale);
                                painter.drawImage(cast.origin + QPointF(layer.x, layer.y), cast.image);
                            }
                        painter.setCompositionMode(QPainter::CompositionMode_Clear);
                        painter.fillPath(shape, Qt::black);
                        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                        painter.fillPath(shape, Colours::popover.color());
                        painter.fillPath(shape, Colours::shelfShade.color());
                        painter.setPen(QPen(Colours::shelfPictureEdge.color(), 1));
                        painter.setBrush(Qt::NoBrush);
                        painter.drawPath(Shapes::continuousRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5));
                    });
}

// The colour `amount` of the way from one to the other.
QColor mixed(const QColor& from, const QColor& to, double amount) {
    if (amount <= 0) return from;
    if (amount >= 1) return to;
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

// The tick, drawn from its short leg to the end of its long one up to `drawn`, in a 14-point frame.
void paintTick(QPainter& painter, const QRectF& frame, double drawn, const QColor& colour) {
    if (drawn <= 0) return;
    const QPointF a = frame.topLeft() + QPointF(2.8, 7.42), b = frame.topLeft() + QPointF(5.6, 10.22),
                  c = frame.topLeft() + QPointF(11.2, 4.06);
    const double first = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double second = std::hypot(c.x() - b.x(), c.y() - b.y());
    const double length = std::min(drawn, 1.0) * (first + second);
    QPainterPath tick(a);
    if (length <= first) {
        tick.lineTo(a + (b - a) * (length / first));
    } else {
        tick.lineTo(b);
        tick.lineTo(b + (c - b) * ((length - first) / second));
    }
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

// The send pill: the title while it can send (at half strength when it cannot), the progress ring
// in a circle while sending, the tick and "Sent" once sent.
void paintPill(QPainter& painter, const ShelfModel& model, const QRectF& pill, double hover,
               const ShelfPanel::Looks& looks) {
    const ShelfModel::Pill state = model.sendPill();
    const ShelfModel::Phase phase = model.phase();
    const bool staged = phase == ShelfModel::Phase::staged;
    painter.fillPath(Shapes::continuousRect(pill, pill.height() / 2),
                     mixed(Colours::shelfBorder.color(), Colours::shelfButtonHover.color(), staged ? hover : 0));
    painter.save();
    painter.setOpacity(painter.opacity() * (state.active ? 1 : 0.5));
    if (phase == ShelfModel::Phase::importing) {
        const double grown = looks.ring;
        const double side = 15 * (0.8 + 0.2 * grown);
        const QRectF ring(pill.center().x() - side / 2, pill.center().y() - side / 2, side, side);
        painter.setOpacity(painter.opacity() * grown);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colours::shelfRingTrack.color(), 2));
        painter.drawEllipse(ring);
        if (looks.progress > 0) {
            painter.setPen(QPen(Colours::shelfRing.color(), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(ring, 90 * 16, -int(std::lround(std::min(looks.progress, 1.0) * 360 * 16)));
        }
    }
    // "Sent" with its tick and the title fade in and out as they come and go, the title that leaves
    // as it last read.
    const double opacity = painter.opacity();
    if (looks.sent > 0) {
        painter.setOpacity(opacity * looks.sent);
        painter.setFont(TextStyle::headline.font());
        const QString sent = QStringLiteral("Sent");
        const double width = 14 + 4 + painter.fontMetrics().horizontalAdvance(sent);
        const double left = pill.center().x() - width / 2 - 2;
        paintTick(painter, QRectF(left, pill.center().y() - 7, 14, 14), looks.tick, Colours::shelfStrongInk.color());
        painter.setPen(Colours::shelfStrongInk.color());
        painter.drawText(QRectF(left + 18, pill.top(), width - 18 + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         sent);
    }
    if (looks.title > 0) {
        painter.setOpacity(opacity * looks.title);
        painter.setFont(TextStyle::headline.font());
        painter.setPen(Colours::shelfText.color());
        painter.drawText(pill, Qt::AlignCenter, QString::fromStdString(looks.titleText));
    }
    painter.restore();
}

// Scales the painter by `scale` about a point.
void scaleAbout(QPainter& painter, QPointF centre, double scale) {
    if (scale == 1) return;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

} // namespace

ShelfPanel::ShelfPanel(ShelfModel& model, std::function<void()> movedByHand)
    : OverlayPanel(QSize(int(ShelfPlace::panelWidth), int(ShelfPlace::panelHeight))), model_(model),
      movedByHand_(std::move(movedByHand)) {
    setAcceptDrops(true);
    setMouseTracking(true);
    frameTicker_ = new QTimer(this);
    frameTicker_->setInterval(16);
    connect(frameTicker_, &QTimer::timeout, this, [this] { tickMotion(); });
    press_ = new PressScale(0.96, this);
    // The hover the model is in as the panel is made is where the card starts: only a change moves it.
    // The model outlives a panel it was shown in, and holds it weakly.
    over_ = model_.over();
    model_.observe([self = QPointer<ShelfPanel>(this)] {
        if (!self) return;
        if (self->model_.over() != self->over_) self->overChanged(self->model_.over());
        self->follow();
        self->update();
    });
    // What the model holds when the panel is made shows at rest.
    follow();
    const Looks resting = Looks::resting(model_);
    for (auto [value, to] : {std::pair{&motion_.glow, resting.glow},
                             {&motion_.pileAway, resting.pileAway},
                             {&motion_.captionAway, resting.captionAway},
                             {&motion_.failed, resting.failed},
                             {&motion_.ring, resting.ring},
                             {&motion_.progress, resting.progress},
                             {&motion_.tick, resting.tick},
                             {&motion_.pillWidth, resting.pillWidth},
                             {&motion_.board, resting.board},
                             {&motion_.rowShift, resting.rowShift},
                             {&motion_.toast, resting.toast},
                             {&motion_.title, resting.title},
                             {&motion_.sent, resting.sent}})
        value->set(to);
    for (auto& [key, picture] : motion_.pile) picture.landing.set(0);
    PaintedParts::expose(this, QAccessible::Window, QStringLiteral("Shelf"), [this] { return accessibleParts(); });
}

std::vector<PaintedPart> ShelfPanel::accessibleParts() {
    std::vector<PaintedPart> parts = partsOf(model_);
    for (PaintedPart& part : parts) {
        if (part.id == "close") part.press = [this] { ShelfActions::clear(model_); };
        if (part.id == "actions") part.press = [this] { openActions(); };
        if (part.id == "send")
            part.press = [this] {
                if (model_.sendPill().enabled) model_.send(std::nullopt);
            };
        if (part.id == "board") part.press = [this] { ShelfActions::openBoardMenu(model_, this); };
    }
    return parts;
}

std::vector<PaintedPart> ShelfPanel::partsOf(const ShelfModel& model) {
    std::vector<PaintedPart> parts;
    parts.push_back({"close", "Clear shelf", QAccessible::Button, closeRect(), true, false, {}});
    parts.push_back({"actions", "Shelf actions", QAccessible::Button, actionsRect(), true, false, {}});
    // The handle is dragged to move the shelf: a movable separator, as a desktop's pane handles are
    // read (a grip reads as nothing at all).
    parts.push_back({"grab", "Move shelf", QAccessible::Separator, grabRect(), true, false, {}});
    const std::string headline = model.headline();
    if (Looks::resting(model).captionAway < 1 && !headline.empty()) {
        parts.push_back({"caption",
                         QString::fromStdString(headline),
                         QAccessible::StaticText,
                         captionRect(model),
                         true,
                         false,
                         {}});
    }
    const ShelfModel::Pill pill = model.sendPill();
    parts.push_back({"send",
                     QString::fromStdString(pill.title),
                     QAccessible::Button,
                     sendPillRect(model),
                     pill.enabled,
                     false,
                     {}});
    if (model.phase() == ShelfModel::Phase::staged)
        parts.push_back({"board", "Send to a board", QAccessible::Button, boardRect(model), true, false, {}});
    return parts;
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

double ShelfPanel::pillWidth(const ShelfModel& model) {
    switch (model.phase()) {
    case ShelfModel::Phase::importing:
        return 34;
    case ShelfModel::Phase::done:
        return 86;
    default:
        return QFontMetricsF(TextStyle::headline.font())
                   .horizontalAdvance(QString::fromStdString(model.sendPill().title)) +
               28;
    }
}

QRectF ShelfPanel::sendPillRect(const ShelfModel& model) {
    const QRectF card = cardRect();
    const double width = pillWidth(model);
    // While staged the board button sits beside the pill, the two centred together.
    const double shift = model.phase() == ShelfModel::Phase::staged ? boardRoom : 0;
    return {card.center().x() - width / 2 - shift, card.bottom() - 22 - 34, width, 34};
}

QRectF ShelfPanel::boardRect(const ShelfModel& model) {
    if (model.phase() != ShelfModel::Phase::staged) return {};
    const QRectF pill = sendPillRect(model);
    return {pill.right() + 6, pill.center().y() - 17, 34, 34};
}

QRectF ShelfPanel::captionRect(const ShelfModel& model) {
    const QRectF card = cardRect();
    return {card.left() + 22, sendPillRect(model).top() - 10 - 40, card.width() - 44, 40};
}

ShelfPanel::Part ShelfPanel::partAt(const ShelfModel& model, QPointF point) {
    const auto inCircle = [&point](const QRectF& frame) {
        const QPointF off = point - frame.center();
        return !frame.isEmpty() && std::hypot(off.x(), off.y()) <= frame.width() / 2;
    };
    if (inCircle(closeRect())) return Part::close;
    if (inCircle(actionsRect())) return Part::actions;
    if (grabRect().contains(point)) return Part::grab;
    const QRectF pill = sendPillRect(model);
    if (Shapes::continuousRect(pill, pill.height() / 2).contains(point)) return Part::send;
    if (inCircle(boardRect(model))) return Part::board;
    // The pile catches the pointer only while it holds something to drag out.
    if (model.phase() == ShelfModel::Phase::staged && pileRect().contains(point)) return Part::pile;
    return Part::none;
}

ShelfPanel::Looks ShelfPanel::Looks::resting(const ShelfModel& model) {
    Looks looks;
    const ShelfModel::Phase phase = model.phase();
    const bool sending = phase == ShelfModel::Phase::importing || phase == ShelfModel::Phase::done;
    looks.glow = model.over() ? 1 : 0;
    looks.pileAway = looks.captionAway = sending ? 1 : 0;
    looks.failed = phase == ShelfModel::Phase::failed ? 1 : 0;
    looks.ring = phase == ShelfModel::Phase::importing && model.ringUp() ? 1 : 0;
    looks.progress = model.progress();
    looks.tick = phase == ShelfModel::Phase::done ? 1 : 0;
    looks.pillWidth = ShelfPanel::pillWidth(model);
    looks.title = sending ? 0 : 1;
    looks.sent = phase == ShelfModel::Phase::done ? 1 : 0;
    looks.titleText = model.sendPill().title;
    looks.board = phase == ShelfModel::Phase::staged ? 1 : 0;
    looks.rowShift = phase == ShelfModel::Phase::staged ? boardRoom : 0;
    looks.toast = model.toast() ? 1 : 0;
    looks.toastText = model.toast().value_or("");
    return looks;
}

void ShelfPanel::paintShelf(QPainter& painter, const ShelfModel& model, bool standIn, Part hovered, double scale,
                            const Looks* moving, bool shadow) {
    const Looks resting = moving ? Looks() : Looks::resting(model);
    const Looks& looks = moving ? *moving : resting;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    painter.save();
    scaleAbout(painter, card.center(), scale);
    // Nothing behind shows blurred through the card: it always draws its own fill. Its shadow lies
    // outside it, seen wherever the desktop composites translucent windows.
    (void)standIn;
    const double device = deviceScale(painter);
    // The pictures of the whole panel are drawn in bands of rows: drawn whole, the raster painter hands
    // each to Qt's thread pool and waits for it, which on a busy machine comes late.
    DesignSystem::drawImageInBands(painter, QRectF(0, 0, ShelfPlace::panelWidth, ShelfPlace::panelHeight),
                                   backImage(device, shadow));
    if (looks.glow > 0) {
        painter.setOpacity(looks.glow);
        DesignSystem::drawImageInBands(painter, card.adjusted(-1, -1, 1, 1), glowImage(device));
        painter.setOpacity(1);
    }
    // The pile, shrinking into the send pill while a send runs.
    if (looks.pileAway < 1) {
        painter.save();
        const QPointF centre(card.center().x(), card.top() + pileMiddle + pileDrop * looks.pileAway);
        painter.setOpacity(1 - looks.pileAway);
        scaleAbout(painter, centre, 1 - (1 - pileShrunk) * looks.pileAway);
        paintPile(painter, model, centre, looks);
        painter.restore();
    }

    // The round buttons: clear, the actions menu and, while staged, send to a board.
    const auto hoverOf = [&](Part part) {
        if (!moving) return hovered == part ? 1.0 : 0.0;
        const auto found = looks.hover.find(part);
        return found == looks.hover.end() ? 0.0 : found->second;
    };
    const auto pressed = [&](Part part, const QRectF& frame) {
        painter.save();
        if (looks.pressed == part) scaleAbout(painter, frame.center(), looks.pressScale);
    };
    const auto round = [&](const QRectF& frame, const IconDrawing& icon, Part part) {
        pressed(part, frame);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mixed(Colours::shelfButtonFill.color(), Colours::shelfButtonHover.color(), hoverOf(part)));
        painter.drawEllipse(frame);
        Icon{icon, 14, true}.paint(painter, frame, Colours::shelfText.color());
        painter.restore();
    };
    round(closeRect(), IconDrawing::close(), Part::close);
    round(actionsRect(), IconDrawing::chevronDown(), Part::actions);
    const QRectF pillRest = sendPillRect(model);
    const QRectF pill(card.center().x() - looks.rowShift - looks.pillWidth / 2, pillRest.top(), looks.pillWidth,
                      pillRest.height());
    // The board button keeps beside the pill as it comes with the staged items and as it goes.
    if (looks.board > 0) {
        painter.setOpacity(looks.board);
        round(QRectF(pill.right() + 6, pill.center().y() - 17, 34, 34), IconDrawing::folder(), Part::board);
        painter.setOpacity(1);
    }
    // The move handle's capsule.
    painter.fillPath(Shapes::continuousRect(QRectF(card.center().x() - 20, card.top() + 12, 40, 5), 2.5),
                     Colours::shelfBorder.color());

    if (looks.captionAway < 1) {
        // Two lines at most, centred and standing on the send row, its figures at equal width.
        painter.setOpacity(1 - looks.captionAway);
        const TextStyle& style = TextStyle::calloutEmphasis;
        const QRectF box = captionRect(model);
        const std::vector<QString> lines =
            equalDigitLines(style, QString::fromStdString(model.headline()), box.width(), 2);
        const QColor colour = mixed(Colours::shelfMutedText.color(), Colours::shelfTitle.color(), looks.failed);
        double top = box.bottom() - style.lineHeight * double(lines.size());
        for (const QString& line : lines)
            top += style.drawWithEqualDigits(
                painter, QPointF(box.center().x() - style.widthWithEqualDigits(line) / 2, top), line, colour);
        painter.setOpacity(1);
    }
    pressed(Part::send, pill);
    paintPill(painter, model, pill, hoverOf(Part::send), looks);
    painter.restore();

    // The toast below the card is part of the card: it grows and shrinks with it.
    if (looks.toast > 0 && !looks.toastText.empty()) {
        // The glyph and the words beside it, wrapping within 224 points less the toast's margins.
        painter.setOpacity(looks.toast);
        const ToastLayout toast = toastLayout(looks.toastText);
        const QRectF bubble = toast.bubble.translated(card.center().x() - toast.bubble.width() / 2, card.bottom() + 8);
        painter.fillPath(Shapes::continuousRect(bubble, 8), Colours::popover.color());
        painter.setPen(QPen(Colours::shelfPictureEdge.color(), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRect(bubble.adjusted(0.25, 0.25, -0.25, -0.25), 7.75));
        const QColor ink = Colours::shelfLabel.color();
        Icon{IconDrawing::info(), 12, true}.paint(
            painter, QRectF(bubble.left() + toastLeading, bubble.top() + toastRoom + 2, 12, 12), ink);
        toast.words.draw(painter, bubble.topLeft() + QPointF(toastLeading + 12 + 4, toastRoom), ink);
        painter.setOpacity(1);
    }
    painter.restore();
}

ShelfPanel::Looks ShelfPanel::looks() const {
    const double now = FrameClock::now();
    Looks looks;
    looks.glow = motion_.glow.value(now);
    looks.pileAway = motion_.pileAway.value(now);
    looks.captionAway = motion_.captionAway.value(now);
    looks.failed = motion_.failed.value(now);
    looks.ring = motion_.ring.value(now);
    looks.progress = motion_.progress.value(now);
    looks.tick = motion_.tick.value(now);
    looks.pillWidth = motion_.pillWidth.value(now);
    looks.title = motion_.title.value(now);
    looks.sent = motion_.sent.value(now);
    looks.titleText = shownTitle_;
    for (const auto& [key, picture] : motion_.pile)
        looks.pile.emplace(key, std::make_pair(picture.place.value(now), picture.landing.value(now)));
    looks.pressed = pressedLook_;
    looks.pressScale = press_->current();
    for (const auto& [part, value] : motion_.hover) looks.hover.emplace(part, value.value(now));
    looks.board = motion_.board.value(now);
    looks.rowShift = motion_.rowShift.value(now);
    looks.toast = motion_.toast.value(now);
    looks.toastText = shownToast_;
    for (const auto& gone : motion_.leaving)
        if (gone.landing.isMoving(now))
            looks.leaving.push_back({gone.item, gone.place.value(now), gone.landing.value(now)});
    return looks;
}

void ShelfPanel::follow() {
    const double now = FrameClock::now();
    const Looks target = Looks::resting(model_);
    const auto toward = [now](MotionValue& value, double to, double seconds, TimingCurve curve) {
        if (value.target() != to) value.tweenTo(to, seconds, curve, now);
    };
    const ShelfModel::Phase phase = model_.phase();
    toward(motion_.glow, target.glow, 0.14, settle);
    toward(motion_.pileAway, target.pileAway, 0.2, quickIn);
    toward(motion_.captionAway, target.captionAway, 0.08, quickIn);
    // The rest of the card follows a change of phase over 0.08 s.
    toward(motion_.failed, target.failed, 0.08, settle);
    toward(motion_.ring, target.ring, 0.08, settle);
    if (phase == ShelfModel::Phase::importing)
        toward(motion_.progress, target.progress, 0.24, settle);
    else
        motion_.progress.set(target.progress);
    // Each time the shelf is sent its tick draws itself anew.
    const bool done = phase == ShelfModel::Phase::done;
    if (done && !done_) {
        motion_.tick.set(0);
        motion_.tick.tweenTo(1, 0.14, settle, now);
    } else if (!done) {
        motion_.tick.set(0);
    }
    done_ = done;
    // The board button fades in as it comes with the staged items and out as it goes; the send row
    // slides to the middle and back with it.
    const bool staged = phase == ShelfModel::Phase::staged;
    if (staged && !staged_) {
        motion_.board.set(0);
        motion_.board.tweenTo(1, 0.08, settle, now);
    } else if (!staged) {
        toward(motion_.board, 0, 0.08, settle);
    }
    staged_ = staged;
    toward(motion_.rowShift, target.rowShift, 0.08, settle);
    // The toast fades in and out; its last text stays while it fades.
    if (const auto& toast = model_.toast()) shownToast_ = *toast;
    toward(motion_.toast, target.toast, 0.08, settle);
    // The pill follows a change of phase quickly into a send, and settles out of it.
    const double pillSeconds = phase == ShelfModel::Phase::importing ? 0.2 : 0.14;
    const TimingCurve pillCurve = phase == ShelfModel::Phase::importing ? quickIn : settle;
    toward(motion_.pillWidth, target.pillWidth, pillSeconds, pillCurve);
    if (target.title > 0) shownTitle_ = target.titleText;
    toward(motion_.title, target.title, pillSeconds, pillCurve);
    toward(motion_.sent, target.sent, pillSeconds, pillCurve);

    // The pile's pictures: a new one lands, the others move to their new places in the fan.
    const auto pile = model_.pileItems();
    std::set<std::string> shown;
    for (std::size_t at = 0; at < pile.size(); ++at) {
        const std::string& key = pile[at]->key;
        shown.insert(key);
        auto [entry, fresh] = motion_.pile.try_emplace(key);
        if (fresh) {
            entry->second.place.set(double(at));
            entry->second.landing.set(1);
            entry->second.landing.tweenTo(0, 0.2, pileSettle, now);
        } else {
            toward(entry->second.place, double(at), 0.2, pileSettle);
        }
        if (!entry->second.item || entry->second.item->thumb != pile[at]->thumb)
            entry->second.item = std::make_shared<const ShelfItem>(*pile[at]);
    }
    // A picture that left goes the landing's way out from where it was, then is gone; one that comes
    // back lands anew.
    std::erase_if(motion_.leaving, [&](const Motion::Picture& gone) { return shown.count(gone.item->key) > 0; });
    for (auto entry = motion_.pile.begin(); entry != motion_.pile.end();) {
        if (shown.count(entry->first)) {
            ++entry;
            continue;
        }
        Motion::Picture gone = std::move(entry->second);
        gone.place.set(gone.place.value(now));
        gone.landing.tweenTo(1, 0.2, pileSettle, now);
        motion_.leaving.push_back(std::move(gone));
        entry = motion_.pile.erase(entry);
    }
    frameTicker_->start();
}

void ShelfPanel::setPressed(Part part) {
    if (part != Part::none) pressedLook_ = part;
    press_->setPressed(part != Part::none);
}

void ShelfPanel::scaleCard(double scale, double seconds, TimingCurve curve) {
    if (seconds <= 0) {
        scale_.set(scale);
    } else {
        scale_.tweenTo(scale, seconds, curve, FrameClock::now());
        frameTicker_->start();
    }
    update();
}

double ShelfPanel::cardScale() const { return scale_.value(FrameClock::now()); }

void ShelfPanel::tickMotion() {
    const double now = FrameClock::now();
    const auto moving = [now](const MotionValue& value) { return value.isMoving(now); };
    bool any = moving(scale_) || moving(motion_.glow) || moving(motion_.pileAway) || moving(motion_.captionAway) ||
               moving(motion_.failed) || moving(motion_.ring) || moving(motion_.progress) || moving(motion_.tick) ||
               moving(motion_.pillWidth) || moving(motion_.title) || moving(motion_.sent);
    for (const auto& [key, picture] : motion_.pile) any = any || moving(picture.place) || moving(picture.landing);
    for (const auto& [part, value] : motion_.hover) any = any || moving(value);
    any = any || moving(motion_.board) || moving(motion_.rowShift) || moving(motion_.toast);
    std::erase_if(motion_.leaving, [&](const Motion::Picture& gone) { return !moving(gone.landing); });
    any = any || !motion_.leaving.empty();
    if (!any) frameTicker_->stop();
    update();
}

void ShelfPanel::overChanged(bool over) {
    over_ = over;
    if (over)
        scaleCard(1.02, 0.14, TimingCurve::settle());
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
    const Looks now = looks();
    // Without a compositor the window is opaque and shaped to what it draws: the shadow's darker part
    // would become a band of the window's own dark ground under the card, never a shadow over what is
    // behind, so the card is drawn alone there.
    paintShelf(painter, model_, false, hovered_, cardScale(), &now, !shaped());
}

void ShelfPanel::setHovered(Part part) {
    if (part == hovered_) return;
    hovered_ = part;
    // The buttons' hover fills come and go over 0.08 s.
    const double now = FrameClock::now();
    for (const Part button : {Part::close, Part::actions, Part::board, Part::send}) {
        MotionValue& value = motion_.hover[button];
        const double target = button == part ? 1 : 0;
        if (value.target() != target) value.tweenTo(target, 0.08, settle, now);
    }
    frameTicker_->start();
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
    const bool button = pressedPart_ == Part::close || pressedPart_ == Part::actions || pressedPart_ == Part::board ||
                        (pressedPart_ == Part::send && model_.sendPill().enabled);
    if (button) setPressed(pressedPart_);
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
            dragOut(event->globalPosition().toPoint());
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
    setPressed(Part::none);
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

void ShelfPanel::dragOut(QPoint from) {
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
    const QPoint hotSpot(32, 32);
    Qt::DropAction action = Qt::IgnoreAction;
    if (auto& perform = dragPerformer()) {
        action = perform(*data, picture);
    } else {
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
        action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        drag->deleteLater();
    }
    // The window system leaves a cancelled or refused drag where it was let go: its picture goes home.
    if (action == Qt::IgnoreAction) DragSlideBack::run(picture, hotSpot, QCursor::pos(), from);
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
bool ShelfPanel::onCard(QPointF point) {
    const QRectF card = cardRect();
    return point.x() >= card.left() && point.x() < card.right() && point.y() >= card.top() && point.y() < card.bottom();
}

bool ShelfPanel::track(const QDropEvent& event) {
    // A drag out of this program (the grid's cards, the shelf's own pile) is never taken here, nor
    // one its program lets go only as a move: the shelf takes copies.
    const bool inside = !event.source() && (event.possibleActions() & Qt::CopyAction) && onCard(event.position());
    if (inside != inside_) {
        inside_ = inside;
        if (inside)
            dragOnCard();
        else
            dragOffCard();
    }
    return inside;
}

void ShelfPanel::dragOnCard() {
    pendingExit_.cancel();
    model_.dragEntered();
}

void ShelfPanel::dragOffCard() {
    pendingExit_.cancel();
    pendingExit_ = KitTimers::after(leaveGrace, [panel = QPointer<ShelfPanel>(this)] {
        if (panel) panel->model_.dragExited();
    });
}

void ShelfPanel::acceptAsCopy(QDropEvent& event) {
    // The shelf holds only the dropped file's path, so a move proposed by a Shift drag must not let
    // the other program take the original away.
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

void ShelfPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() || !(event->possibleActions() & Qt::CopyAction)) {
        track(*event);
        event->ignore();
        return;
    }
    // The enter is taken wherever it lands, so the moves that follow say when the card is reached.
    track(*event);
    acceptAsCopy(*event);
}

void ShelfPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (track(*event))
        acceptAsCopy(*event);
    else
        event->ignore();
}

void ShelfPanel::dragLeaveEvent(QDragLeaveEvent*) {
    if (!std::exchange(inside_, false)) return;
    dragOffCard();
}

void ShelfPanel::dropEvent(QDropEvent* event) {
    // Only a drop on the card, by a drag that was answered there, is taken; no leave follows it.
    if (!std::exchange(inside_, false) || event->source() || !event->mimeData()) {
        event->ignore();
        return;
    }
    acceptAsCopy(*event);
    dropOnCard(shelfDrop(DropSnapshot::fromPasteboard(Pasteboard(event->mimeData()))));
}

void ShelfPanel::dropOnCard(const ShelfDrop& drop) {
    pendingExit_.cancel();
    model_.takeDrop(drop);
}

ShelfDrop ShelfPanel::shelfDrop(DropSnapshot snapshot) {
    ShelfDrop drop;
    drop.paths = snapshot.read.paths;
    drop.uris = snapshot.read.uris;
    drop.html = snapshot.read.html;
    drop.types = snapshot.read.types;
    drop.text = snapshot.read.text;
    drop.imagePath = snapshot.imagePath;
    drop.whole = std::make_shared<const std::any>(std::move(snapshot));
    return drop;
}

} // namespace roza
