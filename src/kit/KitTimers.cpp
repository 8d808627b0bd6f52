/*
 * Schedules work on one of two routes: a Qt single-shot timer, or a queue drained by advance()
 * when the clock is virtual or no application object exists. On both routes the Handle and the
 * work share one live flag. Cancelling only clears that flag; the timer or queue entry stays in
 * place and is skipped when it comes due.
 */
#include "kit/KitTimers.h"

#include "kit/design/Spring.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace roza::KitTimers {

namespace {

struct Waiting {
    double due;
    std::uint64_t order;
    std::shared_ptr<bool> live;
    std::function<void()> work;
};

std::vector<Waiting>& queue() {
    static std::vector<Waiting> waiting;
    return waiting;
}

std::uint64_t nextOrder = 0;

} // namespace

Handle after(double seconds, std::function<void()> work) {
    auto live = std::make_shared<bool>(true);
    const double delay = std::max(0.0, seconds);
    if (!FrameClock::isVirtual() && QCoreApplication::instance()) {
        // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0126 s becomes 13, not
        // 12.
        QTimer::singleShot(static_cast<int>(delay * 1000 + 0.5), QCoreApplication::instance(),
                           [live, work = std::move(work)] {
                               if (!*live) return;
                               *live = false;
                               work();
                           });
        return Handle(live);
    }
    queue().push_back({FrameClock::now() + delay, nextOrder++, live, std::move(work)});
    return Handle(live);
}

void advance(double seconds) {
    const double end = FrameClock::now() + std::max(0.0, seconds);
    for (;;) {
        auto& waiting = queue();
        auto first = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            // The slack admits a due time that floating-point addition pushed just past the end,
            // such as 0.1 + 0.2 against 0.3.
            if (it->due > end + 1e-9) continue;
            if (first == waiting.end() || it->due < first->due || (it->due == first->due && it->order < first->order))
                first = it;
        }
        if (first == waiting.end()) break;
        // The entry leaves the queue before its work runs, because that work may call after() or
        // clear() and invalidate the iterator.
        Waiting due = std::move(*first);
        waiting.erase(first);
        if (due.due > FrameClock::now()) FrameClock::advance(due.due - FrameClock::now());
        if (!*due.live) continue;
        *due.live = false;
        due.work();
    }
    if (end > FrameClock::now()) FrameClock::advance(end - FrameClock::now());
}

// Cancelled entries stay queued until their time passes, so they are left out of the count here.
std::size_t waiting() {
    return static_cast<std::size_t>(
        std::count_if(queue().begin(), queue().end(), [](const Waiting& w) { return *w.live; }));
}

void clear() { queue().clear(); }

} // namespace roza::KitTimers
