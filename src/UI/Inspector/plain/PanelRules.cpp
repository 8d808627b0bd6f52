/*
 * Holds the panel's decisions as small functions, plus two timed state machines that are driven by
 * a caller-supplied timer. PanelSettling splits closing into two steps: setShown(false) leaves the
 * panel counted as shown, and a later settle or quietNow ends that. CopyPhases marks a press's
 * outcome at once and lets a delayed callback clear it. The card functions scale or pick rows from
 * fixed tables.
 */
#include "UI/Inspector/plain/PanelRules.h"

#include <array>
#include <cmath>
#include <unordered_set>

namespace roza {

namespace PanelPicks {

std::vector<std::string> current(const std::set<std::string>& selection, const std::optional<std::string>& focused,
                                 const std::optional<std::vector<std::string>>& gridTargets,
                                 const std::function<std::vector<std::string>()>& inLibraryOrder) {
    // Below two picks the focused item wins, even over a single different pick.
    if (selection.size() < 2) {
        if (focused) return {*focused};
        if (selection.size() == 1) return {*selection.begin()};
        return {};
    }
    if (gridTargets) return *gridTargets;
    return inLibraryOrder();
}

std::vector<std::string> pickedAmong(const std::set<std::string>& selection,
                                     const std::vector<std::string_view>& order) {
    // A hashed copy of the picks: a large library asks once per item.
    std::unordered_set<std::string_view> picked;
    picked.reserve(selection.size());
    // The views point into the set's own strings, which must stay unchanged until the lookups
    // below are done.
    for (const std::string& id : selection) picked.insert(id);
    std::vector<std::string> ids;
    ids.reserve(selection.size());
    for (const std::string_view id : order)
        if (picked.contains(id)) ids.emplace_back(id);
    return ids;
}

} // namespace PanelPicks

// The kind matters only for a single item: one font gives the empty panel while awake, but two
// fonts give the column.
PanelContent panelContent(bool hasReading, std::size_t itemCount, std::string_view onlyKind, bool awake) {
    if (hasReading && itemCount > 0 && !(itemCount == 1 && onlyKind == "font")) return PanelContent::column;
    return awake ? PanelContent::empty : PanelContent::nothing;
}

std::string withCount(std::string_view word, std::size_t count) {
    if (count < 2) return std::string(word);
    return std::string(word) + " (" + std::to_string(count) + ")";
}

// quiet_ starts as the opposite of shown, so a panel created closed counts as settled and waits
// for no timer.
PanelSettling::PanelSettling(bool shown, PanelAfter after, std::function<bool()> isOpen)
    : shown_(shown), quiet_(!shown), after_(std::move(after)), isOpen_(std::move(isOpen)) {}

void PanelSettling::setShown(bool shown) {
    if (shown == shown_) return;
    // Taken before the flags move, so that changed runs only on a real difference. Closing leaves
    // itemPanelShown() true because quiet_ is still false; reopening before the settle therefore
    // reports nothing, while reopening after it reports true.
    const bool before = itemPanelShown();
    shown_ = shown;
    if (shown) {
        quiet_ = false;
    } else {
        // Every close schedules its own settle; a late one only acts while the panel is still closed.
        after_(quietAfter, [this] { settle(); });
    }
    if (before != itemPanelShown() && changed) changed(itemPanelShown());
}

void PanelSettling::quietNow() {
    if (shown_ || quiet_) return;
    quiet_ = true;
    if (changed) changed(itemPanelShown());
}

void PanelSettling::settle() {
    // The window's own flag is asked as well as shown_, so a window that already says it is open
    // keeps the panel from settling.
    if (isOpen_() || shown_ || quiet_) return;
    quiet_ = true;
    if (changed) changed(itemPanelShown());
}

void CopyPhases::press(bool wrote) {
    phase_ = wrote ? Phase::done : Phase::failed;
    if (changed) changed();
    // alive_ goes with this object, so an expired pointer tells the late callback that the object
    // is gone. That test has to come first, because reading phase_ already goes through this.
    std::weak_ptr<int> alive = alive_;
    after_(restAfter, [this, alive] {
        if (alive.expired() || phase_ == Phase::rest) return;
        phase_ = Phase::rest;
        if (changed) changed();
    });
}

std::string CopyPhases::tooltip(Phase phase) {
    switch (phase) {
    case Phase::done:
        return "Copied";
    case Phase::failed:
        return "Couldn't copy";
    case Phase::rest:
        break;
    }
    return "Copy";
}

std::string CopyPhases::label(Phase phase, std::size_t count) {
    switch (phase) {
    case Phase::done:
        return withCount("Copied", count);
    case Phase::failed:
        return "Couldn't copy";
    case Phase::rest:
        break;
    }
    return withCount("Copy", count);
}

namespace StackWellRules {

namespace {
// Left, top, width and height as fractions of the well, and the tilt.
constexpr std::array<std::array<double, 5>, 4> places{{
    {0.16, 0.18, 0.62, 0.72, -4.56},
    {0.12, 0.22, 0.70, 0.68, 4.0},
    {0.26, 0.14, 0.42, 0.78, 0},
    {0.08, 0.20, 0.58, 0.70, -5.34},
}};
} // namespace

// For index 0 and width 280 the card sits at 44.8, 39.6 and measures 174 by 158, rounded from
// 173.6 and 158.4. Indexes past the table start again at its first row.
PanelCardPlace place(std::size_t index, double width) {
    const auto& row = places[index % places.size()];
    return {width * row[0], height * row[1], std::round(width * row[2]), std::round(height * row[3]), row[4]};
}

// Returns indexes into the input, not pictures: no, yes, yes gives 1 and 2.
std::vector<std::size_t> chosen(const std::vector<bool>& hasPicture) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < hasPicture.size() && out.size() < mostCards; ++i)
        if (hasPicture[i]) out.push_back(i);
    return out;
}

// On the first show card 3 waits 0.12 s and card 0 not at all.
double delay(std::size_t index, bool shownOnce) { return shownOnce ? 0 : double(index) * stagger; }

std::string pill(std::size_t count) { return std::to_string(count) + " items"; }

} // namespace StackWellRules

namespace ThumbStackRules {

PanelCardPlace place(std::size_t position) {
    constexpr std::array<std::array<double, 3>, 3> places{{{0, 4, -6.71}, {4, 1, 8.85}, {1, 0, -5.34}}};
    const auto& row = places[position % places.size()];
    return {row[0], row[1], side, side, row[2]};
}

} // namespace ThumbStackRules

} // namespace roza
