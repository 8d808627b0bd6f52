/*
 * Turns a card's entries into frames, finds the row for a pointer or typed text, and places cards
 * on the screen. The entry kinds go through `layout`, its frames go with the same kinds into
 * `rowSlots`, and `rowAt` searches the slots that come out. The place functions need only the
 * card's size and the room, and cut a card's height where it can't fit, so a caller must use the
 * returned frame and not the size it asked for.
 */
#include "kit/menu/MenuGeometry.h"
#include "prefs/Accelerator.h"

#include "kit/design/TextStyle.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace roza::MenuGeometry {

// Only the field that the kind uses is compared, so stale values in the others don't make two
// entries differ.
bool operator==(const Kind& a, const Kind& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::Case::item:
        return a.enabled == b.enabled;
    case Kind::Case::header:
        return a.hasMeta == b.hasMeta;
    case Kind::Case::custom:
        return a.height == b.height;
    default:
        return true;
    }
}

namespace {

double heightOf(const Kind& kind) {
    switch (kind.kind) {
    case Kind::Case::item:
        return 32;
    case Kind::Case::header:
        return TextStyle::bodyEmphasis.lineHeight + 6 + (kind.hasMeta ? TextStyle::callout.lineHeight + 2 : 0);
    case Kind::Case::custom:
        return kind.height;
    case Kind::Case::separator:
        return 1;
    case Kind::Case::heading:
        return TextStyle::sectionLabel.lineHeight + 4;
    case Kind::Case::search:
        return 32;
    case Kind::Case::note:
        return 28;
    }
    // Reached only by a value outside the enum, since the switch covers each case.
    return 0;
}

QPointF centre(const QRectF& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

// The closed union of frames: points on the edge count as inside.
bool unionContains(const std::vector<const Slot*>& group, QPointF p) {
    // `front()` needs a group with at least one slot; `rowAt` makes a group only when it has a
    // slot to put in.
    double minX = group.front()->frame.left(), maxX = group.front()->frame.right();
    double minY = group.front()->frame.top(), maxY = group.front()->frame.bottom();
    for (const Slot* slot : group) {
        minX = std::min(minX, slot->frame.left());
        maxX = std::max(maxX, slot->frame.right());
        minY = std::min(minY, slot->frame.top());
        maxY = std::max(maxY, slot->frame.bottom());
    }
    return p.x() >= minX && p.x() <= maxX && p.y() >= minY && p.y() <= maxY;
}

// A group's enabled row for a height: the last that spans it, else the one whose middle is nearest.
const Slot* rowForY(const std::vector<const Slot*>& group, double y) {
    const Slot* spanning = nullptr;
    for (const Slot* slot : group)
        if (slot->enabled && slot->frame.top() <= y && y <= slot->frame.bottom()) spanning = slot;
    if (spanning) return spanning;
    const Slot* nearest = nullptr;
    double best = 0;
    for (const Slot* slot : group) {
        if (!slot->enabled) continue;
        // A tie keeps the earlier row: between rows at 8 to 40 and 44 to 76, a pointer at 42 is 18
        // from both middles and lights the upper one.
        double distance = std::abs(slot->frame.center().y() - y);
        if (!nearest || distance < best) {
            nearest = slot;
            best = distance;
        }
    }
    return nearest;
}

QRectF shrunk(const QRectF& room, double by) {
    return QRectF(room.x() + by, room.y() + by, room.width() - 2 * by, room.height() - 2 * by);
}

} // namespace

// Stacks the entries downward from the top margin. Item, separator, item at width 216 gives rows
// at y 8 and 49, each 200 wide, a line at y 44 across the full 216, and a height of 89.
Layout layout(const std::vector<Kind>& kinds, double width) {
    Layout out;
    if (kinds.empty()) {
        out.height = 2 * inset;
        return out;
    }
    double y = inset;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) y += gap;
        double height = heightOf(kinds[i]);
        if (kinds[i].kind == Kind::Case::separator)
            out.frames.emplace_back(0, y, width, height);
        else
            out.frames.emplace_back(inset, y, width - 2 * inset, height);
        y += height;
    }
    out.height = y + inset;
    return out;
}

