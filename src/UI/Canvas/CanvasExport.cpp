/*
 * Turns a board's placed things into a picture for saving as PNG or PDF, in two steps. `makeScene`
 * reads the board state and the library into a `Scene`, a flat list of parts with their final
 * geometry, colours and words; `draw` then paints that list without going back to the board.
 * `pngData` and `pdfData` both paint through `draw`, so the two formats share one look and differ
 * in scale and encoding. `writeFile` starts the work with a toast, encodes and writes in the
 * background, and returns to the main thread to tell the outcome. Card pictures are the late part:
 * a scene carries requests for them, and they are decoded while drawing.
 */
#include "UI/Canvas/CanvasExport.h"

#include "base/Files.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/PngWriter.h"
#include "kit/design/Colours.h"
#include "kit/Toasts.h"
#include "UI/Canvas/NoteView.h"
#include "UI/FullView/plain/SvgMarkup.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/ExportFlow.h"

#include <QBuffer>
#include <QColorSpace>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>

namespace roza::CanvasExport {

namespace {

namespace fs = std::filesystem;
using Kind = BoardCanvasState::Kind;
using Rect = BoardCanvas::Rect;

// Canvas units left clear on each side of the exported things.
constexpr double kMargin = 32;
// Longest side, in pixels, that `pixelScale` aims to stay within; `kMostPixels` does the same for
// the whole area.
constexpr double kMostSide = 16384;
constexpr double kMostPixels = 100000000;
constexpr double kTallPicture = 0.42;
// A saved viewBox goes into the SVG's markup, so one holding any other character, such as a quote,
// is dropped for the default.
constexpr std::string_view kViewBoxCharacters = "0123456789.-+eE ";

QRectF qt(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// Keeps the style's address, not a copy, so the style must outlive the scene. The text is copied.
Words words(const TextStyle& style, const std::string& text, bool centred, QColor ink) {
    return Words{&style, QString::fromStdString(text), centred, std::move(ink)};
}

// The styles of one scene's words, each prepared once when first asked for, on the thread that
// makes or draws the scene.
class PreparedStyles {
public:
    // Keyed by the style's address. A map leaves references to its entries valid while others are
    // added, so a returned style stays usable after the next one is prepared.
    const TextStyle::Prepared& operator[](const TextStyle& style) {
        auto at = prepared_.find(&style);
        if (at == prepared_.end()) at = prepared_.emplace(&style, TextStyle::Prepared(style)).first;
        return at->second;
    }

private:
    std::map<const TextStyle*, TextStyle::Prepared> prepared_;
};

// The words laid out at their rectangle's width, as many lines as stand in it, the last cut with an
// ellipsis when more follow; clipped to it.
void drawWords(QPainter& painter, PreparedStyles& styles, const Words& words, const QRectF& rect) {
    // Callers may pass rectangles shrunk to nothing or turned negative by their insets; those are
    // skipped here rather than at each caller.
    if (words.text.isEmpty() || !words.style || rect.width() <= 0 || rect.height() <= 0) return;
    const TextStyle::Block block(styles[*words.style], words.text, rect.width(), words.centred,
                                 TextStyle::Block::linesWithin(*words.style, rect.height()));
    painter.save();
    // Intersecting keeps a clip already set, such as a card's rounded corners; replacing it would
    // let words paint past them.
    painter.setClipRect(rect, Qt::IntersectClip);
    block.draw(painter, rect.topLeft(), words.ink);
    painter.restore();
}

// The picture filling the rectangle, centred, cut at its sides by the clip.
void drawFilling(QPainter& painter, const QImage& image, const QRectF& rect) {
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
    // The larger ratio covers both sides. A 200 by 100 image in a 100 by 100 rectangle takes
    // max(0.5, 1) = 1, stays 200 wide and loses 50 at the left and at the right.
    const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// Paints fill, picture, words and glyph in that order, all inside the rounded corners. A picture
// that can't be decoded leaves the fill showing.
void drawPart(QPainter& painter, PreparedStyles& styles, const Card& card) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(card.frame, card.corner, card.corner);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(card.frame, card.fill);
    // Decoding here means that at most one card's picture is held at full size at a time, and that
    // the file work happens on the drawing thread.
    if (card.picture && !card.pictureRect.isNull())
        if (const std::optional<QImage> image = Thumbnails::decode(*card.picture))
            drawFilling(painter, *image, card.pictureRect);
    if (card.words) drawWords(painter, styles, *card.words, card.wordsRect);
    if (!card.glyph.isNull() && card.glyphRect.width() > 0 && card.glyphRect.height() > 0)
        drawFilling(painter, card.glyph, card.glyphRect);
    painter.restore();
}

// The stroke goes on after the fill and runs along the middle of the outline, half of it outside.
// `makeScene` therefore insets a stroked outline by half its stroke width.
void drawPart(QPainter& painter, PreparedStyles&, const Shape& shape) {
    const QPainterPath path = shape.outline.path();
    if (shape.fill) painter.fillPath(path, *shape.fill);
    if (shape.stroke && shape.width > 0) painter.strokePath(path, QPen(*shape.stroke, shape.width));
}

void drawPart(QPainter& painter, PreparedStyles& styles, const Text& text) {
    drawWords(painter, styles, text.words, text.rect);
}

void drawPart(QPainter& painter, PreparedStyles&, const Line& line) {
    if (line.points.empty()) return;
    QPainterPath path(line.points.front());
    for (std::size_t i = 1; i < line.points.size(); ++i) path.lineTo(line.points[i]);
    // Round caps and joins keep a wide pen line smooth where its short segments meet.
    painter.strokePath(path, QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (line.head) painter.fillPath(*line.head, line.color);
}

// Gives the path back when something exists there. The error code overload makes a failed check
// count as missing instead of throwing.
std::optional<std::string> existing(const std::optional<std::string>& path) {
    std::error_code ignored;
    if (path && fs::exists(*path, ignored)) return path;
    return std::nullopt;
}

// Empty both when the thing stores no colour and when the stored name is not a known one; the
// caller falls back to paper for either.
std::optional<BoardCanvasState::NoteColor> noteColour(const BoardCanvas::Thing& thing) {
    const std::optional<std::string> stored = BoardCanvas::colorOfThing(thing);
    return stored ? BoardCanvasState::noteColorNamed(*stored) : std::nullopt;
}

} // namespace

// An ellipse ignores `radius` and fills the rectangle.
QPainterPath Outline::path() const {
    QPainterPath path;
    if (ellipse)
        path.addEllipse(rect);
    else
        path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath arrowHead(QPointF a, QPointF b) {
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    QPainterPath head(b);
    head.lineTo(b - 12 * QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)));
    head.lineTo(b - 12 * QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)));
    head.closeSubpath();
    return head;
}

