#pragma once

// Pictures tests make on the fly. Header only: it needs the core's picture layer.

#include "platform/Picture.h"

#include <cstdint>
#include <string>

namespace roza::test {

// The bytes of a PNG of one grey level.
inline std::string greyPNG(int width, int height, std::uint8_t level = 77) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(std::size_t(width) * height * 3, level);
    return *Picture::encodePNG(pixels);
}

} // namespace roza::test
