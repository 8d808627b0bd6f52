#pragma once

// The sample of a drop style ("tab", "box") for the pickers of the welcome and the settings: the
// still picture of the style in the light or dark look from the resources' "drop-styles" folder,
// stretched to the frame. This build ships no stills or movies; without a still the sample is a
// drawn sketch of the style over the grey fill, so the two choices still read apart.

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>

class QPainter;

namespace roza::DropStyleClip {

// "drop-" + ("box" for exactly "box", else "tab") + "-" + ("dark" or "light").
std::string clipName(const std::string& style, bool dark);
// The resource at "drop-styles/<name>" when the file is there.
std::optional<QString> resourcePath(const std::string& fileName);
QImage still(const std::string& style, bool dark);

// Draws the sample into `rect` in the appearance in force.
void paint(QPainter& painter, const QRectF& rect, const std::string& style);

} // namespace roza::DropStyleClip
