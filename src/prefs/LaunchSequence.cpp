/*
 * Runs queued steps from a saved position, so a later run() continues with steps added since,
 * unless a stop was recorded, which is final.
 */
#include "prefs/LaunchSequence.h"

namespace roza {

void LaunchSequence::add(std::string name, std::function<void()> step) {
    steps_.push_back({std::move(name), [step = std::move(step)] {
                          step();
                          return Next::goOn;
                      }});
}

void LaunchSequence::addStopping(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }

bool LaunchSequence::run() {
    while (!stopped_ && next_ < steps_.size()) {
        if (endedWhen_ && endedWhen_()) {
            stopped_ = true;
            break;
        }
        // Position and record advance before the call, so a step that throws is not repeated by
        // the next run().
        Entry& entry = steps_[next_++];
        ran_.push_back(entry.name);
        if (entry.step() == Next::stop) stopped_ = true;
    }
    return !stopped_;
}

std::vector<std::string> LaunchSequence::names() const {
    std::vector<std::string> names;
    names.reserve(steps_.size());
    for (const auto& entry : steps_) names.push_back(entry.name);
    return names;
}

} // namespace roza
