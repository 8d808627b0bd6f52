#pragma once

// Rendering a view to a picture for snapshot runs: at scale 2, in the application's appearance, as a
// still frame; the picture is written as PNG, one line tells its size, and the application ends.

#include <QString>

class QWidget;

namespace roza::OverlaySnapshot {

// Renders `view` at `width` points (its height its own for that width; a view of a fixed smaller
// width is centred, with clear sides) to a PNG at `path`, prints
// "[snapshot] rendered <w>x<h> → <path>" (sizes in points) and asks the application to quit. The
// line is printed whether or not the file could be written. Takes ownership of nothing.
void renderView(QWidget& view, const QString& path, double width);

// The design-token sheet on the card colour, 1000 points wide.
void renderTokens(const QString& path);

} // namespace roza::OverlaySnapshot
