#pragma once

// Cutting a saved icon's markup down to what only draws: the elements that load, run or reference
// something else (scripts, styles, embedded documents and pictures, `use` references, filters) and
// the attributes that run or reach out (event handlers, links). The two cuts match exactly what the
// patterns
//
//   <(script|style|foreignObject|iframe|object|embed|image|use|filter)\b[\s\S]*?</\1\s*>
//   \s(on[\w:-]+|(xlink:)?href)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+)
//
// match, searched over the whole markup and removed, in that order, but each runs in time linear in
// the markup's size, with no recursion. The two run again until nothing changes, so what is left
// holds no match, nothing the renderer would load from outside the markup (no `image` reference).
// Markup over `kMostBytes`, or still changing after `kMostRounds` rounds (built to smuggle one cut
// through another), is not drawn at all.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza::SvgMarkup {

inline constexpr std::size_t kMostBytes = 256 * 1024;
inline constexpr int kMostRounds = 8;

// Every element of the first pattern, from its opening tag to the nearest closing tag of the same
// name (names as written: upper-case tags are kept; a self-closing one is not cut).
std::string withoutActiveElements(std::string_view markup);
// Every attribute of the second pattern, with the one white-space character before it.
std::string withoutReachingAttributes(std::string_view markup);
// Both cuts, in that order, until nothing changes; none for markup over kMostBytes or still changing
// after kMostRounds rounds.
std::optional<std::string> cleaned(std::string_view markup);
// Every occurrence of `from` replaced by `to`, left to right.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace roza::SvgMarkup
