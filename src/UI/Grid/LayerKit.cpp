/*
 * Lays out and truncates text, paints soft shadows and tinted glyphs, and keeps rendered pictures
 * so that a repeated paint can copy pixels instead of drawing again. Text is first built from a
 * style, then optionally cut to fit, and is measured with the same kerned font that draws it. A
 * shadow stack needs its style applied and a size fitted before it paints; its blurred layers come
 * from a process-wide, mutex-guarded cache of stretchable pictures. The whole stack can in turn be
 * held in a two-slot pixel store, which is reused when look, scale, subpixel position and extent
 * agree. Where such a copy is impossible, painting falls back to drawing directly.
 */
#include "UI/Grid/LayerKit.h"

#include "kit/design/Blur.h"
#include "kit/design/DesignSystem.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <cstring>
#include <mutex>

namespace roza {

QColor resolvedCGColor(const ColourToken& colour, Appearance appearance) { return colour.color(appearance); }

QFont nsFont(const TextStyle& style) { return style.measuringFont(); }

namespace {

// Measuring and drawing both take their font from here, so widths agree with what is painted.
// Spacing is absolute, not a percentage, and zero leaves the font as it was given.
QFont withKerning(QFont font, double kerning) {
    if (kerning != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

} // namespace

// The width on a single line, without wrapping. Equal-digit text is measured by the same walk that
// places its pieces in draw, because the plain advance could differ from it.
double AttributedText::naturalWidth() const {
    const QFont drawn = withKerning(font, kerning);
    return equalDigits ? walkEqualDigits(drawn, text, {}) : QFontMetricsF(drawn).horizontalAdvance(text);
}

// Counts wrapped lines and multiplies by lineHeight, so the font's own line height plays no part.
// Empty text has no height.
double AttributedText::boundingHeight(double width) const {
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, withKerning(font, kerning));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
        if (lines * lineHeight > 10000) break;
    }
    layout.endLayout();
    return lines * lineHeight;
}

void AttributedText::draw(QPainter& painter, const QRectF& box, bool wrap, Qt::Alignment alignment) const {
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0) return;
    const QFont drawn = withKerning(font, kerning);
    const QFontMetricsF metrics(drawn);
    // Centres the glyphs in their line: a line height of 20 over a font height of 16 leaves 2
    // points above. A font taller than the line gets no offset instead of a negative one.
    const double above = std::max(lineHeight - metrics.height(), 0.0) / 2;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(drawn);
    painter.setPen(color);
    if (equalDigits && !wrap) {
        // One line of pieces, placed by the kit's walk and aligned as a whole.
        const double width = walkEqualDigits(drawn, text, {});
        // Text wider than the box gives a negative start when right-aligned or centred, and the
        // clip set above then cuts it at the box's left edge.
        const double left = alignment & Qt::AlignRight     ? box.width() - width
                            : alignment & Qt::AlignHCenter ? (box.width() - width) / 2
                                                           : 0;
        walkEqualDigits(drawn, text, [&](const QString& piece, double x) {
            QTextLayout layout(piece, drawn);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Wide enough that a piece stays on one line; the walk alone decides where pieces go.
            line.setLineWidth(1e6);
            line.setPosition(QPointF(0, above));
            layout.endLayout();
            layout.draw(&painter, box.topLeft() + QPointF(left + x, 0));
        });
        painter.restore();
        return;
    }
    QTextLayout layout(text, drawn);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setAlignment(alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y + above));
        y += lineHeight;
        // Lines beyond the bottom would be clipped anyway, so layout ends soon after passing it.
        // With a box of 40 and lines of 20, it stops after the fourth line.
        if (y > box.height() + lineHeight) break;
    }
    layout.endLayout();
    layout.draw(&painter, box.topLeft());
    painter.restore();
}

// Uppercasing happens here, before any measuring, since capitals have other widths. A font passed
// in replaces the style's font only; line height and kerning still follow the style, so tracking
// of 0.05 em at size 12 gives 0.6 points whichever font is used.
AttributedText attributed(const TextStyle& style, const QString& text, const QColor& colour,
                          std::optional<QFont> font) {
    AttributedText out;
    out.text = style.uppercase ? text.toUpper() : text;
    out.font = font ? *font : nsFont(style);
    out.color = colour;
    out.lineHeight = style.lineHeight;
    out.kerning = style.trackingEm * style.size;
    return out;
}

