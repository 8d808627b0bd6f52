#pragma once

// The small kit through which cards and the grid paint the design system's tokens as light paint
// objects: colours resolved for an appearance, type styles as fonts and styled text, text cut to fit
// with an ellipsis, stacked drop shadows fitted to a size, and one-colour glyphs.

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/TextStyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace roza {

// The token's colour in that appearance.
QColor resolvedCGColor(const ColourToken& colour, Appearance appearance);

// The system font of the style's size (monospaced for a monospaced style), medium or semibold when
// the style is, regular for every other weight.
QFont nsFont(const TextStyle& style);

// Text with its one set of attributes, as cards draw it.
struct AttributedText {
    QString text;
    QFont font;
    QColor color;
    double lineHeight = 0;
    double kerning = 0; // points between characters
    // Counts set on one line with digits of equal width (the kit's walk), so that a number that
    // changes keeps its place.
    bool equalDigits = false;
    bool operator==(const AttributedText&) const = default;

    // Its natural width on one line.
    double naturalWidth() const;
    // Its height set at `width`, wrapping at word boundaries, one line height a line.
    double boundingHeight(double width) const;
    // Draws it in `box` from the top left, one line (cut at the box's edge) or wrapped.
    void draw(QPainter& painter, const QRectF& box, bool wrap, Qt::Alignment alignment = Qt::AlignLeft) const;
};

// The text in the style (upper-cased when the style says so), in a colour and a font (the style's
// own when none is given).
AttributedText attributed(const TextStyle& style, const QString& text, const QColor& colour,
                          std::optional<QFont> font = std::nullopt);

// The text when it fits in `lines` lines of `width`, else its longest prefix (by user-perceived
// characters, blanks trimmed) that fits with "…" after it; "…" alone when nothing does.
AttributedText fitAttributedText(int lines, double width, double lineHeight, const AttributedText& text);

// A picture of some painting, made at the device's scale with its parts at the same fraction of a
// device pixel as they would fall when painted directly, and copied pixel for pixel while its key
// holds. Two pictures are kept, for two scales or places within a pixel (a window, and a picture of
// part of it at another scale).
class PixelLayer {
public:
    // A key made of the values a picture is drawn from.
    struct Key {
        std::uint64_t value = 1469598103934665603ull;
        Key& add(double number);
    };

    // Paints what `draw` paints within `extent` (the painter's coordinates), drawing it into a new
    // picture when the key, the scale, the fraction of a pixel or the extent changed. False, and
    // nothing painted, when the painter turns, skews or stretches one way only.
    bool paint(QPainter& painter, const QRectF& extent, std::uint64_t key,
               const std::function<void(QPainter&)>& draw) const;
    // As `paint`, but only while the picture stays within `mostDevicePixels` device pixels; otherwise,
    // or when the painter cannot use a kept picture, `draw` paints straight onto `painter`.
    void paintKeptOrDirect(QPainter& painter, const QRectF& extent, std::uint64_t key, double mostDevicePixels,
                           const std::function<void(QPainter&)>& draw) const;
    // Paints the picture used last at the painter's scale, stretched from the extent it was drawn for
    // onto `extent` without smoothing: a cheap stand-in while a size changes from frame to frame, as
    // copying it costs no drawing and no smoothing pass. False when no picture at that scale is kept.
    bool paintStretched(QPainter& painter, const QRectF& extent) const;
    // Whether `paint` would copy a kept picture for these values instead of drawing a new one.
    bool holds(const QPainter& painter, const QRectF& extent, std::uint64_t key) const;
    void clear() const { slots_ = {}; }
    // The pictures made so far, for the checks of the layer's economy.
    int drawn() const { return drawn_; }

private:
    struct Slot {
        QImage image;
        std::uint64_t key = 0;
        double scale = 0;
        QPointF phase;
        QRectF extent;
        std::uint64_t used = 0;
    };
    // Where the picture of `extent` falls on the device: the whole device pixel of its first pixel,
    // and the fraction of a pixel beyond it (kept to 1/64). None when the painter cannot use one.
    struct Placement {
        double scale = 0;
        QPointF whole;
        QPointF phase;
    };
    static std::optional<Placement> placement(const QTransform& device, const QRectF& extent);
    Slot* kept(const Placement& at, const QRectF& extent, std::uint64_t key) const;
    mutable std::array<Slot, 2> slots_;
    mutable std::uint64_t uses_ = 0;
    mutable int drawn_ = 0;
};

// A stack of drop shadows under a rounded shape: one entry per outer layer of its style.
class ShadowStack {
public:
    struct Entry {
        QColor colour;
        double blur = 0;
        double spread = 0;
        double x = 0;
        double y = 0;
    };

    std::optional<ShadowStyle> shadowSpec;
    double radius = 0;
    std::optional<QSizeF> fitted;
    bool dormant = false;
    bool hidden = false;
    double opacity = 1;

    void apply(const ShadowStyle* style, Appearance appearance, double radius, double yFactor);
    // Takes the size to draw at; nothing while dormant or when the size has not changed.
    void fit(const QSizeF& size);
    const std::vector<Entry>& entries() const { return entries_; }
    // Paints the stack under a host whose top left is `origin`, at `scale` pixels a point; when
    // `kept`, from a picture of the whole stack made once for its size and look and kept until
    // dropPicture().
    // `drawnOpacity`, when given, stands for `opacity`: the opacity a holder's fade has reached.
    void paint(QPainter& painter, const QPointF& origin, double scale, bool kept = false,
               std::optional<double> drawnOpacity = std::nullopt) const;
    void dropPicture() const { picture_.clear(); }
    // The rectangle the stack paints in, for a host whose top left is `origin` (empty when it paints
    // nothing).
    QRectF extent(const QPointF& origin) const;

private:
    void paintEntries(QPainter& painter, const QRectF& bounds, double scale) const;
    std::uint64_t lookKey() const;
    std::vector<Entry> entries_;
    PixelLayer picture_;
};

// One glyph in one colour, drawn from its 18-point grid at a size; anchored at its top left.
class IconShapeLayer {
public:
    std::optional<IconDrawing> drawing;
    QColor colour;
    double size = 0;
    bool hidden = false;

    // Keeps the glyph's shapes when the name is the same; colour and size only restyle them.
    void show(const IconDrawing& glyph, const QColor& colour, double size);
    // How many times the shapes were rebuilt (a new glyph name each time).
    int builds() const { return builds_; }
    void paint(QPainter& painter, const QPointF& origin) const;

    // The opacity a glyph layer is drawn at: faint parts are lifted by just under a fifteenth.
    static double shapeOpacity(double opacity);

private:
    int builds_ = 0;
};

} // namespace roza
