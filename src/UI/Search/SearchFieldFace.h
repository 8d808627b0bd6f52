#pragma once

// The search field's face as drawn inside its surface: the search glyph, then either the typed words
// (or "Search anything") with the clear cross after them, or the narrowing chips fitted into the row
// by the search row's rules and the placeholder in the room left. Also the clear cross's style. Paint
// functions: their owner draws the surface behind and routes the pointer.

#include "kit/design/Colours.h"
#include "UI/Search/SearchChipView.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace roza {

// The clear button of the search field: the 12-point circled cross centred in a 16-point frame, in
// secondary ink, primary under the pointer; a click counts on the circle 2 points larger than the frame
// on every side. A given `hovered` decides the pointer look; none follows the live pointer.
struct SearchClearStyle {
    std::optional<bool> hovered;
    static constexpr double side = 16;
    static constexpr double glyphSide = 12;
    static constexpr double hitReach = 2;
    const ColourToken& ink(bool pointer) const {
        return hovered.value_or(pointer) ? Colours::primaryInk : Colours::secondaryInk;
    }
    // The cross centred in `frame`.
    void paint(QPainter& painter, const QRectF& frame, bool pointer) const;
    // Whether `point` falls on the round hit area of the button framed by `frame`.
    static bool hits(const QRectF& frame, QPointF point);
};

namespace SearchFieldFace {

inline constexpr double glyphSide = 16;
inline constexpr double spacing = 6;
inline constexpr double clearGap = 2;
inline constexpr QStringView anything = u"Search anything";

// The field without chips in `face` (its surface's rectangle less the side padding): the glyph, the
// words in gray 12 (or "Search anything" in the secondary text colour when there are none) filling
// the width, and with words the clear button 2 points after them, its frame at the face's end. Returns
// the clear button's frame, empty without words.
QRectF paintPlain(QPainter& painter, const QRectF& face, const QString& words, const SearchClearStyle& clear,
                  bool clearPointer = false);

// Where the chips of a chip field go in `face`: each chip's frame (those out of sight placed below the
// row) and the room left for the words.
struct ChipPlaces {
    std::vector<QRectF> chips;
    std::vector<bool> hidden;
    QRectF words;
};
ChipPlaces placeChips(const QRectF& face, const std::vector<SearchChipView>& chips);

// The field with chips in `face`, cut to it: the glyph, the chips placed by `placeChips` and `words`
// in semibold body emphasis, gray 10, on one line cut short at the room's end.
void paintWithChips(QPainter& painter, const QRectF& face, const std::vector<SearchChipView>& chips,
                    const QString& words);

} // namespace SearchFieldFace

} // namespace roza
