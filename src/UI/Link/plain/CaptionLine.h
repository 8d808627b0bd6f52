#pragma once

// One timed passage of what a video says, and the three text rules every part of the video talk
// uses: a transcript segment's time text as seconds, short segments joined into sentence-sized
// passages, and seconds written back as a time label. Pure functions, callable from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct CaptionLine {
    double time = 0; // seconds from the start of the video, never negative
    std::string text;

    bool operator==(const CaptionLine&) const = default;

    // "1:02" is 62 and "1:02:03" is 3723 (white space around is trimmed); anything but two or three
    // finite, non-negative parts gives none.
    static std::optional<double> seconds(std::string_view timeText);
    // Segments joined into passages with their first segment's time: a passage ends after a segment
    // that takes it over 219 characters or ends it with ".", "!" or "?". Segments are never cut, and
    // one without words is skipped.
    static std::vector<CaptionLine> passages(const std::vector<CaptionLine>& segments);
    // "0:18", "1:02" under an hour, "1:02:03" from an hour on; the seconds cut toward zero.
    static std::string timeLabel(double seconds);
};

} // namespace roza
