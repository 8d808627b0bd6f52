/*
 * Turns typed text or recent ids into the quick-open palette's rows and words, and does the
 * arithmetic of the lit position. Position 0 is the All row whenever the total is above 0 and the
 * results follow it; with a total of 0 the results start at 0. The functions for counting
 * positions, placing a result and choosing at Return share that shift, so they must change
 * together. No state is kept here: the caller passes the query, position and counts in.
 */
#include "UI/Palette/plain/PaletteRules.h"

#include <algorithm>

namespace roza {

bool isPaletteBlank(Scalar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string paletteTrimmed(std::string_view text) { return trimmedWhere(text, isPaletteBlank); }

bool isPaletteBlankText(std::string_view text) { return paletteTrimmed(text).empty(); }

std::vector<LibraryItem> paletteRecent(const LibraryQuery& query, const std::vector<std::string>& recentIds) {
    const auto& firstById = query.firstById(); // the first of a shared id wins
    std::vector<LibraryItem> recent;
    for (const auto& id : recentIds) {
        // The cap counts kept items, not ids, so unknown or deleted ids ahead of a live item use
        // up no place.
        if (recent.size() == kPaletteRows) break;
        const auto found = firstById.find(id);
        if (found == firstById.end()) continue;
        const LibraryItem& item = query.items()[found->second];
        if (!item.deleted) recent.push_back(item);
    }
    return recent;
}

PaletteRows paletteSearch(const LibraryQuery& query, std::string_view trimmed, double nowSeconds,
                          const Calendar& calendar) {
    LibraryFilter filter;
    filter.query = std::string(trimmed);
    // One run gives both the rows and the count of every match.
    const std::vector<std::size_t> matches = query.runIndices(LibraryScope::all, filter, LibrarySort::newest,
                                                              ItemIdSet{}, ItemIdSet{}, {}, nowSeconds, calendar);
    PaletteRows rows;
    rows.total = matches.size();
    const std::size_t shown = std::min(matches.size(), kPaletteRows);
    rows.results.reserve(shown);
    // The matches are indices into query.items(), so only the shown items are copied: 12 matches
    // give 5 rows and a total of 12.
    for (std::size_t k = 0; k < shown; ++k) rows.results.push_back(query.items()[matches[k]]);
    return rows;
}

int palettePositions(std::size_t results, std::size_t total) { return int(results) + (total > 0 ? 1 : 0); }

int palettePositions(const PaletteRows& rows) { return palettePositions(rows.results.size(), rows.total); }

int paletteRowPosition(std::size_t index, std::size_t total) { return int(index) + (total > 0 ? 1 : 0); }

// Clamps at both ends: with 6 positions, a step of 1 from 5 stays at 5, and a step of -1 from 0
// stays at 0.
int paletteMoved(int lit, int step, int count) {
    if (count < 1) return lit;
    const int next = lit + step;
    if (next <= 0) return 0;
    return std::min(next, count - 1);
}

// Undoes paletteRowPosition: with a total of 12, position 3 is result 2; with a total of 0 it is
// result 3. A position past the results gives nothing.
PaletteChoice paletteChoice(int lit, std::size_t results, std::size_t total) {
    if (total > 0 && lit == 0) return {PaletteChoice::Kind::all, 0};
    const int index = total > 0 ? lit - 1 : lit;
    if (index < 0 || std::size_t(index) >= results) return {};
    return {PaletteChoice::Kind::item, std::size_t(index)};
}

std::string paletteKindLabel(const LibraryItem& item) {
    std::string label = item.kind;
    // Only an ASCII letter is raised, so a first byte that belongs to a longer UTF-8 character is
    // left whole.
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = char(label[0] - 'a' + 'A');
    if (item.folder && !item.folder->empty()) label += " · " + *item.folder;
    return label;
}

std::string paletteRowTitle(const LibraryItem& item) { return item.title.empty() ? "Untitled" : item.title; }

std::string paletteRowAccessibleLabel(const LibraryItem& item) { return item.title + ", " + paletteKindLabel(item); }

std::string paletteCountText(std::size_t total, const std::string& locale) {
    if (total == 1) return "1 item";
    return groupedWhole(std::int64_t(total), locale) + " items";
}

std::string paletteAllTitle(std::string_view trimmed) { return "Search results for “" + std::string(trimmed) + "”"; }

std::string paletteAllAccessibleLabel(std::string_view trimmed, std::size_t total) {
    return "Search results for " + std::string(trimmed) + ", " + std::to_string(total) + " items";
}

std::string paletteEmptyText(std::string_view text) {
    if (isPaletteBlankText(text)) return "Nothing opened yet. Type to search your library.";
    return "No results for “" + std::string(text) + "”";
}

std::string paletteHeading(std::string_view text) { return isPaletteBlankText(text) ? "Recent" : "Closest"; }

// A layer 600 wide gives a card of 536; from 704 on the card stays at 640.
double paletteCardWidth(double layerWidth) { return std::min(layerWidth - 64, 640.0); }

} // namespace roza
