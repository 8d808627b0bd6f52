/*
 * Draws menu entries into frames handed to it and measures the width they would like, keeping no
 * state between calls. Both painting and measuring visit the entry's variant, and for item rows
 * both rest on the same choice of leading and trailing content. The margins and gaps are written
 * out once for painting and once for measuring, so a spacing changed in one must change in the
 * other, or titles get cut in a card sized to fit them. A row is laid out from its two ends
 * inward: the lead and the end detail take their room first, and the title gets what remains.
 */
#include "kit/menu/MenuRows.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double margin = 8;
constexpr double leadingBox = 20;
constexpr double arrowSize = 16;
constexpr double arrowPull = 6; // the flyout arrow reaches this far into the row's right margin

TextStyle titleStyle(const MenuItem& item) {
    return item.role == MenuItem::Role::destructive ? TextStyle::bodyEmphasis.withWeight(TextStyle::Weight::semibold)
                                                    : TextStyle::bodyEmphasis;
}

TextStyle shortcutStyle() { return TextStyle::callout.withWeight(TextStyle::Weight::medium); }

// One line of text, vertically centred in `box`, cut with an ellipsis at `mode` when too long.
void line(QPainter& painter, const TextStyle& style, const QString& text, const QRectF& box, const QColor& colour,
          Qt::TextElideMode mode = Qt::ElideRight) {
    if (box.width() <= 0) return;
    QString shown = text;
    // The 0.01 of slack keeps a text whose box was sized from its own measured width from being
    // elided over a rounding error.
    if (style.width(text) > box.width() + 0.01) shown = QFontMetricsF(style.font()).elidedText(text, mode, box.width());
    // The line box is centred on the box's middle whatever the box's height: a line height of 20
    // in a row 32 high starts 6 below the row's top.
    QRectF lineBox(box.x(), box.center().y() - style.lineHeight / 2, box.width(), style.lineHeight);
    style.draw(painter, lineBox, shown, colour);
}

// A value or a shortcut at a row's end: one line at its own width, its digits of equal width.
void trailingLine(QPainter& painter, const TextStyle& style, const QString& text, const QRectF& box,
                  const QColor& colour) {
    // Only the box's left edge and middle are used. Nothing is cut here, so the caller has to have
    // kept the text's full width free.
    style.drawWithEqualDigits(painter, QPointF(box.x(), box.center().y() - style.lineHeight / 2), text, colour);
}

// One line from the top of `box`.
void lineAtTop(QPainter& painter, const TextStyle& style, const QString& text, const QRectF& box,
               const QColor& colour) {
    if (box.width() <= 0) return;
    QString shown = text;
    if (style.width(text) > box.width() + 0.01)
        shown = QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, box.width());
    style.draw(painter, QRectF(box.x(), box.y(), box.width(), style.lineHeight), shown, colour);
}

void roundedFill(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
    painter.fillPath(Shapes::continuousRect(rect, radius), colour);
}

// Room the end detail needs, chosen by the same trailingOf() that paint() switches on. That choice
// is what makes the dereferences valid: the value and shortcut cases are reached only when those
// fields are set.
double trailingWidth(const MenuItem& item) {
    switch (MenuRowView::trailingOf(item)) {
    case MenuRowView::Trailing::view:
        return item.trailing->idealSize().width();
    case MenuRowView::Trailing::arrow:
        // A value may stand before the arrow, and no gap is added between them: a value 30 wide
        // takes 30 + 16 = 46.
        return (item.value ? TextStyle::callout.widthWithEqualDigits(*item.value) : 0) + arrowSize;
    case MenuRowView::Trailing::tick:
        return MenuTick::size;
    case MenuRowView::Trailing::value:
        return TextStyle::callout.widthWithEqualDigits(*item.value);
    case MenuRowView::Trailing::shortcut:
        return shortcutStyle().widthWithEqualDigits(*item.shortcut);
    case MenuRowView::Trailing::none:
        return 0;
    }
    return 0;
}

} // namespace