// `entry` is the index among all entries, not among rows, so it can be used on the card's entry
// list directly. Stops at the shorter of the two lists.
std::vector<Slot> rowSlots(const std::vector<Kind>& kinds, const std::vector<QRectF>& frames) {
    std::vector<Slot> out;
    int group = 0;
    for (std::size_t i = 0; i < kinds.size() && i < frames.size(); ++i) {
        if (kinds[i].kind == Kind::Case::item)
            out.push_back({int(i), frames[i], kinds[i].enabled, group});
        else if (kinds[i].kind == Kind::Case::separator)
            ++group;
    }
    return out;
}

std::optional<int> rowAt(const std::vector<Slot>& rows, QPointF point) {
    std::map<int, std::vector<const Slot*>> groups;
    for (const Slot& slot : rows) groups[slot.group].push_back(&slot);
    // With a single group the search below gives the same answer, so its bounds needn't be tested.
    if (groups.size() > 1) {
        for (const auto& [number, group] : groups) {
            if (!unionContains(group, point)) continue;
            const Slot* row = rowForY(group, point.y());
            // A group whose rows are all disabled lights nothing while the pointer is in it; the
            // pill doesn't jump across a separator.
            if (!row) return std::nullopt;
            return row->entry;
        }
    }
    // The pointer is outside every group, on a margin or near a separator: each group offers its
    // best row, and the one with the nearest centre wins.
    const Slot* best = nullptr;
    double bestDistance = 0;
    for (const auto& [number, group] : groups) {
        const Slot* row = rowForY(group, point.y());
        if (!row) continue;
        QPointF c = centre(row->frame);
        double distance = std::hypot(c.x() - point.x(), c.y() - point.y());
        if (!best || distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return best->entry;
}

Placed placeCard(QPointF point, QSizeF size, const QRectF& room) {
    QRectF r = shrunk(room, roomMargin);
    double w = size.width(), h = size.height();
    double below = r.bottom() - point.y(), above = point.y() - r.top();
    double top = point.y(), height = h, originY = 0;
    // The card opens upward only when it doesn't fit below and there is more room above. In a room
    // from 0 to 800, a 300 high card at y 700 has 88 below and 688 above, so it spans 400 to 700
    // and grows from its bottom edge.
    if (h > below) {
        height = std::min(h, std::max(0.0, std::max(below, above)));
        if (below < above) {
            top = point.y() - height;
            originY = 1;
        }
    }
    double x = point.x(), originX = 0;
    if (point.x() + w > r.right()) {
        x = point.x() - w;
        originX = 1;
    }
    // The inner `max` keeps the upper limit from falling left of the room, so a card wider than
    // the room starts at its left edge.
    x = std::min(std::max(r.left(), r.right() - w), std::max(r.left(), x));
    return {QRectF(x, top, w, height), QPointF(originX, originY)};
}

Placed placeUnder(const QRectF& anchor, QSizeF size, const QRectF& room, bool preferAbove, Alignment alignment) {
    QRectF r = shrunk(room, roomMargin);
    double w = size.width(), h = size.height();
    double below = r.bottom() - (anchor.bottom() + 6);
    double above = anchor.top() - 6 - r.top();
    // `preferAbove` gives way when the card doesn't fit above and there is more room below: with
    // 82 above and 652 below, a 200 high card still opens downward.
    bool goAbove = (preferAbove || (below < h && below < above)) && !(above < h && below > above);
    double top, height, originY;
    if (goAbove) {
        height = above <= 0 ? 0 : std::min(h, above);
        top = anchor.top() - 6 - height;
        originY = 1;
    } else {
        top = anchor.bottom() + 6;
        height = std::min(h, std::max(0.0, below));
        originY = 0;
    }
    double start = anchor.left();
    if (alignment == Alignment::center) start = anchor.center().x() - w / 2;
    if (alignment == Alignment::trailing) start = anchor.right() - w;
    double x = std::min(r.right() - w, std::max(r.left(), start));
    // The card grows from the point level with the anchor's middle: an anchor from 100 to 140 over
    // a 200 wide card starting at 100 gives 0.1. Zero width would divide by zero.
    double originX = w == 0 ? 0 : std::clamp((anchor.center().x() - x) / w, 0.0, 1.0);
    return {QRectF(x, top, w, height), QPointF(originX, originY)};
}

Placed placeFlyout(const QRectF& opener, QSizeF size, const QRectF& room) {
    QRectF r = shrunk(room, roomMargin);
    double w = size.width(), h = size.height();
    double right = r.right() - (opener.right() + 2);
    double left = opener.left() - 2 - r.left();
    bool flip = right < w && right < left;
    double start = flip ? opener.left() - 2 - w : opener.right() + 2;
    double x = std::min(std::max(r.left(), r.right() - w), std::max(r.left(), start));
    double height = std::min(r.height(), h);
    // Lifting the card by `inset` puts its first entry level with the opener. Near the bottom the
    // card slides up instead of shrinking; it is cut only when taller than the whole room.
    double top = std::max(r.top(), std::min(r.bottom() - height, opener.top() - inset));
    return {QRectF(x, top, w, height), QPointF(flip ? 1 : 0, 0)};
}

QRectF placeAbove(const QRectF& anchor, QSizeF size, const QRectF& room) {
    double w = size.width(), h = size.height();
    double top = anchor.top() - 8 - h;
    if (top < room.top()) top = anchor.bottom() + 8;
    // Here the room isn't shrunk first, so the 8 at each side is applied in the limits; the left
    // one wins for a tooltip that is too wide.
    double x = std::min(std::max(room.left() + 8, room.right() - 8 - w),
                        std::max(anchor.center().x() - w / 2, room.left() + 8));
    return QRectF(x, top, w, h);
}

double scrolledToShow(double offset, double visible, double top, double bottom) {
    if (top < offset) return top;
    // With 200 visible at offset 0, a row from 240 to 272 scrolls to 72, just enough to show its
    // bottom.
    if (bottom > offset + visible) return bottom - visible;
    return offset;
}

bool aimsAt(QPointF p, QPointF s, const QRectF& f) {
    // The near side is the flyout's left edge when the aim began left of its middle, else its
    // right, so flipped flyouts work too.
    double edge = s.x() <= f.center().x() ? f.left() : f.right();
    QPointF a(edge, f.top()), b(edge, f.bottom());
    auto area = [](QPointF p1, QPointF p2, QPointF p3) {
        return (p1.x() - p3.x()) * (p2.y() - p3.y()) - (p2.x() - p3.x()) * (p1.y() - p3.y());
    };
    double d1 = area(p, s, a), d2 = area(p, a, b), d3 = area(p, b, s);
    bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    // The point is inside when the three signed areas don't disagree in sign, whichever way round
    // the corners run. A zero means it lies in line with a side, and doesn't count against it.
    return !(negative && positive);
}

QString shortcutText(const QString& shortcut) {
    return QString::fromStdString(Accelerator::keyText(shortcut.toStdString()));
}

QString deleteShortcut() { return shortcutText(QStringLiteral("Delete")); }

std::optional<int> typeAhead(const QString& typed, const std::vector<TypeAheadRow>& rows, std::optional<int> current) {
    QString text = typed.toLower();
    // Empty text must stop here: `front()` below needs a character, and an empty prefix would
    // match the first row tried.
    if (text.isEmpty() || rows.empty()) return std::nullopt;
    bool single = std::all_of(text.begin(), text.end(), [&](QChar c) { return c == text.front(); });
    QString search = single ? QString(text.front()) : text;
    std::size_t start = 0;
    if (current) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == *current) {
                // One letter starts past the current row and reaches it last, so pressing it again
                // cycles; longer text starts at the current row, which stays lit while it still
                // matches. With Copy, Cut and Paste and Copy current, "c" gives Cut, then "cc"
                // wraps round to Copy, while "cu" on Cut stays there.
                start = single ? (i + 1) % rows.size() : i;
                break;
            }
    }
    for (std::size_t step = 0; step < rows.size(); ++step) {
        const TypeAheadRow& row = rows[(start + step) % rows.size()];
        if (row.title.toLower().startsWith(search)) return row.id;
    }
    return std::nullopt;
}

} // namespace roza::MenuGeometry
