/*
 * Keeps the scroll offset between zero and the content's overhang, and reports each change of
 * offset or size to the thumb tracking.
 */
#include "UI/Sidebar/FadingScroll.h"

#include <algorithm>

namespace roza {

FadingScroll::FadingScroll(double fade) : fade_(fade), flash_(std::make_shared<ScrollThumbFlash>()) {}

void FadingScroll::setView(double height) {
    // Stored before clamping, because `maxOffset` reads it: with 500 of content, growing the view
    // to 450 pulls an offset of 300 back to 50.
    view_ = std::max(0.0, height);
    offset_ = std::clamp(offset_, 0.0, maxOffset());
    report();
}

void FadingScroll::setContentHeight(double height) {
    contentHeight_ = std::max(0.0, height);
    offset_ = std::clamp(offset_, 0.0, maxOffset());
    report();
}

double FadingScroll::maxOffset() const { return std::max(0.0, contentHeight_ - view_); }

void FadingScroll::scrollBy(double dy) {
    offset_ = std::clamp(offset_ + dy, 0.0, maxOffset());
    report();
}

void FadingScroll::reveal(double top, double bottom) {
    // With offset 100 and view 200, the range 290 to 320 scrolls by 20. A range already in view
    // moves nothing.
    if (top < offset_)
        scrollBy(top - offset_);
    else if (bottom > offset_ + view_)
        scrollBy(bottom - offset_ - view_);
}

void FadingScroll::report() {
    if (track_.track(-offset_, contentHeight_)) flash_->flash();
}

double FadingScroll::topFade() const { return std::clamp(offset_, 0.0, fade_); }

double FadingScroll::bottomFade() const { return std::clamp(contentHeight_ - view_ - offset_, 0.0, fade_); }

ScrollThumbBar FadingScroll::bar() const {
    return {view_, contentHeight_, offset_, ScrollThumbFlash::stillThumb() || scrolling()};
}

} // namespace roza
