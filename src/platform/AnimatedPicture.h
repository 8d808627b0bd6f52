#pragma once

// The frames of an animated picture (GIF, animated PNG, animated WebP) or of a short silent movie,
// read one at a time and drawn down to the size they are shown at. GIF, animated PNG and movies are
// decoded with FFmpeg's libraries, on one decoding thread; animated WebP, which this FFmpeg cannot
// decode, with libwebp's animation decoder.
//
// Files come from anywhere. Only local files are read, every read is bounded in time, and the
// container's own claims are checked before any pixel is decoded: a canvas of more than
// kMaxCanvasPixels is refused (a tiny file can claim a huge canvas, and each decoded frame is a
// canvas), and no more than kMaxFrames frames are played. Frames are not kept: one decoded canvas
// and one drawn frame at a time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace roza {

class AnimatedPicture {
public:
    // The most pixels (width × height) the canvas of an animated picture may have: 32 MiB a frame.
    static constexpr std::uint64_t kMaxCanvasPixels = 8'388'608;
    static constexpr int kMaxFrames = 10'000;
    // An animated WebP is decoded from memory, so it is read whole: no larger than this.
    static constexpr std::uintmax_t kMaxWebPBytes = 128ull * 1024 * 1024;

    // One drawn frame: 32-bit pixels in byte order B, G, R, A with premultiplied alpha (the native
    // order of premultiplied ARGB on little-endian machines), rows packed.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
    };

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // Opens the file as an animation. Nothing when it is not a GIF, animated PNG or animated WebP,
    // cannot be read, or has a canvas above the cap. A GIF of one frame opens (count 1).
    static std::unique_ptr<AnimatedPicture> open(const std::filesystem::path& file);
    // Opens a movie's picture track (its sound is not read) as frames in showing order, each
    // delay the gap to the next frame's time; it loops without end. Nothing when the file cannot be
    // read as a movie, claims a picture above the cap, or its first frame cannot be decoded.
    static std::unique_ptr<AnimatedPicture> openMovie(const std::filesystem::path& file);

    // The decoders are made in the media module (platform/MediaModule.h), which shares no symbol of the program's.
    virtual ~AnimatedPicture() = default;

    int count() const { return int(delays_.size()); }
    // The container's loop count; 0 when it loops without end or says nothing.
    int loops() const { return loops_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The delay the file gives frame `index`, in seconds; nothing when it gives none.
    std::optional<double> delay(int index) const;

    // Decodes frame `index` and draws it with its longest side at most `longest` (never enlarged).
    // Frames are read in order; asking for an earlier frame than the last starts the file again.
    // Nothing when the frame cannot be decoded.
    virtual std::optional<Frame> frame(int index, double longest) = 0;

    // The drawn size of a width × height frame for a longest side: scale = min(longest ÷ max side,
    // 1), each side rounded to the nearest whole number and at least 1.
    static Size drawnSize(int width, int height, double longest) {
        const int side = std::max(width, height);
        const double scale = side > 0 ? std::min(longest / side, 1.0) : 1.0;
        return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
    }

    // Loop counts read from a file's bytes: a GIF's "NETSCAPE2.0" (or "ANIMEXTS1.0") block, an
    // animated PNG's "acTL" chunk. Nothing when the bytes hold none.
    static std::optional<int> gifLoopCount(std::string_view bytes);
    static std::optional<int> pngLoopCount(std::string_view bytes);

protected:
    AnimatedPicture() = default;

    int loops_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::optional<double>> delays_;
};

} // namespace roza
