#pragma once

// The built-in self-tests: every group reports each of its checks through SelfTest::check, which
// writes one line per check and counts the failed ones for the runner's summary and exit status.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

// Writes "✓ label" or "✗ label" as one whole, flushed line; counts a failed check.
void check(std::string_view label, bool ok);
// A failing check for a step whose exception the group caught, naming what was thrown:
// "✗ <label> threw: <what it said>". Call it only inside a catch block.
void checkThrown(std::string_view label);
// The number of checks that failed since the process started.
std::int64_t failures();
// Writes a line of a group's own (not a check), whole and flushed.
void printLine(std::string_view text);

// Waits on the runner's thread until `done` holds on the main thread, at most `seconds`; whether it held.
bool waitOnMain(const std::function<bool()>& done, double seconds);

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
