#pragma once

// The report of the live drop check: how the "Drop here" target answered one drag position fed to
// the real drag watch, as one log line, and where its window hangs under the tray icon's anchor.
// Frames here are in the stored form of screen geometry: origin at the main screen's bottom left,
// y upwards (NotchRules::flipped converts).

#include "prefs/Prefs.h"
#include "UI/Notch/plain/NotchRules.h"

#include <optional>
#include <string>

namespace roza::DropLiveReport {

struct Facts {
    std::string style;      // the "dropStyle" preference when it holds text, else "tab"
    bool chosenBox = false; // the style in force (the checks' override, else `style`) is "box"
    bool on = true;         // neither "menuBarDrop" nor "menuBarIcon" holds false
    std::string shape;      // the notch model's shape: "glass", "notch" or "box"
    bool boxed = false;
    bool offering = false;
    std::optional<std::string> message; // the title of the notice showing
    NotchRules::Frame anchor;
    NotchRules::Frame window;
};

// The facts the preferences give: `style` ("dropStyle" when it holds text, else "tab"), `chosenBox`
// (the style in force, `styleOverride` when set, is "box") and `on` ("menuBarDrop" and "menuBarIcon"
// both on unless one holds false); the rest as a new Facts has them.
Facts preferenceFacts(const Prefs& prefs, const std::optional<std::string>& styleOverride);
// The drop window's frame: 248 × 142 when boxed, else 640 × 260, centred under the anchor but kept
// on the screen, hanging from the anchor's lower edge.
NotchRules::Frame windowFrame(const NotchRules::Frame& anchor, const NotchRules::Frame& screen, bool boxed);
// A number as its shortest decimal with at least one place after the point ("100.0", "0.5").
std::string numberText(double value);
// "(x, y, w, h)", each number as `numberText` writes it.
std::string frameText(const NotchRules::Frame& frame);
// "[drop-live] style S chosen C on O shape P boxed B offering F message M anchor A window W".
std::string line(const Facts& facts);

} // namespace roza::DropLiveReport