// Builds a standalone SVG for a saved icon. Empty when the item has no path, when the size is not
// finite (rounding it to a whole number would have no defined result), or when
// `SvgMarkup::cleaned` gives nothing back.
std::optional<std::string> iconDocument(const LibraryItem& item, Appearance appearance, double size) {
    if (!item.rare().path || !std::isfinite(size)) return std::nullopt;
    const std::string ink = SavedIcon::inkText(appearance);
    std::string viewBox = "0 0 24 24";
    if (item.rare().viewBox && item.rare().viewBox->find_first_not_of(kViewBoxCharacters) == std::string::npos)
        viewBox = *item.rare().viewBox;
    std::optional<std::string> markup = SvgMarkup::cleaned(std::string(*item.rare().path));
    if (!markup) return std::nullopt;
    // Only a colour value may stand in for currentColor: any other text could close the attribute.
    const bool ownColour = item.rare().color && *item.rare().color != "currentColor" &&
                           SavedIcon::isColourValue(std::string(*item.rare().color));
    *markup =
        SvgMarkup::replaceAll(std::move(*markup), "currentColor", ownColour ? std::string(*item.rare().color) : ink);
    return SavedIcon::wrapped(viewBox, ink, std::llround(size), *markup);
}

// Renders at the same rounded size that `iconDocument` writes into the SVG, so the two agree for a
// fractional size.
std::optional<QImage> iconImage(const LibraryItem& item, Appearance appearance, double size) {
    const std::optional<std::string> document = iconDocument(item, appearance, size);
    if (!document) return std::nullopt;
    return SavedIcon::renderDocument(*document, double(std::llround(size)));
}

