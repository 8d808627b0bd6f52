/*
 * Draws sample notices on one sheet, the tab in the left column and the glass in the right, and
 * writes their measured widths as text lines. render says the measurements, then builds a Sheet
 * and passes it to the snapshot renderer. Inside the Sheet a single walk, layOut, works out each
 * position and hands it to callbacks; painting and the accessible parts both use that walk, so
 * what is described lies where it is drawn. The height is worked out separately from the same
 * spacings, and must be kept in step with the walk.
 */
#include "UI/Notch/NotchSheet.h"

#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/OverlaySnapshot.h"
#include "kit/PaintedParts.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <functional>

namespace roza::NotchSheet {

namespace {

using Kind = NotchMessage::Kind;

constexpr double margin = 24;
constexpr double columnWidth = 380;
constexpr double wellHeight = 80;
constexpr double sheetWidth = 1236;
// Stages of the arrival, the last one past 1 to show the spring's overshoot. sheetHeight counts
// these as a literal 4, so adding or removing one means changing it there too.
const double growths[] = {0.15, 0.4, 0.7, 1.05};

// Stands for the saved item's picture in the samples; drawn, never read from a file.
const char* const samplePicture = "sample picture";

NotchMessage sample(Kind kind, std::string title, std::string subtitle, bool picture, bool undone = false) {
    return sampleMessage(kind, std::move(title), std::move(subtitle), picture, undone);
}

// Rounds to the nearest whole number, halves away from zero: 246.5 becomes "247".
std::string wholeText(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }
// The decimal is fixed text after a rounded number, so 246.4 reads "246.0".
std::string pointText(double value) { return wholeText(value) + ".0"; }

class Sheet : public QWidget {
public:
    // The members have to be filled before the body runs, because sheetHeight reads the number of
    // samples and the bar's thickness.
    Sheet() : samples_(samples()), picture_(OverlaySnapshot::samplePicture()), bar_(menuBarThickness()) {
        setFixedHeight(int(std::ceil(sheetHeight())));
        // The parts come from a function, not a stored list, so they are laid out for the width
        // the widget has when it is called.
        PaintedParts::expose(this, QAccessible::Pane, QString(), [this] { return accessibleParts(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), Colours::card.color());
        // The callbacks receive finished frames and decide no positions themselves; a change of
        // layout belongs in layOutColumn.
        layOut(
            [&](const TextStyle& style, const ColourToken& colour, const QRectF& frame, const std::string& line) {
                painter.setFont(style.font());
                painter.setPen(colour.color());
                painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(line));
            },
            [&](const QRectF& strip) { paintMenuBarStrip(painter, strip); },
            [&](const Pill& shown) { pill(painter, shown); });
    }

private:
    // One pill drawn in its well: its top centre `top` below the well's top, grown to `progress`.
    struct Pill {
        QRectF well;
        // Borrowed from samples_, which the Sheet owns and does not change after construction.
        const NotchMessage* message;
        NotchShape shape;
        double width;
        double progress;
        double top;
    };
    using Text = std::function<void(const TextStyle&, const ColourToken&, const QRectF&, const std::string&)>;

    // The sum of what layOutColumn steps through for one sample after its 8 point gap: the
    // caption, 4 points, the menu bar strip and the well. growthHeight leaves out the strip, as
    // the growing pills have none.
    double rowHeight() const { return TextStyle::callout.lineHeight + 4 + bar_ + wellHeight; }
    double growthHeight() const { return TextStyle::callout.lineHeight + 4 + wellHeight; }
    // Both margins, the column's title, then each sample and each growing stage with its gap. If
    // this falls behind layOutColumn the last wells are cut off at the bottom; if it runs ahead
    // the sheet ends in empty space.
    double sheetHeight() const {
        return 2 * margin + TextStyle::bodyEmphasis.lineHeight + double(samples_.size()) * (8 + rowHeight()) +
               4 * (8 + growthHeight());
    }

