#include "UI/Drag/DropStyleClip.h"

#include "design/Appearance.h"
#include "design/Colours.h"
#include "design/IconDrawing.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"
#include "UI/Kit/Kit.h"
#include "UI/Notch/plain/NotchRules.h"

#include <QFileInfo>
#include <QPainter>

#include <filesystem>

namespace roza::DropStyleClip {

std::string clipName(const std::string& style, bool dark) {
    return std::string("drop-") + (NotchRules::isBoxStyle(style) ? "box" : "tab") + "-" + (dark ? "dark" : "light");
}

std::optional<QString> resourcePath(const std::string& fileName) {
    const std::filesystem::path file = std::filesystem::path(Kit::resourceFolder()) / "drop-styles" / fileName;
    if (!QFileInfo::exists(QString::fromStdString(file.string()))) return std::nullopt;
    return QString::fromStdString(file.string());
}

QImage still(const std::string& style, bool dark) {
    const auto path = resourcePath(clipName(style, dark) + ".png");
    if (!path) return {};
    return QImage(*path);
}

namespace {

// A menu bar across the top with the program's icon, and the drop spot under the icon.
void sketch(QPainter& painter, const QRectF& rect, bool box) {
    const QRectF bar(rect.left(), rect.top(), rect.width(), 22);
    painter.fillRect(bar, Colours::gray3.color());
    const QPointF icon(rect.center().x() + rect.width() * 0.18, bar.center().y());
    IconDrawing::navRoza().draw(painter, QRectF(icon.x() - 7, icon.y() - 7, 14, 14), Colours::textPrimary.color());
    painter.setPen(Qt::NoPen);
    QRectF spot;
    if (box) {
        spot = QRectF(icon.x() - 62, bar.bottom() + 14, 124, 96);
        painter.setBrush(Colours::paperWhite.color());
        painter.drawPath(Shapes::continuousRect(spot, 14));
        QPen dash(Colours::blue9.color(), 1.5, Qt::DashLine);
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRect(spot.adjusted(8, 8, -8, -8), 9));
    } else {
        spot = QRectF(icon.x() - 44, bar.bottom(), 88, 30);
        painter.setBrush(Colours::paperWhite.color());
        painter.drawPath(Shapes::continuousRect(spot.adjusted(0, -12, 0, 0), 12));
    }
    painter.setPen(Colours::textSecondary.color());
    painter.setFont(TextStyle::caption.font());
    painter.drawText(spot, Qt::AlignCenter, "Drop to save");
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, const std::string& style) {
    const bool dark = Appearances::current() == Appearance::dark;
    const QImage picture = still(style, dark);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
        painter.drawImage(rect, picture);
    } else {
        painter.fillRect(rect, Colours::gray5.color());
        painter.setClipRect(rect);
        sketch(painter, rect, style == "box");
    }
    painter.restore();
}

} // namespace roza::DropStyleClip
