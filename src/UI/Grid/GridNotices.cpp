/*
 * Passes notices from other threads, and from the frame and autoplay watchers, on as signals of
 * one shared object, and turns a headroom level into the card window's margin.
 */
#include "UI/Grid/GridNotices.h"

#include "base/MainActor.h"
#include "prefs/FrameHeadroom.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <algorithm>

namespace roza {

GridNotices& GridNotices::shared() {
    static GridNotices* notices = [] {
        // Both observers below keep this raw pointer, so the object must never be deleted.
        auto* made = new GridNotices; // lives for the process
        FrameWatch::shared().observe([made] { emit made->headroomChanged(); });
        autoplayChanges::observe([made] { emit made->autoplayChanged(); });
        return made;
    }();
    return *notices;
}

void GridNotices::postArrived(std::set<std::string> names) {
    MainActor::post([names = std::move(names)] { emit shared().thumbnailsArrived(names); });
}

void GridNotices::postSharpened(std::set<std::string> names) {
    MainActor::post([names = std::move(names)] { emit shared().thumbnailsSharpened(names); });
}

namespace GridHeadroom {

int level() { return FrameWatch::shared().headroomLevel(); }

double margin(int level) {
    // Levels 2 and 3 share 900. A level outside the table is clamped: 7 gives 1300 and -1 gives
    // 500.
    static const double margins[] = {500, 700, 900, 900, 1300};
    return margins[std::clamp(level, 0, 4)];
}

} // namespace GridHeadroom

} // namespace roza
