/*
 * Turns the look of an arrow or pen line into paths and paints them. A changed look goes through
 * apply to redraw, which rebuilds line, head and ring relative to the frame's top left corner;
 * paint then moves the painter there and draws the parts through a kept picture. Setting the frame
 * rebuilds nothing, so after a change of its size apply must be called for the ring to fit.
 */
#include "UI/Canvas/MarkView.h"

#include "kit/design/Colours.h"

#include <QPainter>

#include <cmath>

namespace roza {

void MarkView::apply(const Look& look) {
    // A frame that has only moved needs no new paths. lineSize_ starts at -1 by -1, so a first
    // call with an ordinary frame draws even the default look.
    if (look == look_ && lineSize_ == frame_.size()) return;
    look_ = look;
    redraw();
}

void MarkView::redraw() {
    ++redraws_;
    const double s = look_.scale;
    std::vector<QPointF> points;
    points.reserve(look_.points.size());
    // With origin (100, 50) and scale 2, the point (110, 70) becomes (20, 40).
    for (const Point& p : look_.points) points.emplace_back((p.x - look_.origin.x) * s, (p.y - look_.origin.y) * s);
    lineSize_ = frame_.size();
    line_ = QPainterPath();
    head_ = QPainterPath();
    ringShown_ = false;
    if (!points.empty()) {
        line_.moveTo(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) line_.lineTo(points[i]);
    }
    if (look_.kind == Kind::arrow) {
        lineWidth_ = 2 * s;
        // With any other number of points head_ stays empty and paintParts skips it.
        if (points.size() == 2) {
            const QPointF p0 = points[0], p1 = points[1];
            // The head's two back corners lie 12 * s from the tip, 0.45 radians to either side of
            // the shaft. An arrow pointing right to (100, 0) at scale 1 gets them near (89.2, 5.2)
            // and (89.2, -5.2).
            const double theta = std::atan2(p1.y() - p0.y(), p1.x() - p0.x());
            const double length = 12 * s;
            head_.moveTo(p1);
            head_.lineTo(p1 - length * QPointF(std::cos(theta - 0.45), std::sin(theta - 0.45)));
            head_.lineTo(p1 - length * QPointF(std::cos(theta + 0.45), std::sin(theta + 0.45)));
            head_.closeSubpath();
        }
        // An arrow leaves ringShown_ false; paintParts shows that it is picked by its colour.
        return;
    }
    const double w = penWidth(look_.pen);
    lineWidth_ = s * w;
    // Half the stroke plus 2 keeps the ring clear of the line: 3.5 for a marker at scale 1, 11 for
    // a highlighter.
    const double grow = s * w / 2 + 2;
    ring_ = QRectF(QPointF(0, 0), frame_.size()).adjusted(-grow, -grow, grow, grow);
    ringShown_ = look_.selected;
}

QRectF MarkView::paintExtent() const {
    // Must cover whatever paintParts draws: head corners up to 12 * scale from the tip, and a ring
    // reaching lineWidth_ / 2 + 2.
    const double grow = lineWidth_ / 2 + 14 * look_.scale + 4;
    return frame_.adjusted(-grow, -grow, grow, grow);
}

void MarkView::paint(QPainter& painter) const {
    // The most device pixels a kept picture takes (4 MB).
    constexpr double kMostLayerPixels = 1 << 20;
    PixelLayer::Key key;
    // Colours are looked up while painting, so a change of light and dark needs a new picture
    // though no redraw has run.
    key.add(double(redraws_)).add(Appearances::current() == Appearance::dark ? 1 : 0);
    key.add(frame_.width()).add(frame_.height());
    layer_.paintKeptOrDirect(painter, paintExtent(), key.value, kMostLayerPixels, [this](QPainter& inner) {
        inner.save();
        inner.translate(frame_.topLeft());
        paintParts(inner);
        inner.restore();
    });
}

void MarkView::paintParts(QPainter& painter) const {
    const Appearance appearance = Appearances::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke;
    if (look_.kind == Kind::arrow) {
        stroke = (look_.selected ? Colours::selectionBlue : Colours::textPrimary).color(appearance);
    } else if (look_.pen == PenKind::highlighter) {
        stroke = Colours::noteGold.color(appearance);
        stroke.setAlphaF(0.7f);
    } else {
        stroke = Colours::textPrimary.color(appearance);
    }
    QPen pen(stroke, lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line_);
    if (look_.kind == Kind::arrow && !head_.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(stroke);
        painter.drawPath(head_);
    }
    if (ringShown_) {
        painter.setBrush(Qt::NoBrush);
        // A border of 1.5 inside the ring's frame, whose outer corners round by 4.
        constexpr double kBorder = 1.5;
        painter.setPen(QPen(Colours::selectionBlue.color(appearance), kBorder));
        // A pen is centred on its outline, so moving in by 0.75 puts the stroke's outer edge on
        // ring_.
        const double inset = kBorder / 2;
        painter.drawRoundedRect(ring_.adjusted(inset, inset, -inset, -inset), 4 - inset, 4 - inset);
    }
    painter.restore();
}

} // namespace roza
