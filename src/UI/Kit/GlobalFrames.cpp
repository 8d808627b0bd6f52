/*
 * Keeps one map of named frames for the process, where a repeated name replaces its earlier frame
 * and entries stay until exit.
 */
#include "UI/Kit/GlobalFrames.h"

#include "base/Environment.h"

namespace roza::GlobalFrames {

namespace {

std::map<std::string, QRectF>& table() {
    static std::map<std::string, QRectF> frames;
    return frames;
}

} // namespace

bool isSnapshotRun() {
    static const bool snapshot = Environment::value("ROZA_SNAPSHOT").has_value();
    return snapshot;
}

void report(const std::string& name, const QRectF& frame) { table()[name] = frame; }

std::optional<QRectF> frame(const std::string& name) {
    const auto found = table().find(name);
    if (found == table().end()) return std::nullopt;
    return found->second;
}

// Hands out the live table, so later reports show through the reference.
const std::map<std::string, QRectF>& all() { return table(); }

} // namespace roza::GlobalFrames
