#pragma once

// Pictures of whole windows for snapshot runs: the bitmap a view is drawn into (at the scale that
// ROZA_SNAPSHOT_SCALE asks for, else the view's own), and the window snapshot that writes the window
// as a PNG, logs its geometry and ends the run.

#include "base/JSONValue.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace roza {
struct IconDrawing;
}

namespace roza::Snapshot {

// The scale ROZA_SNAPSHOT_SCALE asks for: a number (as base's numberIn reads it) greater than 0, else
// none. Its waits are base's delayIn.
std::optional<double> requestedScale(const std::optional<std::string>& value);
// A number as the log writes it: the shortest decimal that reads back the same, always with a
// fractional part ("7.0", "13.5").
std::string decimal(double value);

// A blank bitmap for drawing `rect` of `view`: scale × the rect's size in pixels (each truncated),
// its size in points the rect's, when a scale is asked for; else the view's own scale.
QImage makeSnapshotBitmap(const QWidget& view, const QRect& rect);
// The same at the view's own scale, whatever a run asks for.
QImage ownSnapshotBitmap(const QWidget& view, const QRect& rect);

// Which scale a picture is drawn at: the one ROZA_SNAPSHOT_SCALE asks for (makeSnapshotBitmap), or the
// view's own, for the scripted checks whose pictures are the view as it caches its own drawing.
enum class Scale { asked, own };
// `view` drawn whole, its background and children, into a bitmap of that scale; null when none can be
// made. The run's entries are looked for in it (SnapshotShows::look).
QImage viewPicture(QWidget& view, Scale scale = Scale::asked);

// The window as the screen composites it, when ROZA_SNAPSHOT_COMPOSITED is "1" and the window system
// gives it; else null.
QImage captureCompositedWindow(QWidget& window);

// The picture of `window`: as composited when asked (above), else drawn into a snapshot bitmap; null
// when none can be made. The run's entries are looked for in it (SnapshotShows::look). At the view's
// own scale (Scale::own) it is always drawn, never composited.
QImage windowPicture(QWidget& window, Scale scale = Scale::asked);
// Writes `window`'s picture (windowPicture) as a PNG at "<prefix>-<name>.png", for a scripted run's
// pictures beside its own; nothing when no picture can be made, and a write error is ignored.
void writeWindowPictureNamed(QWidget& window, const QString& prefix, const QString& name, Scale scale = Scale::asked);
// One glyph as the "icons" run draws it: the glyph's view `side` points square at scale 1, its sheen
// on, in the colour token "black" and the light look, in RGBA with alpha premultiplied.
QImage glyphPicture(const IconDrawing& glyph, int side);
// The glyph pixel file of the "icons" run: for the main set ("main/<name>") and the navigation set
// ("nav/<name>"), in table order, the base64 text of the 5184 bytes of each glyph's 36-point picture
// (36 x 36 pixels, red, green, blue, alpha, premultiplied, rows from the top). A later glyph of the
// same key replaces an earlier one; a glyph that cannot be drawn is left out.
JSONObject glyphPixels();
// Writes the glyph pixel file as one compact JSON object with sorted keys at `path` (a write error is
// ignored), prints "[snapshot] <n> icons → <path>" and asks the application to quit.
void writeGlyphPixels(const QString& path);

// Writes `window`'s picture as a PNG at `path` (a write error is ignored), prints the lines of its window
// buttons and "[snapshot] window <w>x<h> → <path>", and asks the application to quit. Nothing
// happens without a window.
void writeWindowSnapshot(QWidget* window, const QString& path);

} // namespace roza::Snapshot
