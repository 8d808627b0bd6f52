#include "app/DesktopHotKeys.h"

#include "desktop/GlobalKeyGrab.h"

namespace roza {

DesktopHotKeys& DesktopHotKeys::shared() {
    static DesktopHotKeys grabs;
    return grabs;
}

std::optional<HotKeyGrabber::Handle> DesktopHotKeys::grab(const Accelerator& keys, std::function<void()> pressed) {
    // A combination another program holds is refused by the X server (BadAccess) and skipped.
    const auto grabbed = GlobalKeyGrab::desktop().grab(keys, std::move(pressed));
    if (grabbed.outcome != GlobalKeyGrab::Outcome::grabbed) return std::nullopt;
    return grabbed.id;
}

void DesktopHotKeys::release(Handle handle) { GlobalKeyGrab::desktop().release(handle); }

bool DesktopHotKeys::takenElsewhere(const Accelerator& keys) { return GlobalKeyGrab::desktop().takenElsewhere(keys); }

} // namespace roza
