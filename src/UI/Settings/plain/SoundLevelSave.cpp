/*
 * Splits the slider's level into a live value, applied on each change, and a committed one,
 * written after a pause. Both live in a shared core, where each change takes a fresh ticket. Older
 * timers still fire, but saveLater lets only the ticket that is still pending through.
 */
#include "UI/Settings/plain/SoundLevelSave.h"

#include <algorithm>
#include <cmath>

namespace roza {

SoundLevelSave::SoundLevelSave(Hooks hooks) : core_(std::make_shared<Core>(Core{std::move(hooks)})) {}

double SoundLevelSave::shownLevel(const JSONValue& stored) {
    // Whole numbers are tried first: a stored 7 shows as 1.0 and -2 as 0.
    if (const auto whole = stored.integerValue()) return *whole < 0 ? 0.0 : std::min<double>(double(*whole), 1.0);
    if (const auto* number = stored.numberValue()) return clamped(number->value);
    return 0.78;
}

double SoundLevelSave::clamped(double level) {
    // NaN would pass both comparisons below unchanged, so it is caught here.
    if (!std::isfinite(level)) return 0.78;
    if (level < 0) return 0;
    return std::min(level, 1.0);
}

void SoundLevelSave::load(double stored) {
    core_->committed = stored;
    core_->level = core_->committed;
}

void SoundLevelSave::changed(double level) {
    Core& core = *core_;
    core.level = level;
    if (core.hooks.setLive) core.hooks.setLive(clamped(level));
    const int ticket = ++core.tickets;
    core.pending = ticket; // a later change cancels this save
    if (!core.hooks.after) return;
    // The save holds the core: it still runs when the card has gone meanwhile.
    core.hooks.after(pauseSeconds, [held = core_, level, ticket] { saveLater(*held, level, ticket); });
}

void SoundLevelSave::saveLater(Core& core, double level, int ticket) {
    if (core.pending != ticket) return; // cancelled
    // Cleared before the equality test, so pending() turns false even when nothing is written.
    core.pending = 0;
    if (level == core.committed) return;
    core.committed = level;
    if (core.hooks.soundsOn && core.hooks.soundsOn() && core.hooks.playDroplet) core.hooks.playDroplet();
    if (core.hooks.store) core.hooks.store(level);
}

} // namespace roza
