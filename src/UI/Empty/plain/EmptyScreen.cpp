/*
 * Holds the fixed empty screens and picks one from the route and from what narrows the list.
 * `forPlace` builds the filter of the place, asks it twice whether it narrows, first whole and
 * then without its tag and board, and hands both answers to `pick`. Each screen is built on first
 * use and lives until the program ends, so the references may be kept.
 */
#include "UI/Empty/plain/EmptyScreen.h"

#include "model/plain/SearchResults.h"

namespace roza {

const EmptyScreen& EmptyScreen::home() {
    static const EmptyScreen screen{"home", "Nothing here yet", "Drop in images, links and more", "Add content"};
    return screen;
}

const EmptyScreen& EmptyScreen::noMatches() {
    static const EmptyScreen screen{"search", "Nothing matches", "Try another filter or clear this one",
                                    "Clear filter"};
    return screen;
}

const EmptyScreen& EmptyScreen::emptyBoard() {
    static const EmptyScreen screen{"folder", "This board is empty", "Move saves here from All, or paste a link",
                                    std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::recent() {
    static const EmptyScreen screen{"recent", "Nothing recent yet", "Items you open show up here", std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::saved() {
    static const EmptyScreen screen{"saved", "Nothing saved yet", "Items you save show up here", std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::trash() {
    static const EmptyScreen screen{"trash", "Trash is empty", "Deleted items stay here for 30 days", std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::missingFile() {
    static const EmptyScreen screen{"missing", "This file is missing", "It was moved or deleted outside Roza",
                                    std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::unreadableList() {
    static const EmptyScreen screen{"missing", "Couldn't read this library's list",
                                    "Check you can open library.json. Roza won't change it.", std::nullopt};
    return screen;
}

const EmptyScreen& EmptyScreen::pick(const Route& route, bool narrowed, bool viewNarrowed) {
    using Case = Route::Case;
    const Case kind = route.kind();
    // Comes before the `narrowed` test because a board narrows by its own folder; the other way
    // round, a board with nothing in it would say "Nothing matches".
    if (kind == Case::board && !viewNarrowed) return emptyBoard();
    if (narrowed) return noMatches();
    switch (kind) {
    case Case::board:
    case Case::tag:
    case Case::all:
    case Case::unsorted:
        return home();
    case Case::recent:
        return recent();
    case Case::saved:
        return saved();
    case Case::trash:
        return trash();
    }
    // Reached only by a kind outside the cases above; a function returning a reference must not
    // run off its end.
    return home();
}

const EmptyScreen& EmptyScreen::forPlace(const Route& route, std::string_view query, const LibraryViewState& view) {
    LibraryFilter filter = filterFor(route, query, view);
    // Read before the resets below, which change this same filter.
    const bool narrowed = filter.isNarrowing();
    filter.tag.reset();
    filter.folder.reset();
    return pick(route, narrowed, filter.isNarrowing());
}

} // namespace roza
