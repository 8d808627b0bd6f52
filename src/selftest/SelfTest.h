#pragma once

// The built-in self-tests: every group reports each of its checks through SelfTest::check, which
// writes one line per check and counts the failed ones for the runner's summary and exit status.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

// Writes "✓ label" or "✗ label" as one whole, flushed line; counts a failed check.
void check(std::string_view label, bool ok);
// Says on standard error, as one whole line, what went wrong in a step of the group that is no check
// of its own. It counts no failure: the check that leans on the step fails by itself.
void reportFault(std::string_view text);
// Says on standard error what a step the group caught threw: "<label> threw: <what it said>".
// It counts no failure: the check that leans on the step fails by itself. Call it only inside a
// catch block.
void reportThrown(std::string_view label);
// Runs `call`, dropping whatever it throws: what it failed to do shows in the checks that follow.
// The live runs drop an engine call's failure the same way: the next pass tries again, and the end
// checks show what was left undone.
template <class Call> void quietly(Call&& call) {
    try {
        call();
    } catch (...) {
        // left to the checks
    }
}
// The seconds from `start` to now on the steady clock.
double secondsSince(std::chrono::steady_clock::time_point start);
// The number of checks that failed since the process started.
std::int64_t failures();
// Texts as the groups print a list of them: ["a", "b"].
std::string quotedList(const std::vector<std::string>& texts);
// The kind of build timing reports name beside their figures: "release" for one made to run fast
// (Release, RelWithDebInfo, MinSizeRel), else "debug". Every build a person is given is a release
// one; a developer's debug build says so, since its figures read as a release build's would mislead
// whoever compares them.
std::string_view buildKind();

// Waits on the runner's thread until `done` holds on the main thread, at most `seconds`; whether it held.
bool waitOnMain(const std::function<bool()>& done, double seconds);
// Waits on the runner's thread until `done` holds there, at most `seconds`; whether it held. Work of
// other threads or processes is given a deadline a loaded machine meets (kPatience).
bool waitFor(const std::function<bool()>& done, double seconds);
constexpr double kPatience = 60;
// Tests `condition` on the main thread at once, then every `everySeconds` (from the event loop, which
// goes on meanwhile), until it holds or `limit` seconds have passed; then runs `then` once. A check in
// `then` says what is wrong when the condition never held.
void whenHolds(std::function<bool()> condition, double limit, std::function<void()> then, double everySeconds = 0.1);

// How long a stretch of this thread's work took of its own: the time since it was made less the time
// the thread stood ready to run while a loaded machine gave every CPU to other programs (the kernel's
// count in the thread's schedstat). A wait for a lock, a file or another process still counts.
class OwnTime {
public:
    OwnTime();
    double seconds() const;

private:
    std::chrono::steady_clock::time_point start_;
    double waitedForCpu_;
};
// The same for a wait whose end passes through several of this process's threads (a timer's, the
// main thread's): the time less what every thread of the process stood ready without a CPU. Threads
// ready at the same moment each count, so on a loaded machine it errs short, never long.
class ProcessOwnTime {
public:
    ProcessOwnTime();
    double seconds() const;

private:
    std::chrono::steady_clock::time_point start_;
    double waitedForCpu_;
};
// The seconds a thread of this process (by its task id) has stood ready to run without a CPU since it
// began; 0 where the kernel keeps no such count.
double secondsWaitedForCpu(long task);

// Removes a throw-away folder (or file) and everything in it, ignoring every failure.
void removeFolder(const std::filesystem::path& url);

// The bodies a fake sender was handed, so a group can check what would have gone over the network.
class SentBox {
public:
    void add(std::string body);
    std::size_t count() const;
    // Every body decoded as UTF-8 (U+FFFD for invalid bytes), joined with nothing between them.
    std::string text() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> bodies_;
};

// A one-value cell that a check shares with the closures it hands out. Made, written and read on the
// main actor only.
template <class T> class Box {
public:
    explicit Box(T first) : value(std::move(first)) {}
    T value;
};

// Runs the groups that `name` selects, in table order, prints the summary and returns true when any
// check failed. A name that selects no group is reported and counts as a failure.
bool run(const std::string& name);

} // namespace roza::SelfTest