namespace MenuRowView {

// The order decides what a row gives up. A row with children shows its arrow even when it is on,
// and a row that is on shows the tick in place of its value or shortcut. Only the arrow case still
// draws a value beside it.
Trailing trailingOf(const MenuItem& item) {
    if (item.trailing) return Trailing::view;
    if (item.hasChildren()) return Trailing::arrow;
    if (item.isOn) return Trailing::tick;
    if (item.value) return Trailing::value;
    if (item.shortcut) return Trailing::shortcut;
    return Trailing::none;
}

Leading leadingOf(const MenuItem& item) {
    if (item.leading) return Leading::view;
    if (item.icon) return Leading::icon;
    return Leading::none;
}

double opacityOf(const MenuItem& item) { return item.isEnabled ? 1.0 : 0.45; }

// The destructive red comes first, so it holds for a disabled row too. Any other disabled row
// stays in secondary ink even when it is on, current or open.
QColor iconColour(const MenuItem& item, bool lit, bool open) {
    if (item.role == MenuItem::Role::destructive) return Colours::red11.color();
    if (item.isEnabled && (lit || item.isOn || item.isCurrent || open)) return Colours::primaryInk.color();
    return Colours::secondaryInk.color();
}

QColor titleColour(const MenuItem& item) {
    return item.role == MenuItem::Role::destructive ? Colours::red11.color() : Colours::gray12.color();
}

bool hasBackground(const MenuItem& item) { return item.isOn || item.isCurrent; }

void paint(QPainter& painter, const MenuItem& item, const QRectF& frame, bool lit, bool open) {
    painter.save();
    // Multiplied into the opacity already set, so a disabled row fades along with its card: at a
    // card opacity of 0.5 it is drawn at 0.5 × 0.45 = 0.225.
    painter.setOpacity(painter.opacity() * opacityOf(item));
    if (hasBackground(item)) roundedFill(painter, frame, 8, Colours::menuCardBorder.color());

    // The running left edge of the content. In a frame starting at 0 the lead's box spans 8 to 28
    // and the title starts at 36; without a lead the title starts at 8.
    double x = frame.left() + margin;
    const double mid = frame.center().y();
    const QRectF leadBox(x, mid - leadingBox / 2, leadingBox, leadingBox);
    switch (leadingOf(item)) {
    case Leading::view:
        item.leading->paint(painter, leadBox);
        x += leadingBox + 8;
        break;
    case Leading::icon:
        item.icon->draw(painter, leadBox, iconColour(item, lit, open), true);
        x += leadingBox + 8;
        break;
    case Leading::none:
        break;
    }

    const double tw = trailingWidth(item);
    const Trailing trailing = trailingOf(item);
    // With the frame's right edge at 200 the end detail stops at 192, but an arrow row's stops at
    // 198, which puts the arrow's box at 182 to 198.
    double right = frame.right() - margin + (trailing == Trailing::arrow ? arrowPull : 0);
    const double trailStart = right - tw;
    // The gap of 8 before the end detail is kept even when there is none, and idealWidth() counts
    // it too. In a row too narrow for both ends the width is held at 0, and line() then draws no
    // title.
    line(painter, titleStyle(item), item.title,
         QRectF(x, frame.top(), std::max(0.0, trailStart - 8 - x), frame.height()), titleColour(item));

    switch (trailing) {
    case Trailing::view:
        item.trailing->paint(painter, QRectF(trailStart, frame.top(), tw, frame.height()));
        break;
    case Trailing::arrow: {
        // A value beside the arrow starts where the whole end detail starts, so it ends exactly
        // where the arrow's box begins.
        if (item.value) {
            const double vw = TextStyle::callout.widthWithEqualDigits(*item.value);
            trailingLine(painter, TextStyle::callout, *item.value,
                         QRectF(trailStart, frame.top(), vw + 1, frame.height()), Colours::gray10.color());
        }
        IconDrawing::menuArrow().draw(painter, QRectF(right - arrowSize, mid - arrowSize / 2, arrowSize, arrowSize),
                                      Colours::mutedInk.color(), true);
        break;
    }
    case Trailing::tick:
        MenuTick::paint(painter, QPointF(right - MenuTick::size / 2, mid));
        break;
    case Trailing::value:
        // The item's own value colour applies only to a value standing alone; beside an arrow the
        // value is always gray10.
        trailingLine(painter, TextStyle::callout, *item.value, QRectF(trailStart, frame.top(), tw + 1, frame.height()),
                     item.valueColor ? item.valueColor->color() : Colours::gray10.color());
        break;
    case Trailing::shortcut:
        trailingLine(painter, shortcutStyle(), *item.shortcut, QRectF(trailStart, frame.top(), tw + 1, frame.height()),
                     item.role == MenuItem::Role::destructive ? Colours::red11.color() : Colours::gray10.color());
        break;
    case Trailing::none:
        break;
    }
    painter.restore();
}

// The inverse of paint()'s layout. A title 100 wide with an icon and no end detail gives 16 + 100
// + 8 + 28 = 152; painted at that width, the title runs from 36 to 152 - 8 - 8 = 136, its full
// 100. An arrow row asks for 6 less, since its arrow reaches into the right margin.
double idealWidth(const MenuItem& item) {
    double w = 2 * margin + titleStyle(item).width(item.title) + 8 + trailingWidth(item);
    if (trailingOf(item) == Trailing::arrow) w -= arrowPull;
    if (leadingOf(item) != Leading::none) w += leadingBox + 8;
    return w;
}

} // namespace MenuRowView

