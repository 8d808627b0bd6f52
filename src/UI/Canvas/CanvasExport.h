#pragma once

// A board's canvas, or some of its things, as a PNG picture or a one-page PDF. The export first
// describes what is drawn as a `Scene`, on the main thread, from the canvas's stored things and the
// library reading (not from the views on screen, so the whole board exports): colours resolved for
// the appearance, paths, words and the pictures to decode. The scene is an immutable value; the
// drawing, the encoding and the file write run on the pool of user-initiated work. One canvas unit
// is one point: the PDF page is exactly the scene's bounds, the PNG twice that unless a side would
// pass 16,384 pixels or the picture 100 million.

#include "boards/BoardCanvasState.h"
#include "kit/design/Appearance.h"
#include "kit/design/TextStyle.h"
#include "library/LibraryReading.h"
#include "UI/Grid/Thumbnails.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class QPainter;
class QWidget;

namespace roza::CanvasExport {

enum class Format { png, pdf };

// Words to lay out where they are drawn: the style's face wrapped at the width of their rectangle.
struct Words {
    const TextStyle* style = nullptr;
    QString text;
    bool centred = false;
    QColor ink;
};

// A library item's card: the filled rounded card, its picture, words or glyph.
struct Card {
    QRectF frame;
    double corner = 8;
    QColor fill;
    std::optional<Thumbnails::Request> picture;
    QRectF pictureRect;
    std::optional<Words> words;
    QRectF wordsRect;
    QImage glyph;
    QRectF glyphRect;
};
// A shape's outline, kept as its geometry: the path is built where the scene is drawn.
struct Outline {
    QRectF rect;
    double radius = 0; // of a rounded rectangle
    bool ellipse = false;
    QPainterPath path() const;
};
struct Shape {
    Outline outline;
    std::optional<QColor> fill;
    std::optional<QColor> stroke;
    double width = 0;
};
struct Text {
    Words words;
    QRectF rect;
};
struct Line {
    std::vector<QPointF> points;
    double width = 0;
    QColor color;
    std::optional<QPainterPath> head;
};
using Part = std::variant<Card, Shape, Text, Line>;

struct Scene {
    QRectF bounds; // canvas units, whole
    QColor ground;
    std::vector<Part> parts; // back to front
};

// The scene of the things with these ids (those placed, everything inside a section among them and
// the arrows both of whose ends hold things among them), or of the whole board without ids; none
// when nothing is drawn.
std::optional<Scene> makeScene(const BoardCanvasState& state, const std::optional<std::set<std::string>>& ids,
                               const LibraryReading& reading, Appearance appearance);
Card cardPart(const LibraryItem& item, const LibraryReading& reading, const QRectF& frame, Appearance appearance);
// The closed head of an arrow from a to b.
QPainterPath arrowHead(QPointF a, QPointF b);
// An icon item's drawing, `size` × `size` pixels: its markup cleaned of everything that loads, runs
// or reaches out, "currentColor" given the item's colour when that is a colour value, else the ink.
std::optional<QImage> iconImage(const LibraryItem& item, Appearance appearance, double size);
// The SVG document iconImage draws; none without markup or for markup over 256 KiB.
std::optional<std::string> iconDocument(const LibraryItem& item, Appearance appearance, double size);

// Draws the scene in canvas units (y downward).
void draw(const Scene& scene, QPainter& painter);
// The PNG's pixels per canvas unit for bounds of that size.
double pixelScale(const QRectF& bounds);
// The scene drawn at that scale: premultiplied sRGB pixels that know their density (72 dpi a
// canvas unit); null when it has no pixels or they cannot be had.
QImage pngImage(const Scene& scene);
std::optional<QByteArray> pngData(const Scene& scene);
std::optional<QByteArray> pdfData(const Scene& scene);
// The file name proposed for a board: "/" and ":" made "-", then the format's extension.
std::string proposedName(const std::string& board, Format format);

// Renders and writes the file away from the main thread with its notices: "Exporting…", then
// "Exported <name>" or "Couldn't export the board" with "Try again".
void writeFile(Scene scene, Format format, std::filesystem::path file);

} // namespace roza::CanvasExport
