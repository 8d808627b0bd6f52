/*
 * Builds the chips for a route and a view, gives each an id, a title and a hash, and works out
 * what removing one leaves. Board and tag chips come from the route and are undone by a new route;
 * the others come from the view and are undone by changed copies of it. The caller applies either
 * result, as nothing here alters the route or view it is given.
 */
#include "model/plain/SearchChip.h"

#include "base/Text.h"
#include "library/ColourWords.h"

#include <functional>
#include <map>

namespace roza {

namespace {

// A word missing from the table is shown as it stands, so an unlisted date or kind still gets a
// readable chip.
std::string titled(const std::map<std::string_view, std::string_view>& words, const std::string& word) {
    auto found = words.find(word);
    return found == words.end() ? word : std::string(found->second);
}

} // namespace

std::size_t SearchChip::hash() const {
    std::size_t seed = static_cast<std::size_t>(kind);
    seed = seed * 1000003u ^ std::hash<std::string>()(text);
    // The title is mixed in only for look-alikes, as the other factories leave it empty. Equality
    // still compares it for each kind.
    if (kind == Case::similar) seed = seed * 1000003u ^ std::hash<std::string>()(itemTitle);
    return seed;
}

std::string SearchChip::id() const {
    switch (kind) {
    case Case::board:
        return "board:" + text;
    case Case::tag:
        return "tag:" + text;
    case Case::colour:
        return "color:" + text;
    case Case::kind:
        return "kind:" + text;
    case Case::date:
        return "date:" + text;
    case Case::similar:
        return "similar:" + text;
    case Case::untagged:
        break;
    }
    return "untagged";
}

std::string SearchChip::title() const {
    static const std::map<std::string_view, std::string_view> colours = {
        {"blue", "Blue"},     {"purple", "Purple"}, {"pink", "Pink"},   {"red", "Red"},   {"orange", "Orange"},
        {"yellow", "Yellow"}, {"green", "Green"},   {"brown", "Brown"}, {"grey", "Grey"}, {"black", "Black"}};
    static const std::map<std::string_view, std::string_view> kinds = {
        {"image", "Images"}, {"video", "Videos"}, {"icon", "Icons"}, {"link", "Links"}};
    static const std::map<std::string_view, std::string_view> dates = {{"today", "Today"},
                                                                       {"week", "This week"},
                                                                       {"last-week", "Last week"},
                                                                       {"month", "This month"},
                                                                       {"last-month", "Last month"}};
    switch (kind) {
    case Case::board:
        return text;
    case Case::tag:
        return "#" + text;
    case Case::colour:
        return titled(colours, text);
    case Case::kind:
        return titled(kinds, text);
    case Case::date:
        return titled(dates, text);
    case Case::similar: {
        std::string name = trimmed(itemTitle);
        // A name that clipping to 24 leaves unchanged is shown whole; a longer one keeps 23
        // characters and gains an ellipsis, so a 30-character title also takes 24.
        if (clippedCharacters(name, 24) != name) name = clippedCharacters(name, 23) + "\u2026";
        return "Like " + name;
    }
    case Case::untagged:
        break;
    }
    return "Untagged";
}

// The route gives at most one chip and the view up to five. An empty name, colour or date gives
// none, and the kind "all" stands for no narrowing.
std::vector<SearchChip> SearchChip::makeChips(const Route& route, const LibraryViewState& view) {
    std::vector<SearchChip> chips;
    if (view.similar) chips.push_back(similar(view.similar->id, view.similar->title));
    if (route.kind() == Route::Case::board && !route.name().empty()) chips.push_back(board(route.name()));
    if (route.kind() == Route::Case::tag && !route.name().empty()) chips.push_back(tag(route.name()));
    if (view.color && !view.color->empty()) chips.push_back(colour(*view.color));
    if (view.kind != "all") chips.push_back(ofKind(view.kind));
    if (view.date && !view.date->empty()) chips.push_back(date(*view.date));
    if (view.untagged) chips.push_back(untaggedChip());
    return chips;
}

std::optional<Route> SearchChip::routeAfterRemoval() const {
    if (kind == Case::board || kind == Case::tag) return Route();
    return std::nullopt;
}

// An empty list means the view stays as it is, since the route holds the board or tag; for those
// kinds routeAfterRemoval() has the answer instead.
std::vector<LibraryViewState> SearchChip::viewsAfterRemoval(const LibraryViewState& view) const {
    LibraryViewState next = view;
    switch (kind) {
    case Case::board:
    case Case::tag:
        return {};
    case Case::colour: {
        next.color.reset();
        // Copied after the word is cleared, so the second view lacks both word and code while the
        // first still has the code. Both come back even if no code was set.
        LibraryViewState second = next;
        second.colorHex.reset();
        return {next, second};
    }
    case Case::kind:
        next.kind = "all";
        break;
    case Case::date:
        next.date.reset();
        break;
    case Case::similar:
        next.similar.reset();
        break;
    case Case::untagged:
        next.untagged = false;
        break;
    }
    return {next};
}

// Only separators at the two ends are trimmed; those inside the query stay in the text that is
// looked up.
std::optional<std::string> typedColourWord(std::string_view query) {
    return colourWordOf(trimmedWhere(query, isWordSeparator));
}

} // namespace roza
