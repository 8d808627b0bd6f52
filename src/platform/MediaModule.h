#pragma once

// The picture, film, animation and text-in-pictures readers (libvips's, FFmpeg's, libwebp's demuxer's and
// Tesseract's libraries, a hundred libraries with what they load) live in a module of their own, roza-media.so,
// loaded the first time one of them is asked for: a start that reads none never maps them (the grid's JPEG
// thumbnails are read by the program's own JPEG decoder), and a start took some 30 ms less before its first line of
// its own without them. The interfaces of platform (Picture, VideoProbe, MotionMovie, AnimatedPicture,
// TextRecognizer) call into it through these entries.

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
#include <string_view>
#include <vector>

namespace roza {

namespace media {
struct Recognizer;
} // namespace media

// The forms a picture's pixels are written in.
enum class PictureForm { jpeg, png, tiff, heic, gif };

struct MediaEntries {
    using Until = std::chrono::steady_clock::time_point;
    // The size of the entries the module was built with: a module of another build is not taken.
    std::size_t size = sizeof(MediaEntries);

    // libvips, started once the program has said whether this process is the page reader's child (whose PDF
    // loader only it may use). A picture is a file, or (no file) bytes.
    void (*startPictures)(bool pageReader);
    std::string (*pictureFamily)(const std::filesystem::path* file, std::string_view bytes);
    std::optional<Picture::Size> (*pictureSize)(const std::filesystem::path* file, std::string_view bytes);
    std::optional<Picture::Pixels> (*decodePicture)(const std::filesystem::path* file, std::string_view bytes,
                                                    const Picture::DecodeOptions& options);
    std::optional<std::string> (*encodePicture)(const Picture::Pixels& pixels, PictureForm form, int quality);
    std::optional<std::string> (*thumbnailPicture)(const std::filesystem::path* file, std::string_view bytes, int width,
                                                   int height, int quality);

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
