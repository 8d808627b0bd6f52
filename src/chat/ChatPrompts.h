#pragma once

// The program's own words to the chat model: the system prompt of each question mode. They are
// written once here; the canned transport of the snapshots tells the modes apart by them.

#include <string_view>

namespace roza::ChatPrompts {

// Followed by "FACTS:", a line feed and the library summary.
extern const std::string_view facts;
// Followed by the LIBRARY block of the matching saves.
extern const std::string_view search;
// The whole system text of a general question.
extern const std::string_view general;

// The block under the search prompt when nothing matches.
inline constexpr std::string_view kNothingMatches = "LIBRARY: nothing saved matches those words.";

} // namespace roza::ChatPrompts
