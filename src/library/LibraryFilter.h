#pragma once

// What the window narrows its items by (typed words, tag, board, kind, untagged, date, colour,
// look-alikes), the part of the library a search runs over, and the orders the user can choose.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class Calendar;
struct LibraryItem;

// The place a search runs over. The numbers are the scope codes callers pass around. `everything`
// behaves as `all`; `fonts` and `icons` serve the pages of fonts and icons.
enum class LibraryScope : int {
    all = 0,
    unsorted = 1,
    recent = 2,
    saved = 3,
    everything = 4,
    trash = 5,
    fonts = 6,
    icons = 7,
};
std::optional<LibraryScope> libraryScopeFromCode(int code);
// Whether `all` and `unsorted` hold an item of this kind while no filter narrows them: pictures,
// videos and links. Fonts, icons and the other kinds show there only while something narrows.
bool scopeShowsUnnarrowed(std::string_view kind);

enum class LibrarySort { newest, oldest, name };
// "newest", "oldest", "name"; any other text gives nothing.
std::optional<LibrarySort> librarySortFromRaw(std::string_view raw);
std::string_view rawValue(LibrarySort sort);
// Every order, in case order, and the words a menu row names it with: "Newest first", "Oldest
// first", "Name A–Z".
inline constexpr LibrarySort kLibrarySorts[] = {LibrarySort::newest, LibrarySort::oldest, LibrarySort::name};
std::string_view menuTitle(LibrarySort sort);

struct LibraryFilter {
    std::string query{};                 // as typed, not trimmed
    std::optional<std::string> tag{};    // the tag route's tag
    std::optional<std::string> folder{}; // the board route's board
    std::string kind = "all";            // "all" or an item kind
    bool untagged = false;
    std::optional<std::string> date{};              // "today", "week", "last-week", "month", "last-month"
    std::optional<std::string> color{};             // a colour word
    std::optional<std::vector<std::string>> like{}; // look-alike ids, most alike first

    bool operator==(const LibraryFilter&) const = default;

    // Whether anything narrows what the scope offers (a set `like`, even empty, does).
    bool isNarrowing() const;

    // [start, end) in milliseconds since 1970 for a date word, counted back from `nowMillis` in the
    // calendar; an unknown word gives [0, +inf).
    static std::pair<double, double> dateRange(std::string_view word, double nowMillis, const Calendar& calendar);
};

} // namespace roza
