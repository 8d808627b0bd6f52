#pragma once

// The notch window as its tests use it: installed, its notices shown whatever the preferences say.

#include "kit/KitTimers.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"

namespace roza::test {

// Installs the notch window with its notices shown and no drop offered, on no pending timer.
inline void showNotch() {
    KitTimers::clear();
    NotchWindow::install();
    NotchCenter::shared().alertsOverride = true;
    NotchCenter::shared().endDropOffer();
}

// Ends what showNotch began: no drop offered, the preferences deciding again, no timer left.
inline void endNotch() {
    NotchCenter::shared().endDropOffer();
    NotchCenter::shared().alertsOverride.reset();
    KitTimers::clear();
}

} // namespace roza::test
