#pragma once

// The narrowest width at which a short text still takes no more lines than at its full width, so
// its lines come out even instead of leaving a lonely last word. Measured with the interface face
// at the style's size and weight (medium, semibold and bold kept, every other weight regular).

#include "kit/design/TextStyle.h"

#include <QString>

namespace roza {

// The lines the text takes at a width in the style's measuring face.
int balancedLineCount(const QString& text, const TextStyle& style, double width);
// The width to frame the text to: the full width for a text of one line or none, else the
// narrowest whole point that keeps the line count.
double balancedWidth(const QString& text, const TextStyle& style, double fullWidth);

} // namespace roza
