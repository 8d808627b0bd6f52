/*
 * Splits the cloud glyph into outline and arrow and animates the arrow through the cloud, as a
 * single frame (`paint`) or as a widget that repaints itself. Both take a phase from 0 to 1 and
 * derive the arrow's shift and strength from it with the same formulas, so a change to one must be
 * made in the other. The widget keeps no animation position: it reads the wall clock on each
 * paint, and its timer only asks for repaints. An ink change runs beside the loop as a separate
 * fade.
 */
#include "UI/Sidebar/CloudLoop.h"

#include "kit/AccessibleRole.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/Kit.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace roza {

namespace CloudUpload {

// Split once, on first use, and shared from then on. If the glyph is missing or has no layers both
// paths stay empty, and nothing is drawn.
const Parts& parts() {
    static const Parts split = [] {
        Parts made;
        const IconDrawing* glyph = IconDrawing::byName("cloud-upload");
        if (!glyph || glyph->layerList().empty()) return made;
        const QPainterPath& path = glyph->layerList().front().path;
        int moves = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            if (element.isMoveTo()) ++moves;
            // The first move opens the outline; the second and anything after it go to the arrow.
            QPainterPath& part = moves < 2 ? made.outline : made.arrow;
            if (element.isMoveTo()) {
                part.moveTo(element);
            } else if (element.isLineTo()) {
                // Qt stores a cubic as three consecutive elements, the first control point marked
                // as the curve and two data elements after it. The branch below reads all three
                // and skips the two extra.
                part.lineTo(element);
            } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
                part.cubicTo(element, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            }
        }
        made.outline.closeSubpath();
        made.arrow.closeSubpath();
        return made;
    }();
    return split;
}

double wallClockPhase() {
    // 1 January 2001 00:00 UTC, in seconds since 1970.
    constexpr double epoch2001 = 978307200;
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - epoch2001;
    // Three seconds after the epoch, 3 / 1.2 = 2.5 gives phase 0.5. `fmod` keeps the sign, so a
    // clock set before 2001 yields a negative remainder, which the next line lifts back into
    // range.
    double phase = std::fmod(seconds / loopSeconds, 1.0);
    if (phase < 0) phase += 1;
    return phase;
}

void paint(QPainter& painter, const QRectF& rect, const QColor& ink, double phase, bool reduceMotion) {
    // The arrow starts 2 points low and not cut at all, is fully cut out at its own place at phase
    // 0.5, and ends 2 points high and closed again. The jump back to the start is therefore
    // unseen.
    const double cut = reduceMotion ? 1 : std::sin(phase * std::numbers::pi);
    const double down = reduceMotion ? 0 : 2 - 4 * phase; // points
    const double opacity = reduceMotion ? 0.7 + 0.3 * std::cos(2 * std::numbers::pi * phase) : 1;
    const double scale = rect.width() / 18;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    // Composed as one group so the cut-out takes only the cloud's own pixels.
    const double pixels = DesignSystem::pixelScale(painter);
    QImage group(QSize(int(std::ceil(rect.width() * pixels)), int(std::ceil(rect.height() * pixels))),
                 QImage::Format_ARGB32_Premultiplied);
    group.setDevicePixelRatio(pixels);
    group.fill(Qt::transparent);
    {
        QPainter p(&group);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath outline = parts().outline;
        outline.setFillRule(Qt::WindingFill);
        p.fillPath(outline, ink);
        // Erases the cloud by the arrow's alpha times `cut`; the black itself never shows.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setOpacity(cut);
        // `down` is in points but the painter works in glyph units: at a width of 36 the scale is
        // 2, so 2 points become 1 unit.
        p.fillPath(parts().arrow.translated(0, down / scale), Qt::black);
    }
    painter.drawImage(rect.topLeft(), group);
    painter.restore();
}

} // namespace CloudUpload

