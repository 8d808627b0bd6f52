#pragma once

// Fading a window in along a critically damped spring, frame by frame: the caller starts it with
// the window's present alpha and hands it each frame's times; it answers the alpha to set and runs
// its completion once the spring has arrived. Stopping drops the completion without running it.
// Main thread only.

#include <functional>
#include <optional>

namespace roza {

class SpringFade {
public:
    // The step response of a critically damped spring whose undamped period is `response`, after
    // `elapsed` seconds.
    static double progress(double elapsed, double response);

    // Starts a fade from `from` (the window's alpha now); an earlier fade stops, its completion
    // dropped.
    void fadeIn(double from, double response, std::function<void()> done);
    void stop();
    bool running() const { return running_; }

    // One frame: `shown` is when the frame being shown appears, `next` when the next one will; the
    // alpha to set for it. The frame that arrives answers exactly 1, stops and runs the completion.
    double step(double shown, double next);

private:
    bool running_ = false;
    std::optional<double> start_;
    double from_ = 0;
    double response_ = 0;
    std::function<void()> done_;
};

} // namespace roza
