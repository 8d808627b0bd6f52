/*
 * Holds at most one offer in a slot: put overwrites it, currentOffer empties it and hasFreshOffer
 * only looks. All three read the clock before they take the lock, so a clock given by the caller
 * runs outside it.
 */
#include "bridge/DragOffers.h"

namespace roza {

DragOffers& DragOffers::shared() {
    static DragOffers offers;
    return offers;
}

DragOffers::DragOffers(Clock clock) : clock_(std::move(clock)) {}

std::chrono::system_clock::time_point DragOffers::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

bool DragOffers::isFresh(const Offer& offer, std::chrono::system_clock::time_point now) {
    if (offer.urls.empty() && (!offer.html || offer.html->empty())) return false;
    return now - offer.at <= kFreshFor;
}

void DragOffers::put(std::vector<std::string> urls, std::optional<std::string> html,
                     std::optional<std::string> source) {
    if (urls.empty() && (!html || html->empty())) return;
    const auto at = now();
    std::lock_guard guard(lock_);
    offer_ = Offer{std::move(urls), std::move(html), std::move(source), at};
}

std::optional<DragOffers::Offer> DragOffers::currentOffer() {
    const auto at = now();
    std::optional<Offer> taken;
    {
        std::lock_guard guard(lock_);
        // The swap empties the slot for a stale offer too, so a second drop gets nothing. An age
        // of exactly 12 s still passes isFresh.
        taken.swap(offer_);
    }
    if (taken && isFresh(*taken, at)) return taken;
    return std::nullopt;
}

bool DragOffers::hasFreshOffer() {
    const auto at = now();
    std::lock_guard guard(lock_);
    return offer_ && isFresh(*offer_, at);
}

} // namespace roza
