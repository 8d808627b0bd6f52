#pragma once

// Type-to-pick lists: a few typed letters made into a short, ordered list of names to pick from
// (the #tag menu under the search field, the find-a-board field, the move-to-board menu), with what
// the #tag menu needs besides: the #word around the caret, removing it once a tag is picked, the
// library's tags with their item counts, and the wrapping movement of the lit row. Pure functions,
// one call per keystroke. Offsets and ranges are UTF-16 code units of the text, as text fields
// count them; texts are UTF-8.

#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza::TypeToPick {

struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const Range&) const = default;
};

struct HashWord {
    Range range;       // the whole #word, '#' included
    std::string typed; // the word after its first character; may be empty
    bool operator==(const HashWord&) const = default;
};

struct Row {
    enum class Kind { tag, board, noBoard };
    std::string name;
    Kind kind = Kind::tag;
    std::optional<std::string> hint; // a tag's item count
    bool isOn = false;               // the current board
    bool operator==(const Row&) const = default;
};

struct List {
    std::vector<Row> rows;
    std::optional<std::size_t> lit;  // the row Return picks
    std::optional<std::string> note; // shown instead of rows
    bool operator==(const List&) const = default;
};

// Item counts by tag. Canonically equivalent names are one tag: look counts up with countOf.
using Counts = std::unordered_map<std::string, int>;
int countOf(const Counts& counts, std::string_view name);

// The #word around the caret, or nothing.
std::optional<HashWord> hashWord(std::string_view text, long caret);
// The text without the range, the white space around it closed up to one space; and the caret.
std::pair<std::string, std::size_t> removingWord(Range range, std::string_view text);

// The tag names to offer (the library's list first, then tags found only on items, in byte order)
// and the number of items outside the Trash carrying each.
std::pair<std::vector<std::string>, Counts> tagsAndCounts(const std::vector<std::string>& libraryTags,
                                                          const ItemList& items);
// Most used first, then by folded key, then by name (both in byte order).
std::vector<std::string> orderedByUse(const std::vector<std::string>& names, const Counts& counts);

List tagList(const std::vector<std::string>& names, const Counts& counts, std::string_view typed,
             const std::optional<std::string>& chipTag);
List boardList(const std::vector<std::string>& boards, const std::optional<std::string>& currentBoard,
               std::string_view query);

// The lit row after a step (positive down), wrapping at both ends.
std::optional<std::size_t> movedLit(const std::vector<Row>& rows, std::optional<std::size_t> lit, long step);

} // namespace roza::TypeToPick
