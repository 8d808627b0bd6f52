/*
 * Turns a card's shape into its size on the canvas, with a 240 by 180 fallback for media or ratios
 * that give no usable height.
 */
#include "UI/Canvas/plain/CanvasCards.h"

#include <algorithm>
#include <cmath>

namespace roza {

ArrivalLayout::Size cardSizeOnCanvas(const CardShape& shape) {
    switch (shape.kind()) {
    case CardShape::Case::ratio: {
        double ratio = shape.value();
        // Written as !(ratio > 0) so that NaN is caught along with zero and negatives; a ratio of
        // 1.5 goes on to give 240 by 160.
        if (!(ratio > 0) || !std::isfinite(ratio)) return {kCanvasCardWidth, 180};
        return {kCanvasCardWidth, std::max(1.0, std::round(kCanvasCardWidth / ratio))};
    }
    case CardShape::Case::unknownMedia:
        return {kCanvasCardWidth, 180};
    case CardShape::Case::link:
        return {kCanvasCardWidth, std::round(GridLayout::kBodyEmphasisLine + 16 + kCanvasCardWidth / 1.91)};
    case CardShape::Case::font:
        return {kCanvasCardWidth, std::round(GridLayout::kCaptionLine + 16 + 80)};
    case CardShape::Case::icon:
        return {64, 64};
    }
    return {kCanvasCardWidth, 180};
}

} // namespace roza
