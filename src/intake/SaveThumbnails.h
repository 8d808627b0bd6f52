#pragma once

// The thumbnails of saved files and the picture facts they rest on. Under the library's "thumbs"
// folder every picture, video and design file gets a big thumbnail "<file>.thumb.v2.jpg" (960 on
// its long side; a tall picture keeps at least 640 of width) and a grid picture "<file>.grid.v1.jpg"
// made from it (480 on its long side), both JPEG on white. SVG files and fonts get none.

#include "platform/Picture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

inline constexpr std::string_view kBigThumbSuffix = ".thumb.v2.jpg";
inline constexpr std::string_view kGridThumbSuffix = ".grid.v1.jpg";
inline constexpr int kBigThumbLongSide = 960;
inline constexpr int kBigThumbMinWidth = 640;
inline constexpr int kGridLongSide = 480;
// A picture larger than this on a side gets no grid picture.
inline constexpr std::uint32_t kGridMaxSourceSide = 16000;
inline constexpr int kThumbQuality = 85;

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size a picture is drawn at for a long side and a minimum width: unchanged when the longer side
// fits; a wide picture gets the long side as width (at least 1 pixel high); a tall one gets the long
// side as height, unless that makes it narrower than the minimum width: then it is scaled by the
// smaller of max(long side, 8000) / height and min(minimum width, width) / width, when that still
// exceeds the long side (sides rounded, at least 1).
PixelSize fitPixelSize(std::uint32_t width, std::uint32_t height, std::uint32_t longSide, std::uint32_t minWidth);

// Pixel width and height, the right way up, of a picture file; nothing when it does not open as a
// picture or, for an extension that names a picture type (".jpg" is JPEG), is of another type.
std::optional<PixelSize> imagePixelSize(const std::filesystem::path& file, std::string_view extension);

// True when an animation control chunk ("acTL") comes before the first picture data ("IDAT").
bool pngIsAnimated(std::string_view bytes);
// True for a WebP ("RIFF" ... "WEBP" "VP8X") whose flags say animated and that holds ANIM or ANMF.
bool webpIsAnimated(std::string_view bytes);
// ".gif" moves by its name alone; ".webp" and ".png" are read; anything else is still.
bool isMovingPicture(const std::filesystem::path& file, std::string_view extension);

// True when the bytes open as a PNG, JPEG or TIFF picture holding at least one image.
bool isPictureData(std::string_view bytes);

// Writes a JPEG of a picture file no larger than `longSide` on its longest side (never enlarged),
// whole or not at all. False when the source is no picture or the write fails.
bool writeThumbnailFile(const std::filesystem::path& source, const std::filesystem::path& destination, int longSide,
                        int quality);

// The thumbnails of one library folder.
namespace SaveThumbnails {

std::filesystem::path bigThumbPath(const std::filesystem::path& root, std::string_view fileName);
std::filesystem::path gridThumbPath(const std::filesystem::path& root, std::string_view fileName);

// The picture a file's big thumbnail is drawn from, scaled to fit today's rule: a picture itself, a
// video's first picture, a design file's preview (or its application's icon). Nothing for SVG
// files, fonts and files that give no picture.
std::optional<Picture::Pixels> sourcePicture(const std::filesystem::path& file, std::string_view extension,
                                             int maxWidth, int maxHeight);
// The size of the source before scaling (nothing when unknown).
std::optional<PixelSize> sourceSize(const std::filesystem::path& file, std::string_view extension);

// Draws "thumbs/<name>.thumb.v2.jpg" from "files/<name>" (through `into` when given, else in place)
// under today's rule. False when no picture could be made.
bool drawBigThumbnail(const std::filesystem::path& root, std::string_view fileName,
                      const std::optional<std::filesystem::path>& into = {});
// Draws the grid picture from the big thumbnail. False when it could not be made.
bool drawGridThumbnail(const std::filesystem::path& root, std::string_view fileName);

// The big thumbnail, drawn when missing; nothing for SVG files and when none could be drawn.
std::optional<std::filesystem::path> bigThumbnail(const std::filesystem::path& root, std::string_view fileName);
// Makes the big thumbnail when missing and then, when it exists and the grid picture is missing,
// the grid picture (none when the source is over 16000 on a side). Gives the big thumbnail's path,
// or nothing when there is none; never fails.
std::optional<std::filesystem::path> makeThumbnails(const std::filesystem::path& root, std::string_view fileName);

// A picture's two thumbnails drawn from its bytes before its file is written (a save draws them
// while it hashes and writes the file): the same pictures makeThumbnails draws from the file.
struct DrawnThumbnails {
    std::string big;
    std::optional<std::string> grid; // none over 16000 on a side
};
// Whether a file of this extension is a picture whose thumbnails its bytes give (not a video, a
// design file, an SVG file or a font).
bool drawsFromBytes(std::string_view extension);
// Nothing when the bytes give no picture, or for an extension that drawsFromBytes refuses.
std::optional<DrawnThumbnails> drawThumbnails(std::string_view bytes, std::string_view extension);
// makeThumbnails for a file whose thumbnails were drawn from its bytes: writes them where there
// are none yet. Gives the big thumbnail's path, or nothing when it could not be written.
std::optional<std::filesystem::path> keepThumbnails(const std::filesystem::path& root, std::string_view fileName,
                                                    const DrawnThumbnails& drawn);

// The grid picture when present; else, when the big thumbnail is present, the grid picture made
// from it; nothing otherwise.
std::optional<std::filesystem::path> existingThumbnail(const std::filesystem::path& root, std::string_view fileName);

// Whether a big thumbnail is narrower than today's rule makes it for its source.
bool isNarrowerThanToday(const std::filesystem::path& root, std::string_view fileName,
                         std::optional<PixelSize> knownSourceSize);

// Draws the big thumbnail again under today's rule into a temporary file in "thumbs" (its name
// ends ".redo.jpg") and swaps it in, then draws the grid picture again. False when nothing was drawn.
bool redrawBigThumbnail(const std::filesystem::path& root, std::string_view fileName);

} // namespace SaveThumbnails

} // namespace roza