// Returns the text unchanged if it fits or if the width is not positive; otherwise finds by
// bisection the longest prefix that fits together with an ellipsis. The result keeps the text's
// own line height, as the one passed in serves only for measuring.
AttributedText fitAttributedText(int lines, double width, double lineHeight, const AttributedText& text) {
    if (width <= 0) return text;
    // The half point absorbs rounding in the heights without admitting another line.
    const double allowed = lineHeight * lines + 0.5;
    auto fits = [&](const AttributedText& candidate) {
        // A single line is judged by width alone, because a wrapped measurement would break the
        // text instead of showing that it is too wide.
        if (lines <= 1) return candidate.naturalWidth() <= width;
        AttributedText measured = candidate;
        measured.lineHeight = lineHeight;
        return measured.boundingHeight(width) <= allowed;
    };
    if (fits(text)) return text;

    // Cutting at these ends keeps a combining accent or a joined emoji whole, which cutting at a
    // UTF-16 unit would not.
    std::vector<int> ends; // the end of each user-perceived character
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) ends.push_back(int(at));
    // The text cut after n perceived characters. Blanks next to the cut are dropped, so "Hello
    // world" at n = 6 becomes "Hello…" and not "Hello …".
    auto candidate = [&](int n) {
        AttributedText cut = text;
        QString prefix = text.text.left(n == 0 ? 0 : ends[std::size_t(n - 1)]);
        while (!prefix.isEmpty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.chop(1);
        while (!prefix.isEmpty() && (prefix.front() == ' ' || prefix.front() == '\t')) prefix.remove(0, 1);
        cut.text = prefix + QStringLiteral("…");
        return cut;
    };
    int low = 0;
    int high = int(ends.size());
    bool any = false;
    while (low < high) {
        // Rounds up so that the range shrinks at each step; rounding down would probe low again
        // when high is low + 1 and never end. With 10 characters of which 6 fit, the probes are 5,
        // 8, 6, 7 and low ends at 6.
        const int probe = (low + high + 1) / 2;
        if (fits(candidate(probe))) {
            low = probe;
            any = true;
        } else {
            high = probe - 1;
        }
    }
    // The search starts at one character, so the bare ellipsis is tested separately. It is
    // returned even when it is itself too wide.
    if (!any && !fits(candidate(0))) {
        AttributedText ellipsis = text;
        ellipsis.text = QStringLiteral("…");
        return ellipsis;
    }
    return candidate(low);
}

// --- shadows -------------------------------------------------------------------------------------

namespace {

// A blurred rounded square cut into nine pieces: the corners are drawn as they are and the edges
// and middle stretched, so one small picture serves every card size.
struct NinePatch {
    // Held in device pixels with its pixel ratio set to the scale, while inset and pad are in
    // points.
    QImage image;
    double inset = 0; // points from the picture's edge to the stretchable middle
    double pad = 0;   // points the picture reaches beyond the shape on each side
};

// The points a blurred shape's picture reaches beyond the shape on each side.
double shadowPad(double sigma) { return std::ceil(sigma * 3) + 1; }

// Builds the picture for one radius, colour, blur and scale, or returns the kept one. The shape's
// size is not part of the key, because drawing stretches the middle.
NinePatch ninePatch(double radius, const QColor& colour, double sigma, double scale) {
    static std::mutex lock;
    static QHash<QString, NinePatch> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(radius).arg(colour.rgba()).arg(sigma).arg(scale);
    // Held through the build as well, so two threads wanting the same picture do not both render
    // it or change the table at once.
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(key);
    if (found != cache.end()) return *found;
    NinePatch patch;
    patch.pad = shadowPad(sigma);
    // Radius 8 with sigma 4 gives a core of 18, a pad of 13, a side of 44 and an inset of 21,
    // leaving a middle of 2 points to stretch. A radius below 1 counts as 1 here, so the core is
    // never smaller than 4.
    const double core = std::max(radius, 1.0) * 2 + 2; // a square with room for both corners
    const double side = core + patch.pad * 2;
    QImage image(int(std::ceil(side * scale)), int(std::ceil(side * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(patch.pad, patch.pad, core, core), radius, radius);
        p.fillPath(path, colour);
    }
    // Runs after the painter's scope has closed, since the painter must have let go of the image
    // before its pixels are changed. The sigma is converted from points to pixels.
    if (sigma > 0) Blur::gaussian(image, sigma * scale);
    image.setDevicePixelRatio(scale);
    patch.image = image;
    patch.inset = patch.pad + std::max(radius, 1.0);
    // Keeps the table bounded by dropping everything at once; pictures already handed out stay
    // valid because they are returned by value.
    if (cache.size() > 256) cache.clear();
    cache.insert(key, patch);
    return patch;
}

void drawNinePatch(QPainter& painter, const NinePatch& patch, const QRectF& shape) {
    const QRectF outer = shape.adjusted(-patch.pad, -patch.pad, patch.pad, patch.pad);
    const double scale = patch.image.devicePixelRatio();
    const double side = patch.image.width() / scale;
    // On a shape too small for two full corners, the corner pieces shrink to half the shorter side
    // and so do not overlap. The source is cut by the same amount, so corners are cropped rather
    // than squeezed.
    const double i = std::min(patch.inset, std::min(outer.width(), outer.height()) / 2);
    // The picture is square, so these cuts serve for rows as well as columns.
    const double srcXs[4] = {0, i, side - i, side};
    const double dstXs[4] = {outer.left(), outer.left() + i, outer.right() - i, outer.right()};
    const double dstYs[4] = {outer.top(), outer.top() + i, outer.bottom() - i, outer.bottom()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(dstXs[col], dstYs[row]), QPointF(dstXs[col + 1], dstYs[row + 1]));
            // The source rectangle is given in image pixels, unlike the target, hence the scale.
            const QRectF source(QPointF(srcXs[col] * scale, srcXs[row] * scale),
                                QPointF(srcXs[col + 1] * scale, srcXs[row + 1] * scale));
            if (target.width() <= 0 || target.height() <= 0) continue;
            painter.drawImage(target, patch.image, source);
        }
}

} // namespace

