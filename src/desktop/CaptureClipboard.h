#pragma once

// The clipboard as a paste reads it: its picture re-encoded as PNG, and its plain text. Main thread.

#include "bridge/Capture.h"

namespace roza::Capture {

Clipboard readPasteboard();

// Whether a screenshot can be taken: an X display this program is connected to, and the capture tool.
bool screenCanBeCaptured();

} // namespace roza::Capture