// Lays a library item out as a card by its kind. A kind with no branch here gets just the frame
// and the fill. Thumbnails are requested, not read, but an icon is rendered at once because the
// scene carries its finished image.
Card cardPart(const LibraryItem& item, const LibraryReading& reading, const QRectF& frame, Appearance appearance) {
    Card card;
    card.frame = frame;
    card.corner = 8;
    card.fill = (item.kind == "icon" ? Colours::fillRest : Colours::iconTile).color(appearance);
    // Asks for two pixels per canvas unit, the most `pixelScale` gives, rounded up: a side of
    // 150.3 units asks for 301 pixels.
    auto request = [](std::vector<std::string> sources, QSizeF size, Thumbnails::Crop crop) {
        return Thumbnails::Request{std::move(sources), int(std::ceil(2 * size.width())),
                                   int(std::ceil(2 * size.height())), crop};
    };
    if (item.kind == "image" || item.kind == "video") {
        // Lists the files that exist, thumbnail first, then the grid thumbnail, then an image's
        // own file. A video's own file is not listed, so a video without thumbnails gets a request
        // with no sources.
        std::vector<std::string> sources;
        for (const auto& path : {reading.thumbPath(item), reading.gridThumbPath(item)})
            if (auto found = existing(path)) sources.push_back(*found);
        if (item.kind == "image")
            if (auto found = existing(item.filePath(reading.root()))) sources.push_back(*found);
        // An item without both sizes counts as not tall and is not cropped.
        const bool tall = item.width && item.height && double(item.width) / double(item.height) < kTallPicture;
        card.picture = request(std::move(sources), frame.size(),
                               tall ? Thumbnails::Crop::top(kTallPicture) : Thumbnails::Crop::none());
        card.pictureRect = frame;
    } else if (item.kind == "link") {
        // The preview band across the top has the 1.91 to 1 shape: a 240 wide card gets
        // round(125.65) = 126. It is reserved even without a preview image, so titles start at the
        // same height on cards of equal width.
        const QRectF band(frame.x(), frame.y(), frame.width(), std::round(frame.width() / 1.91));
        card.pictureRect = band;
        if (item.rare().previewImage)
            if (auto found = existing(reading.thumbFilePath(*item.rare().previewImage)))
                card.picture = request({*found}, band.size(), Thumbnails::Crop::none());
        card.words =
            words(TextStyle::bodyEmphasis, CardView::linkTitle(item), false, Colours::textPrimary.color(appearance));
        // The title keeps 8 units clear on all sides: under a 126 band in a 240 by 200 card it
        // gets 224 by 58. A card too short for that gets height 0, which `drawWords` skips.
        card.wordsRect = QRectF(frame.x() + 8, band.bottom() + 8, frame.width() - 16,
                                std::max(0.0, frame.bottom() - band.bottom() - 16));
    } else if (item.kind == "font") {
        card.words = words(TextStyle::title2, item.title, false, Colours::textPrimary.color(appearance));
        card.wordsRect = frame.adjusted(8, 8, -8, -8);
    } else if (item.kind == "icon") {
        // Rendered at 48 for a 24 unit square, so it stays sharp at the largest scale of 2.
        if (auto glyph = iconImage(item, appearance, 48)) card.glyph = *glyph;
        card.glyphRect = QRectF(frame.center().x() - 12, frame.center().y() - 12, 24, 24);
    }
    return card;
}

