#pragma once

// The view-mode pill without a window: which segment is lit and how wide the pill is. Off a board it
// has Responsive and Fixed; on a board Canvas too.

#include "boards/BoardCanvas.h"
#include "model/plain/LibraryViewState.h"

#include <optional>
#include <string_view>

namespace roza::FitPillRules {

constexpr double segmentWidth = 36;
constexpr double segmentHeight = 28;
constexpr double inset = 2;
constexpr double height = segmentHeight + 2 * inset;

// "canvas" while the board shows its canvas, else "fixed" for uniform tiles, else "responsive".
std::string_view selected(LibraryViewState::Fit layout, std::optional<BoardCanvas::Mode> canvasMode);
// 76 points with two segments, 112 with three.
constexpr double width(bool withCanvas) { return (withCanvas ? 3 : 2) * segmentWidth + 2 * inset; }
// The view with that layout, everything else kept.
LibraryViewState withLayout(const LibraryViewState& view, LibraryViewState::Fit layout);

} // namespace roza::FitPillRules
