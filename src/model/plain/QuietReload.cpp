/*
 * Gathers requests for a reload into one and holds it back until the user pauses. A request passes
 * from schedule to start, which keeps reloads apart, then to lookForPause, and ends in reloadNow,
 * which opens the way for the next request. Time, idleness and waiting all come through the clock
 * passed in.
 */
#include "model/plain/QuietReload.h"

#include "base/Clock.h"
#include "base/MainTimer.h"
#include "prefs/Command.h"
#include "prefs/UserActivity.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace roza {

QuietReload& QuietReload::shared() {
    // Never deleted, so waits that captured its address stay valid until the process ends.
    static QuietReload* quiet = new QuietReload(Clock{
                                                    [] { return bootSeconds(); },
                                                    [] { return UserActivity::idleSeconds(); },
                                                    [](double seconds, std::function<void()> then) {
                                                        // Rounded up so that the wait is not shorter than
                                                        // asked: 0.2004 seconds becomes 201 ms.
                                                        const auto delay = std::chrono::milliseconds(
                                                            static_cast<std::int64_t>(std::ceil(seconds * 1000)));
                                                        MainTimer::after(delay, std::move(then));
                                                    },
                                                },
                                                [] { Command::perform(Command::reload); });
    return *quiet;
}

QuietReload::QuietReload(Clock clock, std::function<void()> reload)
    : clock_(std::move(clock)), reload_(std::move(reload)) {}

void QuietReload::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // The reload runs on its own turn, after the work that asked for it.
    clock_.wait(0, [this] { start(); });
}

void QuietReload::start() {
    const double since = clock_.now() - lastReload_;
    if (since < kSpacing)
        clock_.wait(kSpacing - since, [this] { lookForPause(kPauseChecks); });
    else
        lookForPause(kPauseChecks);
}

// The count bounds the delay: a user who never pauses puts the reload off by kPauseChecks waits,
// and then it runs anyway.
void QuietReload::lookForPause(int checksLeft) {
    // Once the user pauses, the remaining checks pass at once.
    for (; checksLeft > 0; --checksLeft) {
        if (clock_.idleSeconds() < kPause) {
            clock_.wait(kPause, [this, checksLeft] { lookForPause(checksLeft - 1); });
            return;
        }
    }
    reloadNow();
}

void QuietReload::reloadNow() {
    // Cleared before the reload is called, so a request made during it schedules another and is
    // not lost.
    scheduled_ = false;
    lastReload_ = clock_.now();
    if (reload_) reload_();
}

} // namespace roza
