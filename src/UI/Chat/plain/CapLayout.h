#pragma once

// The layout that holds a chat bubble to a share of the width it is offered: its one child is asked
// for its size with the capped width, and the layout is the smaller of the cap and the child's width,
// at the child's height. A proposal without a width is unbounded, and so is its cap.

#include <functional>
#include <optional>

namespace roza {

struct CapLayout {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };
    // The child's size for a width proposal (none: unbounded) and no height.
    using Child = std::function<Size(std::optional<double> width)>;

    double share = 0.88;

    // The layout's size for a width proposal; zero without a child.
    Size size(std::optional<double> proposedWidth, const Child& child) const;
};

} // namespace roza
