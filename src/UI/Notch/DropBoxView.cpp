#include "UI/Notch/DropBoxView.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "UI/Notch/NotchPill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace roza::DropBoxView {

namespace {

constexpr double inset = 12;
constexpr double iconSize = 24;
constexpr double iconGap = 8;
constexpr double lineGap = 2;

void drawCentredText(QPainter& painter, const TextStyle& style, const std::string& text, const QRectF& line,
                     const QColor& colour) {
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    const QString shown = metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, line.width());
    const double x = line.center().x() - metrics.horizontalAdvance(shown) / 2;
    painter.drawText(QPointF(x, line.top() + metrics.ascent()), shown);
}

// The icon over the two lines, centred in `area`.
void drawContent(QPainter& painter, const NotchMessage& message, const QRectF& area, double over) {
    const QFontMetricsF titleMetrics(TextStyle::bodyEmphasis.font());
    const QFontMetricsF subtitleMetrics(TextStyle::caption.font());
    const bool hasSubtitle = !message.subtitle.empty();
    const double textHeight = titleMetrics.height() + (hasSubtitle ? lineGap + subtitleMetrics.height() : 0);
    const double total = iconSize + iconGap + textHeight;
    double y = area.center().y() - total / 2;
    const QColor icon = Colours::between(Colours::dropPillSubtext.color(), Colours::dropPillText.color(), over);
    IconDrawing::circlePlus().draw(painter, QRectF(area.center().x() - iconSize / 2, y, iconSize, iconSize), icon,
                                   true);
    y += iconSize + iconGap;
    drawCentredText(painter, TextStyle::bodyEmphasis, message.title, QRectF(area.left(), y, area.width(), 0),
                    Colours::dropPillText.color());
    if (hasSubtitle) {
        y += titleMetrics.height() + lineGap;
        drawCentredText(painter, TextStyle::caption, message.subtitle, QRectF(area.left(), y, area.width(), 0),
                        Colours::dropPillSubtext.color());
    }
}

} // namespace

QRectF boxRect(const QPointF& topCentre) { return {topCentre.x() - boxWidth / 2, topCentre.y(), boxWidth, boxHeight}; }

double scaleFor(double over, bool reduceMotion) {
    if (reduceMotion) return 1;
    return 1 + (liftScale - 1) * std::clamp(over, 0.0, 1.0);
}

void paint(QPainter& painter, const QPointF& topCentre, const NotchMessage& message, const Look& look) {
    const QRectF box = boxRect(topCentre);
    const double over = std::clamp(look.over, 0.0, 1.0);
    const double lift = scaleFor(look.over, look.reduceMotion);
    // The box itself, lifted from the top edge while a drag is over it: its black body with the
    // flared shoulders, and inside the body the highlight and the content, cross-fading from the
    // content it replaced.
    const auto view = [&](QPainter& p) {
        p.save();
        p.translate(topCentre);
        p.scale(lift, lift);
        p.translate(-topCentre);
        p.fillPath(NotchPill::cutoutPath(box, cornerRadius, 12, 1), Colours::black.color());
        p.setClipPath(NotchPill::cutoutPath(box, cornerRadius, 0, 1), Qt::IntersectClip);
        const QRectF area = box.adjusted(inset, inset, -inset, -inset);
        const double base = p.opacity();
        if (over > 0) {
            p.setOpacity(base * over);
            p.fillPath(Shapes::unevenContinuousRect(area, 12, 16), Colours::dropPillHover.color());
            p.setOpacity(base);
        }
        if (look.previous && look.contentFade < 1) {
            p.setOpacity(base * (1 - look.contentFade));
            drawContent(p, *look.previous, area, over);
            p.setOpacity(base * std::max(look.contentFade, 0.0));
        }
        drawContent(p, message, area, over);
        p.restore();
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const NotchRules::Bloom bloom = NotchRules::bloom(std::max(look.progress, 0.0), look.reduceMotion);
    if (!bloom.masked) {
        // Reduce Motion: the box only fades.
        painter.setOpacity(bloom.opacity);
        view(painter);
        painter.restore();
        return;
    }
    // Growing out of the top edge as the tab does, with the box's own corner; once grown, the box
    // (lifted or not) is drawn whole. Behind it the black outline, which does not fade: the box
    // sharpens into it from a blur, growing from 84 % about its top centre.
    if (bloom.maskX < 1 || bloom.maskY < 1 || bloom.stretch > 1)
        NotchPill::clipToBloom(painter, topCentre, box, cornerRadius, bloom);
    painter.fillPath(NotchPill::cutoutPath(box, cornerRadius, 12, 1), Colours::black.color());
    // The layer holds the flares and the lift.
    const double grow = box.width() * (liftScale - 1) / 2 + 1;
    NotchPill::paintBloomed(painter, topCentre,
                            box.adjusted(-12 - grow, 0, 12 + grow, box.height() * (liftScale - 1) + 1), bloom, view);
    painter.restore();
}

} // namespace roza::DropBoxView
