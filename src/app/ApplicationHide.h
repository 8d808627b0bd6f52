#pragma once

// Hiding the whole program and showing it again, as the Mac's application hide does: every visible
// window (pop-ups aside) is minimised, and showing again brings back the windows the hide took,
// without making the program active.

namespace roza::ApplicationHide {

void hide();
void showWithoutActivating();

} // namespace roza::ApplicationHide
