#pragma once

// The item panel's window-free rules: which items it shows (and keeps showing while it closes), what
// its content is, how it settles after a close, its menu and button texts, the copy button's phases
// and the places of the pile of picks and of the footer's thumbnails (its width is the shell's
// `ShellLayout::inspectorShownWidth`). Lengths are points, times seconds; the timed machines take
// their "later" from the caller.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// Runs `work` that many seconds from now, on the main queue. Never cancelled.
using PanelAfter = std::function<void(double, std::function<void()>)>;

namespace PanelPicks {

// The ids the open panel shows, in order. Fewer than two picked: the focused item, else the only
// pick. Two or more: the grid's targets in the grid's order when the window has a grid
// (`gridTargets`), else the picked items in the library's order (`inLibraryOrder`, asked only then).
std::vector<std::string> current(const std::set<std::string>& selection, const std::optional<std::string>& focused,
                                 const std::optional<std::vector<std::string>>& gridTargets,
                                 const std::function<std::vector<std::string>()>& inLibraryOrder);

// The picked ids among these, in their order.
std::vector<std::string> pickedAmong(const std::set<std::string>& selection,
                                     const std::vector<std::string_view>& order);

} // namespace PanelPicks

// The items last shown while the panel was open: computing the content writes them (never a redraw)
// and a closing panel shows them again instead of the selection.
struct KeptPicks {
    std::vector<std::string> ids;
};

// What the panel shows under its top line.
enum class PanelContent { column, empty, nothing };
// The column for one or more items (but never a font alone) when the library is read; else the
// empty panel while awake, else nothing.
PanelContent panelContent(bool hasReading, std::size_t itemCount, std::string_view onlyKind, bool awake);

// "Copy" and "Export" for fewer than two items, else with the count: "Copy (2)".
std::string withCount(std::string_view word, std::size_t count);

// The panel's widths: the least, the most and the one a double-click on its handle puts back.
namespace PanelWidth {
inline constexpr double lower = 240;
inline constexpr double upper = 420;
inline constexpr double defaultWidth = 280;
} // namespace PanelWidth

// The short settling after a close: `itemPanelShown` stays true for 0.3 s after the panel closes,
// and then turns false only if the panel is still closed.
class PanelSettling {
public:
    static constexpr double quietAfter = 0.3;

    // `isOpen` answers the window's open flag when a settle comes due.
    PanelSettling(bool shown, PanelAfter after, std::function<bool()> isOpen);

    void setShown(bool shown);
    // Settles a closed panel at once (no motion to wait for).
    void quietNow();
    bool shown() const { return shown_; }
    bool quiet() const { return quiet_; }
    bool itemPanelShown() const { return shown_ || !quiet_; }
    // Runs after every change of `itemPanelShown`.
    std::function<void(bool)> changed;

private:
    void settle();
    bool shown_;
    bool quiet_;
    PanelAfter after_;
    std::function<bool()> isOpen_;
};

// The copy button's state: each press shows its outcome and schedules its own return to rest 1.2 s
// later; none is cancelled, so an earlier press's return can end a later press's mark.
class CopyPhases {
public:
    enum class Phase { rest, done, failed };
    static constexpr double restAfter = 1.2;

    explicit CopyPhases(PanelAfter after) : after_(std::move(after)) {}
    void press(bool wrote);
    Phase phase() const { return phase_; }
    std::function<void()> changed;

    // The tooltip and the accessibility label of the button for `count` items.
    static std::string tooltip(Phase phase);
    static std::string label(Phase phase, std::size_t count);

private:
    Phase phase_ = Phase::rest;
    PanelAfter after_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A tilted card of a pile: its top-leading corner and size in the pile's box, and its tilt in
// degrees (positive clockwise).
struct PanelCardPlace {
    double x = 0, y = 0, width = 0, height = 0, degrees = 0;
};

namespace StackWellRules {
inline constexpr double height = 220;
inline constexpr std::size_t mostCards = 4;
inline constexpr double stagger = 0.04;
// Card `index` (0 to 3) of a well `width` wide; sizes rounded to whole points.
PanelCardPlace place(std::size_t index, double width);
// The cards of a pile: the first four items (by index) that have a picture.
std::vector<std::size_t> chosen(const std::vector<bool>& hasPicture);
// How long a card waits before it rises: staggered only on the well's first show.
double delay(std::size_t index, bool shownOnce);
// "2 items".
std::string pill(std::size_t count);
} // namespace StackWellRules

namespace ThumbStackRules {
inline constexpr double box = 28;
inline constexpr double side = 21;
inline constexpr std::size_t most = 3;
// The thumbnail at `position`: its offsets and tilt (its size is `side`).
PanelCardPlace place(std::size_t position);
} // namespace ThumbStackRules

} // namespace roza
