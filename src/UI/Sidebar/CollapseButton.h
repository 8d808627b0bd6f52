#pragma once

// The look of the sidebar's collapse button: a ghost circle that shows only under the pointer (fill
// hover, fill pressed while held) and the glyph easing from secondary to primary ink with the
// pointer. A paint function: the sidebar draws its own button with it, stills draw theirs.

#include "kit/design/IconDrawing.h"

#include <QRectF>

class QPainter;

namespace roza::CollapseButton {

struct GhostIconStyle {
    bool hovering = false;
    void paint(QPainter& painter, const QRectF& button, const IconDrawing& glyph) const {
        paint(painter, button, glyph, hovering ? 1 : 0, false);
    }
    // The button `hover` of the way under the pointer (0 to 1, eased by its owner), or held.
    static void paint(QPainter& painter, const QRectF& button, const IconDrawing& glyph, double hover, bool pressed);
};

} // namespace roza::CollapseButton
