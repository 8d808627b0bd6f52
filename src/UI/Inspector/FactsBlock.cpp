/*
 * Shows one item's facts as label and value rows, with a source that may be a pressable link or
 * folder, and a Location row with a reveal button and the file's path. setItem turns an item into
 * rows, a source and an optional location, then positions the child widgets and asks for a
 * repaint. Painting, placing, the height and the accessible parts work from that same state and
 * the same row arithmetic, so a change to a row's height or gap has to reach them together. Until
 * an item is set the block paints nothing and has no height.
 */
#include "UI/Inspector/FactsBlock.h"

#include "desktop/OpenInBrowser.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/OpenLink.h"
#include "kit/PaintedParts.h"
#include "kit/Toasts.h"
#include "kit/TooltipAnchor.h"
#include "library/PanelText.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

void showError(const std::string& text) { Toasts::shared().show(text, Toasts::Tone::error, "Got it", 6); }

// One line of text at the leading edge of a box, centred in it, cut where it does not fit.
void drawLine(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text, const QColor& colour,
              Qt::TextElideMode cut, bool underline = false) {
    QFont font = style.font();
    font.setUnderline(underline);
    // The width is held at zero or more because a narrow panel can leave a box with none.
    const QString shown = QFontMetricsF(font).elidedText(text, cut, std::max(0.0, box.width()));
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

// A plain value with equal-width digits, so sizes and dates line up; one too wide for its box is
// cut with an ellipsis as any line is.
void drawValue(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour) {
    const TextStyle& style = TextStyle::calloutEmphasis;
    // Measured with equal-width digits because that is how it will be drawn; the font's ordinary
    // width could differ. The cut version falls back to ordinary digits.
    if (style.widthWithEqualDigits(text) > box.width())
        return drawLine(painter, box, style, text, colour, Qt::ElideRight);
    style.drawWithEqualDigits(painter, QPointF(box.left(), box.center().y() - style.lineHeight / 2), text, colour);
}

void drawFactLabel(QPainter& painter, double y, double height, const QString& text) {
    drawLine(painter, QRectF(0, y, FactsBlock::labelWidth, height), TextStyle::calloutEmphasis, text,
             Colours::textTertiary.color(), Qt::ElideRight);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

const GhostButtonStyle& folderStyle() {
    static const GhostButtonStyle style{{0, 28}, 999, 1, false, true, nullptr};
    return style;
}

const GhostButtonStyle& finderStyle() {
    static const GhostButtonStyle style{{28, 28}, 999, 1, false, true, nullptr};
    return style;
}

} // namespace

void revealInFinder(const std::filesystem::path& path) {
    // With an error code the check answers false for a path that can't be examined instead of
    // throwing, so that case ends in the same message as a missing file.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
        showError("Couldn't find the file");
        return;
    }
    OpenLink::showItems({path}, nullptr);
}

void openSourceLink(const std::string& href) {
    // Judged by how the desktop's opener ends, not by its start.
    const Opened answer = [](bool taken, const std::string&) {
        if (!taken) showError("Couldn't open that link");
    };
    // When the opener answers false at once, the callback is run by hand, so that failure gives
    // the same toast as one reported later.
    if (!openInBrowser(href, answer)) answer(false, std::string());
}

