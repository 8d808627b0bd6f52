#pragma once

// The numbers behind zooming one item: the scale at which it first fits its view, the zoom stops of
// the buttons and commands, the factor of one Command-scroll event, a pinch, and the zoom bar's text.
// Pure functions; the full canvas applies them, the zoom bar shows them, the board canvas shares the
// wheel factor.

#include <array>
#include <string>

namespace roza::ZoomMath {

inline constexpr double lowest = 0.1;
inline constexpr double highest = 8;
inline constexpr std::array<double, 11> stops{0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8};
inline constexpr double tallRatio = 1.6;
inline constexpr double wheelMost = 1.15;
// How far a press moves before it becomes a drag, in points.
inline constexpr double dragThreshold = 3;

// The margin kept clear round fitted content: a quarter of the view's shorter side, at most 80.
double margin(double viewWidth, double viewHeight);
// The zoom at which the content first shows: fitted inside the margin, never enlarged, 0.1…8.
double fit(double viewWidth, double viewHeight, double contentWidth, double contentHeight);
// The next stop up or down from a zoom (a zoom within 0.001 of a stop counts as that stop).
double stepStop(bool up, double zoom);
// The factor one scroll event multiplies the zoom by: 1 for the glide after a flick.
double wheelFactor(bool precise, bool momentum, double deltaY);
// A zoom held to 0.1…8 (not a number gives 0.1).
double clamp(double zoom);
// The zoom after a pinch of this delta (−200 × the gesture's magnification).
double pinch(double zoom, double deltaY);
// "33%", "100%", "800%".
std::string percentText(double zoom);
// Whether a press that moved this far has become a drag.
bool dragPans(double dx, double dy);

} // namespace roza::ZoomMath
