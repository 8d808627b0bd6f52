#pragma once

// One search chip as drawn: a capsule 24 points high holding a face (a board's icon, the tags glyph,
// a colour dot, the image glyph or the filter glyph), the chip's words and a small cross; a click
// anywhere on it removes its narrowing. Given less than its whole width it cuts its words short, and
// below that shows only its face and cross. A paint object: its owner draws it and routes the pointer.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/Fade.h"
#include "model/plain/SearchChip.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace roza {

struct SearchChipView {
    SearchChip chip;
    std::optional<IconDrawing> face;
    std::optional<QColor> faceColor;
    std::optional<bool> hovered;
    std::function<void()> remove;
    bool pointer = false;
    // How lit the chip is, easing to `pointer` over the kit's 0.08 s fade (at once under Reduce Motion).
    Fade glide;

    enum class Fit { whole, cut, bare };
    static constexpr double height = 24;
    // The width the chip wants: 50 points and its words, at most 160.
    double wholeWidth() const;
    // How the words show in a chip `width` wide.
    static Fit fitFor(double width, double titleWidth);
    // Whether the words are cut or hidden at that width (the chip then shows them as a tooltip).
    bool isCut(double width) const { return fitFor(width, titleWidth()) != Fit::whole; }
    double titleWidth() const;
    QString title() const { return QString::fromStdString(chip.title()); }
    // "Remove <title> filter".
    QString accessibilityLabel() const { return QStringLiteral("Remove ") + title() + QStringLiteral(" filter"); }
    bool over() const { return hovered.value_or(pointer); }
    // The pointer comes over the chip or leaves it; false when that changes nothing.
    bool setPointer(bool over);
    // How far the hover look has come, 0 at rest to 1 lit: `hovered` when set, else the glide.
    double lit() const { return hovered ? (*hovered ? 1 : 0) : glide.value(); }

    void paint(QPainter& painter, const QRectF& frame) const;

    // The dot of a colour chip's word, compared exactly; gray 8 for any other word.
    static const ColourToken& colourWord(const std::string& word) { return Colours::swatchForWord(word); }
};

} // namespace roza
