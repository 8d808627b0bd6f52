#pragma once

// The picture files an item is drawn from, smallest first: the panel's well, its pile of picks and
// its footer's thumbnails load through the thumbnail cache, which takes the first one sharp enough.

#include "library/LibraryItem.h"
#include "library/LibraryReading.h"

#include <string>
#include <vector>

namespace roza {

// An image: its grid thumbnail, its large thumbnail (each only when the thumbs listing holds it),
// then its own file. A video: its thumbnails, large first, never the video. A link: its cover when
// listed. Any other kind: nothing.
std::vector<std::string> pictureSources(const LibraryItem& item, const LibraryReading& reading);

// Whether the item's own frames run in the well: only an animated image (or a GIF), and only while
// autoplay is allowed and the panel is shown (`allowedAndShown`).
bool playsInPanel(const LibraryItem& item, bool allowedAndShown);

} // namespace roza
