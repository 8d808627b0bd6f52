#pragma once

// Fitting in-window dialogs and sheets to the window the user has: the room a window-covering
// surface is given, a dialog's width rule, and the column arithmetic that lets only a dialog's middle
// shrink and scroll when the window is short.

#include <optional>
#include <vector>

namespace roza {

// The size handed down from a `WindowRoomReader`; what a view outside any reader sees.
struct WindowRoom {
    double width = 1280;
    double height = 800;
    bool operator==(const WindowRoom&) const = default;
};

namespace WindowFit {

// Each dialog keeps 32 points free on each side of a window narrower than its rule plus this.
inline constexpr double sideMargin = 64;

// A dialog's width rule: the width it takes when the window has room for it.
struct Rule {
    double fixed = 0;
    bool operator==(const Rule& other) const { return fixed == other.fixed; }

    // The width of the padded column in a room that wide: min(fixed, room − 64), never below 0.
    double width(double roomWidth) const;
};

} // namespace WindowFit

// The arithmetic of a dialog's stacked head, middle and foot.
struct DialogColumnLayout {
    double spacing = 16;
    double most = 0;
    bool pinsFoot = false;

    // The tallest a column may be in a room that tall, besides `inset` taken by its surroundings.
    static double mostFor(double roomHeight, double inset);

    // The parts' heights from their own heights: with exactly three parts the middle gives up
    // what does not fit under `most` after the head, the foot and the two gaps, down to 80 points
    // (or its own height, when smaller).
    std::vector<double> heights(const std::vector<double>& own) const;

    struct Size {
        double width = 0;
        double height = 0;
    };
    // The column's size for a proposal, given the parts' own heights at the proposed width.
    Size sizeFor(const std::vector<double>& own, std::optional<double> width, std::optional<double> height) const;

    // The top of each part, going down from `top` in bounds of that height; the last part sits on
    // the bottom when the foot is pinned.
    std::vector<double> tops(const std::vector<double>& own, double top, double boundsHeight) const;
};

} // namespace roza
