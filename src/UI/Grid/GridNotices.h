#pragma once

// The notices the grid listens to inside the process: thumbnails that arrived from the cloud or were
// sharpened (by the item file names they are for), a newly settled performance headroom level, and
// a change of the autoplay conditions. Emitted on the main thread only.

#include <QObject>

#include <set>
#include <string>

namespace roza {

class GridNotices : public QObject {
    Q_OBJECT
public:
    static GridNotices& shared();

    // Posts the notice to the main thread, from any thread.
    static void postArrived(std::set<std::string> names);
    static void postSharpened(std::set<std::string> names);

signals:
    void thumbnailsArrived(const std::set<std::string>& names);
    void thumbnailsSharpened(const std::set<std::string>& names);
    void headroomChanged();
    void autoplayChanged();
};

// The frame watch's performance headroom level 0 to 4, which sizes the card window.
namespace GridHeadroom {
int level();
// The card window's margin above and below the visible rectangle at a level.
double margin(int level);
} // namespace GridHeadroom

} // namespace roza
