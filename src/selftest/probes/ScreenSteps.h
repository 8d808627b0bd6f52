#pragma once

// The step runner of the scripted screen runs: each step's action, a wait on the main queue, its
// check, one "[screens] ✓ label" or "✗" line, then the next step; after the last, `done` hears the
// passes and the count. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace roza {

struct ScreenStep {
    std::string label;
    std::function<void()> act;
    std::function<bool()> check;
};

void runScreenSteps(std::vector<ScreenStep> steps, int waitMilliseconds,
                    std::function<void(int passes, int count)> done);

// One "[screens]" line on standard output, flushed.
void sayScreens(const std::string& line);

} // namespace roza
