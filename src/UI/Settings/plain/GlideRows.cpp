/*
 * Turns the frames' tops and heights into top-and-bottom spans, in the same order, and hands
 * rowUnderPointer the choice of row.
 */
#include "UI/Settings/plain/GlideRows.h"

#include "kit/plain/RowUnderPointer.h"

namespace roza::GlideRows {

std::optional<std::string> rowAt(const std::vector<RowFrame>& frames, double y) {
    std::vector<RowSpan<std::string>> spans;
    spans.reserve(frames.size());
    for (const RowFrame& frame : frames) spans.push_back({frame.id, frame.top, frame.top + frame.height});
    return rowUnderPointer(spans, y);
}

} // namespace roza::GlideRows
