#include "selftest/probes/MainWatch.h"

#include "desktop/RunEnd.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"

#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace roza {

namespace {
constexpr std::chrono::milliseconds kPeriod{10};
}

MainWatch::MainWatch(std::string name)
    : name_(std::move(name)), lastBeatAt_(Clock::now().time_since_epoch().count()),
      waitedAtLastBeat_(std::numeric_limits<double>::quiet_NaN()) {}

double MainWatch::mainThreadWaitedForCpu() {
    // The main thread's task is the process's own id.
    static const long mainTask = long(::getpid());
    return SelfTest::secondsWaitedForCpu(mainTask);
}

MainWatch::~MainWatch() {
    // The watcher thread may let go of the watch last; the timer belongs to the main thread.
    if (timer_) timer_.release()->deleteLater();
}

void MainWatch::start() {
    running_ = true;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kPeriod);
    std::weak_ptr<MainWatch> weak = weak_from_this();
    // A Qt timer also fires while a menu tracks the pointer or a modal dialog runs its own loop.
    QObject::connect(timer_.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) {
            const auto now = Clock::now();
            self->beat(now, mainThreadWaitedForCpu());
        }
    });
    timer_->start();
    std::thread([weak] {
        while (auto self = weak.lock()) {
            if (!self->running_) return;
            // The time first: a look stopped between the two reads counts the main thread's wait
            // since then too, and sees a shorter gap, never a longer one.
            const auto now = Clock::now();
            self->check(now, mainThreadWaitedForCpu());
            self.reset();
            std::this_thread::sleep_for(kPeriod);
        }
    }).detach();
}

void MainWatch::stop() {
    if (running_) beat(Clock::now(), mainThreadWaitedForCpu());
    running_ = false;
    if (timer_) timer_->stop();
}

void MainWatch::reset() {
    const auto now = Clock::now();
    const double waited = mainThreadWaitedForCpu();
    worst_ = 0;
    wholeWorst_ = 0;
    seenWorst_ = 0;
    setLastBeat(now, waited);
}

double MainWatch::longestPause() const { return worst_; }

int MainWatch::longestPauseMs() const { return static_cast<int>(longestPause() * 1000); }

int MainWatch::longestWholePauseMs() const { return static_cast<int>(wholeWorst_ * 1000); }

MainWatch::Beat MainWatch::lastBeat() const {
    for (;;) {
        const std::uint64_t before = beatWrites_;
        if (before % 2 == 0) {
            const Beat beat{Clock::time_point(Clock::duration(lastBeatAt_.load())), waitedAtLastBeat_.load()};
            if (beatWrites_ == before) return beat;
        }
        std::this_thread::yield();
    }
}

void MainWatch::setLastBeat(Clock::time_point at, double waitedForCpu) {
    ++beatWrites_;
    lastBeatAt_ = at.time_since_epoch().count();
    waitedAtLastBeat_ = waitedForCpu;
    ++beatWrites_;
}

double MainWatch::raise(std::atomic<double>& worst, double gap) {
    double before = worst;
    while (gap > before && !worst.compare_exchange_weak(before, gap)) {
    }
    return before;
}

void MainWatch::beat(Clock::time_point now, double waitedForCpu) {
    // The beat that ends a pause knows its whole length; the watcher, looking every 10 ms, may have
    // last seen it up to 10 ms short.
    const Beat last = lastBeat();
    raise(worst_, ownGap(last, now, waitedForCpu));
    raise(wholeWorst_, std::chrono::duration<double>(now - last.at).count());
    setLastBeat(now, waitedForCpu);
}

double MainWatch::ownGap(const Beat& last, Clock::time_point now, double waitedForCpu) {
    const double gap = std::chrono::duration<double>(now - last.at).count();
    return std::isnan(last.waitedForCpu) ? gap : gap - (waitedForCpu - last.waitedForCpu);
}

bool MainWatch::saysStall(double oldWorst, double gap) { return gap >= 1 && std::floor(oldWorst) < std::floor(gap); }

void MainWatch::check(Clock::time_point now, double waitedForCpu) {
    const Beat last = lastBeat();
    // A beat that read the kernel's count after this look did is newer than the look: no gap.
    if (!std::isnan(last.waitedForCpu) && last.waitedForCpu > waitedForCpu) return;
    const double gap = ownGap(last, now, waitedForCpu);
    const double oldWorst = raise(seenWorst_, gap);
    if (saysStall(oldWorst, gap)) {
        RunEnd::say(SelfTest::liveFormat("[%s] the window has not answered for %.0f s", name_.c_str(), gap));
    }
}

} // namespace roza