// Without `ids` the whole board is taken. With them, the choice grows in two steps whose order
// matters: first what lies inside picked sections, then the arrows joining chosen things. Empty
// when nothing is chosen. Text, colours and geometry are copied, so the board may change once the
// scene is made.
std::optional<Scene> makeScene(const BoardCanvasState& state, const std::optional<std::set<std::string>>& ids,
                               const LibraryReading& reading, Appearance appearance) {
    const auto& placed = state.placed();
    // Whether each placed index is exported.
    std::vector<char> chosen(placed.size(), ids ? 0 : 1);
    if (ids) {
        // Kept apart from `chosen` so that just the picked sections are opened below; ids that are
        // not placed are skipped.
        std::vector<std::size_t> picked;
        for (const std::string& id : *ids)
            if (auto at = state.placedBy().find(id); at != state.placedBy().end()) {
                chosen[at->second] = 1;
                picked.push_back(at->second);
            }
        for (std::size_t i : picked)
            if (placed[i].kind == Kind::section)
                for (std::size_t inner : state.thingsInside(i)) chosen[inner] = 1;
        // An arrow comes along when both its ends hold chosen things.
        auto held = [&](const std::optional<BoardCanvas::Thing::End>& end) {
            const std::string* thing = end ? end->thingID() : nullptr;
            if (!thing) return false;
            auto at = state.placedBy().find(*thing);
            return at != state.placedBy().end() && chosen[at->second];
        };
        // Gathered first and marked after the loop. Marking at once would let an arrow count as
        // chosen for a later arrow, and the result would depend on the stacking order.
        std::vector<std::size_t> arrows;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (placed[i].kind != Kind::arrow || chosen[i]) continue;
            const BoardCanvas::Thing& arrow = state.thingOfPlaced(i);
            if (held(BoardCanvas::fromEnd(arrow)) && held(BoardCanvas::toEnd(arrow))) arrows.push_back(i);
        }
        for (std::size_t i : arrows) chosen[i] = 1;
    }
    const auto count = std::size_t(std::count(chosen.begin(), chosen.end(), 1));
    if (count == 0) return std::nullopt;

    Scene scene;
    scene.parts.reserve(2 * count); // most things are a shape and its words
    PreparedStyles styles;
    std::optional<QRectF> bounds;
    auto unite = [&](const QRectF& r) { bounds = bounds ? bounds->united(r) : r; };
    const QColor ink = Colours::textPrimary.color(appearance);
    // Walks the placed order, which is the stacking order, so later parts paint over earlier ones.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!chosen[i]) continue;
        const auto& entry = placed[i];
        const BoardCanvas::Thing& thing = state.thingOfPlaced(i);
        const QRectF frame = qt(entry.frame);
        // Counts toward the bounds before any part is made, so a picture whose item is missing
        // still keeps its room in the export.
        unite(frame);
        switch (entry.kind) {
        case Kind::arrow: {
            const QPointF a(entry.a.x, entry.a.y), b(entry.b.x, entry.b.y);
            scene.parts.emplace_back(Line{{a, b}, 2, ink, arrowHead(a, b)});
            break;
        }
        case Kind::pen: {
            // A thing with no stored tool compares unequal and is drawn as a plain pen line.
            const bool highlighter = BoardCanvas::toolOfThing(thing) == std::optional<std::string>("highlighter");
            QColor colour = highlighter ? Colours::noteGold.color(appearance) : ink;
            if (highlighter) colour.setAlphaF(0.7f);
            const double width = highlighter ? 18 : 3;
            Line line{{}, width, colour, std::nullopt};
            for (const auto& p : BoardCanvas::penPoints(thing)) line.points.emplace_back(p.x, p.y);
            scene.parts.emplace_back(std::move(line));
            // The stroke reaches half its width past its points: 9 units for the highlighter, 1.5
            // for the pen.
            unite(frame.adjusted(-width / 2, -width / 2, width / 2, width / 2));
            break;
        }
        case Kind::picture: {
            if (!entry.item) break;
            auto item = state.items().find(*entry.item);
            if (item != state.items().end())
                scene.parts.emplace_back(cardPart(item->second, reading, frame, appearance));
            break;
        }
        case Kind::note:
        case Kind::text:
        case Kind::shape:
        case Kind::section: {
            // Anything other than "large", including no stored size, reads as small.
            const auto size = BoardCanvas::sizeOfThing(thing) == std::optional<std::string>("large")
                                  ? BoardCanvasState::TextSize::large
                                  : BoardCanvasState::TextSize::small;
            const TextStyle& style = NoteView::textStyle(entry.kind, size);
            const QColor wordsInk = NoteView::textColour(entry.kind, appearance);
            const std::string text =
                entry.kind == Kind::section ? state.sectionTitle(i) : BoardCanvas::textOfThing(thing);
            if (entry.kind == Kind::shape) {
                const bool circle = BoardCanvas::shapeOfThing(thing) == std::optional<std::string>("circle");
                // Inset by 1 so that the outer edge of the 2 wide stroke falls on the frame.
                scene.parts.emplace_back(Shape{Outline{frame.adjusted(1, 1, -1, -1), circle ? 0.0 : 6.0, circle},
                                               Colours::paperWhite.color(appearance), ink, 2});
                const QRectF inner = frame.adjusted(12, 12, -12, -12);
                // Lays the words out once without a line limit, just to learn their height. The
                // width is held to at least 1 because a frame under 24 wide leaves a negative
                // inner width.
                const double laid = text.empty() ? 0
                                                 : TextStyle::Block(styles[style], QString::fromStdString(text),
                                                                    std::max(inner.width(), 1.0), true)
                                                       .height();
                // Centres the words up and down. In a 200 by 100 frame the inner height is 76:
                // words 39.2 high get 40 and stand from 30 to 70, while words 120 high get all 76
                // and `drawWords` ends them with an ellipsis. Rounding up keeps a fraction from
                // costing the last line.
                const double h = std::min(std::ceil(laid), inner.height());
                scene.parts.emplace_back(Text{words(style, text, true, wordsInk),
                                              QRectF(inner.x(), inner.center().y() - h / 2, inner.width(), h)});
            } else if (entry.kind == Kind::text) {
                scene.parts.emplace_back(Text{words(style, text, false, wordsInk), frame});
            } else if (entry.kind == Kind::section) {
                scene.parts.emplace_back(Shape{Outline{frame.adjusted(0.5, 0.5, -0.5, -0.5), 12},
                                               Colours::paperWhite.color(appearance), Colours::border.color(appearance),
                                               1});
                // The title has a rectangle of its own, apart from the section's frame, so it is
                // added to the bounds as well; otherwise it could be cut at the export's edge.
                const QRectF label = qt(state.sectionLabelFrame(i, 1.0));
                scene.parts.emplace_back(Text{words(style, text, false, wordsInk), label});
                unite(label);
            } else {
                // Notes have no stroke, so their outline takes the whole frame without an inset.
                const auto colour = noteColour(thing).value_or(BoardCanvasState::NoteColor::paper);
                scene.parts.emplace_back(
                    Shape{Outline{frame, 4}, NoteView::paperToken(colour).color(appearance), std::nullopt, 0});
                scene.parts.emplace_back(Text{words(style, text, false, wordsInk), frame.adjusted(16, 16, -16, -16)});
            }
            break;
        }
        }
    }
    if (!bounds) return std::nullopt;
    const QRectF grown = bounds->adjusted(-kMargin, -kMargin, kMargin, kMargin);
    // Rounds outwards to whole units so nothing is shaved off. Things from 10.4 to 210.2 grow to
    // -21.6 and 242.2, then become -22 and 243, a width of 265.
    const double left = std::floor(grown.left()), top = std::floor(grown.top());
    scene.bounds = QRectF(left, top, std::ceil(grown.right()) - left, std::ceil(grown.bottom()) - top);
    scene.ground = Colours::stageBackground.color(appearance);
    return scene;
}

