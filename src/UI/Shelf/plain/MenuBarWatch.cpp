/*
 * Decides from one sample at a time, keeping between calls only whether Escape was seen and when
 * the pointer left the offer; reset must run between presses, or an earlier Escape silences the
 * next one.
 */
#include "UI/Shelf/plain/MenuBarWatch.h"

namespace roza {

MenuBarWatch::Decision MenuBarWatch::step(const Sample& sample, const Offer& offer) {
    if (escapeSeen_) return Decision::none;
    if (sample.escapeDown) {
        escapeSeen_ = true;
        return offer.offering ? Decision::putAway : Decision::none;
    }
    // Leaves leftAt_ untouched, so time spent off every screen still counts towards the grace.
    if (!sample.realDrag || !sample.screen) return Decision::none;
    const bool offeredHere = offer.offering && offer.anchor == sample.icon;
    if (sample.boxStyle) {
        leftAt_.reset();
        return offeredHere ? Decision::none : Decision::offer;
    }
    const double width = offer.boxed ? NotchRules::boxWindowWidth : NotchRules::offerWindowWidth;
    const double height = offer.boxed ? NotchRules::boxWindowHeight : NotchRules::offerWindowHeight;
    if (offeredHere &&
        NotchRules::contains(NotchRules::holdArea(sample.icon, *sample.screen, width, height), sample.x, sample.y)) {
        leftAt_.reset();
        return Decision::none;
    }
    if (NotchRules::contains(NotchRules::openArea(sample.icon, *sample.screen), sample.x, sample.y)) {
        leftAt_.reset();
        return Decision::offer;
    }
    // Left at 10.0, a sample at 10.2 keeps the offer and one at 10.4 puts it away; an offer at
    // another icon gets no grace.
    if (offeredHere) {
        if (!leftAt_) leftAt_ = sample.now;
        if (sample.now - *leftAt_ < graceSeconds) return Decision::none; // a short wobble out
    }
    leftAt_.reset();
    return offer.offering ? Decision::putAway : Decision::none;
}

void MenuBarWatch::reset() {
    escapeSeen_ = false;
    leftAt_.reset();
}

} // namespace roza
