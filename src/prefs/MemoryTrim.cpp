/*
 * Schedules reliefs and trims through hooks that supply the timer, the allocator's release and the
 * pressure text. Starting sets two timed reliefs and a look at the pressure that re-arms itself; a
 * rise in pressure leads to a trim, which empties the caches and ends in the same relief the
 * timers run.
 */
#include "prefs/MemoryTrim.h"

#include "base/Allocator.h"
#include "base/Files.h"
#include "base/MainTimer.h"
#include "base/Meanings.h"
#include "base/ThreadPool.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace roza {

MemoryTrim& MemoryTrim::shared() {
    // Never deleted, so the timer callbacks that hold this object stay valid until the process
    // ends.
    static MemoryTrim* trim = new MemoryTrim(Hooks{
        [](double seconds, std::function<void()> work) {
            MainTimer::after(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000))),
                             std::move(work));
        },
        [] { ThreadPool::utility().async([] { releaseFreeMemory(); }); },
        [] { return readFile("/proc/pressure/memory"); },
    });
    return *trim;
}

MemoryTrim::MemoryTrim(Hooks hooks) : hooks_(std::move(hooks)) {}

void MemoryTrim::start() {
    if (started_) return;
    started_ = true;
    if (hooks_.readPressure && hooks_.readPressure()) hooks_.after(kPressureLook, [this] { lookAtPressure(); });
    relieveSoon(20);
    hooks_.after(90, [this] { relieveSoon(0); });
}

void MemoryTrim::lookAtPressure() {
    std::optional<std::string> text = hooks_.readPressure();
    if (!text) return; // the kernel stopped reporting it
    const MemoryPressure now = pressureOf(*text);
    const MemoryPressure before = pressure_;
    pressure_ = now;
    if (callsForTrim(before, now)) trim();
    hooks_.after(kPressureLook, [this] { lookAtPressure(); });
}

void MemoryTrim::relieveSoon(double seconds) {
    // The timer hook gives no way to withdraw work, so a replaced relief is marked by number and
    // does nothing when it fires. With relief 1 waiting, a new call marks 1 and waits for 2; 1
    // then erases its mark and skips, and 2 relieves.
    if (pending_) cancelled_.insert(*pending_);
    const unsigned long relief = ++nextRelief_;
    pending_ = relief;
    hooks_.after(seconds, [this, relief] {
        if (!cancelled_.erase(relief)) relieve();
    });
}

void MemoryTrim::relieve() {
    // The relief waiting is forgotten, not cancelled: it still runs at its time, and the next
    // schedule finds nothing to replace.
    pending_.reset();
    if (hooks_.release) hooks_.release();
}

void MemoryTrim::trim() {
    // Caches go first, so that the memory they free can be part of what the relief returns.
    for (const auto& drop : caches_) drop();
    Meanings::shared().releaseEmbedding();
    relieve();
}

void MemoryTrim::addCache(std::function<void()> drop) { caches_.push_back(std::move(drop)); }

MemoryPressure MemoryTrim::pressureOf(std::string_view text) {
    double some = 0, full = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const bool isSome = line.starts_with("some "), isFull = line.starts_with("full ");
        if (!isSome && !isFull) continue;
        const std::size_t at = line.find("avg10=");
        if (at == std::string_view::npos) continue;
        const std::string value(line.substr(at + 6, line.find(' ', at) - (at + 6)));
        char* stop = nullptr;
        const double share = std::strtod(value.c_str(), &stop);
        if (stop == value.c_str()) continue;
        (isSome ? some : full) = share;
    }
    // With some at 12.50 and full at 3.00 the result is warning; a line that is missing or has no
    // number leaves its share at 0.
    if (full >= 10) return MemoryPressure::critical;
    if (some >= 10) return MemoryPressure::warning;
    return MemoryPressure::normal;
}

bool MemoryTrim::callsForTrim(MemoryPressure before, MemoryPressure now) {
    // Relies on the order of the enum's values. Warning to critical trims again; critical to
    // warning, or a level that lasts, does not.
    return now != MemoryPressure::normal && now > before;
}

void MemoryTrim::releaseFreeMemory() { Allocator::releaseFreeMemory(); }

} // namespace roza
