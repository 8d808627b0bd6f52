#pragma once

// The clipboard as a paste reads it: its picture re-encoded as PNG, and its plain text. Main thread.

#include "bridge/Capture.h"

namespace roza::Capture {

Clipboard readPasteboard();

// Why no screenshot can be taken here, or nothing when one can: on a Wayland session the desktop's
// screenshot portal answers for itself; else an X display this program is connected to and the capture
// tool are needed.
std::optional<std::string> whyNoCapture();

} // namespace roza::Capture
