/*
 * Records what a thread was executing while it was stuck in a long stretch of work. A sampler
 * thread wakes every few milliseconds and, once the current stretch has lasted long enough,
 * signals the watched thread, whose handler walks its own stack into the single global capture. An
 * atomic flag and a semaphore hand that capture back and forth. The sampler stores bare addresses
 * with their time; turning them into names is left to symbolicated, outside the handler.
 */
#include "selftest/probes/StallStacks.h"

#include "base/Clock.h"
#include "base/Environment.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <ucontext.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace roza {

namespace {

constexpr int kCapacity = 96;
// Keeps the low 48 bits of a code address, since on 64-bit ARM the upper bits of a return address
// can hold a signature.
constexpr std::uintptr_t kLow48 = (std::uintptr_t(1) << 48) - 1;

// The one capture in flight: written by the signal handler, read by the sampler once it is posted.
struct Capture {
    // Whoever swaps this from true to false decides the outcome: the handler then fills the
    // capture and posts, or the sampler gives up and a late handler returns at once.
    std::atomic<bool> armed{false};
    std::uintptr_t stackLow = 0;
    std::uintptr_t stackHigh = 0;
    std::uintptr_t frames[kCapacity] = {};
    int count = 0;
    sem_t done;
};

Capture capture;
pthread_t sampledThread;
std::once_flag installed;

// A function and not a constant, because SIGRTMIN is a value read at run time.
int sampleSignal() { return SIGRTMIN + 4; }

void onSampleSignal(int, siginfo_t*, void* context) {
    // Only async-signal-safe work here: the sampler may have given this capture up already.
    if (!capture.armed.exchange(false)) return;
    const int savedErrno = errno;
    const auto* uc = static_cast<const ucontext_t*>(context);
    int n = 0;
    std::uintptr_t fp = 0;
    // The interrupted code's stack pointer: a caller's frame lies between it and the stack's top,
    // memory that is certainly there.
    std::uintptr_t low = capture.stackLow;
#if defined(__x86_64__)
    capture.frames[n++] = std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]) & kLow48;
    fp = std::uintptr_t(uc->uc_mcontext.gregs[REG_RBP]);
    low = std::max(low, std::uintptr_t(uc->uc_mcontext.gregs[REG_RSP]));
#elif defined(__aarch64__)
    capture.frames[n++] = std::uintptr_t(uc->uc_mcontext.pc) & kLow48;
    // A leaf function may not have saved its return address on the stack, so the link register is
    // recorded too. It can repeat the caller found by the walk below.
    capture.frames[n++] = std::uintptr_t(uc->uc_mcontext.regs[30]) & kLow48;
    fp = std::uintptr_t(uc->uc_mcontext.regs[29]);
    low = std::max(low, std::uintptr_t(uc->uc_mcontext.sp));
#else
    (void)uc;
#endif
    while (n < kCapacity) {
        // Code built without frame pointers can leave anything in this register, so every value is
        // checked before the two words are read: the caller's frame pointer at 0 and the return
        // address at 1.
        if (!StallStacks::frameInside(fp, low, capture.stackHigh)) break;
        const std::uintptr_t ret = reinterpret_cast<const std::uintptr_t*>(fp)[1] & kLow48;
        if (ret == 0) break;
        const std::uintptr_t next = reinterpret_cast<const std::uintptr_t*>(fp)[0];
        capture.frames[n++] = ret;
        if (next <= fp) break; // the chain must climb
        fp = next;
    }
    capture.count = n;
    sem_post(&capture.done);
    errno = savedErrno;
}

// Interrupts the sampled thread and waits at most 5 ms for its stack; 0 addresses when it did not
// answer in time.
int takeMainStack(std::uintptr_t* out) {
    capture.count = 0;
    // Must be set before the signal is sent, or the handler would find nothing armed and return
    // without posting.
    capture.armed.store(true);
    if (pthread_kill(sampledThread, sampleSignal()) != 0) {
        capture.armed.store(false);
        return 0;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += 5'000'000;
    // The nanoseconds must stay below one second or the wait fails as invalid: 998,000,000 +
    // 5,000,000 becomes one second more and 3,000,000.
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (sem_clockwait(&capture.done, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR) continue;
        // Too late: when the handler has not begun it never will; when it has, it posts soon.
        if (capture.armed.exchange(false)) return 0;
        // The handler's post has to be consumed here; left over, it would end the next wait before
        // that capture was filled.
        while (sem_wait(&capture.done) != 0) {
        }
        break;
    }
    std::memcpy(out, capture.frames, sizeof(std::uintptr_t) * std::size_t(capture.count));
    return capture.count;
}

} // namespace

