#pragma once

// The colours of a picture: up to four "#rrggbb" texts, the main colours by the share of the picture
// they cover, where the fourth place goes to an accent when the picture holds a small vivid colour
// of a hue that none of the main colours shows.
//
// The main colours come from the picture sampled (nearest pixel) into a 48 × 48 box; the accent is
// looked for on a finer sampling (a 256 box), so a line a few pixels thick is still seen.

#include "platform/Picture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace roza {

class PaletteReader {
public:
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    static constexpr int kMainBox = 48;
    static constexpr int kAccentBox = 256;

    // The size scaled to fit the box (up or down), each side rounded and at least 1.
    static Size fitSize(int width, int height, int box);
    // The source pixel a destination pixel samples: floor((index + 0.5) × source / destination), at
    // most source − 1.
    static int nearestSource(int index, int source, int destination);

    // Pictures are decoded at most this large on their longer side before they are sampled.
    static constexpr int kDecodeSide = 1024;

    // The palette of decoded pixels (RGB, or RGBA where pixels under half opacity do not count);
    // empty when no pixel counts.
    static std::vector<std::string> paletteOf(const Picture::Pixels& pixels);
    // The palette of a picture file, decoded by its content; empty when it cannot be decoded.
    static std::vector<std::string> read(const std::filesystem::path& picture);
};

} // namespace roza
