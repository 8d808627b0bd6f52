/*
 * Shares a row's width among a mark, search chips and a text field, keeping no state between
 * calls. chipRoom finds the width the chips may use, widths divides it in list order, and place
 * turns the results into left edges and the field's span.
 */
#include "UI/Search/plain/SearchRow.h"

#include <algorithm>

namespace roza::SearchRow {

double chipRoom(double rowWidth, double leadWidth, std::size_t chips) {
    return rowWidth - leadWidth - spacing * double(chips + 1) - typingRoom;
}

std::vector<double> widths(const std::vector<ChipWidths>& chips, double room) {
    std::vector<double> out;
    if (chips.empty()) return out;
    double whole = 0;
    for (const auto& chip : chips) whole += chip.whole;
    if (whole <= room) {
        for (const auto& chip : chips) out.push_back(chip.whole);
        return out;
    }
    // Two chips of whole 120, bare 44 and cutRoom 30 in a room of 200: the first fits whole, since
    // 44 + 120 is within 200. The second then has 80, too little for 120 but enough for its
    // shortest cut of 74, so it takes all 80.
    double left = room;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        double after = 0;
        for (std::size_t j = i + 1; j < chips.size(); ++j) after += chips[j].bare;
        const ChipWidths& chip = chips[i];
        double given = chip.bare;
        if (after + chip.whole <= left)
            given = chip.whole;
        else if (after + std::min(chip.bare + chip.cutRoom, chip.whole) <= left)
            given = left - after; // cut short, taking all the chips after it leave
        out.push_back(given);
        left -= given;
    }
    return out;
}

Placement place(double left, double right, double leadWidth, const std::vector<double>& chipWidths) {
    Placement out;
    double x = left + leadWidth + spacing;
    double hiddenX = 0;
    bool hiding = false;
    for (double width : chipWidths) {
        // Chips that fill chipRoom exactly end, gap included, 48 before the right edge, so they
        // pass with half a point to spare. After the first failure every later chip hides too,
        // even a narrow one.
        if (!hiding && x + width + spacing > right - visibleEdge) {
            hiding = true;
            hiddenX = x;
        }
        if (hiding) {
            out.chipX.push_back(hiddenX);
            out.hidden.push_back(true);
            hiddenX += width + spacing;
        } else {
            out.chipX.push_back(x);
            out.hidden.push_back(false);
            x += width + spacing;
        }
    }
    out.fieldX = std::min(x, right);
    out.fieldWidth = std::max(0.0, right - x);
    return out;
}

std::string placeholderFor(const std::vector<SearchChip>& chips) {
    for (const auto& chip : chips)
        if (chip.kind == SearchChip::Case::board) return "Search in " + chip.text;
    return "Search anything";
}

double chipWholeWidth(double titleWidth) { return std::min(chipMostWidth, 50 + titleWidth); }

} // namespace roza::SearchRow
