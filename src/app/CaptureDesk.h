#pragma once

// What the capture commands need of the window side, installed at launch: the clipboard, the
// display check, the screenshot (the capture tool on X11, the desktop's portal on Wayland), the quiet
// reload, the sharpened thumbnails and the "Saved to Roza" toast.

namespace roza {

void installCaptureDesk();

} // namespace roza
