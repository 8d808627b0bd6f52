#pragma once

// The numbers an animation filmed by a FrameRecorder is judged by. The last frame is the finished
// state and the last frame before the start the starting state; every frame after the start is
// placed between them by its mean grey distance from the finished state (its progress). Times are
// milliseconds from the start.

#include "selftest/probes/FrameRecorder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza::MotionCheck {

// The mean absolute difference of two grey frames of one length; 0 for empty frames.
double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Whether two grey frames differ by more than a mean of 0.1 grey: a change that shows.
bool visiblyDifferent(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

struct Measure {
    int frames = 0; // taken at or after the start
    double fps = 0;
    std::optional<double> starts;     // ms: the first frame at 5 % of the change
    std::optional<double> half;       // 50 %
    std::optional<double> ninetyFive; // 95 %
    std::optional<double> settled;    // the first frame of the final run at 99 % or more
    double biggest = 0;               // % : the largest rise of progress between two frames
    double back = 0;                  // % : the largest fall
    bool changed = false;

    Measure() = default;
    // `since` on the frames' clock (`FrameRecorder::now`).
    Measure(const std::vector<FrameRecorder::Frame>& frames, double since);

    // "<name>: starts … · settled … ms · biggest frame …" or "<name>: no visible change (n frames)".
    std::string line(const std::string& name) const;
    // The eight table fields after the animation's name, joined by tabs.
    std::string row() const;
};

// "-" for none, else the value rounded half away from zero.
std::string msText(std::optional<double> ms);

// Every third frame from 20 ms before the start, stacked top to bottom as one grey PNG at
// `path` + ".png"; nothing is written for no frames, and a failed write says nothing.
void writeStrip(const std::vector<FrameRecorder::Frame>& frames, const std::string& path, double since);

} // namespace roza::MotionCheck
