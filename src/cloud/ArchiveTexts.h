#pragma once

// The words a person reads about a merge or a restore, built from plain counts: the merge question,
// the lines after a merge and after a restore, and their shared tail about what couldn't be read.
// Counts are written in the user's number format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roza::LibraryArchive {

// The tail about items that couldn't be read (". 3 couldn't be read: A, B and 1 more"), or empty.
std::string unreadText(std::int64_t failed, const std::vector<std::string>& titles);
// The lines after a restore and after a merge. `into` names the library they went into (its name in
// quotes) when that is not the library the window is in, so that the line never reads as about the
// one on show: "Merged 12 items into “A”, 3 already there"; empty, the line says "here".
std::string restoreSummaryText(std::int64_t added, std::int64_t duplicates, std::int64_t failed,
                               const std::vector<std::string>& titles, std::string_view into = {});
std::string mergeSummaryText(std::int64_t added, std::int64_t duplicates, std::int64_t failed,
                             const std::vector<std::string>& titles, std::string_view into = {});
// The body of the question asked before a merge of the folder named `name`; `into` as above, for the
// library the question names: "3 are already there".
std::string mergeQuestionText(std::int64_t newItems, std::int64_t already, std::string_view name,
                              std::string_view into = {});
// How these lines speak of the library worked in: "here" when it is the one on show (`into` empty),
// "there" when it is named apart from it.
std::string_view placeWord(std::string_view into);

} // namespace roza::LibraryArchive