// Draws in three steps: the whole rounded square faintly, its left part again in full colour, then
// the eyes and mouth rubbed out of both.
void FinderFace::paint(QPainter& painter, QPointF topLeft, const QColor& colour) const {
    // The face is drawn in a layer of its own so that the features are holes through both halves,
    // whatever lies under the glyph.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Rounded up to whole device pixels: size 16 at scale 1.5 gives 24, at 1.1 gives 18 from 17.6.
    // At least one pixel keeps the image valid.
    const int pixels = std::max(1, int(std::ceil(size * scale)));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // This painter must end before the layer is drawn, which the enclosing block sees to.
        QPainter face(&layer);
        face.setRenderHint(QPainter::Antialiasing);
        // The shapes below are in an 18 by 18 grid, whatever the pixel count: at 24 pixels one
        // unit covers a third more than a pixel.
        face.scale(pixels / 18.0, pixels / 18.0);
        static const QPainterPath square = [] {
            QPainterPath path;
            path.addRoundedRect(QRectF(2, 2, 14, 14), 3.5, 3.5);
            return path;
        }();
        QColor faint = colour;
        faint.setAlphaF(colour.alphaF() * 0.44);
        face.fillPath(square, faint);
        // The left part's edge slants from x 10.25 at the top to 8.25, then steps out to 9.75 and
        // runs down, which makes the profile's nose. The outline reaches past the square on its
        // other sides, so only this edge shows.
        QPainterPath left;
        left.moveTo(0, 0);
        left.lineTo(10.25, 0);
        left.lineTo(10.25, 2);
        left.lineTo(8.25, 9.75);
        left.lineTo(9.75, 9.75);
        left.lineTo(9.75, 18);
        left.lineTo(0, 18);
        left.closeSubpath();
        // The clip has to be lifted before the features are cut, since the right eye at x 12 and
        // half the mouth lie outside it.
        face.save();
        face.setClipPath(left);
        face.fillPath(square, colour);
        face.restore();
        // From here strokes erase what is in the layer. Only the pen's opacity counts, so black
        // leaves no colour behind.
        face.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        QPen cut(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        cut.setMiterLimit(10);
        QPainterPath features;
        features.moveTo(6, 5.75);
        features.lineTo(6, 7.5);
        features.moveTo(12, 5.75);
        features.lineTo(12, 7.5);
        features.moveTo(5.25, 11.5);
        features.quadTo(9, 14, 12.75, 11.5);
        face.strokePath(features, cut);
    }
    // Set after the drawing, which works in raw pixels. It brings the layer back to its size in
    // points, including where the pixel count was rounded up.
    layer.setDevicePixelRatio(pixels / size);
    painter.drawImage(topLeft, layer);
}

// Makes both source buttons once; setItem decides which is shown. Their painters read the current
// source each time they run, so a new item needs no new buttons.
FactsBlock::FactsBlock(QWidget* parent) : QWidget(parent) {
    setObjectName("panelFacts");
    setAttribute(Qt::WA_NoSystemBackground);
    link_ = new PanelButton(
        [this](QPainter& painter, const QRectF& rect, const PanelButton&) {
            drawLine(painter, rect, TextStyle::calloutEmphasis, qs(source_.label), Colours::gray10.color(),
                     Qt::ElideRight, true);
        },
        [this] { pressSource(); }, this);
    link_->setCursor(Qt::PointingHandCursor);
    folder_ = new GhostButton(
        folderStyle(),
        [this](QPainter& painter, const QRectF& rect) {
            // The 10 points on each side are the 20 that place() adds to the label's width; change
            // them together or the label is cut early.
            drawLine(painter, rect.adjusted(10, 0, -10, 0), TextStyle::bodyEmphasis, qs(source_.label),
                     Colours::gray12.color(), Qt::ElideRight, true);
        },
        this);
    connect(folder_, &QAbstractButton::clicked, this, [this] { pressSource(); });
    finder_ = new GhostButton(
        finderStyle(),
        [](QPainter& painter, const QRectF& rect) {
            FinderFace{16}.paint(painter, rect.center() - QPointF(8, 8), Colours::secondaryInk.color());
        },
        this);
    finder_->setAccessibleName(QStringLiteral("Show in Folder"));
    connect(finder_, &QAbstractButton::clicked, this, [this] {
        if (location_) revealInFinder(*location_);
    });
    // The path is painted by the block itself, so this empty widget lies over it to give the
    // tooltip something to belong to.
    pathTip_ = new QWidget(this);
    pathTip_->setAttribute(Qt::WA_NoSystemBackground);
    // In still drawing no tooltips are made, which is why setItem checks each pointer before
    // updating it. The reveal button's text never changes, so its anchor is not kept.
    if (!Kit::drawsStill()) {
        // Each its control's own.
        linkTip_ = new TooltipAnchor(link_, std::nullopt, std::nullopt);
        folderTip_ = new TooltipAnchor(folder_, std::nullopt, std::nullopt);
        new TooltipAnchor(finder_, QStringLiteral("Show in Folder"), std::nullopt);
        pathTipAnchor_ = new TooltipAnchor(pathTip_, std::nullopt, std::nullopt);
    }
    link_->hide();
    folder_->hide();
    finder_->hide();
    // Each fact as a screen reader reads it: its label, then its value where the block draws it (a
    // source that opens is its button, read in its place after "Source").
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
        // Built afresh from the current rows at each request, with the frames paintEvent uses, so
        // what is read matches what is drawn.
        std::vector<PaintedPart> parts;
        if (!item_) return parts;
        const double valueX = labelWidth + labelGap;
        const double valueWidth = std::max(0.0, width() - valueX);
        const auto text = [&](const QString& id, const QString& name, const QRectF& frame) {
            PaintedPart part;
            part.id = id.toStdString();
            part.name = name;
            part.role = QAccessible::StaticText;
            part.frame = frame;
            parts.push_back(std::move(part));
        };
        for (std::size_t index = 0; index < rows_.size(); ++index) {
            const Row& row = rows_[index];
            const double y = rowTop(index), height = rowHeightAt(index);
            text(QStringLiteral("label.") + row.label, row.label, QRectF(0, y, labelWidth, height));
            QString value = row.value;
            // The source row carries an empty value, so after the button is added no text part
            // follows it and the source is not read twice.
            if (&row == &rows_.front() && sourceButton()) {
                PaintedPart button;
                button.id = "value.Source";
                button.widget = sourceButton();
                parts.push_back(std::move(button));
            } else if (value.isEmpty() && &row == &rows_.front() && source_.kind == PanelSource::Kind::text) {
                value = qs(source_.label);
            }
            if (!value.isEmpty())
                text(QStringLiteral("value.") + row.label, value, QRectF(valueX, y, valueWidth, height));
        }
        if (location_) {
            const double y = rowTop(rows_.size());
            text(QStringLiteral("label.Location"), QStringLiteral("Location"), QRectF(0, y, labelWidth, buttonHeight));
            text(QStringLiteral("value.Location"), qs(PanelText::homeTilde(location_->string())),
                 QRectF(0, y + buttonHeight + 2, width(), pathLineHeight()));
        }
        return parts;
    });
}

