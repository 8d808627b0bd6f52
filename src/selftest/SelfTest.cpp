/*
 * Prints and counts check results, times work and waits for conditions on behalf of the self-test
 * groups. Failed checks go into one atomic counter, so the total holds whichever thread a check
 * runs on, while fault lines share a lock. There are two ways to wait: waitFor and waitOnMain
 * block their caller and sleep between tests, whereas whenHolds gives control back to the event
 * loop and re-arms a timer. The two clocks take the growth of the kernel's ready-but-not-running
 * count since construction off the wall time.
 */
#include "selftest/SelfTest.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "desktop/RunEnd.h"
#include "platform/CrashLog.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

namespace roza::SelfTest {

namespace {

std::atomic<std::int64_t> failureCount{0};
std::mutex outputLock;

} // namespace

std::string_view buildKind() {
    const std::string_view type = ROZA_BUILD_TYPE;
    // The match is exact and case-sensitive: "Release" gives "release", but "release" itself falls
    // through to "debug".
    return type == "Release" || type == "RelWithDebInfo" || type == "MinSizeRel" ? "release" : "debug";
}

void check(std::string_view label, bool ok) {
    std::string line = ok ? "\u2713 " : "\u2717 ";
    line.append(label);
    RunEnd::say(line);
    if (!ok) failureCount.fetch_add(1);
}

void reportFault(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    // The newline is already in the text and a single fwrite under the lock carries both, so
    // reports from two threads can't mix within a line.
    std::lock_guard guard(outputLock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void reportThrown(std::string_view label) {
    // The check that leans on the call fails by itself; the reason goes to the faults, once.
    reportFault(std::string(label) + " threw: " + CrashLog::currentExceptionReason());
}

std::int64_t failures() { return failureCount.load(); }

void removeFolder(const std::filesystem::path& url) {
    std::error_code ignored;
    std::filesystem::remove_all(url, ignored);
}

void SentBox::add(std::string body) {
    std::lock_guard guard(lock_);
    bodies_.push_back(std::move(body));
}

std::size_t SentBox::count() const {
    std::lock_guard guard(lock_);
    return bodies_.size();
}

std::string SentBox::text() const {
    std::lock_guard guard(lock_);
    std::string joined;
    // Each body is decoded by itself, so a character whose bytes are split over two bodies is not
    // put together again.
    for (const auto& body : bodies_) joined += validUtf8(body);
    return joined;
}

std::string quotedList(const std::vector<std::string>& texts) {
    std::string out = "[";
    // The separator goes before every text but the first, so an empty list gives []. Quotes inside
    // a text are not escaped.
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", \"" : "\"") + texts[i] + "\"";
    return out + "]";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // Past the deadline the condition is asked once more: what it says then decides.
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double secondsWaitedForCpu(long task) {
    // "<ns it ran> <ns it stood ready> <slices>"
    std::ifstream in("/proc/self/task/" + std::to_string(task) + "/schedstat");
    unsigned long long ran = 0, waited = 0;
    // The first number is read only to reach the second: a wait of 2500000000 ns gives 2.5. A file
    // that can't be opened or parsed, such as that of a thread that has just ended, gives 0.
    if (!(in >> ran >> waited)) return 0;
    return double(waited) / 1e9;
}

namespace {

// secondsWaitedForCpu added up over every thread the process has now.
double secondsProcessWaitedForCpu() {
    double waited = 0;
    std::error_code error;
    // Threads may end during the walk, so it uses the calls that report an error instead of
    // throwing; one that ends before its file is read adds 0.
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        long id = 0;
        const std::string name = task->path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), id).ec == std::errc())
            waited += secondsWaitedForCpu(id);
    }
    return waited;
}

} // namespace

OwnTime::OwnTime() : start_(std::chrono::steady_clock::now()), waitedForCpu_(secondsWaitedForCpu(long(::gettid()))) {}

double OwnTime::seconds() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The thread id is taken afresh here, so read the clock on the thread that made it. With 3 s
    // on the wall and a ready count grown from 1.0 to 1.5 s, it gives 2.5 s.
    return std::max(0.0, wall - (secondsWaitedForCpu(long(::gettid())) - waitedForCpu_));
}

ProcessOwnTime::ProcessOwnTime()
    : start_(std::chrono::steady_clock::now()), waitedForCpu_(secondsProcessWaitedForCpu()) {}

double ProcessOwnTime::seconds() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return std::max(0.0, wall - (secondsProcessWaitedForCpu() - waitedForCpu_));
}

namespace {

struct PendingCondition {
    std::function<bool()> condition;
    std::function<void()> then;
    std::chrono::steady_clock::time_point until;
    int everyMs;
};

// Runs `then` once, whether the condition held or time ran out. Each timer's closure shares
// ownership of `pending`, which keeps it alive between tests; with qApp as context, a timer still
// waiting is dropped when the application goes.
void testCondition(const std::shared_ptr<PendingCondition>& pending) {
    if (pending->condition() || std::chrono::steady_clock::now() >= pending->until) {
        pending->then();
        return;
    }
    QTimer::singleShot(pending->everyMs, qApp, [pending] { testCondition(pending); });
}

} // namespace

void whenHolds(std::function<bool()> condition, double limit, std::function<void()> then, double everySeconds) {
    const auto patience =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
    // The first test happens inside this call, so `then` may run before whenHolds returns. The
    // interval is at least 1 ms: 0.1 s gives 100, while 0.0004 s would round to 0.
    testCondition(std::make_shared<PendingCondition>(
        PendingCondition{std::move(condition), std::move(then), std::chrono::steady_clock::now() + patience,
                         std::max(1, int(std::lround(everySeconds * 1000)))}));
}

bool waitOnMain(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool held = false;
        // `held` is a local written through a reference and read on the next line, so this relies
        // on MainActor::run returning only after the closure has finished.
        MainActor::run([&] { held = done(); });
        if (held) return true;
        // Past the deadline the condition is asked once more, on the main thread: what it says then decides.
        if (std::chrono::steady_clock::now() > until) {
            MainActor::run([&] { held = done(); });
            return held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace roza::SelfTest
