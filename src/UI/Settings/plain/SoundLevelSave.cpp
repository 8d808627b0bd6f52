#include "UI/Settings/plain/SoundLevelSave.h"

#include <algorithm>
#include <cmath>

namespace roza {

SoundLevelSave::SoundLevelSave(Hooks hooks) : hooks_(std::move(hooks)) {}

double SoundLevelSave::shownLevel(const JSONValue& stored) {
    if (const auto whole = stored.integerValue()) return *whole < 0 ? 0.0 : std::min<double>(double(*whole), 1.0);
    if (const auto* number = stored.numberValue()) return clamped(number->value);
    return 0.78;
}

double SoundLevelSave::clamped(double level) {
    if (!std::isfinite(level)) return 0.78;
    if (level < 0) return 0;
    return std::min(level, 1.0);
}

void SoundLevelSave::load(double stored) {
    committed_ = stored;
    level_ = committed_;
}

void SoundLevelSave::changed(double level) {
    level_ = level;
    if (hooks_.setLive) hooks_.setLive(clamped(level));
    const int ticket = ++tickets_;
    pending_ = ticket; // a later change cancels this save
    if (!hooks_.after) return;
    std::weak_ptr<bool> alive = alive_;
    hooks_.after(pauseSeconds, [this, alive, level, ticket] {
        if (alive.expired()) return;
        saveLater(level, ticket);
    });
}

void SoundLevelSave::saveLater(double level, int ticket) {
    if (pending_ != ticket) return; // cancelled
    pending_ = 0;
    if (level == committed_) return;
    committed_ = level;
    if (hooks_.soundsOn && hooks_.soundsOn() && hooks_.playDroplet) hooks_.playDroplet();
    if (hooks_.store) hooks_.store(level);
}

} // namespace roza
