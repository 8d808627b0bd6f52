#pragma once

// Short silent movies of moving pictures, written with FFmpeg's libraries: the frames of a GIF with
// their own timing, or the opening seconds of a video. Each is H.264 in a QuickTime file, at most
// `maxWidth` pixels wide with both sides even. Input files come from anywhere: only local files are
// opened, every run is bounded in time, and the movie appears whole or not at all.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>

namespace roza::MotionMovie {

inline constexpr int kMaxWidth = 640;
// A video's preview runs at most this long and keeps at most this many frames a second.
inline constexpr double kVideoSeconds = 6;
inline constexpr double kVideoRate = 30;

// Writes the GIF's frames to `movie`. Nothing on failure; else whether the GIF plays a limited
// number of times (true) or loops without end (false).
std::optional<bool> fromGIF(const std::filesystem::path& gif, const std::filesystem::path& movie,
                            int maxWidth = kMaxWidth);
// Writes the video's opening seconds, without sound, to `movie`; true when written.
bool fromVideo(const std::filesystem::path& video, const std::filesystem::path& movie, int maxWidth = kMaxWidth);

// Whether GIF bytes ask to loop without end (a "NETSCAPE2.0" block with the count 0); nothing when
// the bytes are not a GIF.
std::optional<bool> gifLoopsForever(std::string_view bytes);

// The size of a preview of a picture of this size: at most `maxWidth` wide, sides even, at least 2.
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
inline Size previewSize(int width, int height, int maxWidth = kMaxWidth) {
    if (width <= 0 || height <= 0) return {2, 2};
    const int w = std::min(width, maxWidth);
    const int h = static_cast<int>(std::lround(static_cast<double>(height) * w / width));
    return {std::max(2, w & ~1), std::max(2, h & ~1)};
}

} // namespace roza::MotionMovie
