#pragma once

// The arithmetic of the rail's sliding highlight: which row a pointer height belongs to.

#include <optional>
#include <string>
#include <vector>

namespace roza::GlideRows {

struct RowFrame {
    std::string id;
    double top = 0;
    double height = 0;
};

// The first row spanning `y` (top ≤ y < bottom); in a gap, above the first or below the last, the
// row whose middle is nearest (the first met on a tie); none without rows.
std::optional<std::string> rowAt(const std::vector<RowFrame>& frames, double y);

} // namespace roza::GlideRows