// Resolves the colours for the given appearance now, so a change of appearance needs another call.
// A null style leaves no layers.
void ShadowStack::apply(const ShadowStyle* style, Appearance appearance, double newRadius, double yFactor) {
    shadowSpec = style ? std::optional<ShadowStyle>(*style) : std::nullopt;
    radius = newRadius;
    entries_.clear();
    if (style) {
        for (const ShadowLayer& layer : style->layers) {
            if (layer.inset) continue;
            // The factor touches only the vertical offset: -1 turns an offset of 4 into -4, for a
            // flipped axis.
            entries_.push_back({layer.color.color(appearance), layer.blur, layer.spread, layer.x, yFactor * layer.y});
        }
    }
    const std::optional<QSizeF> was = fitted;
    // Cleared first because fit ignores a size equal to the current one. While dormant, fit does
    // nothing, so the stack then stays without a size until it is fitted after waking.
    fitted.reset();
    if (was) fit(*was);
}

void ShadowStack::fit(const QSizeF& size) {
    if (dormant) return;
    if (fitted && *fitted == size) return;
    fitted = size;
}

// Must be called only with a size fitted. It gathers what paintEntries reads besides the scale,
// which the pixel store compares itself; anything new that alters the painting has to be added
// here, or an outdated picture would be shown. Opacity is absent because it is applied when the
// picture is copied.
std::uint64_t ShadowStack::lookKey() const {
    PixelLayer::Key key;
    key.add(fitted->width()).add(fitted->height()).add(radius);
    for (const Entry& entry : entries_)
        key.add(double(entry.colour.rgba())).add(entry.blur).add(entry.spread).add(entry.x).add(entry.y);
    return key.value;
}

void ShadowStack::paint(QPainter& painter, const QPointF& origin, double scale, bool kept,
                        std::optional<double> drawnOpacity) const {
    const double at = drawnOpacity.value_or(opacity);
    if (hidden || dormant || !fitted || at <= 0) return;
    const QRectF bounds(origin, *fitted);
    // One point of room all round for antialiased edges, which would otherwise be cut off at the
    // picture's border.
    const QRectF reach = extent(origin).adjusted(-1, -1, 1, 1);
    if (reach.isEmpty()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * at);
    // The store refuses, without drawing, under a rotation or an uneven scale; the direct path
    // below then does the work.
    const bool copied = kept && picture_.paint(painter, reach, lookKey(), [&](QPainter& into) {
        paintEntries(into, bounds, into.device() ? into.device()->devicePixelRatioF() : scale);
    });
    if (!copied) paintEntries(painter, bounds, scale);
    painter.restore();
}

void ShadowStack::paintEntries(QPainter& painter, const QRectF& bounds, double scale) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Entry& entry : entries_) {
        const QRectF frame = bounds.adjusted(-entry.spread, -entry.spread, entry.spread, entry.spread);
        // Spread enlarges the corners with the frame, so a radius of 12 with a spread of 2 is
        // drawn at 14.
        const double cornerRadius = radius + entry.spread;
        if (entry.blur != 0) {
            // Negative blur is skipped here and in extent alike; the two must agree.
            if (entry.blur < 0) continue;
            // The sigma is half the style's blur: a blur of 24 gives 12, whose picture reaches 37
            // points beyond the shape.
            const NinePatch patch = ninePatch(cornerRadius, entry.colour, entry.blur * 0.5, scale);
            drawNinePatch(painter, patch, frame.translated(entry.x, entry.y));
        } else {
            QPainterPath path;
            path.addRoundedRect(frame, cornerRadius, cornerRadius);
            DesignSystem::paintInBands(painter, frame, [&](QPainter& into) { into.fillPath(path, entry.colour); });
        }
    }
    painter.restore();
}

