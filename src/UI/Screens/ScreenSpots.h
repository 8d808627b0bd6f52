#pragma once

// The frames that views report in snapshot runs: a marked widget writes its rectangle in its
// window's content (origin top left, y down) under a name each time it shows, moves or resizes; the
// newest write wins and nothing is ever removed. The click-checks read the table. Outside snapshot
// runs nothing is marked and the table stays empty.

#include <QRectF>
#include <QTransform>

#include <map>
#include <string>

class QWidget;

namespace roza::ScreenSpots {

// ROZA_SNAPSHOT is in the environment (any value), or ROZA_SNAPSHOT_WINDOW names the restore-flow
// check, which clicks the spots and needs no picture path; read once.
bool isSnapshotRun();

// In a snapshot run, reports `widget`'s frame under `name` from now on; else nothing.
void mark(QWidget* widget, const std::string& name);
void record(const std::string& name, const QRectF& frame);
// Records a part `owner` paints: `rect` in its drawing space, which `drawing` maps into the owner.
void recordPart(const QWidget* owner, const QTransform& drawing, const std::string& name, const QRectF& rect);
const std::map<std::string, QRectF>& reportedFrames();
// Reports every marked widget that still shows again (its window may have moved it since).
void refresh();

} // namespace roza::ScreenSpots
