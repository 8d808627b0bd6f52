#pragma once

// How the entries of a menu card are drawn and measured: one entry in the frame the card's layout
// gave it (`MenuEntryView`), an item row with its icon, title and end detail (`MenuRowView`), the
// tick of a row that is on (`MenuTick`), the search field of a narrowing flyout (`MenuSearchField`)
// and the width of the widest entry (`MenuMeasure`). The card draws the hover pill behind the lit
// row, so none of these draws a hover state. Colours resolve in the drawing scope's appearance.

#include "kit/menu/MenuEntry.h"

#include <QRectF>

#include <vector>

class QPainter;

namespace roza {

namespace MenuEntryView {
// Draws `entry` into `frame` (card coordinates of the painter); `lit`: the pill is on this row;
// `open`: this row's flyout is open.
void paint(QPainter& painter, const MenuEntry& entry, const QRectF& frame, bool lit, bool open);
// The entry's ideal width, its own inner margins included; separators and search fields have none.
double idealWidth(const MenuEntry& entry);
} // namespace MenuEntryView

namespace MenuRowView {
// What the row shows at its end; the first that applies wins.
enum class Trailing { view, arrow, tick, value, shortcut, none };
Trailing trailingOf(const MenuItem& item);
// What leads the title.
enum class Leading { view, icon, none };
Leading leadingOf(const MenuItem& item);
// Drawn at 0.45 when the row is disabled.
double opacityOf(const MenuItem& item);
// The leading icon's colour.
QColor iconColour(const MenuItem& item, bool lit, bool open);
QColor titleColour(const MenuItem& item);
// Whether the faint rounded background shows (on or current).
bool hasBackground(const MenuItem& item);

void paint(QPainter& painter, const MenuItem& item, const QRectF& frame, bool lit, bool open);
double idealWidth(const MenuItem& item);
} // namespace MenuRowView

namespace MenuTick {
inline constexpr double size = 16;
// A 16-point disc with the check mark, centred on `centre`.
void paint(QPainter& painter, QPointF centre);
} // namespace MenuTick

namespace MenuSearchField {
// The typed words after the search glyph, cut at their start when too long (the end stays visible).
void paint(QPainter& painter, const QString& words, const QRectF& frame);
// The words as drawn in a field of `width`.
QString shownWords(const QString& words, double width);
} // namespace MenuSearchField

namespace MenuMeasure {
// The width of the widest entry, its own margins included (without the card's side insets).
double width(const std::vector<MenuEntry>& entries);
} // namespace MenuMeasure

} // namespace roza
