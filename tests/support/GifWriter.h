#pragma once

// Writes small GIF files byte by byte for tests of animated pictures: every frame's delay, the
// loop block (or none), a canvas as large as wanted over small frames, and damaged frames.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza::test {

struct GifFrame {
    int delayHundredths = 10;
    // Index 0 to 3 in the palette (black, red, green, blue), painted over the frame.
    int colour = 1;
    int width = 4;
    int height = 4;
    int left = 0;
    int top = 0;
    // Writes image data that cannot be decoded.
    bool damaged = false;
};

struct GifFile {
    int width = 4;
    int height = 4;
    // The "NETSCAPE2.0" loop count; none writes no loop block.
    std::optional<int> loops = 0;
    std::vector<GifFrame> frames;
};

std::string gifBytes(const GifFile& file);

} // namespace roza::test
