#include "updates/Updater.h"

#include <vector>

namespace roza {

void Updater::publish(State state) {
    if (state == state_) return;
    state_ = std::move(state);
    // Observers run on a copy: one of them may add another.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(state_);
}

int Updater::observe(std::function<void(const State&)> observer) {
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void Updater::unobserve(int token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void Updater::download(std::function<void()> finished) {
    if (engine.download)
        engine.download(*this, std::move(finished));
    else if (finished)
        finished();
}

void Updater::install() {
    if (std::holds_alternative<Ready>(state_) && engine.install) engine.install(*this);
}

} // namespace roza
