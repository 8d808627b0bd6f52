#pragma once

// The layout that makes a view as wide as its content up to a limit: the tooltip bubble and the
// toast cards.

#include <optional>

class QFont;
class QString;

namespace roza {

struct HugWidth {
    double min = 0;
    double max = 0;

    // The width for a proposal (none: unlimited) and the content's ideal width: the proposal held
    // between min and max (capped at max, then raised to min), but no wider than the ideal width
    // raised to min.
    double width(std::optional<double> proposed, double ideal) const;

    // The ideal width of one line of text in whole points. A last glyph that overhangs its advance
    // counts, since the line breaker would wrap it at the bare advance.
    static double idealTextWidth(const QFont& font, const QString& text);
};

} // namespace roza
