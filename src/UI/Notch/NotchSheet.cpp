#include "UI/Notch/NotchSheet.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/OverlaySnapshot.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace roza::NotchSheet {

namespace {

using Kind = NotchMessage::Kind;

constexpr double margin = 24;
constexpr double columnWidth = 380;
constexpr double wellHeight = 80;
constexpr double sheetWidth = 1236;
const double growths[] = {0.15, 0.4, 0.7, 1.05};

// Stands for the saved item's picture in the samples; drawn, never read from a file.
const char* const samplePicture = "sample picture";

NotchMessage sample(Kind kind, std::string title, std::string subtitle, bool picture, bool undone = false) {
    return sampleMessage(kind, std::move(title), std::move(subtitle), picture, undone);
}

std::string wholeText(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }
std::string pointText(double value) { return wholeText(value) + ".0"; }

class Sheet : public QWidget {
public:
    Sheet() : samples_(samples()), picture_(OverlaySnapshot::samplePicture()), bar_(menuBarThickness()) {
        setFixedHeight(int(std::ceil(sheetHeight())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), Colours::card.color());
        const double contentWidth = 2 * columnWidth + margin;
        const double left = std::max(margin, (width() - contentWidth) / 2);
        paintColumn(painter, left, "Tab — at the top of the screen", NotchShape::notch);
        paintColumn(painter, left + columnWidth + margin, "Floating glass — when chosen", NotchShape::glass);
    }

private:
    double rowHeight() const { return TextStyle::callout.lineHeight + 4 + bar_ + wellHeight; }
    double growthHeight() const { return TextStyle::callout.lineHeight + 4 + wellHeight; }
    double sheetHeight() const {
        return 2 * margin + TextStyle::bodyEmphasis.lineHeight + double(samples_.size()) * (8 + rowHeight()) +
               4 * (8 + growthHeight());
    }

    void text(QPainter& painter, const TextStyle& style, const ColourToken& colour, double x, double y,
              const std::string& line) const {
        painter.setFont(style.font());
        painter.setPen(colour.color());
        painter.drawText(QRectF(x, y, columnWidth, style.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(line));
    }

    void pill(QPainter& painter, const QRectF& well, const NotchMessage& message, NotchShape shape, double width,
              double progress, double top) const {
        painter.save();
        painter.setClipRect(well);
        painter.fillRect(well, Colours::gray4.color());
        NotchPill::Look look;
        look.shape = shape;
        look.width = width;
        look.progress = progress;
        if (message.thumb) look.thumb = picture_;
        NotchPill::paint(painter, QPointF(well.center().x(), well.top() + top), message, look);
        painter.restore();
    }

    void paintColumn(QPainter& painter, double x, const std::string& title, NotchShape shape) const {
        double y = margin;
        text(painter, TextStyle::bodyEmphasis, Colours::textPrimary, x, y, title);
        y += TextStyle::bodyEmphasis.lineHeight;
        for (const Sample& row : samples_) {
            y += 8;
            const double content = NotchPill::contentWidth(row.message);
            const NotchShape rowShape = row.message.kind == Kind::catchDrop ? NotchShape::notch : shape;
            const double width = NotchRules::pillSize(rowShape, content);
            text(painter, TextStyle::callout, Colours::textSecondary, x, y,
                 row.label + ": content " + wholeText(content) + " → pill " + wholeText(width));
            y += TextStyle::callout.lineHeight + 4;
            paintMenuBarStrip(painter, QRectF(x, y, columnWidth, bar_));
            pill(painter, QRectF(x, y + bar_, columnWidth, wellHeight), row.message, rowShape, width, 1,
                 NotchPill::topOffset(rowShape));
            y += bar_ + wellHeight;
        }
        const NotchMessage& first = samples_.front().message;
        const double firstWidth = NotchRules::pillSize(shape, NotchPill::contentWidth(first));
        for (double growth : growths) {
            y += 8;
            text(painter, TextStyle::callout, Colours::textSecondary, x, y,
                 "growing: " + std::to_string(static_cast<int>(std::floor(growth * 100 + 1e-9))) + " %");
            y += TextStyle::callout.lineHeight + 4;
            pill(painter, QRectF(x, y, columnWidth, wellHeight), first, shape, firstWidth, growth, 0);
            y += wellHeight;
        }
    }

    std::vector<Sample> samples_;
    QImage picture_;
    double bar_;
};

} // namespace

std::vector<Sample> samples() {
    NotchMessage colour = sample(Kind::notice, "Copied #3B6FE4", "", false);
    const SRGB blue = Colours::blue9.resolve(Appearances::current());
    colour.color = NotchColour{blue.red, blue.green, blue.blue, blue.alpha};
    return {
        {"saved", sample(Kind::saved, "Screenshot 10.42.18", "Added to Roza", true)},
        {"saved on a board", sample(Kind::saved, "Pinterest pin", "Added to Moodboard", true)},
        {"undone", sample(Kind::saved, "Screenshot 10.42.18", "Added to Roza", true, true)},
        {"long board name",
         sample(Kind::saved, "Pinterest pin", "Added to A very long name for a board of pictures from far away", true)},
        {"link, no picture", sample(Kind::saved, "A page", "Link added", false)},
        {"notice", sample(Kind::notice, "Copied 5 items", "", false)},
        {"colour", colour},
        {"drop under the icon", sample(Kind::catchDrop, "Drop here", "Saves at once", false)},
        {"nothing", sample(Kind::notice, "Nothing to save in that drag", "", false)},
    };
}

NotchMessage sampleMessage(Kind kind, std::string title, std::string subtitle, bool picture, bool undone) {
    NotchMessage message = NotchMessage::of(kind, std::move(title), std::move(subtitle));
    if (picture) message.thumb = std::filesystem::path(samplePicture);
    if (kind == Kind::saved) message.itemID = "x";
    message.undone = undone;
    message.serial = 0;
    return message;
}

double menuBarThickness() {
    const double height =
        QGuiApplication::primaryScreen() ? NotchWindow::menuBarHeight(*QGuiApplication::primaryScreen()) : 0;
    return height > 0 ? height : NotchRules::defaultBarHeight;
}

void paintTrayPicture(QPainter& painter, const QPointF& centre, const QColor& tint) {
    const QString tray = QString::fromStdString(Kit::resourceFolder()) + "/tray-template.png";
    if (!QFileInfo(tray).isFile()) return;
    QImage tinted = QIcon(tray).pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tinter(&tinted);
    tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tinter.fillRect(tinted.rect(), tint);
    tinter.end();
    painter.drawImage(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), tinted);
}

void paintMenuBarStrip(QPainter& painter, const QRectF& strip) {
    painter.fillRect(strip, Colours::gray6.color());
    paintTrayPicture(painter, strip.center(), Colours::textPrimary.color());
}

std::string measurementLine(const std::string& label, double contentWidth) {
    return "[snapshot] notch " + label + ": content " + pointText(contentWidth) + " → glass " +
           pointText(NotchRules::pillSize(NotchShape::glass, contentWidth)) + ", notch " +
           pointText(NotchRules::pillSize(NotchShape::notch, contentWidth));
}

void render(const QString& path) {
    for (const Sample& row : samples())
        std::printf("%s\n", measurementLine(row.label, NotchPill::contentWidth(row.message)).c_str());
    std::fflush(stdout);
    Sheet sheet;
    OverlaySnapshot::renderView(sheet, path, sheetWidth);
}

} // namespace roza::NotchSheet
