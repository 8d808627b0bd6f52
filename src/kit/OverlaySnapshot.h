#pragma once

// Rendering a view to a picture for snapshot runs: at scale 2, in the application's appearance, as a
// still frame; the picture is written as PNG, one line tells its size, and the application ends.

#include "kit/design/Appearance.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QRectF;

class QWidget;

namespace roza::OverlaySnapshot {

// Renders `view` at `width` points (its height its own for that width; a view of a fixed smaller
// width is centred, with clear sides) to a PNG at `path`, prints
// "[snapshot] rendered <w>x<h> → <path>" (sizes in points) and asks the application to quit. The
// line is printed whether or not the file could be written. Takes ownership of nothing.
void renderView(QWidget& view, const QString& path, double width, std::optional<Appearance> appearance = std::nullopt);
// The same picture, drawn and handed back (a null image when it cannot be made), in `appearance` when
// one is given; the run's entries are looked for in the view (SnapshotShows::look).
QImage renderImage(QWidget& view, double width, std::optional<Appearance> appearance = std::nullopt);

// The sample picture that stands in for a saved item's picture, over `rect`: a gradient of the board
// blue, purple and magenta at 35 degrees under a rounded card of the lightest grey at 0.8 opacity,
// inset 18 % of the width and 30 % of the height.
void drawSamplePicture(QPainter& painter, const QRectF& rect);
// The coloured desk behind the shelf's states: a gradient of the board blue, green, gold and magenta
// from the top left corner of `rect` to its bottom right.
void drawDeskBackdrop(QPainter& painter, const QRectF& rect);
// The same picture as an image of 160 x 120 points at scale 2.
QImage samplePicture();

// What the screen shows of this program's windows over `rect` (the desktop's logical coordinates),
// or a null picture when nothing could be read. Under X11 the windows as the X server stacks and
// draws them; without an X server (offscreen) every visible top-level window drawn by itself, with
// `topmost` last in its order, since such a platform stacks nothing. The run's entries are looked
// for in each of this program's windows it shows (SnapshotShows::look). Main thread.
QImage captureScreen(const QRect& rect, const std::vector<QWidget*>& topmost = {});
// Captures `rect` as above and writes it as a PNG at `path` (nothing is written when nothing could be
// read, and a write error is ignored), prints nothing and asks the application to quit.
void writeScreenRect(const QString& path, const QRect& rect, const std::vector<QWidget*>& topmost = {});

// Where a flyout card's picture goes beside the picture at `path`: every ".png" of the file's name
// becomes "-flyout.png" ("out.png" → "out-flyout.png", "out.png.txt" → "out-flyout.png.txt"); a
// folder whose name holds ".png" is left as it is, and a file name without ".png" is used as it is.
QString flyoutPicturePath(const QString& path);

// The design-token page as the "tokens" run renders it: the page on the card colour. Owned by the caller.
QWidget* tokenPage();
// The design-token sheet on the card colour, 1000 points wide.
void renderTokens(const QString& path);

} // namespace roza::OverlaySnapshot
