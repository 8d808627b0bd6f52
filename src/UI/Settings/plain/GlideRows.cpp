#include "UI/Settings/plain/GlideRows.h"

#include <cmath>

namespace roza::GlideRows {

std::optional<std::string> rowAt(const std::vector<RowFrame>& frames, double y) {
    for (const auto& frame : frames)
        if (frame.top <= y && y < frame.top + frame.height) return frame.id;
    const RowFrame* best = nullptr;
    double bestDistance = 0;
    for (const auto& frame : frames) {
        const double distance = std::abs(frame.top + frame.height / 2 - y);
        if (!best || distance < bestDistance) {
            best = &frame;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return best->id;
}

} // namespace roza::GlideRows
