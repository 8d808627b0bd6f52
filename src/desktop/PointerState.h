#pragma once

// Where the pointer is, for code that asks rather than being told by an event: the real position,
// or the one a scripted harness pretends while it drives the windows.

#include <QPoint>

#include <functional>
#include <optional>

namespace roza::PointerState {

// Global coordinates. Main thread.
QPoint location();

// While set and answering, its point stands in for the real one.
inline std::function<std::optional<QPoint>()> pretended;

} // namespace roza::PointerState
