#pragma once

// The hot keys' grabs on this desktop: X11 key grabs on the root window (none without X11).

#include "prefs/HotKeys.h"

namespace roza {

class DesktopHotKeys : public HotKeyGrabber {
public:
    // The application's one; made on first use (main thread).
    static DesktopHotKeys& shared();

    std::optional<Handle> grab(const Accelerator& keys, std::function<void()> pressed) override;
    void release(Handle handle) override;
    bool takenElsewhere(const Accelerator& keys) override;
};

} // namespace roza
