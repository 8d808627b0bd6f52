#pragma once

// What a snapshot run's pictures show, read from the accessibility tree the program builds for screen
// readers. A run whose ROZA_SNAPSHOT_SHOWS names entries (one a line, as ShownEntries reads them)
// looks at each view it pictures as the picture is taken: every element of that view's tree that
// shows (its widget shown within the view, its frame meeting the view's) is kept with its role, name
// and value. When the run ends it says once whether its pictures showed every entry:
//
//   [shows] ✓ 3 of 3: "Nextcloud", "Syncthing", menuitem:Choose Folder…
//
// or, for each entry none showed, a "✗" line, then what the tree held, one element a line:
//
//   [shows] ✗ not shown: "Dropbox"
//   [shows] held: menuitem "Nextcloud"
//
// (ShownEntries::verdict writes them). A run that names no entries walks nothing. Main thread only.

#include "kit/plain/ShownEntries.h"

#include <vector>

class QRect;
class QWidget;

namespace roza::SnapshotShows {

// The elements that show in `view`, in the tree's order, each once: the elements under the view's
// element and under the element of each widget shown within it.
std::vector<ShownEntries::Shown> walk(QWidget* view);

// Called as a snapshot run takes its picture of `pictured` (a window, a card, a view drawn off the
// screen): walks it when the run names entries. The verdict is printed as the application quits.
void look(QWidget* pictured);
// The same for what the screen shows over `area` (the desktop's coordinates): each of this program's
// windows shown there.
void lookAt(const QRect& area);

} // namespace roza::SnapshotShows
