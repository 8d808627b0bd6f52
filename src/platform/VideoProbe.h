#pragma once

// What a video file is, read with FFmpeg's libraries: whether the program's player plays it, its
// picture's size the way it is shown, and its first picture. Films come from anywhere: only local
// files are opened (no other protocol), every read is bounded in time, and nothing is executed.

#include "platform/Picture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace roza::VideoProbe {

struct Facts {
    // True when the player plays it as it is: an ISO media file (MP4, MOV, M4V, 3GP) whose picture
    // is in a codec the player takes and whose first picture decodes.
    bool plays = false;
    // The first picture track's size after its display rotation.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The picture codec's short name ("h264", "hevc", ...) and, for ISO files, its sample entry tag
    // ("avc1", "hvc1", "hev1", ...).
    std::string codec;
    std::string codecTag;
};

// Nothing when the file is not an ISO media file with a picture track, or gives no answer within
// `timeLimitSeconds` (the player of this program reads no other container as it is).
std::optional<Facts> probe(const std::filesystem::path& file, double timeLimitSeconds = 10);

// Whether FFmpeg can play a video file as it is: it opens and its streams read, it has a picture
// stream, and a decoder for that stream's codec is at hand; with the container's length.
struct Playback {
    bool hasVideo = false;
    bool decodable = false;
    double durationSeconds = 0; // 0 when the container tells none
};
// Nothing when the file cannot be opened or read within `timeLimitSeconds`.
std::optional<Playback> playback(const std::filesystem::path& file, double timeLimitSeconds = 30);

// A film's counts as its container gives them: the packets of its first picture stream (one a
// frame), that stream's coded size, whether it has a sound stream, and its length rounded to the
// millisecond.
struct MovieFacts {
    int frames = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasSound = false;
    double seconds = 0;
};
// Nothing when the file cannot be opened, holds no picture stream or is not read within the limit.
std::optional<MovieFacts> movieFacts(const std::filesystem::path& file, double timeLimitSeconds = 30);

// The first picture of any video file FFmpeg reads, the way it is shown, scaled to fit `maxSide`
// (0: full size); nothing when no picture decodes within the time limit.
std::optional<Picture::Pixels> firstPicture(const std::filesystem::path& file, int maxSide,
                                            double timeLimitSeconds = 10);

} // namespace roza::VideoProbe
