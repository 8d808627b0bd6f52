#pragma once

// Gives memory back to the system at set moments: 20 s and 90 s after it starts, 4 s after each
// scroll of the grid rests, and at once when the system reports memory pressure or the user hides
// the application. A relief asks the allocator to return its free pages; a trim first drops the
// caches that are rebuilt on demand (the word meanings, and every cache that joined), then relieves.
// Memory pressure is read from the kernel's pressure stall information. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

enum class MemoryPressure { normal, warning, critical };

class MemoryTrim {
public:
    static constexpr double kPressureLook = 5; // seconds between two looks at the pressure

    struct Hooks {
        std::function<void(double seconds, std::function<void()> work)> after; // on the main thread
        std::function<void()> release;                            // the allocator's relief, off the main thread
        std::function<std::optional<std::string>()> readPressure; // the pressure file's text, none without one
    };

    static MemoryTrim& shared();
    explicit MemoryTrim(Hooks hooks);

    // Sets up the moments and the pressure watch; only the first call does anything.
    void start();
    bool started() const { return started_; }
    // Replaces the relief waiting, if any, with one `seconds` from now.
    void relieveSoon(double seconds);
    bool reliefPending() const { return pending_.has_value(); }
    // Drops the caches, then relieves.
    void trim();
    // Gives free memory back now; a relief waiting is forgotten but still runs at its time.
    void relieve();
    // A cache rebuilt on demand that a trim empties.
    void addCache(std::function<void()> drop);

    // The pressure a text of /proc/pressure/memory reports: critical when all tasks stalled on
    // memory a tenth of the last ten seconds, warning when some did a tenth of them; normal
    // otherwise and for a text that says nothing.
    static MemoryPressure pressureOf(std::string_view text);
    // Whether a look that found `now` after `before` calls for a trim: a rise into warning or critical.
    static bool callsForTrim(MemoryPressure before, MemoryPressure now);
    // Returns the allocator's free pages to the system.
    static void releaseFreeMemory();

private:
    void lookAtPressure();

    Hooks hooks_;
    bool started_ = false;
    std::optional<unsigned long> pending_; // the relief waiting, by its number
    std::set<unsigned long> cancelled_;    // reliefs replaced before their time
    unsigned long nextRelief_ = 0;
    MemoryPressure pressure_ = MemoryPressure::normal;
    std::vector<std::function<void()>> caches_;
};

} // namespace roza
