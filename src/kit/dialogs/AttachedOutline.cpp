#include "kit/dialogs/AttachedOutline.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

double clampTo(double value, double most) { return std::max(0.0, std::min(value, most)); }

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

// A corner at `corner` rounded with an arc of `radius` tangent to the line from the current point
// into it and to the line out towards `towards`; a corner too small to round is a straight line.
void cornerTo(QPainterPath& path, QPointF corner, QPointF towards, double radius) {
    const QPointF in = path.currentPosition() - corner;
    const QPointF out = towards - corner;
    const double inLength = length(in);
    const double outLength = length(out);
    if (radius <= 0.01 || inLength < 1e-9 || outLength < 1e-9) {
        path.lineTo(corner);
        return;
    }
    const QPointF u = in / inLength;
    const QPointF v = out / outLength;
    const double cosine = std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0);
    const double angle = std::acos(cosine); // between the two legs
    if (angle < 1e-6 || angle > M_PI - 1e-6) {
        path.lineTo(corner);
        return;
    }
    const double reach = radius / std::tan(angle / 2);
    const QPointF start = corner + u * reach;
    const QPointF end = corner + v * reach;
    // The arc turns through π − angle; its cubic handles lie along the tangents.
    const double handle = 4.0 / 3.0 * std::tan((M_PI - angle) / 4) * radius;
    path.lineTo(start);
    path.cubicTo(start - u * handle, end - v * handle, end);
}

} // namespace

AttachedOutline::Radii AttachedOutline::radii(double d) const {
    const double rightRoom = width - right;
    const double leftBase = clampTo(left, 8);
    const double rightBase = clampTo(rightRoom, 8);
    const double topLeftBase = clampTo(left - 8, radius);
    const double topRightBase = clampTo(rightRoom - 8, radius);
    // The fillets reach full size once the body is 8 points tall and shrink with it below that.
    const double grow = std::min(height * 0.125, 1.0);
    Radii r;
    r.leftFillet = leftBase == 0 ? 0 : std::min(left, d + leftBase * grow);
    r.rightFillet = rightBase == 0 ? 0 : std::min(rightRoom, d + rightBase * grow);
    r.topLeft = std::max(0.0, std::min(height / 2, topLeftBase) - d);
    r.topRight = std::max(0.0, std::min(height / 2, topRightBase) - d);
    r.bottomCorners = std::max(0.0, std::min(height / 2, radius) - d);
    r.bottom = std::max(d, height - d);
    return r;
}

QPainterPath AttachedOutline::path(double d) const {
    const Radii r = radii(d);
    QPainterPath path;
    path.moveTo(left + d, -neck);
    path.lineTo(right - d, -neck);
    cornerTo(path, {right - d, d}, {width - d, d}, r.rightFillet);
    cornerTo(path, {width - d, d}, {width - d, r.bottom}, r.topRight);
    cornerTo(path, {width - d, r.bottom}, {d, r.bottom}, r.bottomCorners);
    cornerTo(path, {d, r.bottom}, {d, d}, r.bottomCorners);
    cornerTo(path, {d, d}, {left + d, d}, r.topLeft);
    cornerTo(path, {left + d, d}, {left + d, -neck}, r.leftFillet);
    path.closeSubpath();
    return path;
}

bool AttachedOutline::joins(const QRectF& button, const QRectF& card) {
    const bool flush = std::abs(card.left() - button.left()) < 1 || std::abs(card.right() - button.right()) < 1;
    return flush && card.top() >= button.bottom() - 0.5 && card.left() <= button.left() + 0.5 &&
           card.right() >= button.right() - 0.5;
}

QPainterPath AttachedInnerShape::path(const QRectF& rect) const {
    return outline.path(1).translated(rect.left(), rect.top());
}

AttachedCardBackdrop::AttachedCardBackdrop(AttachedOutline outline, double room, std::function<void()> drawn,
                                           QWidget* parent)
    : QWidget(parent), outline_(outline), room_(room), drawn_(std::move(drawn)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleRole::hide(this); // the card's drawing: its rows say what the card holds
    placeAt({0, 0});
}

void AttachedCardBackdrop::setOutline(const AttachedOutline& outline) {
    outline_ = outline;
    placeAt(origin_);
    update();
}

void AttachedCardBackdrop::placeAt(QPointF origin) {
    origin_ = origin;
    setGeometry(QRectF(origin.x() - room_, origin.y() - room_, outline_.width + 2 * room_, outline_.height + 2 * room_)
                    .toAlignedRect());
}

void AttachedCardBackdrop::paintEvent(QPaintEvent*) {
    if (drawn_) QMetaObject::invokeMethod(QCoreApplication::instance(), drawn_, Qt::QueuedConnection);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is rounded outwards to whole points; the outline keeps its exact place.
    painter.translate(origin_.x() - x(), origin_.y() - y());
    const double w = outline_.width;
    const double h = outline_.height;

    // The shadow stays whole from the card's top edge down and fades out over the 6 points above
    // it, where the card meets its button; the neck casts none.
    const double scale = devicePixelRatioF();
    const QSizeF canvas(w + 2 * room_, h + 2 * room_);
    QImage layer((canvas * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter shadow(&layer);
        shadow.setRenderHint(QPainter::Antialiasing);
        shadow.translate(room_, room_);
        ShadowStyle::menu().drawInContext(
            shadow, Shapes::continuousRect({0, 0, w, h}, std::min(h / 2, outline_.radius)), Colours::popover.color());
        shadow.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(QPointF(0, -6), QPointF(0, 0));
        QColor clear = Colours::black.color();
        clear.setAlphaF(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, Colours::black.color());
        shadow.fillRect(QRectF(-room_, -room_, canvas.width(), canvas.height()), fade);
    }
    painter.drawImage(QPointF(-room_, -room_), layer);
    painter.fillPath(outline_.path(0), Colours::glassEdge.color());
    painter.fillPath(outline_.path(1), Colours::popover.color());
}

} // namespace roza
