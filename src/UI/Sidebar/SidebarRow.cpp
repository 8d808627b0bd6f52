/*
 * Paints one sidebar row, works out how much room its title has, and shows a tooltip for a title
 * that doesn't fit. Text widths and laid-out lines are kept in two static tables keyed by text and
 * style, so repeated frames don't measure or lay out again. titleBox and paint each subtract the
 * room for the count and the chevron, so a change to one spacing has to be made in both. The
 * tooltip part remembers which owner it last showed and acts only when that changes.
 */
#include "UI/Sidebar/SidebarRow.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/Kit.h"
#include "kit/Tooltips.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace roza {

namespace {

// The font a title is measured in: the style's size at semibold, medium or regular, with its
// tracking; its design and upper-casing take no part.
QFont measuringFont(const TextStyle& style) {
    // The tracking has to be part of the measuring font: it adds to every letter's advance, and
    // without it a spaced title would measure at the wrong width.
    QFont font = style.measuringFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking());
    return font;
}

// The numbers come first and the text last, so digits or spaces inside a title can't be mistaken
// for part of the style. Colour is absent because it doesn't alter the width.
std::string measuringKey(const QString& text, const TextStyle& style) {
    return std::to_string(style.size) + " " + std::to_string(static_cast<int>(style.weight)) + " " +
           std::to_string(style.trackingEm) + " " + text.toStdString();
}

// The lines rows paint on every frame, laid out once: a text in a style, cut to a width (none for
// a count, which is never cut). Bounded as the width cache is.
const TextStyle::Line& shownLine(const QString& text, const TextStyle& style, std::optional<double> width) {
    // The reference handed back stays good while lines are added, but not once the table is
    // cleared by a later miss. Draw with it at once and don't keep it.
    static std::unordered_map<std::string, TextStyle::Line> lines;
    // The width enters the key in 64ths of a point: 100 gives 6400 and 100.005 rounds to 6400 as
    // well, so tiny differences share a line, while 100.02 gives 6401 and a new one.
    std::string key = std::to_string(static_cast<int>(style.design)) + (style.uppercase ? " upper " : " ") +
                      (width ? std::to_string(std::lround(*width * 64)) : std::string("whole")) + " " +
                      measuringKey(text, style);
    if (auto found = lines.find(key); found != lines.end()) return found->second;
    const QString shown = width && TruncatingLabel::isCut(text, style, *width)
                              ? QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, *width)
                              : text;
    // The table is emptied before the new line goes in. Clearing afterwards would destroy the very
    // line whose reference is returned.
    if (lines.size() > TruncatingLabel::kCacheLimit) lines.clear();
    return lines.emplace(std::move(key), TextStyle::Line(style, shown)).first->second;
}

} // namespace

std::unordered_map<std::string, double>& TruncatingLabel::widthCache() {
    static std::unordered_map<std::string, double> cache;
    return cache;
}

double TruncatingLabel::textWidth(const QString& text, const TextStyle& style) {
    // A hit skips the font metrics altogether. On a miss a table that has grown past the limit is
    // emptied as a whole, not entry by entry.
    const std::string key = measuringKey(text, style);
    auto& cache = widthCache();
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const double width = QFontMetricsF(measuringFont(style)).horizontalAdvance(text);
    if (cache.size() > kCacheLimit) cache.clear();
    cache.emplace(key, width);
    return width;
}

bool TruncatingLabel::isCut(const QString& text, const TextStyle& style, double width) {
    // Half a point of tolerance keeps rounding from shortening a title that fits. With a width of
    // 100, a text of 100.4 stays whole and one of 100.6 is cut.
    return textWidth(text, style) > width + 0.5;
}

void TruncatingLabel::paint(QPainter& painter, const QRectF& box, const QString& text, const TextStyle& style,
                            const QColor& colour) {
    const TextStyle::Line& line = shownLine(text, style, box.width());
    // The clip reaches 4 points above and below the box and 1 to the right, leaving some room
    // around the letters. It is intersected with the clip already set, so a row can't paint
    // outside its list.
    painter.save();
    // A clip on whole pixels keeps the glyphs on the fast road.
    painter.setClipRect(box.adjusted(0, -4, 1, 4).toAlignedRect(), Qt::IntersectClip);
    line.draw(painter, QPointF(box.left(), box.center().y() - style.lineHeight / 2), colour);
    painter.restore();
}