    // The two columns, top to bottom: each text, menu bar strip and pill at its frame.
    void layOut(const Text& text, const std::function<void(const QRectF&)>& strip,
                const std::function<void(const Pill&)>& pill) const {
        const double contentWidth = 2 * columnWidth + margin;
        // Centres the columns, but never closer to the left edge than the margin. They take 2 *
        // 380 + 24 = 784, so a sheet 1236 wide starts them at 226.
        const double left = std::max(margin, (width() - contentWidth) / 2);
        // The tab is named as the settings name it on this desktop, which has no menu bar icon.
        layOutColumn(left, "Tab — at the top of the screen", NotchShape::notch, text, strip, pill);
        layOutColumn(left + columnWidth + margin, "Floating glass — when chosen", NotchShape::glass, text, strip, pill);
    }

    void layOutColumn(double x, const std::string& title, NotchShape shape, const Text& text,
                      const std::function<void(const QRectF&)>& strip,
                      const std::function<void(const Pill&)>& pill) const {
        // A running position that the line helper below moves on by itself; strips and wells have
        // to be added by hand after they are placed.
        double y = margin;
        const auto line = [&](const TextStyle& style, const ColourToken& colour, const std::string& words) {
            text(style, colour, QRectF(x, y, columnWidth, style.lineHeight), words);
            y += style.lineHeight;
        };
        line(TextStyle::bodyEmphasis, Colours::textPrimary, title);
        for (const Sample& row : samples_) {
            y += 8;
            const double content = NotchPill::contentWidth(row.message);
            // A drop notice is shown as a tab in both columns, so its width and top offset must
            // come from rowShape and not from the column's shape.
            const NotchShape rowShape = row.message.kind == Kind::catchDrop ? NotchShape::notch : shape;
            const double width = NotchRules::pillSize(rowShape, content);
            line(TextStyle::callout, Colours::textSecondary,
                 row.label + ": content " + wholeText(content) + " → pill " + wholeText(width));
            y += 4;
            strip(QRectF(x, y, columnWidth, bar_));
            // The well starts right under the strip, and the top offset then sets the pill within
            // it: 0 for the tab, 6 for the glass.
            pill({QRectF(x, y + bar_, columnWidth, wellHeight), &row.message, rowShape, width, 1,
                  NotchPill::topOffset(rowShape)});
            y += bar_ + wellHeight;
        }
        // The growing stages reuse the first sample, so the list must not be empty, and whichever
        // sample comes first is the one shown growing.
        const NotchMessage& first = samples_.front().message;
        const double firstWidth = NotchRules::pillSize(shape, NotchPill::contentWidth(first));
        for (double growth : growths) {
            y += 8;
            // The tiny addition guards the floor against binary fractions: 0.29 * 100 comes out
            // just under 29 and would otherwise read 28.
            line(TextStyle::callout, Colours::textSecondary,
                 "growing: " + std::to_string(static_cast<int>(std::floor(growth * 100 + 1e-9))) + " %");
            y += 4;
            // No top offset here, so the glass too settles at the very top of its well.
            pill({QRectF(x, y, columnWidth, wellHeight), &first, shape, firstWidth, growth, 0});
            y += wellHeight;
        }
    }

    void pill(QPainter& painter, const Pill& shown) const {
        painter.save();
        // Keeps a pill from painting over its neighbours. Glass at 15 % sits 72 * 0.85 = 61.2
        // points above its place, mostly outside the well.
        painter.setClipRect(shown.well);
        painter.fillRect(shown.well, Colours::gray4.color());
        NotchPill::Look look;
        look.shape = shown.shape;
        look.width = shown.width;
        look.progress = shown.progress;
        // The message's path merely says that there is a picture; the pixels come from the one
        // image shared by all samples.
        if (shown.message->thumb) look.thumb = picture_;
        NotchPill::paint(painter, QPointF(shown.well.center().x(), shown.well.top() + shown.top), *shown.message, look);
        painter.restore();
    }

