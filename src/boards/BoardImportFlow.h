#pragma once

// The web links in pasted text: which words of a paste are addresses the board import and the link
// save take, in the order they stand.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::BoardImportFlow {

// One word as a web link: "http://" or "https://" in any letter case with more after it (the
// scheme then in lower case, the rest as it is), or a "www." word of at least 7 characters with
// "https://" in front; nothing for anything else.
std::optional<std::string> normalizeWebLink(std::string_view piece);

// The words of `text` (split at every run of white space and line breaks) that are web links, in
// text order, repeats kept.
std::vector<std::string> linksInText(std::string_view text);

} // namespace roza::BoardImportFlow