const TextStyle& SidebarRow::titleStyle() {
    // Design and upper-casing are fixed here because the measuring font ignores both; a title
    // drawn otherwise could differ from its measured width.
    static const TextStyle style = [] {
        TextStyle made = TextStyle::body;
        made.weight = TextStyle::Weight::semibold;
        made.design = TextStyle::Design::standard;
        made.uppercase = false;
        return made;
    }();
    return style;
}

const TextStyle& SidebarRow::countStyle() {
    static const TextStyle style = TextStyle::calloutEmphasis;
    return style;
}

// Uses the same style and digit widths as paintLettersLeft, so the room reserved matches what is
// drawn.
double SidebarRow::lettersLeftWidth(int left) { return countStyle().widthWithEqualDigits(QString::number(left)); }

// The number ends at right and is centred vertically on middle; its start is found by subtracting
// its width.
void SidebarRow::paintLettersLeft(QPainter& painter, double right, double middle, int left) {
    // Equal-width digits: the count keeps its place as it goes down.
    const QString number = QString::number(left);
    const TextStyle& style = countStyle();
    style.drawWithEqualDigits(painter,
                              QPointF(right - style.widthWithEqualDigits(number), middle - style.lineHeight / 2),
                              number, Colours::gray9.color());
}

// A muted title is lighter in weight and so has its own width. Measuring and painting must both
// use this style.
const TextStyle& SidebarRow::shownTitleStyle() const {
    static const TextStyle mutedStyle = [] {
        TextStyle made = titleStyle();
        made.weight = TextStyle::Weight::medium;
        return made;
    }();
    return muted ? mutedStyle : titleStyle();
}

// The room left between the glyph and whatever stands at the trailing end. With a frame from 0 to
// 200, leading, spacing and trailing of 8, a 16-point glyph and a one-digit count narrower than
// 16, the title runs from 32 to 192 - (4 + 16 + 8) = 164.
QRectF SidebarRow::titleBox(const QRectF& frame) const {
    double left = frame.left() + leading + glyphSide + spacing;
    double right = frame.right() - trailing;
    if (showsCount()) {
        const double countWidth = std::max(16.0, countStyle().widthWithEqualDigits(QString::number(*count)));
        right -= 4 + countWidth + spacing;
    }
    // Without a count the chevron is painted 3 points further out, so the title gains those 3
    // points.
    if (chevron) right -= kGlyph + spacing - (showsCount() ? 0 : 3);
    // A frame too narrow for its parts gives a width of 0, not a negative one.
    return {left, frame.top(), std::max(0.0, right - left), frame.height()};
}

const ColourToken& SidebarRow::titleColour() const {
    // The first match wins: an ink set on the row, then selected, then muted. A row both selected
    // and muted takes the selected colour.
    if (titleInk) return *titleInk;
    return selected ? Colours::gray12 : muted ? Colours::gray8 : Colours::gray11;
}

const ColourToken* SidebarRow::backing(bool pressed) const {
    // A drop hovering over the row outranks a press, and a press outranks being picked. Null means
    // no fill; being selected alone gives none.
    if (dropHover) return &Colours::fillHover;
    if (pressed) return &Colours::fillPressed;
    if (picked) return &Colours::blue3;
    return nullptr;
}

