#pragma once

// How often the words a window shows change while a job runs, per named phase: how many changes,
// the longest stretch the words stood still (when it ended and what stood), and a short record of
// what was said. Sampled every 0.1 s on the main thread; a steadily counting progress line shows
// many changes and short still stretches, a stuck one a long stretch.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace roza {

class Ticks {
public:
    using Clock = std::chrono::steady_clock;

    struct Phase {
        Clock::time_point first;
        Clock::time_point last;
        Clock::time_point changed; // the start of the still stretch that runs now
        int changes = 0;
        double longest = 0;    // seconds
        double longestEnd = 0; // seconds after `first`
        std::string longestWords;
        std::vector<std::string> said; // the first 8 changes, then every 50th
        std::string shown;             // the words standing since `changed`
    };

    // The phase running now (none when nothing runs) and the words the window shows.
    using Sampler = std::function<std::pair<std::optional<std::string>, std::string>()>;

    Ticks();
    ~Ticks();
    Ticks(const Ticks&) = delete;
    Ticks& operator=(const Ticks&) = delete;

    // Main thread: a Ticks whose 0.1 s timer samples until `stop`; the timer holds it until then.
    static std::shared_ptr<Ticks> start(Sampler sampler);

    void note(const std::optional<std::string>& phase, const std::string& words, Clock::time_point now);
    // Ends sampling; the still stretch running at the end of each phase counts too.
    void stop();
    // "[restore-flow] <phase>: …" for a phase that was sampled, else none; `report` prints it.
    std::optional<std::string> reportLine(const std::string& phase) const;
    void report(const std::string& phase) const;

    const std::map<std::string, Phase>& phases() const { return phases_; }

private:
    std::map<std::string, Phase> phases_;
    std::unique_ptr<QTimer> timer_;
    std::optional<std::string> words_;
};

} // namespace roza