FactsBlock::~FactsBlock() = default;

// The rows, source and location must all be in place before the geometry is updated, because the
// height and place() are worked out from them.
void FactsBlock::setItem(const LibraryItem& item, const LibraryReading& reading) {
    item_ = item;
    root_ = reading.root();
    source_ = PanelSource::of(item);
    rows_.clear();
    // Source has to stay first, with an empty value: the height, painting and accessibility code
    // treat the first row as the source. The other rows appear only when the item has something
    // for them.
    rows_.push_back({QStringLiteral("Source"), {}});
    if (const std::optional<std::string> resolution = PanelText::resolution(item))
        rows_.push_back({QStringLiteral("Resolution"), qs(*resolution)});
    if (!item.size.empty()) rows_.push_back({QStringLiteral("Size"), qs(item.size)});
    if (!item.date.empty()) rows_.push_back({QStringLiteral("Added"), qs(item.date)});
    // Cleared first so that an item without a file, or of kind "link", doesn't keep the previous
    // item's path.
    location_.reset();
    if (!item.file.empty() && item.kind != "link") location_ = std::filesystem::path(item.filePath(root_));

    link_->setVisible(source_.kind == PanelSource::Kind::link);
    folder_->setVisible(source_.kind == PanelSource::Kind::file);
    finder_->setVisible(location_.has_value());
    pathTip_->setVisible(location_.has_value());
    if (linkTip_) linkTip_->update(qs(source_.target), std::nullopt);
    if (folderTip_) folderTip_->update(qs(source_.target), std::nullopt);
    if (pathTipAnchor_) pathTipAnchor_->update(location_ ? qs(location_->string()) : QString(), std::nullopt);
    // Named as it reads, the site or the folder; a folder with no name of its own by its whole path.
    // The address or path it stands for is its description, as its tooltip says.
    const QString sourceName = source_.label.empty() ? qs(source_.target) : qs(source_.label);
    link_->setAccessibleName(sourceName);
    folder_->setAccessibleName(sourceName);
    link_->setAccessibleDescription(qs(source_.target));
    folder_->setAccessibleDescription(qs(source_.target));
    updateGeometry();
    // Called directly because a new item may leave the block's size unchanged, and then no resize
    // would move the buttons.
    place();
    update();
}

std::vector<QString> FactsBlock::labels() const {
    std::vector<QString> out;
    for (const Row& row : rows_) out.push_back(row.label);
    if (location_) out.push_back(QStringLiteral("Location"));
    return out;
}

QWidget* FactsBlock::sourceButton() const {
    if (source_.kind == PanelSource::Kind::link) return link_;
    if (source_.kind == PanelSource::Kind::file) return folder_;
    return nullptr;
}

// Shared by both source buttons; with no item, or a plain text source, it does nothing.
void FactsBlock::pressSource() {
    if (!item_) return;
    if (source_.kind == PanelSource::Kind::link) openSourceLink(source_.target);
    // A folder source shows the item's own file in the library, not the folder it came from.
    else if (source_.kind == PanelSource::Kind::file)
        revealInFinder(item_->filePath(root_));
}

