/*
 * Averages the pixels under each grid cell and writes the three values of that cell into three
 * consecutive planes of one vector.
 */
#include "intake/PictureLook.h"

#include <algorithm>

namespace roza::PictureLook {

std::vector<float> printOf(const Picture::Pixels& pixels) {
    const int w = pixels.width, h = pixels.height;
    if (w <= 0 || h <= 0 || (pixels.bands != 3 && pixels.bands != 4) ||
        pixels.data.size() <
            static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(pixels.bands))
        return {};
    // Cell edges: every cell covers at least one pixel, also when the picture is smaller than the grid.
    const auto edge = [](int index, int size) { return std::min(size - 1, index * size / kGrid); };
    // The end is pushed past the start when rounding makes them meet: 5 pixels wide, cell 1 starts
    // at 1 * 5 / 16 = 0 and would end at 2 * 5 / 16 = 0, so it ends at 1 and shares pixel 0 with
    // its neighbours.
    const auto end = [&](int index, int size) {
        return std::max(edge(index, size) + 1, std::min(size, (index + 1) * size / kGrid));
    };
    std::vector<float> print(kLength);
    const std::size_t cells = static_cast<std::size_t>(kGrid) * kGrid;
    for (int cy = 0; cy < kGrid; ++cy) {
        const int y0 = edge(cy, h), y1 = end(cy, h);
        for (int cx = 0; cx < kGrid; ++cx) {
            const int x0 = edge(cx, w), x1 = end(cx, w);
            double r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* p = pixels.pixel(x, y);
                    if (pixels.bands == 4) {
                        const double a = p[3] / 255.0;
                        r += p[0] * a + 255 * (1 - a);
                        g += p[1] * a + 255 * (1 - a);
                        b += p[2] * a + 255 * (1 - a);
                    } else {
                        r += p[0];
                        g += p[1];
                        b += p[2];
                    }
                }
            // The 255 is part of the divisor, so the means come out between 0 and 1 whatever the
            // cell's size.
            const double count = 255.0 * (x1 - x0) * (y1 - y0);
            r /= count;
            g /= count;
            b /= count;
            const std::size_t cell = static_cast<std::size_t>(cy * kGrid + cx);
            print[cell] = static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
            // White gives 1, 0, 0 over the three planes; pure red gives 0.299, 0.5, 0.5.
            print[cells + cell] = static_cast<float>((r - g) / 2);
            print[2 * cells + cell] = static_cast<float>((r + g) / 2 - b);
        }
    }
    return print;
}

} // namespace roza::PictureLook