namespace MenuTick {

// The pen, brush and antialiasing hint are changed for the disc, so the painter's state is saved
// and put back for whatever the caller draws next.
void paint(QPainter& painter, QPointF centre) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::menuTickFill.color());
    painter.drawEllipse(centre, size / 2, size / 2);
    // The mark's box is 10 wide inside the disc of 16 and is lifted by half a point: with the
    // centre at y = 20 it spans 14.5 to 24.5.
    IconDrawing::check().draw(painter, QRectF(centre.x() - 5, centre.y() - 5 - 0.5, 10, 10),
                              Colours::menuTickInk.color(), true);
    painter.restore();
}

} // namespace MenuTick

namespace MenuSearchField {

// Uses the same slack as line(), so both agree on whether the words fit. The width can be negative
// in a field narrower than its margins and glyph, hence the floor at 0 before eliding.
QString shownWords(const QString& words, double width) {
    if (TextStyle::bodyEmphasis.width(words) <= width + 0.01) return words;
    return QFontMetricsF(TextStyle::bodyEmphasis.font()).elidedText(words, Qt::ElideLeft, std::max(0.0, width));
}

void paint(QPainter& painter, const QString& words, const QRectF& frame) {
    painter.save();
    roundedFill(painter, frame, 8, Colours::menuCardBorder.color());
    const double mid = frame.center().y();
    const double x = frame.left() + margin;
    IconDrawing::search().draw(painter, QRectF(x, mid - 10, 20, 20), Colours::secondaryInk.color(), true);
    const double textX = x + 20 + 8;
    // The margins, glyph and gap take 8 + 20 + 8 + 8 = 44, so a field 200 wide leaves 156 for the
    // words.
    const double width = frame.right() - margin - textX;
    // The words arrive already cut to this width. Eliding on the left is passed on as well, so
    // that if line() still had to cut them, the end being typed would stay in view.
    line(painter, TextStyle::bodyEmphasis, shownWords(words, width), QRectF(textX, frame.top(), width, frame.height()),
         Colours::textPrimary.color(), Qt::ElideLeft);
    painter.restore();
}

} // namespace MenuSearchField