// --- pictures of paintings -----------------------------------------------------------------------

PixelLayer::Key& PixelLayer::Key::add(double number) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    // Mixes the number's bits in FNV fashion, so the order of the calls matters and values
    // differing in a single bit count as different.
    value = (value ^ bits) * 1099511628211ull;
    return *this;
}

void PixelLayer::paintKeptOrDirect(QPainter& painter, const QRectF& extent, std::uint64_t key, double mostDevicePixels,
                                   const std::function<void(QPainter&)>& draw) const {
    // The limit is compared in device pixels: 100 by 50 points at scale 2 is 20000. Larger
    // paintings are drawn directly rather than held in memory.
    const double scale = painter.deviceTransform().m11();
    if (extent.width() * extent.height() * scale * scale <= mostDevicePixels && paint(painter, extent, key, draw))
        return;
    draw(painter);
}

std::optional<PixelLayer::Placement> PixelLayer::placement(const QTransform& device, const QRectF& extent) {
    // Only a move with one positive scale for both axes allows a pixel-for-pixel copy; rotation,
    // mirroring or uneven scaling yields nothing.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0)) return std::nullopt;
    // The picture's first pixel is a whole device pixel; the fraction is kept to 1/64 of a pixel.
    const QPointF at = device.map(extent.topLeft());
    // A left edge at 10.3 becomes pixel 10 with a phase of 19/64. Rounding the phase lets
    // positions that differ by a trace share a picture.
    QPointF whole(std::floor(at.x()), std::floor(at.y()));
    QPointF phase(std::round((at.x() - whole.x()) * 64) / 64, std::round((at.y() - whole.y()) * 64) / 64);
    // Rounding can reach a full pixel: 10.995 gives 64/64, which is carried over to pixel 11 with
    // phase 0.
    if (phase.x() >= 1) whole.rx() += 1, phase.rx() = 0;
    if (phase.y() >= 1) whole.ry() += 1, phase.ry() = 0;
    return Placement{device.m11(), whole, phase};
}

PixelLayer::Slot* PixelLayer::kept(const Placement& at, const QRectF& extent, std::uint64_t key) const {
    Slot* slot = nullptr;
    for (Slot& candidate : slots_)
        if (!candidate.image.isNull() && candidate.key == key && candidate.scale == at.scale &&
            candidate.phase == at.phase && candidate.extent == extent)
            slot = &candidate;
    return slot;
}

// Tells whether paint would find its picture ready. It neither draws nor counts as a use, so it
// does not affect which slot is replaced next.
bool PixelLayer::holds(const QPainter& painter, const QRectF& extent, std::uint64_t key) const {
    const auto at = placement(painter.deviceTransform(), extent);
    return at && kept(*at, extent, key);
}

// Returns false without having called draw if no copy is possible, so the caller can safely draw
// itself. The draw function works in the caller's own coordinates and must depend on nothing that
// the key leaves out.
bool PixelLayer::paint(QPainter& painter, const QRectF& extent, std::uint64_t key,
                       const std::function<void(QPainter&)>& draw) const {
    const QTransform device = painter.deviceTransform();
    const auto at = placement(device, extent);
    if (!at) return false;
    const double scale = at->scale;
    const QPointF whole = at->whole;
    const QPointF phase = at->phase;

    Slot* slot = kept(*at, extent, key);
    if (!slot) {
        // A picture at this scale gives its place; else the one used longest ago.
        slot = slots_[0].scale == scale || slots_[0].used < slots_[1].used ? &slots_[0] : &slots_[1];
        // The phase shifts the content right and down, so it is added before rounding up: 10.5
        // points at scale 2 with a phase of 0.5 needs 22 pixels, not 21.
        const QSize size(int(std::ceil(extent.width() * scale + phase.x())),
                         int(std::ceil(extent.height() * scale + phase.y())));
        // An empty area counts as painted, which keeps the caller from drawing directly.
        if (size.isEmpty()) return true;
        // The picture it replaces lends its pixels when it has this size and is held nowhere else.
        QImage image = std::move(slot->image);
        if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached())
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // Needed in both cases: a new image has undefined pixels and a reused one still holds the
        // old picture.
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        {
            QPainter into(&image);
            // Puts the extent's corner at the phase inside the first pixel. The phase is divided
            // by the scale because the image's pixel ratio makes this painter work in points.
            into.translate(phase.x() / scale - extent.left(), phase.y() / scale - extent.top());
            draw(into);
        }
        // Drawn pixel for pixel: the picture is not shared yet, so this changes it in place.
        image.setDevicePixelRatio(1);
        *slot = Slot{std::move(image), key, scale, phase, extent, 0};
        ++drawn_;
    }
    // Counted on reuse too, so the numbers order the slots by last use, both for replacement and
    // for paintStretched.
    slot->used = ++uses_;
    painter.save();
    // Only a move by whole device pixels lies between the picture and the device.
    painter.setWorldTransform(QTransform::fromTranslate(whole.x(), whole.y()) * device.inverted() *
                              painter.worldTransform());
    // The painter's own opacity and clip take effect here, so a fade can reuse the same picture.
    painter.drawImage(QPointF(0, 0), slot->image);
    painter.restore();
    return true;
}

