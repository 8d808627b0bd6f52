#include "selftest/SelfTest.h"

#include "base/MainActor.h"
#include "base/Text.h"
#include "platform/CrashLog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace roza::SelfTest {

namespace {

std::atomic<std::int64_t> failureCount{0};
std::mutex outputLock;

} // namespace

void printLine(std::string_view text) {
    std::lock_guard guard(outputLock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void check(std::string_view label, bool ok) {
    std::string line = ok ? "\u2713 " : "\u2717 ";
    line.append(label);
    printLine(line);
    if (!ok) failureCount.fetch_add(1);
}

void checkThrown(std::string_view label) {
    check(std::string(label) + " threw: " + CrashLog::currentExceptionReason(), false);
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
    for (const auto& body : bodies_) joined += validUtf8(body);
    return joined;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double secondsWaitedForCpu(long task) {
    // "<ns it ran> <ns it stood ready> <slices>"
    std::ifstream in("/proc/self/task/" + std::to_string(task) + "/schedstat");
    unsigned long long ran = 0, waited = 0;
    if (!(in >> ran >> waited)) return 0;
    return double(waited) / 1e9;
}

OwnTime::OwnTime() : start_(std::chrono::steady_clock::now()), waitedForCpu_(secondsWaitedForCpu(long(::gettid()))) {}

double OwnTime::seconds() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return std::max(0.0, wall - (secondsWaitedForCpu(long(::gettid())) - waitedForCpu_));
}

bool waitOnMain(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool held = false;
        MainActor::run([&] { held = done(); });
        if (held) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace roza::SelfTest
