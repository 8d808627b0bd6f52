#pragma once

// The updater's published state, as the window shows it: nothing to offer, a release offered, a
// download under way, a downloaded release waiting for a restart, or a failure with its reason; and
// its two entry points, downloading the offered release and installing the downloaded one. What
// stands behind them (checking, downloading, the signature, putting the new version in place) is
// installed into `Engine`; without one the state stays hidden and both calls do nothing. Main thread.

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

class Updater {
public:
    struct Hidden {
        bool operator==(const Hidden&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    struct Downloading {
        int percent = 0;
        double done = 0;  // megabytes
        double total = 0; // megabytes
        bool operator==(const Downloading&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Hidden, Available, Downloading, Ready, Failed>;

    // What runs the two entry points; each reports back through `publish`.
    // `download` calls its completion when the attempt ends, whatever became of it.
    struct Engine {
        std::function<void(Updater&, std::function<void()> finished)> download;
        std::function<void(Updater&)> install;
    };

    const State& state() const { return state_; }
    // Publishes a new state; every observer hears of each change.
    void publish(State state);
    // Calls `observer` after every change of the state until `unobserve` is given the answer.
    int observe(std::function<void(const State&)> observer);
    void unobserve(int token);

    // Downloads the offered release (returns at once; progress comes as published states);
    // `finished` runs when the attempt ends, at once when there is nothing to run it.
    void download(std::function<void()> finished = {});
    // Installs the downloaded release and relaunches; acts only in `ready`.
    void install();

    Engine engine;

private:
    State state_ = Hidden{};
    std::vector<std::pair<int, std::function<void(const State&)>>> observers_;
    int nextToken_ = 1;
};

} // namespace roza
