#pragma once

// What the capture commands need of the window side, installed at launch: the clipboard, the
// display check, the screenshot (the capture tool on X11, the desktop's portal on Wayland), the quiet
// reload and the sharpened thumbnails; and, before the window is made, the "Saved to Roza" toast.

namespace roza {

void installCaptureDesk();
// The notice of saves from outside the window: the title and the detail in one toast for 6 s, until
// the notch takes notices over. Installed before anything can announce a save.
void installCaptureNotice();

} // namespace roza