CloudLoopView::CloudLoopView(const ColourToken& ink, std::optional<double> frozenAt, bool reduce, QWidget* parent)
    : QWidget(parent), from_(ink), ink_(ink), frozenAt_(frozenAt), reduce_(reduce) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    AccessibleRole::hide(this); // a drawing: the button it runs in says what it means
    tick_.setInterval(1000 / 30);
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        // A still cloud ticks only while its ink turns.
        if (frozenAt_ && !turn_.isMoving(FrameClock::now())) tick_.stop();
    });
}

ColourToken CloudLoopView::shownInk() const { return mixed(from_, ink_, turn_.value()); }

void CloudLoopView::setInk(const ColourToken& ink) {
    if (ink.light() == ink_.light() && ink.dark() == ink_.dark()) return;
    // Taken before `ink_` and `turn_` change, since the shown colour is computed from them. A
    // change halfway through a turn thus goes on from the blend on screen without a jump.
    from_ = shownInk();
    ink_ = ink;
    turn_.set(0);
    // A change of colour is no movement: it eases under Reduce Motion too, and jumps only in stills.
    turn_.to(1, FrameClock::now(), Kit::drawsStill());
    update();
    // A hidden view starts no timer here; `showEvent` starts it if the turn is still running by
    // then.
    if (isVisible() && turn_.isMoving(FrameClock::now())) tick_.start();
}

void CloudLoopView::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void CloudLoopView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!frozenAt_ || turn_.isMoving(FrameClock::now())) tick_.start();
}

void CloudLoopView::hideEvent(QHideEvent* event) {
    tick_.stop();
    QWidget::hideEvent(event);
}

void CloudLoopView::paintEvent(QPaintEvent*) {
    if (width() <= 0) return;
    const double phase = frozenAt_ ? *frozenAt_ : CloudUpload::wallClockPhase();
    const double k = 18 / std::max(double(width()), 1.0); // box units in a point
    const double rise = reduce_ ? 0 : k * (2 - 4 * phase);
    // What is left of the arrow, the reverse of `cut` in `CloudUpload::paint`: 1 at phase 0, when
    // the cloud is whole, and 0 at phase 0.5.
    const double cut = 1 - (reduce_ ? 1 : std::sin(std::numbers::pi * phase));
    const double pulse = 0.7 + 0.3 * std::cos(2 * std::numbers::pi * phase);
    QPainter painter(this);
    const double pixels = DesignSystem::pixelScale(painter);
    const QSize size(int(std::ceil(width() * pixels)), int(std::ceil(height() * pixels)));
    const auto layer = [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixels);
        image.fill(Qt::transparent);
        return image;
    };

    // The mask: everything but the arrow, and the arrow at the loop's opacity, both risen.
    QImage mask = layer();
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(width() / 18.0, height() / 18.0);
        p.translate(0, rise);
        QPainterPath hole;
        // Reaches a full box beyond the glyph on each side, so the mask still covers the cloud
        // when shifted, for example by 2 units in an 18-point view. The odd-even rule turns the
        // arrow inside it into a hole.
        hole.addRect(-18, -18, 54, 54);
        hole.addPath(CloudUpload::parts().arrow);
        hole.setFillRule(Qt::OddEvenFill);
        p.fillPath(hole, Qt::black);
        p.setOpacity(cut);
        p.fillPath(CloudUpload::parts().arrow, Qt::black);
    }
    // The cloud in its ink, seen through the mask.
    QImage cloud = layer();
    {
        QPainter p(&cloud);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(width() / 18.0, height() / 18.0);
        QPainterPath outline = CloudUpload::parts().outline;
        outline.setFillRule(Qt::WindingFill);
        p.fillPath(outline, shownInk().color());
        // The mask is already drawn at its final size, so it must be laid on without the glyph
        // scaling.
        p.resetTransform();
        // Keeps the cloud in proportion to the mask's alpha; the mask's colour plays no part.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPoint(0, 0), mask);
    }
    painter.setOpacity(opacity_ * (reduce_ ? pulse : 1));
    painter.drawImage(QPoint(0, 0), cloud);
}

} // namespace roza
