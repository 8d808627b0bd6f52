#pragma once

// Reading pictures: their pixel size, their pixels (scaled while decoding where the format allows),
// and small JPEG or PNG copies of them. Every picture is shown the right way up (its EXIF
// orientation applied) and in sRGB with 8 bits a sample. Pictures come from anywhere, so nothing
// larger than `kMaxPixels` is decoded (a small file can claim a huge canvas), and the loaders that
// are not meant for outside files are never used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::Picture {

// The most pixels (width × height, as stored) a picture may have to be decoded at all.
inline constexpr std::uint64_t kMaxPixels = 268'435'456; // 16384 × 16384

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The file type a loader recognised, by the loader's family ("jpeg", "png", "gif", "webp", "tiff",
// "heif", "svg", "pdf", "bmp", ...), or empty when no loader reads the file.
std::string typeOf(const std::filesystem::path& file);
std::string typeOfData(std::string_view bytes);

// Width and height the right way up (swapped for the EXIF orientations 5 to 8), both above 0; nothing
// when the file does not open as a picture.
std::optional<Size> pixelSize(const std::filesystem::path& file);
std::optional<Size> pixelSizeOfData(std::string_view bytes);

// Decoded pixels: rows from the top, `bands` samples a pixel (3: RGB; 4: RGBA, alpha not
// premultiplied), 8 bits a sample, rows packed (width × bands bytes each). With `words`, an opaque
// picture is held as 32-bit words 0xFFRRGGBB in the machine's byte order instead (4 bytes a pixel,
// `bands` 4), the form the window side draws opaque pictures from.
struct Pixels {
    int width = 0;
    int height = 0;
    int bands = 3;
    bool words = false;
    std::vector<std::uint8_t> data;
    const std::uint8_t* pixel(int x, int y) const { return data.data() + (std::size_t(y) * width + x) * bands; }
};

struct DecodeOptions {
    // Scale down so that neither side exceeds this (0: full size). Scaling happens while decoding
    // where the format allows (JPEG, WebP, HEIF, SVG, PDF), so a large picture stays cheap.
    int maxSide = 0;
    // Or scale down to fit this box (both above 0), which takes the place of `maxSide`.
    int maxWidth = 0;
    int maxHeight = 0;
    // With `maxSide`: pages and drawings (PDF, SVG) are drawn at that size even when it is larger
    // than their own, as they have no pixels of their own to enlarge.
    bool pagesLarger = false;
    // Keep an alpha channel as a fourth band; otherwise transparent pixels are put on `background`.
    bool keepAlpha = false;
    // The grey level (0 to 255) that transparency is flattened onto.
    int background = 255;
    // With `maxSide` or the box: a JPEG is scaled only by its decoder's own halvings, so it comes
    // out at most twice as large as asked and never smaller, and the caller scales the rest (a
    // resampling pass here costs more than the decode). Other pictures are scaled as asked.
    bool decoderScaleOnly = false;
    // With `decoderScaleOnly`: an opaque JPEG may come as words (`Pixels::words`), written by its
    // decoder straight into the pixels, which spares a conversion and a copy of every pixel.
    bool opaqueWords = false;
};

// The picture's pixels, or nothing when it does not open, is larger than kMaxPixels or fails to
// decode. Animated pictures give their first frame.
std::optional<Pixels> decode(const std::filesystem::path& file, const DecodeOptions& options = {});
std::optional<Pixels> decodeData(std::string_view bytes, const DecodeOptions& options = {});

// Encodes pixels as a baseline JPEG (alpha flattened on white) or a PNG; nothing on failure (words too).
std::optional<std::string> encodeJPEG(const Pixels& pixels, int quality);
std::optional<std::string> encodePNG(const Pixels& pixels);
// An uncompressed TIFF of the pixels; nothing on failure.
std::optional<std::string> encodeTIFF(const Pixels& pixels);
// A HEIC (HEVC in a HEIF file) at that quality (1 to 100), alpha kept; nothing on failure.
std::optional<std::string> encodeHEIC(const Pixels& pixels, int quality);
// A one-frame GIF, its colours reduced to a palette of 256 and full transparency kept; nothing on failure.
std::optional<std::string> encodeGIF(const Pixels& pixels);

// A JPEG of the picture scaled to fit within `width` × `height` (never enlarged), the right way up,
// transparency on white. Fastest path: the scaling is done while decoding. Nothing on failure.
std::optional<std::string> thumbnailJPEG(const std::filesystem::path& file, int width, int height, int quality);
std::optional<std::string> thumbnailJPEGOfData(std::string_view bytes, int width, int height, int quality);

} // namespace roza::Picture
