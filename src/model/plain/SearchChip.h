#pragma once

// One visible piece of what narrows the library: the route's board or tag, the colour, the type, the
// date range, untagged, or a look-alike narrowing. Removing a chip removes just that narrowing.

#include "model/plain/LibraryViewState.h"
#include "model/plain/Route.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct SearchChip {
    enum class Case { board, tag, colour, kind, date, untagged, similar };
    Case kind = Case::untagged;
    std::string text;      // the name or word; the look-alike's id
    std::string itemTitle; // the look-alike's item title

    static SearchChip board(std::string name) { return {Case::board, std::move(name), {}}; }
    static SearchChip tag(std::string name) { return {Case::tag, std::move(name), {}}; }
    static SearchChip colour(std::string word) { return {Case::colour, std::move(word), {}}; }
    static SearchChip ofKind(std::string word) { return {Case::kind, std::move(word), {}}; }
    static SearchChip date(std::string word) { return {Case::date, std::move(word), {}}; }
    static SearchChip untaggedChip() { return {Case::untagged, {}, {}}; }
    static SearchChip similar(std::string id, std::string title) {
        return {Case::similar, std::move(id), std::move(title)};
    }

    bool operator==(const SearchChip&) const = default;
    std::size_t hash() const;

    // "board:<name>", "tag:<name>", "color:<word>", "kind:<word>", "date:<word>", "similar:<id>", "untagged".
    std::string id() const;
    // The words shown on the chip.
    std::string title() const;

    // The chips of a route and a view, in the order they are shown.
    static std::vector<SearchChip> makeChips(const Route& route, const LibraryViewState& view);

    // What removing the chip does: the route it goes to (board and tag chips go to `all`), and the views
    // it sets one after another (the colour chip clears the word, then the code).
    std::optional<Route> routeAfterRemoval() const;
    std::vector<LibraryViewState> viewsAfterRemoval(const LibraryViewState& view) const;
};

// The colour word a typed query names once trimmed, or nothing.
std::optional<std::string> typedColourWord(std::string_view query);

} // namespace roza