// The title's colour is handed in, so the caller decides it and titleColour is not consulted here.
void SidebarRow::paint(QPainter& painter, const QRectF& frame, bool pressed, double chevronAngle,
                       const QColor& title) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const ColourToken* fill = backing(pressed))
        painter.fillPath(Shapes::continuousRect(frame, kCorner), fill->color());

    // The glyph.
    const QColor glyphColour = iconColor  ? iconColor->color()
                               : selected ? Colours::primaryInk.color()
                               : muted    ? Colours::gray8.color()
                                          : Colours::secondaryInk.color();
    const QRectF glyph(frame.left() + leading, frame.center().y() - glyphSide / 2 + (iconNudge ? 1 : 0), glyphSide,
                       glyphSide);
    Icon{icon, glyphSide, true}.paint(painter, glyph, glyphColour);

    TruncatingLabel::paint(painter, titleBox(frame), label, shownTitleStyle(), title);

    // The count at the trailing end, then the chevron before it.
    double right = frame.right() - trailing;
    if (showsCount()) {
        const QString number = QString::number(*count);
        // Equal-width digits, so a count that changes keeps its place.
        const double width = countStyle().widthWithEqualDigits(number);
        right -= 4;
        countStyle().drawWithEqualDigits(painter,
                                         QPointF(right - width, frame.center().y() - countStyle().lineHeight / 2),
                                         number, Colours::gray9.color());
        // Moves the edge past the count by the same amounts titleBox subtracts, including the
        // minimum of 16.
        right -= std::max(16.0, width) + spacing;
    }
    if (chevron) {
        const double shift = showsCount() ? 0 : 3; // with no count the chevron sits 3 points further out
        const QRectF box(right + shift - kGlyph, frame.center().y() - kGlyph / 2, kGlyph, kGlyph);
        // Turns the chevron about its own centre: the origin moves there, the painter rotates by
        // degrees, then the origin moves back. The inner save keeps the rotation from reaching the
        // drop line.
        painter.save();
        painter.translate(box.center());
        painter.rotate(chevronAngle);
        painter.translate(-box.center());
        Icon{IconDrawing::sidebarArrow(), kGlyph, true}.paint(painter, box, Colours::mutedInk.color());
        painter.restore();
    }

    // The drop line lies in the gap above or below the row.
    if (dropLine) {
        // Both lines lie outside the frame, 2 points clear of it. For a row from 100 to 128 the
        // line before it covers 96 to 98 and the line after it 130 to 132, so the caller's clip
        // must leave that gap open.
        const double y = *dropLine == DropEdge::before ? frame.top() - 4 : frame.bottom() - 2 + 4;
        const QRectF bar(frame.left() + 4, y, frame.width() - 8, 2);
        painter.fillPath(Shapes::continuousRect(bar, 1), Colours::blue9.color());
    }
    painter.restore();
}

std::optional<SidebarTooltip::Tip> SidebarTooltip::title(const SidebarRow& row, const QRectF& frame,
                                                         std::string owner) {
    // A title that fits gets no tip. The anchor is the title's box in the host widget's
    // coordinates, which point() later maps to the screen.
    if (!row.titleCut(frame)) return std::nullopt;
    return Tip{std::move(owner), row.label, std::nullopt, row.titleBox(frame)};
}

void SidebarTooltip::point(QWidget& host, std::optional<Tip> tip) {
    if (Kit::drawsStill()) return;
    const std::optional<std::string> owner = tip ? std::optional<std::string>(tip->owner) : std::nullopt;
    // Repeated pointer moves over the same owner end here, so the tip isn't started again. It also
    // means that a new text or anchor under the same owner isn't picked up until the owner
    // changes.
    if (owner == owner_) return;
    // Must come before the new owner is stored, since leave() dismisses by the old owner and then
    // clears it.
    leave();
    owner_ = owner;
    if (!tip) return;
    QPointer<QWidget> self(&host);
    // Both rectangles are worked out when the tooltip asks, not now, so they follow a window that
    // has moved. A host that is gone or hidden gives no anchor.
    Tooltips::shared().show(
        tip->owner, tip->text, tip->shortcut,
        [self, anchor = tip->anchor]() -> std::optional<QRectF> {
            if (!self || !self->isVisible()) return std::nullopt;
            return QRectF(self->mapToGlobal(anchor.topLeft()), anchor.size());
        },
        [self]() -> QRectF {
            if (!self || !self->window()) return {};
            QWidget* window = self->window();
            return QRectF(window->mapToGlobal(QPointF(0, 0)), QSizeF(window->size()));
        },
        host.window());
}

void SidebarTooltip::leave() {
    // Dismisses only the tip this object last showed; a second call finds no owner and does
    // nothing.
    if (owner_) Tooltips::shared().leave(*owner_);
    owner_.reset();
}

} // namespace roza
