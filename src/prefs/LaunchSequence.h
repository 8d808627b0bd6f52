#pragma once

// The launch as a list of named steps run in order. A step may end the launch (a second copy that
// hands over and quits); the steps after it then never run. Every step run is recorded by name, so
// the order the launch took can be read back.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class LaunchSequence {
public:
    // What a step gives back: whether the launch goes on.
    enum class Next { goOn, stop };
    using Step = std::function<Next()>;

    // Appends a step that always lets the launch go on.
    void add(std::string name, std::function<void()> step);
    // Appends a step that may end the launch.
    void addStopping(std::string name, Step step);

    // Runs the steps not yet run, in order, until one stops the launch or, before a step, `endedWhen`
    // holds. Returns whether every step ran (none stopped).
    bool run();
    // What ends the launch from outside it (the program told to end while a step waited).
    void setEndedWhen(std::function<bool()> endedWhen) { endedWhen_ = std::move(endedWhen); }

    std::vector<std::string> names() const;
    // The steps that ran, in the order they ran.
    const std::vector<std::string>& ran() const { return ran_; }
    bool stopped() const { return stopped_; }

private:
    struct Entry {
        std::string name;
        Step step;
    };
    std::vector<Entry> steps_;
    std::function<bool()> endedWhen_;
    std::vector<std::string> ran_;
    std::size_t next_ = 0;
    bool stopped_ = false;
};

} // namespace roza
