#pragma once

// The film, animation and text-in-pictures readers (FFmpeg's, libwebp's demuxer and Tesseract's libraries, some
// sixty libraries with what they load) live in a module of their own, roza-media.so, loaded the first time one of
// them is asked for: a start that reads none never maps them, and a start took some 20 ms less before its first line
// of its own without them. The interfaces of platform (VideoProbe, MotionMovie, AnimatedPicture, TextRecognizer)
// call into it through these entries.

#include "platform/AnimatedPicture.h"
#include "platform/Picture.h"
#include "platform/VideoProbe.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

namespace media {
struct Recognizer;
} // namespace media

struct MediaEntries {
    using Until = std::chrono::steady_clock::time_point;
    // The size of the entries the module was built with: a module of another build is not taken.
    std::size_t size = sizeof(MediaEntries);

    std::optional<VideoProbe::Facts> (*probe)(const std::filesystem::path& file, Until until);
    std::optional<VideoProbe::Playback> (*playback)(const std::filesystem::path& file, Until until);
    std::optional<VideoProbe::MovieFacts> (*movieFacts)(const std::filesystem::path& file, Until until);
    std::optional<Picture::Pixels> (*firstPicture)(const std::filesystem::path& file, int maxSide, Until until);

    // A moving picture's frames, scaled to `maxWidth` at most and put on white, written as an H.264 QuickTime film at
    // `into`: every frame, or (`maxSeconds` > 0) the first `maxSeconds` of it at most one frame each `minFrameGap`.
    bool (*transcode)(const std::filesystem::path& source, const std::filesystem::path& into, int maxWidth,
                      double maxSeconds, double minFrameGap);

    // An animated GIF ("gif") or PNG ("apng") whose file says it plays `loops` times; an animated WebP from its
    // bytes; any film's picture track.
    std::unique_ptr<AnimatedPicture> (*openFrames)(const std::filesystem::path& file, const char* format, int loops);
    std::unique_ptr<AnimatedPicture> (*openWebP)(std::string bytes);
    std::unique_ptr<AnimatedPicture> (*openMovie)(const std::filesystem::path& file);

    // The text engine with its models for `languages`, or none when they cannot load; the lines it reads in a
    // picture, each as the engine gives it.
    media::Recognizer* (*makeRecognizer)(const char* languages);
    void (*freeRecognizer)(media::Recognizer* recognizer);
    std::optional<std::vector<std::string>> (*recognize)(media::Recognizer& recognizer, const std::uint8_t* pixels,
                                                         int width, int height, int bytesPerPixel, std::size_t stride);
};

namespace MediaModule {

// The name of the module's one exported function, which hands its entries.
inline constexpr const char* kEntriesSymbol = "roza_media_entries";
using EntriesFunction = const MediaEntries* (*)();

// The module's entries, the module loaded on the first call (beside the program, where an installed program's is, or
// in the build folder); none when it cannot be loaded, which is said once on standard error.
const MediaEntries* entries();

} // namespace MediaModule

} // namespace roza