    // The texts, then each fully grown pill's words (a pill still growing shows none yet).
    std::vector<PaintedPart> accessibleParts() const {
        std::vector<PaintedPart> parts;
        const auto add = [&](PaintedPart part) {
            // The number of parts so far goes in front, giving "0/text", "1/text" and so on, so
            // parts of the same kind still have distinct ids. It must be read before the part is
            // added.
            part.id = std::to_string(parts.size()) + "/" + part.id;
            parts.push_back(std::move(part));
        };
        layOut(
            [&](const TextStyle&, const ColourToken&, const QRectF& frame, const std::string& line) {
                PaintedPart part;
                part.id = "text";
                part.name = QString::fromStdString(line);
                part.role = QAccessible::StaticText;
                part.frame = frame;
                add(std::move(part));
            },
            [](const QRectF&) {},
            [&](const Pill& shown) {
                // The stages at 15, 40 and 70 % are left out, while the one at 105 % counts as
                // fully grown and is described.
                if (shown.progress < 1) return;
                // The same point pill() paints from; a difference would move the described frames
                // off the drawn ones.
                const QPointF top(shown.well.center().x(), shown.well.top() + shown.top);
                for (PaintedPart& part : NotchPanel::partsOf(*shown.message, shown.shape, top, shown.width))
                    add(std::move(part));
            });
        return parts;
    }

    std::vector<Sample> samples_;
    QImage picture_;
    double bar_;
};

} // namespace

std::vector<Sample> samples() {
    NotchMessage colour = sample(Kind::notice, "Copied #3B6FE4", "", false);
    // Resolved when samples() runs, so the swatch follows the appearance in force at that moment.
    const SRGB blue = Colours::blue9.resolve(Appearances::current());
    colour.color = NotchColour{blue.red, blue.green, blue.blue, blue.alpha};
    // This order is the order of the rows and of the printed lines. The first entry is also the
    // one the sheet shows growing.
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

// Sets the fields that choose what the pill draws: a thumb path selects the picture mark, and
// undone takes Undo away from a save.
NotchMessage sampleMessage(Kind kind, std::string title, std::string subtitle, bool picture, bool undone) {
    NotchMessage message = NotchMessage::of(kind, std::move(title), std::move(subtitle));
    if (picture) message.thumb = std::filesystem::path(samplePicture);
    // Other kinds keep the itemID that NotchMessage::of gave them.
    if (kind == Kind::saved) message.itemID = "x";
    message.undone = undone;
    message.serial = 0;
    return message;
}

double menuBarThickness() {
    // With no primary screen the height is taken as 0, which leads to the same default as a screen
    // that reports no bar. The result is therefore never that zero, and the strip keeps some
    // height.
    const double height =
        QGuiApplication::primaryScreen() ? NotchWindow::menuBarHeight(*QGuiApplication::primaryScreen()) : 0;
    return height > 0 ? height : NotchRules::defaultBarHeight;
}

void paintTrayPicture(QPainter& painter, const QPointF& centre, const QColor& tint) {
    const QString tray = QString::fromStdString(Kit::resourceFolder()) + "/tray-template.png";
    // Without the picture nothing is drawn, and the strip stays a plain bar.
    if (!QFileInfo(tray).isFile()) return;
    // Asked for at 36 pixels and drawn 18 points wide, to stay sharp at two pixels per point. The
    // format carries the alpha that the tinting below depends on.
    QImage tinted = QIcon(tray).pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tinter(&tinted);
    // Fills with the tint but keeps the picture's own alpha, so its shape stays and its colours
    // are replaced.
    tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tinter.fillRect(tinted.rect(), tint);
    // Painting on the image has to finish before it is drawn elsewhere.
    tinter.end();
    painter.drawImage(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), tinted);
}

void paintMenuBarStrip(QPainter& painter, const QRectF& strip) {
    painter.fillRect(strip, Colours::gray6.color());
    paintTrayPicture(painter, strip.center(), Colours::textPrimary.color());
}

// Takes the bare content width and works out both pill widths from it, so one line gives the sizes
// for both shapes. A drop notice gets a glass width here too, although the sheet draws it as a
// tab.
std::string measurementLine(const std::string& label, double contentWidth) {
    return "[snapshot] notch " + label + ": content " + pointText(contentWidth) + " → glass " +
           pointText(NotchRules::pillSize(NotchShape::glass, contentWidth)) + ", notch " +
           pointText(NotchRules::pillSize(NotchShape::notch, contentWidth));
}

void render(const QString& path) {
    // The widths are said before the sheet is built, so the lines do not depend on the picture
    // being written. The Sheet makes its own list of samples.
    for (const Sample& row : samples()) RunEnd::say(measurementLine(row.label, NotchPill::contentWidth(row.message)));
    Sheet sheet;
    OverlaySnapshot::renderView(sheet, path, sheetWidth);
}

} // namespace roza::NotchSheet
