/*
 * Turns an item's kind into an ordered list of picture paths, skipping lookups that find none, and
 * decides whether an image may move in the panel.
 */
#include "UI/Inspector/plain/PictureSources.h"

#include "base/Text.h"

namespace roza {

std::vector<std::string> pictureSources(const LibraryItem& item, const LibraryReading& reading) {
    std::vector<std::string> sources;
    const auto add = [&](std::optional<std::string> path) {
        if (path) sources.push_back(std::move(*path));
    };
    if (item.kind == "image") {
        add(reading.gridThumbPath(item));
        add(reading.thumbPath(item));
        // Added without a lookup, so an image has at least one path, while other kinds can end
        // with none.
        sources.push_back(item.filePath(reading.root()));
    } else if (item.kind == "video") {
        add(reading.thumbPath(item));
        add(reading.gridThumbPath(item));
    } else if (item.kind == "link") {
        if (item.rare().previewImage) add(reading.thumbFilePath(*item.rare().previewImage));
    }
    return sources;
}

bool playsInPanel(const LibraryItem& item, bool allowedAndShown) {
    return allowedAndShown && item.kind == "image" && item.movesAsPicture();
}

} // namespace roza
