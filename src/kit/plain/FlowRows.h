#pragma once

// Rows that wrap like words in a paragraph: children in order, left-aligned, a new row when the next
// one would pass the width. A child wider than the width alone still gets a row of its own; nothing
// is squeezed or dropped. The layout works in points and never rounds.

#include <limits>
#include <optional>
#include <vector>

namespace roza {

struct FlowRows {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Row {
        std::vector<int> indices;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Row&) const = default;
    };
    struct Place {
        double x = 0;
        double y = 0;
    };

    double spacing = 0;

    // The line breaking: a width exactly equal to the maximum fits.
    std::vector<Row> rows(const std::vector<Size>& sizes, double maxWidth) const;
    // The size the layout asks for: the proposed width when there is one (else the widest row's),
    // and the last row's bottom.
    Size sizeThatFits(const std::vector<Size>& sizes, std::optional<double> proposedWidth) const;
    // The top-left corner of each child inside bounds of that width.
    std::vector<Place> places(const std::vector<Size>& sizes, double width) const;
};

} // namespace roza