bool PixelLayer::paintStretched(QPainter& painter, const QRectF& extent) const {
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0)) return false;
    const double scale = device.m11();
    const Slot* last = nullptr;
    for (const Slot& candidate : slots_)
        if (!candidate.image.isNull() && candidate.scale == scale && (!last || candidate.used > last->used))
            last = &candidate;
    if (!last) return false;
    // The picture's pixels spread over the new extent as they lay over the old one.
    const QRectF from = last->extent;
    const QRectF to = extent;
    const double sx = to.width() / from.width();
    const double sy = to.height() / from.height();
    // The phase is stretched along with the picture: from 100 to 150 points wide at scale 2, a
    // phase of 0.5 moves the left edge out by 0.375 points.
    const QRectF target(to.left() - last->phase.x() / scale * sx, to.top() - last->phase.y() / scale * sy,
                        last->image.width() / scale * sx, last->image.height() / scale * sy);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, last->image);
    painter.restore();
    return true;
}

// The union of what the layers cover, without the shape itself. A blur of 24, spread 2 and
// downward offset 8 grow by 39, reaching 47 points below the shape and 31 above.
QRectF ShadowStack::extent(const QPointF& origin) const {
    if (hidden || dormant || !fitted || opacity <= 0) return {};
    const QRectF bounds(origin, *fitted);
    QRectF reach;
    for (const Entry& entry : entries_) {
        if (entry.blur < 0) continue;
        const double grown = entry.spread + (entry.blur != 0 ? shadowPad(entry.blur * 0.5) : 0);
        reach |= bounds.adjusted(-grown, -grown, grown, grown).translated(entry.x, entry.y);
    }
    return reach;
}

// --- glyphs --------------------------------------------------------------------------------------

double IconShapeLayer::shapeOpacity(double opacity) {
    // Lifts a partial opacity a fifteenth of the way to full, so 0.4 becomes 0.44, and leaves full
    // opacity alone.
    return opacity >= 1 ? opacity : opacity + (1 - opacity) * 0.06666666666666664;
}

void IconShapeLayer::show(const IconDrawing& glyph, const QColor& newColour, double newSize) {
    // Drawings are told apart by name alone, so new paths under the same name are not taken up.
    // Colour and size need no rebuild, as paint applies them each time.
    if (!drawing || drawing->name != glyph.name) {
        drawing = glyph;
        ++builds_;
    }
    colour = newColour;
    size = newSize;
}

void IconShapeLayer::paint(QPainter& painter, const QPointF& origin) const {
    if (hidden || !drawing || size <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    // Glyph paths lie on an 18-unit grid, so a size of 27 scales them by 1.5.
    painter.scale(size / 18, size / 18);
    // Read once before the loop, since setOpacity replaces the value; reading it inside would
    // compound one layer's opacity into the next.
    const double base = painter.opacity();
    for (const IconLayer& layer : drawing->layerList()) {
        painter.setOpacity(base * shapeOpacity(layer.opacity));
        if (layer.paint.kind == IconLayer::Paint::Kind::stroke) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(IconLayer::pen(layer.paint, colour));
            painter.drawPath(layer.path);
        } else {
            // Copied because the fill rule is set on the path, and the kept drawing must stay as
            // it is.
            QPainterPath path = layer.path;
            path.setFillRule(layer.paint.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            painter.fillPath(path, colour);
        }
    }
    painter.restore();
}

} // namespace roza
