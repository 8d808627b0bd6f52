#pragma once

// The marks of the AI services and applications the settings window names: six SVG texts in the
// current colour only, drawn as masks in the ink of the place that shows them. A mark is read once
// and kept; a name that is not in the table, or whose drawing cannot be read, gives nothing (and is
// tried again next time).

#include <QColor>
#include <QRectF>

#include <string>
#include <string_view>

class QPainter;
class QSvgRenderer;

namespace roza::Logos {

// "cursor", "terminal", "chatgpt", "claude", "gemini", "openrouter"; empty for any other name.
std::string_view svg(std::string_view name);
// The drawing of a mark, made on first use and kept; null for an unknown or unreadable one.
QSvgRenderer* logoImage(std::string_view name);
// Draws the mark into `rect` in `ink`; false when there is no such mark (the caller draws a glyph
// of its own in its place).
bool paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& ink);

} // namespace roza::Logos
