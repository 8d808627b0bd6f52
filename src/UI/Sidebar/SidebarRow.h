#pragma once

// Every clickable line of the sidebar, painted as a light object by the sidebar's view: a full-width
// row 32 points high with a glyph, a one-line title that cuts long text with an ellipsis, an optional
// chevron and an optional count; the looks of selected, muted, picked, pressed and drop-target rows;
// and the line showing where a dragged board would land. Hover has no look here: the glide list
// around the rows draws it. `TruncatingLabel` is the title, with its process-wide width cache.

#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

class QPainter;
class QWidget;

namespace roza {

class ColourToken;

// Which chevron a row shows: `side` opens towards the leading side (the Tags row, whose flyout
// opens beside the sidebar), `disclosure` downwards (a group row while unfolded).
struct RowChevron {
    enum class Kind { side, disclosure };
    Kind kind = Kind::side;
    bool open = false;
    // The chevron's turn in degrees: -90 closed (towards the trailing side), 0 for an open
    // disclosure, +90 for an open side chevron.
    double angle() const { return !open ? -90 : kind == Kind::disclosure ? 0 : 90; }
};

// The single-line title: cut at its tail with an ellipsis, and offering its whole text as a tooltip
// only when it was cut.
struct TruncatingLabel {
    // The natural one-line width of the text in the style, through the width cache.
    static double textWidth(const QString& text, const TextStyle& style);
    // One table for the whole process; emptied when a new key comes while it holds over 2000.
    static std::unordered_map<std::string, double>& widthCache();
    static constexpr std::size_t kCacheLimit = 2000;
    // Whether the text is cut at this width (more than half a point wider than it).
    static bool isCut(const QString& text, const TextStyle& style, double width);
    // Paints the text in `box`, vertically centred, cut to its width.
    static void paint(QPainter& painter, const QRectF& box, const QString& text, const TextStyle& style,
                      const QColor& colour);
};

struct SidebarRow {
    static constexpr double kHeight = 32;
    static constexpr double kCorner = 8;
    static constexpr double kGlyph = 18;
    static constexpr double kSpacing = 12;
    static constexpr double kTrailing = 12;

    SidebarRowID id;
    IconDrawing icon;
    const ColourToken* iconColor = nullptr; // wins over every state colour
    bool iconNudge = false;                 // the glyph one point lower (the Trash glyph)
    QString label;
    std::optional<long long> count; // shown from 1 up
    bool selected = false;
    bool muted = false;
    bool picked = false;
    bool dropHover = false;
    std::optional<DropEdge> dropLine;
    double leading = 8;
    // The glyph's side, the room between it and the title, and the inset after the title or count:
    // the sidebar's own rows keep the defaults, the tags flyout's rows are smaller.
    double glyphSide = kGlyph;
    double spacing = kSpacing;
    double trailing = kTrailing;
    const ColourToken* titleInk = nullptr; // wins over every state colour of the title
    std::optional<RowChevron> chevron;
    std::function<void()> action;

    // The title style (body's size, line height and tracking, semibold) and the count's
    // (callout-emphasis); the muted title is the same at medium weight.
    static const TextStyle& titleStyle();
    static const TextStyle& countStyle();
    const TextStyle& shownTitleStyle() const;
    // The letters left of a name field near its limit (`SidebarRules::lettersLeft`): their width, and
    // the number drawn in the count's style and grey 9 so that it ends at `right`, centred on `middle`.
    static double lettersLeftWidth(int left);
    static void paintLettersLeft(QPainter& painter, double right, double middle, int left);

    bool showsCount() const { return count && *count >= 1; }
    // Where the title goes in a row of this frame.
    QRectF titleBox(const QRectF& frame) const;
    // Whether the title is cut at the row's width (it then offers the whole title as a tooltip).
    bool titleCut(const QRectF& frame) const {
        return TruncatingLabel::isCut(label, shownTitleStyle(), titleBox(frame).width());
    }
    // The title's colour at rest: `titleInk` when set, else gray-12 while selected, gray-8 while muted,
    // else gray-11.
    const ColourToken& titleColour() const;
    // The fill of the row's button look, or none: drop target, pressed, picked.
    const ColourToken* backing(bool pressed) const;
    // Paints the row: its backing, glyph, title (in `title`, its colour as it changes), chevron (at
    // `chevronAngle` degrees) and count, and the drop line over it.
    void paint(QPainter& painter, const QRectF& frame, bool pressed, double chevronAngle, const QColor& title) const;
};

// The one tooltip a painted sidebar surface asks for at a time (a cut row's whole title, a button's
// name): asked for as the pointer comes to its place, let go as it leaves it; none while views draw
// still frames. The bubble stays inside the host's window.
class SidebarTooltip {
public:
    struct Tip {
        std::string owner;
        QString text;
        std::optional<QString> shortcut;
        QRectF anchor; // in the host's coordinates
    };
    // A cut title's tip: the row's whole title at its title box; none for a title that fits.
    static std::optional<Tip> title(const SidebarRow& row, const QRectF& frame, std::string owner);

    SidebarTooltip() = default;
    SidebarTooltip(const SidebarTooltip&) = delete;
    SidebarTooltip& operator=(const SidebarTooltip&) = delete;
    ~SidebarTooltip() { leave(); }

    // The tip of the place the pointer is at now over `host` (none: a place without one).
    void point(QWidget& host, std::optional<Tip> tip);
    void leave();
    const std::optional<std::string>& owner() const { return owner_; }

private:
    std::optional<std::string> owner_;
};

} // namespace roza
