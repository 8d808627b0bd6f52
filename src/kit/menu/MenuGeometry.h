#pragma once

// The arithmetic every drawn menu shares: where the entries of a card sit, which rows can be lit and
// in which group, where the hover pill lands for a pointer, where a card goes (at a point, under a
// button, beside its opener, a tooltip above a control), whether the pointer aims at an open flyout,
// how a shortcut is shown and which row typed text jumps to. Pure functions, no state.
//
// Rectangles are in menu coordinates: x to the right, y downward from the top of the room's space;
// frames inside a card are relative to its top-left corner.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace roza::MenuGeometry {

// What one entry of a card is, for layout.
struct Kind {
    enum class Case { item, header, custom, separator, heading, search, note };
    Case kind = Case::item;
    bool enabled = true;  // item
    bool hasMeta = false; // header
    double height = 0;    // custom

    static Kind item(bool enabled = true) { return {Case::item, enabled, false, 0}; }
    static Kind header(bool hasMeta) { return {Case::header, true, hasMeta, 0}; }
    static Kind custom(double height) { return {Case::custom, true, false, height}; }
    static Kind separator() { return {Case::separator, true, false, 0}; }
    static Kind heading() { return {Case::heading, true, false, 0}; }
    static Kind search() { return {Case::search, true, false, 0}; }
    static Kind note() { return {Case::note, true, false, 0}; }

    friend bool operator==(const Kind& a, const Kind& b);
};

struct Layout {
    std::vector<QRectF> frames; // one per kind, relative to the card's top-left corner
    double height = 0;          // the whole content, bottom margin included
    friend bool operator==(const Layout&, const Layout&) = default;
};

// One row that can be lit.
struct Slot {
    int entry = 0;
    QRectF frame;
    bool enabled = true;
    int group = 0; // separators above the row
    friend bool operator==(const Slot&, const Slot&) = default;
};

// A card's place: its frame and the unit point of it that grows out of the opener.
struct Placed {
    QRectF frame;
    QPointF origin;
    friend bool operator==(const Placed&, const Placed&) = default;
};

enum class Alignment { leading, center, trailing };

// Gap between entries, and the card's margins around its rows.
inline constexpr double gap = 4;
inline constexpr double inset = 8;
// The card's corner, and the corner of the pill that lights a row: the pill lies `inset` in from the
// card's edge, so its corner nests in the card's when the two add up.
inline constexpr double cardCorner = 16;
inline constexpr double pillCorner = 8;
// What placement keeps clear of the room's edges.
inline constexpr double roomMargin = 12;

Layout layout(const std::vector<Kind>& kinds, double width);
// Qt takes the word "slots" for itself, hence the name.
std::vector<Slot> rowSlots(const std::vector<Kind>& kinds, const std::vector<QRectF>& frames);
// The enabled row the pill lands on for a point inside the card.
std::optional<int> rowAt(const std::vector<Slot>& rows, QPointF point);

Placed placeCard(QPointF point, QSizeF size, const QRectF& room);
Placed placeUnder(const QRectF& anchor, QSizeF size, const QRectF& room, bool preferAbove, Alignment alignment);
Placed placeFlyout(const QRectF& opener, QSizeF size, const QRectF& room);
// A tooltip above a control (under it when there is no room above), kept 8 from the room's sides.
QRectF placeAbove(const QRectF& anchor, QSizeF size, const QRectF& room);

// The scroll offset that brings a row from `top` to `bottom` (in the scrolled content) into a view
// `visible` high with the least movement: the offset as it is when the row shows already.
double scrolledToShow(double offset, double visible, double top, double bottom);

// Whether the pointer lies in the triangle from the aim start to the flyout's near side.
bool aimsAt(QPointF pointer, QPointF start, const QRectF& target);

// A key text as a row shows it, written by Accelerator::keyText: "Shift+Command+N" reads "Ctrl+Shift+N".
QString shortcutText(const QString& shortcut);
// The shortcut of the row the Delete keys run ("Delete"); the menu runs that row for Delete and
// Backspace.
QString deleteShortcut();

struct TypeAheadRow {
    int id = 0;
    QString title;
};
// The row typed text jumps to: a repeated single letter steps to the next row with that initial,
// a longer prefix finds its row from the current one onward.
std::optional<int> typeAhead(const QString& typed, const std::vector<TypeAheadRow>& rows, std::optional<int> current);

} // namespace roza::MenuGeometry
