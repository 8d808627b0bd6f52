#pragma once

// JPEG pictures read by their own decoder (libjpeg-turbo) rather than through the picture pipeline,
// where that pipeline costs more than the work: a JPEG's size, which its header tells in microseconds,
// and an opaque JPEG wanted as 32-bit words (see `Picture::Pixels::words`) at the decoder's own
// halvings, which the decoder writes straight into the pixels it returns, on the calling thread.

#include "platform/Picture.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace roza::JpegReader {

// Whether the bytes begin as a JPEG does.
bool looksLikeJPEG(std::string_view head);

// The largest of the decoder's shrinks (8, 4 or 2) that leaves a picture of `size` (the right way up)
// no smaller than it is shown fitted in `width` × `height`; 1 when none does or no box is given.
inline int shrinkFor(Picture::Size size, int width, int height) {
    if (width <= 0 || height <= 0 || size.width == 0 || size.height == 0) return 1;
    const double factor = std::max(double(size.width) / width, double(size.height) / height);
    for (int shrink : {8, 4, 2})
        if (factor >= shrink) return shrink;
    return 1;
}

// The JPEG's size the right way up, from its header alone; nothing when it is not a JPEG or its
// header does not read.
std::optional<Picture::Size> size(const std::filesystem::path* file, std::string_view bytes);

// The JPEG in `file` (or, without one, in `bytes`) turned the right way up (its EXIF orientation) and
// shrunk by `shrinkFor` its size and the box, as 0xFFRRGGBB words. Nothing when it is not a JPEG,
// holds more than `Picture::kMaxPixels`, is in a colour model other than grey, YCbCr or RGB (CMYK), or
// the decoder gives up on it: the caller then reads it the general way.
std::optional<Picture::Pixels> decode(const std::filesystem::path* file, std::string_view bytes, int width, int height);

// The orientation (1 to 8, 1 when none or unreadable) an APP1 segment's EXIF block gives.
int exifOrientation(std::string_view segment);

} // namespace roza::JpegReader
