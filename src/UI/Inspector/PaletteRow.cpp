/*
 * Draws a picture's colours as round swatches and copies the one that is clicked.
 * PaletteRow::setItem rebuilds the swatches only when the list of colours differs, then hands each
 * its ticked state and positions it. A click travels from the swatch's release handler through its
 * stored action to PaletteRow::copy, which records the pick, updates the ticks and then writes the
 * clipboard. The row owns the pick; a swatch's own flag only mirrors it for painting and for its
 * accessible name.
 */
#include "UI/Inspector/PaletteRow.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/Kit.h"
#include "kit/Toasts.h"
#include "kit/TooltipAnchor.h"
#include "library/PanelText.h"
#include "UI/Inspector/plain/PanelLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace roza {

ColourSwatch::ColourSwatch(std::string hex, std::function<void()> action, QWidget* parent)
    : QWidget(parent), hex_(std::move(hex)), action_(std::move(action)) {
    setFixedSize(int(diameter), int(diameter));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    // Activation through accessibility runs the action directly, without the press and circle
    // checks of the mouse handlers.
    AccessibleRole::set(this, QAccessible::Button, {[this] {
                            if (action_) action_();
                        }});
    const QString copyText = QString::fromStdString(PanelText::copiedColour(hex_));
    if (!Kit::drawsStill()) tip_ = new TooltipAnchor(this, copyText, std::nullopt);
    relabel();
}

ColourSwatch::~ColourSwatch() = default;

void ColourSwatch::setPicked(bool picked) {
    if (picked == picked_) return;
    picked_ = picked;
    relabel();
    update();
}

void ColourSwatch::relabel() {
    const QString copyText = QString::fromStdString(PanelText::copiedColour(hex_));
    setAccessibleName((picked_ ? QStringLiteral("Selected · Copy ") : QStringLiteral("Copy ")) + copyText);
}

const ColourToken& ColourSwatch::tickColour() const {
    return PanelText::isLight(hex_) ? Colours::onLight : Colours::onFill;
}

bool ColourSwatch::onCircle(QPointF point) const {
    const QPointF centre(diameter / 2, diameter / 2);
    const QPointF d = point - centre;
    // Compares squared distances, so the limit is 22 * 22 / 4 = 121. The point (2, 2) is 9 off on
    // both axes, giving 162, so the square's corners don't count.
    return d.x() * d.x() + d.y() * d.y() <= diameter * diameter / 4;
}

void ColourSwatch::mousePressEvent(QMouseEvent* event) {
    pressing_ = event->button() == Qt::LeftButton && onCircle(event->position());
    if (!pressing_) return event->ignore();
    event->accept();
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both press and release on the circle; dragging off before letting go cancels
    // it.
    const bool click = pressing_ && event->button() == Qt::LeftButton && onCircle(event->position());
    pressing_ = false;
    if (!click) return event->ignore();
    event->accept();
    if (action_) action_();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    const auto channels = PanelText::rgb(hex_);
    painter.setPen(Qt::NoPen);
    // A text that yields no channels is painted grey rather than left out.
    painter.setBrush(channels ? QColor((*channels)[0], (*channels)[1], (*channels)[2]) : Colours::gray3.color());
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Colours::panelHairline.color(), 1));
    // Inset by half the pen's width, so the 1-point outline stays inside the widget's 22 points.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!picked_) return;
    // An L of a 4-point upright and a 7-point foot, turned a quarter back, raised 2 points.
    QPainterPath tick;
    tick.moveTo(-3.5, -2);
    tick.lineTo(-3.5, 2);
    tick.lineTo(3.5, 2);
    QTransform place;
    // The path is centred on the origin and is rotated before it is moved, so it turns about its
    // own middle, which lands at (11, 9).
    place.translate(circle.center().x(), circle.center().y() - 2);
    place.rotate(-45);
    painter.strokePath(place.map(tick), QPen(tickColour().color(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

PaletteRow::PaletteRow(QWidget* parent) : QWidget(parent) {
    setObjectName("panelPalette");
    setAttribute(Qt::WA_NoSystemBackground);
}

PaletteRow::~PaletteRow() = default;

void PaletteRow::setItem(const LibraryItem& item) {
    // The same item set again keeps its tick; only another id clears it.
    if (itemId_ != item.id) picked_.reset();
    itemId_ = item.id;
    std::vector<std::string> colours;
    if (item.kind == "image") colours = PanelText::swatches(item.palette);
    if (colours != colours_) {
        colours_ = std::move(colours);
        for (ColourSwatch* swatch : swatches_) delete swatch;
        swatches_.clear();
        for (const std::string& hex : colours_) {
            auto* swatch = new ColourSwatch(
                hex, [this, hex] { copy(hex); }, this);
            // A child added to a parent that is already visible stays hidden until shown.
            swatch->show();
            swatches_.push_back(swatch);
        }
        updateGeometry();
    }
    // Runs for reused swatches too: two items with equal palettes share them, and the old tick
    // must go.
    for (ColourSwatch* swatch : swatches_) swatch->setPicked(picked_ == swatch->hex());
    place();
}

void PaletteRow::copy(const std::string& hex) {
    // Set before the clipboard is tried, so the tick appears even when the copy is refused.
    picked_ = hex;
    for (ColourSwatch* swatch : swatches_) swatch->setPicked(swatch->hex() == hex);
    const QString text = QString::fromStdString(PanelText::copiedColour(hex));
    QClipboard* clipboard = QApplication::clipboard();
    // Once cleared, the same text left by an earlier copy can't pass the check below as a success.
    clipboard->clear();
    clipboard->setText(text);
    // A clipboard cannot say no here: one that does not read back what was just set refused it.
    if (clipboard->text() != text) Toasts::shared().show("Couldn't copy the colour", Toasts::Tone::error, "Got it", 6);
}

namespace {

std::vector<FlowRow::Size> swatchSizes(std::size_t count) {
    return std::vector<FlowRow::Size>(count, {ColourSwatch::diameter, ColourSwatch::diameter});
}

} // namespace

int PaletteRow::heightForWidth(int width) const {
    if (colours_.empty()) return 0;
    const FlowRow flow{spacing, std::nullopt};
    // Rounded up so a fractional height doesn't cut off the last line.
    return int(std::ceil(section_.height(flow.sizeThatFits(swatchSizes(colours_.size()), double(width)).height)));
}

QSize PaletteRow::sizeHint() const { return {248, heightForWidth(248)}; }

void PaletteRow::resizeEvent(QResizeEvent*) { place(); }

void PaletteRow::place() {
    // Must use the same spacing and sizes as heightForWidth, or the swatches would not fit the
    // height it reports.
    const FlowRow flow{spacing, std::nullopt};
    const FlowRow::Arrangement arranged = flow.arrange(swatchSizes(swatches_.size()), width());
    for (std::size_t i = 0; i < swatches_.size() && i < arranged.positions.size(); ++i)
        swatches_[i]->move(int(std::lround(arranged.positions[i].width)),
                           int(std::lround(section_.contentTop() + arranged.positions[i].height)));
}

void PaletteRow::paintEvent(QPaintEvent*) {
    if (colours_.empty()) return;
    QPainter painter(this);
    section_.paintLabel(painter, QPointF(0, 0), width());
}

} // namespace roza