namespace MenuEntryView {

void paint(QPainter& painter, const MenuEntry& entry, const QRectF& frame, bool lit, bool open) {
    // std::visit needs a call operator that accepts each alternative, so a new kind of entry has
    // to be handled both here and in idealWidth() before the code compiles. Only item rows make
    // use of `lit` and `open`.
    struct Visitor {
        QPainter& painter;
        const QRectF& frame;
        bool lit, open;
        void operator()(const MenuItem& item) const { MenuRowView::paint(painter, item, frame, lit, open); }
        void operator()(const MenuEntry::Header& header) const {
            const QRectF box = frame.adjusted(margin, 6, -margin, 0);
            lineAtTop(painter, TextStyle::bodyEmphasis.withWeight(TextStyle::Weight::semibold), header.text, box,
                      Colours::gray12.color());
            if (header.meta)
                lineAtTop(painter, TextStyle::callout, *header.meta,
                          box.adjusted(0, TextStyle::bodyEmphasis.lineHeight + 2, 0, 0), Colours::gray11.color());
        }
        void operator()(const MenuEntry::Heading& heading) const {
            lineAtTop(painter, TextStyle::sectionLabel, heading.text, frame.adjusted(margin, 4, -margin, 0),
                      Colours::gray10.color());
        }
        void operator()(const MenuEntry::Note& note) const {
            line(painter, TextStyle::calloutEmphasis, note.text, frame.adjusted(margin, 0, -margin, 0),
                 Colours::gray9.color());
        }
        // The whole frame is filled, so the divider's thickness and side insets are those of the
        // frame the layout gave it.
        void operator()(const MenuEntry::Separator&) const { painter.fillRect(frame, Colours::divider.color()); }
        void operator()(const MenuEntry::Search& search) const { MenuSearchField::paint(painter, search.text, frame); }
        void operator()(const MenuEntry::Custom& custom) const {
            // A custom entry without a view draws nothing, and idealWidth() gives it 0.
            if (custom.view) custom.view->paint(painter, frame);
        }
    };
    std::visit(Visitor{painter, frame, lit, open}, entry.value);
}

// The widths of texts and rows include both side margins, while a custom view's ideal width is
// taken as it is, since it is painted into the full frame. Separators and search fields return 0,
// so they never widen a card and simply take the width the other entries set.
double idealWidth(const MenuEntry& entry) {
    struct Visitor {
        double operator()(const MenuItem& item) const { return MenuRowView::idealWidth(item); }
        double operator()(const MenuEntry::Header& header) const {
            double w = TextStyle::bodyEmphasis.withWeight(TextStyle::Weight::semibold).width(header.text);
            if (header.meta) w = std::max(w, TextStyle::callout.width(*header.meta));
            return 2 * margin + w;
        }
        double operator()(const MenuEntry::Heading& heading) const {
            return 2 * margin + TextStyle::sectionLabel.width(heading.text);
        }
        double operator()(const MenuEntry::Note& note) const {
            return 2 * margin + TextStyle::calloutEmphasis.width(note.text);
        }
        double operator()(const MenuEntry::Separator&) const { return 0; }
        double operator()(const MenuEntry::Search&) const { return 0; }
        double operator()(const MenuEntry::Custom& custom) const {
            return custom.view ? custom.view->idealSize().width() : 0;
        }
    };
    return std::visit(Visitor{}, entry.value);
}

} // namespace MenuEntryView

namespace MenuMeasure {

double width(const std::vector<MenuEntry>& entries) {
    // Starting from 0 means an empty list, or one of separators and search fields alone, measures
    // 0; a minimum card width has to come from the caller.
    double widest = 0;
    for (const MenuEntry& entry : entries) widest = std::max(widest, MenuEntryView::idealWidth(entry));
    return widest;
}

} // namespace MenuMeasure

} // namespace roza
