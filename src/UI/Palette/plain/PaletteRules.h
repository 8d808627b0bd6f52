#pragma once

// The quick-open palette's rules without a window: what counts as blank typing, the rows a text
// gives (the recent items, or the closest matches and the count of all of them), the lit position
// and how the arrows move it, what Return takes, and the words of the rows and empty states.

#include "base/Calendar.h"
#include "base/Text.h"
#include "library/LibraryItem.h"
#include "library/LibraryQuery.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The most result rows the card shows, however many items match.
inline constexpr std::size_t kPaletteRows = 5;

// The palette's own blank set: the ASCII and Unicode spaces and line breaks, without U+0085.
bool isPaletteBlank(Scalar c);
// The text without leading and trailing blanks.
std::string paletteTrimmed(std::string_view text);
bool isPaletteBlankText(std::string_view text);

// What the card shows for a text: at most five items, and the number of all matches (0 for blank
// text, whose rows are the recent items).
struct PaletteRows {
    std::vector<LibraryItem> results;
    std::size_t total = 0;
};

// The recent items of the search index's items: the first item of each recent id in that order,
// unknown ids and items in the Trash left out, at most five. The index's table of first items by id
// is built once per reading, so a blank keystroke costs only the recent ids.
std::vector<LibraryItem> paletteRecent(const LibraryQuery& query, const std::vector<std::string>& recentIds);
// The library's matches of a trimmed, non-blank text over every live item, best match first: the
// first five and the count, from one run of the query.
PaletteRows paletteSearch(const LibraryQuery& query, std::string_view trimmed, double nowSeconds,
                          const Calendar& calendar);

// The number of positions that can be lit: the rows, plus the All row when anything matched.
int palettePositions(const PaletteRows& rows);
int palettePositions(std::size_t results, std::size_t total);
// The position of result i: after the All row when there is one.
int paletteRowPosition(std::size_t index, std::size_t total);
// The lit position after a step over `count` positions; it never wraps, and nothing moves when
// there is no position.
int paletteMoved(int lit, int step, int count);

// What Return takes at the lit position.
struct PaletteChoice {
    enum class Kind { nothing, all, item } kind = Kind::nothing;
    std::size_t index = 0; // the result's index, for an item
    bool operator==(const PaletteChoice&) const = default;
};
PaletteChoice paletteChoice(int lit, std::size_t results, std::size_t total);

// A row's second line: the kind with its first letter capitalised, then " · " and the board.
std::string paletteKindLabel(const LibraryItem& item);
// A row's first line: the title, or "Untitled".
std::string paletteRowTitle(const LibraryItem& item);
// A row's accessibility label: the stored title (even empty), ", " and the kind label.
std::string paletteRowAccessibleLabel(const LibraryItem& item);
// The All row's count: "1 item", else the grouped number and " items".
std::string paletteCountText(std::size_t total, const std::string& locale = "");
// The All row's title and its accessibility label (plain digits, always " items").
std::string paletteAllTitle(std::string_view trimmed);
std::string paletteAllAccessibleLabel(std::string_view trimmed, std::size_t total);
// The list's line when there are no rows: the recent list's, or "No results for “…”" with the text
// as typed.
std::string paletteEmptyText(std::string_view text);
// The heading over the rows: "Recent" for blank text, "Closest" otherwise.
std::string paletteHeading(std::string_view text);

// The card's width in a layer of this width.
double paletteCardWidth(double layerWidth);

} // namespace roza