// Paints in canvas coordinates, so the caller must first move the painter until the bounds'
// top-left corner is its origin. The ground goes down before the parts. Styles are prepared afresh
// here, as drawing may run on another thread than the one that made the scene.
void draw(const Scene& scene, QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(scene.bounds, scene.ground);
    PreparedStyles styles;
    for (const Part& part : scene.parts) std::visit([&](const auto& p) { drawPart(painter, styles, p); }, part);
}

// Pixels per canvas unit: 2 unless a side or the area would pass its limit. A 1000 by 800 board
// keeps 2; for 20000 by 10000 the sides allow 0.819 and 1.638 and the area 0.707, so 0.707 wins.
// Sizes are raised to at least 1 to avoid dividing by zero, and the result is held at 0.05 or
// more.
double pixelScale(const QRectF& bounds) {
    const double w = bounds.width(), h = bounds.height();
    const double s = std::min({2.0, kMostSide / std::max(w, 1.0), kMostSide / std::max(h, 1.0),
                               std::sqrt(kMostPixels / std::max(w * h, 1.0))});
    return std::max(s, 0.05);
}

// Gives a null image when a side rounds to nothing, when the image can't be allocated or when the
// painter can't start.
QImage pngImage(const Scene& scene) {
    const double s = pixelScale(scene.bounds);
    const long long w = std::llround(s * scene.bounds.width()), h = std::llround(s * scene.bounds.height());
    if (w <= 0 || h <= 0) return {};
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setColorSpace(QColorSpace::SRgb);
    // Records 72 dots an inch times the scale, so the picture's stated physical size is one point
    // per canvas unit at any scale: at 2 that is 144 / 0.0254, or 5669 dots a metre.
    const int dotsPerMetre = int(std::lround(72 * s / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    {
        QPainter painter(&image);
        if (!painter.isActive()) return {};
        // Scale comes before translate so that the shift is in canvas units. With bounds starting
        // at -22 and a scale of 2, canvas x 78 lands at (78 + 22) * 2 = 200.
        painter.scale(s, s);
        painter.translate(-scene.bounds.topLeft());
        draw(scene, painter);
    }
    return image;
}

std::optional<QByteArray> pngData(const Scene& scene) {
    const QImage image = pngImage(scene);
    if (image.isNull()) return std::nullopt;
    return PngWriter::encode(image, ThreadPool::userInitiated());
}

std::optional<QByteArray> pdfData(const Scene& scene) {
    const QSizeF points = scene.bounds.size();
    if (points.width() <= 0 || points.height() <= 0) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this block because the document is completed as they are
        // destroyed, the painter first; `bytes` is whole only after it.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // a canvas unit is a point
        // An exact match keeps Qt from swapping the board's size for a nearby standard paper size.
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        if (!painter.isActive()) return std::nullopt;
        painter.translate(-scene.bounds.topLeft());
        draw(scene, painter);
    }
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

// A slash would read as a folder in the path and a colon is awkward in file names, so both become
// hyphens: "Q1/Q2: plans" gives "Q1-Q2- plans.pdf" for a PDF.
std::string proposedName(const std::string& board, Format format) {
    std::string name = board;
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    return name + (format == Format::pdf ? ".pdf" : ".png");
}

// Call it on the main thread, as it shows a toast at once. The scene is passed by value and moved
// from step to step, so nothing in the work refers back to the caller.
void writeFile(Scene scene, Format format, fs::path file) {
    const std::string toast = Toasts::shared().show("Exporting…", Toasts::Tone::info, std::nullopt, 120);
    ExportFlow::hooks().background([scene = std::move(scene), format, file = std::move(file), toast]() mutable {
        const std::optional<QByteArray> data = format == Format::pdf ? pdfData(scene) : pngData(scene);
        bool ok = false;
        // No data means the encoding failed; it leaves `ok` false and ends in the same error toast
        // as a failed write.
        if (data) {
            try {
                writeReplacing(file, std::string_view(data->constData(), std::size_t(data->size())));
                ok = true;
            } catch (const std::exception&) {
                // ok stays false: the toast below says the export failed and offers it again.
            }
        }
        // The scene moves on only after the encoding above has finished with it; toasts are
        // touched again back on the main thread.
        MainActor::post([scene = std::move(scene), format, file = std::move(file), toast, ok]() mutable {
            Toasts::shared().dismiss(toast);
            if (ok) {
                Toasts::shared().show("Exported " + file.filename().string(), Toasts::Tone::success, std::nullopt, 2);
                return;
            }
            // "Try again" keeps this scene and this file, so it repeats the export as the board
            // stood at the first try, without later edits. Card pictures are still decoded anew
            // from their files.
            Toasts::shared().show("Couldn't export the board", Toasts::Tone::error, std::string("Try again"), 6,
                                  [scene = std::move(scene), format, file = std::move(file)]() mutable {
                                      writeFile(std::move(scene), format, std::move(file));
                                  });
        });
    });
}

} // namespace roza::CanvasExport