double FactsBlock::pathLineHeight() const { return TextStyle::calloutEmphasis.lineHeight; }

// Only a folder source makes the first row taller, to fit its button.
double FactsBlock::rowHeightAt(std::size_t index) const {
    return index == 0 && source_.kind == PanelSource::Kind::file ? buttonHeight : rowHeight;
}

// An index equal to the number of rows gives the top of the Location row. With a folder source,
// row 2 starts at top + buttonHeight + rowHeight + 2 * rowSpacing.
double FactsBlock::rowTop(std::size_t index) const {
    double y = top;
    for (std::size_t before = 0; before < index && before < rows_.size(); ++before)
        y += rowHeightAt(before) + rowSpacing;
    return y;
}

int FactsBlock::heightForWidth(int) const {
    if (!item_) return 0;
    // rowTop counts a gap after the last row; it is taken off here and put back only when Location
    // follows. The width plays no part, as lines are cut rather than wrapped.
    double height = rowTop(rows_.size()) - rowSpacing;
    if (location_) height += rowSpacing + buttonHeight + 2 + pathLineHeight();
    return int(std::ceil(height + bottom));
}

QSize FactsBlock::sizeHint() const { return {248, heightForWidth(248)}; }

void FactsBlock::resizeEvent(QResizeEvent*) { place(); }

void FactsBlock::place() {
    const double valueX = labelWidth + labelGap;
    const double valueWidth = std::max(0.0, width() - valueX);
    // The source row is the first.
    const QRectF sourceRow(valueX, top, valueWidth, rowHeightAt(0));
    // The link is as wide as its text, so the empty space beside it isn't clickable. A 70.3-point
    // label gives 71, or 60 where only 60 are free.
    const double linkWidth = std::min(
        valueWidth, std::ceil(QFontMetricsF(TextStyle::calloutEmphasis.font()).horizontalAdvance(qs(source_.label))));
    link_->setGeometry(QRectF(sourceRow.left(), sourceRow.top(), linkWidth, sourceRow.height()).toAlignedRect());
    QFont folderFont = TextStyle::bodyEmphasis.font();
    // The same label in the folder button gives 71 + 20 = 91 points, again held to the free width.
    const double folderWidth =
        std::min(valueWidth, std::ceil(QFontMetricsF(folderFont).horizontalAdvance(qs(source_.label))) + 20);
    folder_->setGeometry(
        QRectF(sourceRow.left(), sourceRow.center().y() - buttonHeight / 2, folderWidth, buttonHeight).toAlignedRect());
    if (location_) {
        const double locationTop = rowTop(rows_.size());
        finder_->setGeometry(QRectF(width() - buttonHeight, locationTop, buttonHeight, buttonHeight).toAlignedRect());
        // The 2-point gap under the button is repeated in the height, the painting and the
        // accessible frames, and has to agree in all of them.
        pathTip_->setGeometry(QRectF(0, locationTop + buttonHeight + 2, width(), pathLineHeight()).toAlignedRect());
    }
}

void FactsBlock::paintEvent(QPaintEvent*) {
    if (!item_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double valueX = labelWidth + labelGap;
    const double valueWidth = std::max(0.0, width() - valueX);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const Row& row = rows_[index];
        const double y = rowTop(index), height = rowHeightAt(index);
        drawFactLabel(painter, y, height, row.label);
        // For a link or folder source neither branch draws anything, because the button paints its
        // own label there.
        if (!row.value.isEmpty())
            drawValue(painter, QRectF(valueX, y, valueWidth, height), row.value, Colours::gray10.color());
        else if (index == 0 && source_.kind == PanelSource::Kind::text)
            drawLine(painter, QRectF(valueX, y, valueWidth, height), TextStyle::calloutEmphasis, qs(source_.label),
                     Colours::gray10.color(), Qt::ElideRight);
    }
    if (location_) {
        const double y = rowTop(rows_.size());
        drawFactLabel(painter, y, buttonHeight, QStringLiteral("Location"));
        // Cut in the middle so that both the start of the path and the file's name stay readable.
        drawLine(painter, QRectF(0, y + buttonHeight + 2, width(), pathLineHeight()), TextStyle::calloutEmphasis,
                 qs(PanelText::homeTilde(location_->string())), Colours::gray10.color(), Qt::ElideMiddle);
    }
}

} // namespace roza
