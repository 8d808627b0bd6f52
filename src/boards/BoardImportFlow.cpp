/*
 * Picks the web links out of pasted text: linksInText cuts the text at white space and hands each
 * piece to normalizeWebLink, which returns the cleaned link or nothing.
 */
#include "boards/BoardImportFlow.h"

#include "base/Text.h"

namespace roza::BoardImportFlow {

// Just the head is lower-cased for the comparison; the rest is copied from `piece` untouched,
// because paths can depend on letter case.
std::optional<std::string> normalizeWebLink(std::string_view piece) {
    // The prefixes are ASCII, so a lower-cased head of the piece compares like a lower-cased piece.
    std::string head(piece.substr(0, 8));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (std::string_view prefix : {std::string_view("http://"), std::string_view("https://")}) {
        if (!head.starts_with(prefix)) continue;
        if (scalarCount(piece) <= 8) return std::nullopt;
        return std::string(prefix) + std::string(piece.substr(prefix.size()));
    }
    if (head.starts_with("www.")) {
        if (scalarCount(piece) < 7) return std::nullopt;
        return "https://" + std::string(piece);
    }
    return std::nullopt;
}

std::vector<std::string> linksInText(std::string_view text) {
    std::vector<std::string> links;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        if (end > start)
            if (auto link = normalizeWebLink(text.substr(start, end - start))) links.push_back(std::move(*link));
    };
    for (std::size_t at = 0; at < text.size();) {
        // decodeUtf8At moves `at` past the character, so its start is saved as the end of the
        // word.
        const std::size_t here = at;
        if (isWhiteSpace(decodeUtf8At(text, at))) {
            take(here);
            start = at;
        }
    }
    take(text.size());
    return links;
}

} // namespace roza::BoardImportFlow
