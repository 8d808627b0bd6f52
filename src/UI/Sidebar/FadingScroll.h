#pragma once

// The boards list's scrolling: how far the content is scrolled, its height, the fades at the top
// and bottom edges wherever more content lies beyond them, and the thin thumb that shows while the
// content moves and for 0.8 s after. The sidebar's view paints the content and hands it the wheel;
// this keeps the numbers.

#include "kit/ScrollThumb.h"

#include <memory>

namespace roza {

class FadingScroll {
public:
    explicit FadingScroll(double fade);

    // The visible height, and the content's own height.
    void setView(double height);
    void setContentHeight(double height);
    // Scrolls by `dy` points (down is positive), kept between the top and the end.
    void scrollBy(double dy);
    // Scrolls as little as needed to show the range [top, bottom) of the content.
    void reveal(double top, double bottom);

    double offset() const { return offset_; }
    double contentHeight() const { return contentHeight_; }
    double view() const { return view_; }
    double maxOffset() const;
    // Whether the content moved by more than half a point within the last 0.8 s.
    bool scrolling() const { return flash_->shown(); }
    ScrollThumbFlash& flash() { return *flash_; }

    // The fades: at the top as long as the content is scrolled (up to `fade`), at the bottom as long
    // as content lies below (shrinking to nothing as the end comes into view).
    double topFade() const;
    double bottomFade() const;
    double fade() const { return fade_; }
    // The thumb as it would be drawn now (always shown when thumbs are drawn still).
    ScrollThumbBar bar() const;

private:
    // Takes the content's new position: a move of more than half a point shows the thumb.
    void report();

    double fade_;
    double offset_ = 0;
    double contentHeight_ = 0;
    double view_ = 0;
    ThumbTrack track_;
    std::shared_ptr<ScrollThumbFlash> flash_;
};

} // namespace roza
