/*
 * Builds the words by plain joining; only a count of exactly 1 takes the singular, and a sort
 * other than name reads as by date.
 */
#include "UI/Toolbar/plain/ToolbarText.h"

#include "base/Text.h"

namespace roza::ToolbarText {

std::string count(std::int64_t count, const std::string& locale) {
    return groupedWhole(count, locale) + (count == 1 ? " item" : " items");
}

std::string sortButtonLabel(LibrarySort sort) { return sort == LibrarySort::name ? "By Name" : "By Date"; }

std::string resultsLine(const std::string& query) { return "Results for \u201c" + query + "\u201d"; }

} // namespace roza::ToolbarText