// Milliseconds in, seconds out. The whole text must be a number: "50" gives 0.05, while "50ms"
// falls back to 0.03.
double StallStacks::afterFrom(const std::optional<std::string>& value) {
    if (value) {
        double ms = 0;
        const char* begin = value->data();
        const char* end = begin + value->size();
        const auto [ptr, ec] = std::from_chars(begin, end, ms);
        if (ec == std::errc() && ptr == end) return ms / 1000;
    }
    return 0.03;
}

// Construct this on the thread to be watched, since the thread and its stack bounds are taken from
// the caller. They are global, so a later instance replaces them for all. The semaphore and the
// handler are set up once per process, and SA_RESTART lets restartable system calls resume after a
// sample.
StallStacks::StallStacks() {
    after_ = afterFrom(Environment::value("ROZA_SPEED_STACK_AFTER_MS"));
    std::call_once(installed, [] {
        sem_init(&capture.done, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = onSampleSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(sampleSignal(), &action, nullptr);
    });
    sampledThread = pthread_self();
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            capture.stackLow = reinterpret_cast<std::uintptr_t>(low);
            capture.stackHigh = capture.stackLow + size;
        }
        pthread_attr_destroy(&attributes);
    }
}

StallStacks::~StallStacks() { stop(); }

void StallStacks::start() {
    // The flag is raised before the thread exists, because the loop ends as soon as it reads
    // false. A second start changes nothing.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { sampleLoop(); });
}

void StallStacks::stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

void StallStacks::sampleLoop() {
    std::uintptr_t buffer[kCapacity] = {};
    while (running_.load()) {
        timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
        const double began = began_.load();
        // Samples are taken only while a stretch is still going on. With the default of 30 ms, a
        // 50 ms stretch can be sampled during its last 20 ms, about ten times at most.
        if (began <= 0 || monotonicSeconds() - began <= after_) continue;
        const int n = takeMainStack(buffer);
        if (n <= 0) continue;
        Taken sample{monotonicSeconds(), std::vector<std::uintptr_t>(buffer, buffer + n)};
        std::lock_guard guard(lock_);
        taken_.push_back(std::move(sample));
    }
}

std::vector<StallStacks::Taken> StallStacks::taken() const {
    std::lock_guard guard(lock_);
    return taken_;
}

std::string StallStacks::nameOf(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return "?";
    std::string image = "?";
    if (info.dli_fname && *info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        image = slash ? slash + 1 : info.dli_fname;
    }
    // No offset is added, so different addresses within one function give the same text and are
    // counted together in the stall records.
    return image + " " + (info.dli_sname ? info.dli_sname : "?");
}

// Works on a copy, so the sampler is not held up during the lookups. Each distinct address is
// looked up once and its name reused.
std::vector<StallStacks::Named> StallStacks::symbolicated() const {
    const std::vector<Taken> samples = taken();
    std::map<std::uintptr_t, std::string> names;
    std::vector<Named> out;
    out.reserve(samples.size());
    for (const Taken& sample : samples) {
        Named named{sample.at, {}};
        for (std::uintptr_t address : sample.frames) {
            auto found = names.find(address);
            if (found == names.end()) found = names.emplace(address, nameOf(address)).first;
            named.frames.push_back(found->second);
        }
        out.push_back(std::move(named));
    }
    return out;
}

// Both ends are included, so a sample exactly on the border of two touching ranges belongs to
// both.
std::vector<StallStacks::Named> StallStacks::takenBetween(const std::vector<Named>& samples, double from, double to) {
    std::vector<Named> out;
    for (const auto& sample : samples)
        if (sample.at >= from && sample.at <= to) out.push_back(sample);
    return out;
}

} // namespace roza
