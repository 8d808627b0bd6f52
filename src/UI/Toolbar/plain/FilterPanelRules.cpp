/*
 * Works out the filter panel's behaviour and geometry as plain values, holding no state beyond its
 * constant choice tables. The tables feed both the key stops and the layout, so their order is the
 * order the ring walks and the chips flow. A key goes through keyAction, which only names what to
 * do; the ring functions then give the new ring, and activation turns a ringed stop back into the
 * choice it stands for. Stops are named by value ("dot:brown") but frames by title ("Brown"), so
 * the two names are not interchangeable.
 */
#include "UI/Toolbar/plain/FilterPanelRules.h"

#include <algorithm>

namespace roza::FilterPanelRules {

namespace {

// Mac key codes of the keys the panel takes.
enum MacKey : std::uint16_t {
    returnKey = 36,
    tab = 48,
    space = 49,
    keypadEnter = 76,
    home = 115,
    pageUp = 116,
    end = 119,
    pageDown = 121,
    left = 123,
    right = 124,
    down = 125,
    up = 126,
};

} // namespace

// The first entry has no value, so code walking this table must not dereference the value
// unchecked; dotStop gives it the name "any".
const std::vector<Choice>& neutralDots() {
    static const std::vector<Choice> dots{
        {std::nullopt, "Any colour"}, {"brown", "Brown"}, {"grey", "Grey"}, {"black", "Black"}};
    return dots;
}

// Four types, on one line. Fonts have no chip: All shows them once anything narrows it
// (a date, a colour, a typed word), and a board or a tag shows every kind it holds.
const std::vector<Choice>& kindChoices() {
    static const std::vector<Choice> kinds{
        {"image", "Images"}, {"video", "Videos"}, {"icon", "Icons"}, {"link", "Links"}};
    return kinds;
}

const std::vector<Choice>& dateChoices() {
    static const std::vector<Choice> dates{{"today", "Today"},
                                           {"week", "This week"},
                                           {"last-week", "Last week"},
                                           {"month", "This month"},
                                           {"last-month", "Last month"}};
    return dates;
}

std::string dotStop(const std::optional<std::string>& family) { return "dot:" + family.value_or("any"); }

// Kind and date values are dereferenced unchecked, so every entry in those two tables must keep a
// value. The prefixes have to match the ones activation tests for.
std::vector<std::string> keyStops(const LibraryViewState& view) {
    std::vector<std::string> stops{"hues"};
    for (const auto& dot : neutralDots()) stops.push_back(dotStop(dot.value));
    for (const auto& kind : kindChoices()) stops.push_back("type:" + *kind.value);
    for (const auto& date : dateChoices()) stops.push_back("date:" + *date.value);
    if (view.hasPanelNarrowing()) stops.push_back("clear");
    stops.push_back("apply");
    return stops;
}

// A ring that is hidden, or whose stop has left the list (as "clear" does once nothing is
// narrowed), enters from an end instead of stepping.
Ring moveRing(const Ring& ring, int step, const std::vector<std::string>& stops) {
    if (stops.empty()) return {ring.stop, false};
    if (ring.shown && ring.stop) {
        const auto found = std::find(stops.begin(), stops.end(), *ring.stop);
        if (found != stops.end()) {
            const long n = long(stops.size());
            // The remainder of a negative number is negative in C++, hence the added n: with 15
            // stops, -1 from index 0 gives -1, then 14, the last stop; +1 from 14 gives 0.
            const long index = (((found - stops.begin()) + step) % n + n) % n;
            return {stops[std::size_t(index)], true};
        }
    }
    return step < 1 ? ringLast(stops) : ringFirst(stops);
}

Ring ringFirst(const std::vector<std::string>& stops) {
    if (stops.empty()) return {};
    return {stops.front(), true};
}

Ring ringLast(const std::vector<std::string>& stops) {
    if (stops.empty()) return {};
    return {stops.back(), true};
}

// Splits at the first colon, so "type:video" becomes toggleKind with "video". A name without a
// colon is its own prefix, and whatever matches nothing, "apply" and "hues" included, closes the
// panel.
Activation activation(const std::string& stop) {
    const std::size_t colon = stop.find(':');
    const std::string prefix = stop.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : stop.substr(colon + 1);
    if (prefix == "dot")
        return {Activation::Kind::pickFamily, value == "any" ? std::nullopt : std::optional<std::string>(value)};
    if (prefix == "type") return {Activation::Kind::toggleKind, value};
    if (prefix == "date") return {Activation::Kind::toggleDate, value};
    if (stop == "clear") return {Activation::Kind::clearAll, std::nullopt};
    return {Activation::Kind::close, std::nullopt};
}

KeyAction keyAction(std::uint16_t code, bool shift, bool repeat, const Ring& ring,
                    const std::vector<std::string>& stops) {
    using K = KeyAction::Kind;
    const bool onStop = ring.shown && ring.stop.has_value();
    switch (code) {
    case returnKey:
    case keypadEnter:
        // A held key must not toggle a choice over and over; the repeat is still taken, as nothing
        // rather than notTaken.
        if (repeat) return {K::nothing};
        return {onStop ? K::activate : K::close};
    case space:
        if (repeat) return {K::nothing};
        return {onStop ? K::activate : K::nothing};
    case tab:
        return {K::moveRing, shift ? -1 : 1};
    case home:
    case pageUp:
        return {K::ringFirst};
    case end:
    case pageDown:
        return {K::ringLast};
    case left:
    case right: {
        const int step = code == left ? -1 : 1;
        // This looks at the stop even while the ring is hidden; moveRing then brings the ring in
        // at an end. Only a showing ring on "hues" turns left and right into a hue change, so up,
        // down and Tab are the ways off the bar.
        const bool inList = ring.stop && std::find(stops.begin(), stops.end(), *ring.stop) != stops.end();
        if (inList && *ring.stop != "hues") return {K::moveRing, step};
        if (ring.shown && ring.stop == std::optional<std::string>("hues")) return {K::nudgeHue, step};
        return {K::moveRing, step};
    }
    case up:
        return {K::moveRing, -1};
    case down:
        return {K::moveRing, 1};
    default:
        return {K::notTaken};
    }
}

// No kind is spelled "all", whereas no date is an empty optional.
std::string toggledKind(const std::string& current, const std::string& value) {
    return current == value ? std::string("all") : value;
}

std::optional<std::string> toggledDate(const std::optional<std::string>& current, const std::string& value) {
    if (current == value) return std::nullopt;
    return value;
}

std::optional<LibraryViewState> viewWithPick(const LibraryViewState& view, const ColourPick& pick, bool force) {
    if (!force && view.color == pick.color) return std::nullopt;
    LibraryViewState next = view;
    next.color = pick.color;
    next.colorHex = pick.hex;
    // Even a forced pick yields none when colour and code both equal the view's.
    if (next == view) return std::nullopt;
    return next;
}

// Only the colour is compared, so a view that differs in its code alone leaves the pick as it is.
std::optional<ColourPick> followedPick(const ColourPick& pick, const LibraryViewState& view) {
    if (pick.color == view.color) return std::nullopt;
    return ColourPick{view.color, view.colorHex};
}

// Runs from top to bottom with y as the top of the next row; each block moves y past itself and
// its padding, so the blocks cannot be reordered freely.
Layout layout(const Widths& widths) {
    Layout out;
    const double contentX = padding + labelWidth;
    const double contentRight = contentX + contentWidth;
    const FlowRows flow{chipSpacing};

    // Colour: the bar, then the dots line 4 lower.
    double y = padding;
    out.labels.push_back({padding, y, labelWidth, chipHeight});
    out.frames["hues"] = {contentX, y, contentWidth, 24};
    const double dotsY = y + 24 + 4;
    double dotX = contentRight;
    const auto& dots = neutralDots();
    // Placed from the right edge inwards, hence the reverse walk: Black lands at x 332, Grey at
    // 308, Brown at 284 and "Any colour" at 260. dotX ends at 252, which leaves the readout 184
    // wide from x 68.
    for (auto dot = dots.rbegin(); dot != dots.rend(); ++dot) {
        dotX -= dotSize;
        out.frames[dot->title] = {dotX, dotsY + (24 - dotSize) / 2, dotSize, dotSize};
        dotX -= 8;
    }
    out.readout = {contentX, dotsY, std::max(0.0, dotX - contentX), 24};
    y = dotsY + 24 + padding;

    // Type and Date: chips flowing in rows 280 wide.
    auto chips = [&](const std::vector<Choice>& choices, const std::vector<double>& measured) {
        out.labels.push_back({padding, y, labelWidth, chipHeight});
        std::vector<FlowRows::Size> sizes;
        // A choice with no measured width gets 0, so a short list of widths never reads out of
        // bounds.
        for (std::size_t i = 0; i < choices.size(); ++i)
            sizes.push_back({i < measured.size() ? measured[i] : 0, chipHeight});
        const auto places = flow.places(sizes, contentWidth);
        for (std::size_t i = 0; i < choices.size(); ++i)
            out.frames[choices[i].title] = {contentX + places[i].x, y + places[i].y, sizes[i].width, chipHeight};
        y += flow.sizeThatFits(sizes, contentWidth).height + padding;
    };
    chips(kindChoices(), widths.kinds);
    chips(dateChoices(), widths.dates);

    // The divider runs to the card's edges, 8 past the panel on both sides.
    out.divider = {-8, y, panelWidth + 16, 1};
    y += 1 + padding;
    const double applyX = panelWidth - padding - widths.apply;
    out.frames["apply"] = {applyX, y, widths.apply, buttonHeight};
    // Clear all gets a frame even when keyStops leaves out its stop.
    out.frames["clear"] = {applyX - 8 - widths.clear, y, widths.clear, buttonHeight};
    out.height = y + buttonHeight + padding;
    return out;
}

} // namespace roza::FilterPanelRules
