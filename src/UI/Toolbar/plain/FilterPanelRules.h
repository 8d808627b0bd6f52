#pragma once

// The filter panel without a window: its three choice tables, the stops its key ring walks and how
// the keys move the ring and act on the ringed stop, and where each of its parts lies. Frames are
// in the panel's own space ("filter-panel"): origin at its top-left corner, y growing downwards.

#include "kit/plain/FlowRows.h"
#include "library/ColourBar.h"
#include "model/plain/LibraryViewState.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roza::FilterPanelRules {

// One choice: the value it sets (none for "Any colour") and its title.
struct Choice {
    std::optional<std::string> value;
    std::string title;
};
// (none, "Any colour"), brown, grey, black.
const std::vector<Choice>& neutralDots();
// Images, Videos, Icons, Links.
const std::vector<Choice>& kindChoices();
// Today, This week, Last week, This month, Last month.
const std::vector<Choice>& dateChoices();

// The stop name of a neutral dot: "dot:" and its family, or "dot:any".
std::string dotStop(const std::optional<std::string>& family);

// "hues", the four dots, the four types, the five dates, "clear" while Clear all has something to
// clear, and "apply": 15 stops with nothing set, 16 otherwise.
std::vector<std::string> keyStops(const LibraryViewState& view);

// The key ring: the ringed stop and whether the ring shows.
struct Ring {
    std::optional<std::string> stop;
    bool shown = false;
    bool operator==(const Ring&) const = default;
    bool isRinged(const std::string& name) const { return shown && stop == name; }
};
// Arrows and Tab: `step` stops on from a showing ring on a stop of the list, wrapping at both ends;
// otherwise the last stop for a step below 1 and the first for a positive one.
Ring moveRing(const Ring& ring, int step, const std::vector<std::string>& stops);
Ring ringFirst(const std::vector<std::string>& stops);
Ring ringLast(const std::vector<std::string>& stops);

// What activating a stop does.
struct Activation {
    enum class Kind { pickFamily, toggleKind, toggleDate, clearAll, close };
    Kind kind = Kind::close;
    std::optional<std::string> value; // the family (none: any colour), kind or date
    bool operator==(const Activation&) const = default;
};
Activation activation(const std::string& stop);

// What a key does to the panel, by its Mac key code.
struct KeyAction {
    enum class Kind { notTaken, nothing, activate, close, moveRing, ringFirst, ringLast, nudgeHue };
    Kind kind = Kind::notTaken;
    int step = 0;
    bool operator==(const KeyAction&) const = default;
};
KeyAction keyAction(std::uint16_t macKeyCode, bool shift, bool repeat, const Ring& ring,
                    const std::vector<std::string>& stops);

// Type and date chips: the value again clears it.
std::string toggledKind(const std::string& current, const std::string& value);
std::optional<std::string> toggledDate(const std::optional<std::string>& current, const std::string& value);
// The view with the pick's colour and code, or none when nothing changes: unless forced, a pick of the
// view's own family changes nothing (a new code alone does not narrow).
std::optional<LibraryViewState> viewWithPick(const LibraryViewState& view, const ColourPick& pick, bool force);
// The pick after the view's colour changed elsewhere, or none when it already agrees.
std::optional<ColourPick> followedPick(const ColourPick& pick, const LibraryViewState& view);

// --- layout ---
constexpr double panelWidth = 360;
constexpr double cardWidth = 376; // the panel and the card's 8 points on every side
constexpr double labelWidth = 56;
constexpr double contentWidth = 280;
constexpr double padding = 12;
constexpr double chipHeight = 24;
constexpr double chipSpacing = 6;
constexpr double chipSides = 12;
constexpr double buttonHeight = 28;
constexpr double buttonSides = 12;
constexpr double dotSize = 16;

// The measured widths the layout needs: each chip's and button's ideal width.
struct Widths {
    std::vector<double> kinds;
    std::vector<double> dates;
    double clear = 0;
    double apply = 0;
};
struct Layout {
    // Every reported frame by name: "hues", each dot's and chip's title, "clear", "apply".
    std::map<std::string, GridRect> frames;
    GridRect readout;
    GridRect divider;
    std::vector<GridRect> labels; // "Colour", "Type", "Date"
    double height = 0;
};
Layout layout(const Widths& widths);

} // namespace roza::FilterPanelRules
