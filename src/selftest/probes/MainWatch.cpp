#include "selftest/probes/MainWatch.h"

#include "selftest/SelfTest.h"

#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace roza {

namespace {
constexpr std::chrono::milliseconds kPeriod{10};
}

MainWatch::MainWatch(std::string name) : name_(std::move(name)), lastBeat_(Clock::now()) {}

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
    {
        std::lock_guard guard(lock_);
        running_ = true;
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kPeriod);
    std::weak_ptr<MainWatch> weak = weak_from_this();
    // A Qt timer also fires while a menu tracks the pointer or a modal dialog runs its own loop.
    QObject::connect(timer_.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->beat(Clock::now(), mainThreadWaitedForCpu());
    });
    timer_->start();
    std::thread([weak] {
        while (auto self = weak.lock()) {
            {
                std::lock_guard guard(self->lock_);
                if (!self->running_) return;
            }
            self->check(Clock::now(), mainThreadWaitedForCpu());
            self.reset();
            std::this_thread::sleep_for(kPeriod);
        }
    }).detach();
}

void MainWatch::stop() {
    {
        std::lock_guard guard(lock_);
        running_ = false;
    }
    if (timer_) timer_->stop();
}

void MainWatch::reset() {
    const double waited = mainThreadWaitedForCpu();
    std::lock_guard guard(lock_);
    worst_ = 0;
    lastBeat_ = Clock::now();
    waitedAtLastBeat_ = waited;
}

double MainWatch::longestPause() const {
    std::lock_guard guard(lock_);
    return worst_;
}

int MainWatch::longestPauseMs() const { return static_cast<int>(longestPause() * 1000); }

void MainWatch::beat(Clock::time_point now, double waitedForCpu) {
    std::lock_guard guard(lock_);
    // The beat that ends a pause knows its whole length; the watcher, looking every 10 ms, may have
    // last seen it up to 10 ms short.
    worst_ = std::max(worst_, ownGap(now, waitedForCpu));
    lastBeat_ = now;
    waitedAtLastBeat_ = waitedForCpu;
}

double MainWatch::ownGap(Clock::time_point now, double waitedForCpu) const {
    const double gap = std::chrono::duration<double>(now - lastBeat_).count();
    return waitedAtLastBeat_ ? gap - (waitedForCpu - *waitedAtLastBeat_) : gap;
}

bool MainWatch::saysStall(double oldWorst, double gap) { return gap >= 1 && std::floor(oldWorst) < std::floor(gap); }

void MainWatch::check(Clock::time_point now, double waitedForCpu) {
    double gap = 0;
    double oldWorst = 0;
    {
        std::lock_guard guard(lock_);
        gap = ownGap(now, waitedForCpu);
        oldWorst = worst_;
        if (gap > worst_) worst_ = gap;
    }
    if (saysStall(oldWorst, gap)) {
        std::printf("[%s] the window has not answered for %.0f s\n", name_.c_str(), gap);
        std::fflush(stdout);
    }
}

} // namespace roza
