#pragma once

// How long the main thread goes without answering: a 10 ms heartbeat on the main loop and a watcher
// thread that looks at it every 10 ms and keeps the longest gap since the last reset. A stall that
// grows past the longest one so far says so once at each new whole second, while it lasts, on a line
// that begins with the watcher's name ("[restore-flow] the window has not answered for 1 s").
//
// Both sides time with the steady clock, so a step of the wall clock neither fakes nor hides a stall.
// A gap is the program's own: the time the main thread stood ready to run while a busy machine gave
// every CPU to other programs (as the kernel counts it, in the thread's schedstat) is not its stall.
// The kernel adds a wait for a CPU to that count only when the thread gets one back, so only the beat
// that ends a gap knows its own length: the watcher's looks, made while the wait may still be going
// on, give its lines and never the longest pause.
// The heartbeat never waits for the watcher: a watcher a loaded machine stops while it looks holds
// no lock the main thread needs, and reads the last beat whole (a sequence count around its writes).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QTimer;

namespace roza {

class MainWatch : public std::enable_shared_from_this<MainWatch> {
public:
    using Clock = std::chrono::steady_clock;

    explicit MainWatch(std::string name);
    ~MainWatch();
    MainWatch(const MainWatch&) = delete;
    MainWatch& operator=(const MainWatch&) = delete;

    // Main thread, once: starts the heartbeat and the watcher thread (which holds the watch weakly).
    void start();
    // Main thread: a last beat, so a pause that ends in the turn that stops the watch still counts;
    // then the watcher ends at its next pass and the heartbeat stops.
    void stop();
    // Main thread, right before the action whose smoothness is judged.
    void reset();
    // The longest own gap since the last reset, as the beats that ended them measured them, in seconds,
    // and in whole milliseconds for a label.
    double longestPause() const;
    int longestPauseMs() const;
    // The longest gap between two beats with the main thread's waits for a CPU in it, in whole ms.
    int longestWholePauseMs() const;

    // One heartbeat (on the main thread), and one look of the watcher, at a given time and with the
    // seconds the main thread had waited for a CPU by then (the timer and the thread call them with
    // now and then the kernel's count, read in that order).
    void beat(Clock::time_point now, double waitedForCpu = 0);
    void check(Clock::time_point now, double waitedForCpu = 0);
    // The seconds the main thread has stood ready to run without a CPU since it began; 0 where the
    // kernel keeps no such count.
    static double mainThreadWaitedForCpu();

    // Whether a gap, seen after an earlier longest gap, passes a new whole second worth a line.
    static bool saysStall(double oldWorst, double gap);

private:
    // The last beat: its time and the main thread's wait for a CPU by then (NaN before the first).
    struct Beat {
        Clock::time_point at;
        double waitedForCpu;
    };
    Beat lastBeat() const;
    void setLastBeat(Clock::time_point at, double waitedForCpu);
    // Raises `worst` to `gap` if it is longer; what it held before.
    static double raise(std::atomic<double>& worst, double gap);
    // A gap less what the main thread waited for a CPU since the beat (the whole gap before the first).
    static double ownGap(const Beat& last, Clock::time_point now, double waitedForCpu);

    const std::string name_;
    // Odd while the main thread writes the last beat.
    std::atomic<std::uint64_t> beatWrites_ = 0;
    std::atomic<Clock::rep> lastBeatAt_;
    std::atomic<double> waitedAtLastBeat_;
    // The longest own gap, as the beat that ended it measured it.
    std::atomic<double> worst_ = 0;
    // The longest whole gap between two beats.
    std::atomic<double> wholeWorst_ = 0;
    // The longest gap the watcher saw while it lasted, for its lines.
    std::atomic<double> seenWorst_ = 0;
    std::atomic<bool> running_ = false;
    std::unique_ptr<QTimer> timer_;
};

} // namespace roza
