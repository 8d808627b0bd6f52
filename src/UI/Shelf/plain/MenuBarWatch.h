#pragma once

// The menu-bar drop watch of one press: on every sample of a drag it decides whether the "Drop
// here" offer under the tray icon opens, stays or is put away. In the tab style it opens while the
// pointer is in the 360 × 240 zone under the icon, stays while the pointer is in the offer's area
// (or out of it for less than 0.3 s) and goes after; in the box style it opens on the first sample
// of a real drag and stays for the whole press. Escape puts it away for the rest of the press. The
// decision is pure: its caller applies it to the notch centre. Desktop coordinates (y down).

#include "UI/Notch/plain/NotchRules.h"

#include <optional>

namespace roza {

class MenuBarWatch {
public:
    // Outside the offer's area for this long puts it away.
    static constexpr double graceSeconds = 0.3;
    // The offer goes this long after a press ends elsewhere.
    static constexpr double endDelay = 0.5;

    enum class Decision {
        none,    // leave the offer as it is
        offer,   // offer the drop at the icon on that screen (nothing when already offered there)
        putAway, // the offer goes (a notice that replaced it stays)
    };

    // One sample of the press.
    struct Sample {
        double x = 0;
        double y = 0;
        double now = 0;          // seconds
        bool escapeDown = false; // the Escape key is held
        bool realDrag = false;   // the drag carries something the drop takes
        // The screen under the pointer and the icon's strip on it; none off every screen.
        std::optional<NotchRules::Frame> screen;
        NotchRules::Frame icon;
        bool boxStyle = false;
    };
    // What the notch centre holds now.
    struct Offer {
        bool offering = false;
        std::optional<NotchRules::Frame> anchor;
        bool boxed = false;
    };

    Decision step(const Sample& sample, const Offer& offer);
    // A new press, or the end of one: Escape not seen, no time outside.
    void reset();

    bool escapeSeen() const { return escapeSeen_; }
    const std::optional<double>& leftAt() const { return leftAt_; }

private:
    bool escapeSeen_ = false;
    std::optional<double> leftAt_;
};

} // namespace roza
