#pragma once

// Named frames that views publish in snapshot runs, so the probes that drive a snapshot can find a
// control by name ("board.Moodboard"). One table for the process; frames are in global coordinates.

#include <QRectF>

#include <map>
#include <optional>
#include <string>

namespace roza::GlobalFrames {

// True when the environment holds ROZA_SNAPSHOT (read once).
bool isSnapshotRun();
// Records (or moves) the frame published under a name.
void report(const std::string& name, const QRectF& frame);
// The frame last published under a name.
std::optional<QRectF> frame(const std::string& name);
const std::map<std::string, QRectF>& all();

} // namespace roza::GlobalFrames
