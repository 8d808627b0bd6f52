#pragma once

// A run of new sizes: a size that changes within `kRunSeconds` of the change before continues a run
// (an edge dragged, the window resized), and the run ends once the size has held for
// `kSettleSeconds`, when `onSettle` is called. Both are long beside a frame, so that a machine slow to
// paint still sees a drag as one run. Still pictures start no run. Frame clock; main thread only.

#include <functional>
#include <memory>

namespace roza {

class SizeRun {
public:
    static constexpr double kRunSeconds = 0.5;
    static constexpr double kSettleSeconds = 0.2;

    explicit SizeRun(std::function<void()> onSettle);
    SizeRun(const SizeRun&) = delete;
    SizeRun& operator=(const SizeRun&) = delete;

    // The size changed now.
    void resized();
    // Whether a run is under way: from its second size until it settles.
    bool running() const { return running_; }
    // Forgets the sizes so far: the next one starts no run.
    void reset();

private:
    void settleLater(double seconds);
    void settle();

    std::function<void()> onSettle_;
    double resizedAt_ = -1; // frame clock; -1 before the first change
    bool running_ = false;
    bool settlePending_ = false;
    std::shared_ptr<SizeRun*> alive_; // what a timer holds, emptied when the run goes
};

} // namespace roza
