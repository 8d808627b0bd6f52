/*
 * Picks the lit segment, where canvas mode outranks the layout and an empty mode falls through to
 * it, and copies a view with another layout.
 */
#include "UI/Toolbar/plain/FitPillRules.h"

namespace roza::FitPillRules {

std::string_view selected(LibraryViewState::Fit layout, std::optional<BoardCanvas::Mode> canvasMode) {
    if (canvasMode == BoardCanvas::Mode::canvas) return "canvas";
    return layout == LibraryViewState::Fit::uniform ? "fixed" : "responsive";
}

LibraryViewState withLayout(const LibraryViewState& view, LibraryViewState::Fit layout) {
    LibraryViewState next = view;
    next.layout = layout;
    return next;
}

} // namespace roza::FitPillRules
