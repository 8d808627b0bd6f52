#pragma once

// Our own feature print of a picture, for telling which pictures look alike: the picture averaged
// into a 16 × 16 grid (its proportions set aside), each cell as its brightness and two colour
// differences (red against green, yellow against blue). A picture and its variants (scaled,
// recompressed, a little brighter or cropped at the edges) lie near each other; pictures of other
// layouts or colours lie far apart.

#include "platform/Picture.h"

#include <cstddef>
#include <vector>

namespace roza::PictureLook {

inline constexpr int kGrid = 16;
// The numbers of a print: the grid's cells three times (brightness, then red-green, then
// yellow-blue), rows from the top.
inline constexpr std::size_t kLength = 3 * kGrid * kGrid;
// Pictures are decoded at most this large on their longer side before they are averaged.
inline constexpr int kDecodeSide = 512;

// The print of decoded pixels (3 or 4 bands; transparency counts as white); empty for no pixels.
std::vector<float> printOf(const Picture::Pixels& pixels);

} // namespace roza::PictureLook
