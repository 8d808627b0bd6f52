#pragma once

// The toolbar's and the header's words: the item count, the Sort button's words, the results line.

#include "library/LibraryFilter.h"

#include <cstdint>
#include <string>

namespace roza::ToolbarText {

// "0 items", "1 item", "1,234 items": the count with the user's grouping separators (or `locale`'s).
std::string count(std::int64_t count, const std::string& locale = "");
// "By Name" for the name order, "By Date" for newest and oldest first: never the direction.
std::string sortButtonLabel(LibrarySort sort);
// "Results for “<query>”", the query exactly as typed.
std::string resultsLine(const std::string& query);

} // namespace roza::ToolbarText
