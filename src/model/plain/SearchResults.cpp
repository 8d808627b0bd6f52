/*
 * Translates the window's route, typed text and view into a scope and a filter, and runs them on
 * the query index. The route's board or tag travels in the filter, its fixed place in the scope.
 * Nothing is kept between calls.
 */
#include "model/plain/SearchResults.h"

namespace roza {

LibraryScope scopeFor(const Route& route) {
    switch (route.kind()) {
    case Route::Case::unsorted:
        return LibraryScope::unsorted;
    case Route::Case::recent:
        return LibraryScope::recent;
    case Route::Case::saved:
        return LibraryScope::saved;
    case Route::Case::trash:
        return LibraryScope::trash;
    case Route::Case::all:
    case Route::Case::board:
    case Route::Case::tag:
        // Boards and tags search the whole library; filterFor() narrows it by their name.
        break;
    }
    return LibraryScope::all;
}

LibraryFilter filterFor(const Route& route, std::string_view query, const LibraryViewState& view) {
    LibraryFilter filter;
    filter.query = std::string(query);
    if (route.kind() == Route::Case::tag) filter.tag = route.name();
    if (route.kind() == Route::Case::board) filter.folder = route.name();
    filter.kind = view.kind;
    filter.untagged = view.untagged;
    filter.date = view.date;
    filter.color = view.color;
    if (view.similar) filter.like = view.similar->order;
    return filter;
}

bool isNarrowed(const Route& route, const LibraryViewState& view) {
    // Builds the search's own filter with no typed text, then takes the board out, so a field
    // added to filterFor() counts here too.
    LibraryFilter filter = filterFor(route, "", view);
    if (route.kind() == Route::Case::board) filter.folder.reset();
    return filter.isNarrowing();
}

// Elements that are not texts are skipped and repeats are kept: ["a", 3, "b", "a"] gives a, b, a.
std::vector<std::string> recentIdsIn(const JSONValue& value) {
    std::vector<std::string> ids;
    if (const auto* list = value.arrayValue())
        for (const auto& element : *list)
            if (const std::string* id = element.stringValue()) ids.push_back(*id);
    return ids;
}

ShownItems searchResults(const std::shared_ptr<const LibraryQuery>& index, const SearchState& state) {
    const LibraryScope scope = scopeFor(state.route);
    // Only the saved scope asks which items are saved: where no id is held twice, each item's own
    // mark tells it, and an edit's search looks at the items it changed alone.
    ItemIdSet saved;
    // Equal sizes mean no id repeats. Three items with the ids a, b, b have two distinct ids, so
    // the set is built, and one starred b puts that id in it for both.
    const bool byMark = scope == LibraryScope::saved && index->firstById().size() == index->items().size();
    if (scope == LibraryScope::saved && !byMark)
        for (const auto& item : index->items())
            if (item.starred) saved.insert(item.id);
    return ShownItems(index, index->runPlaces(scope, filterFor(state.route, state.query, state.view), state.view.sort,
                                              byMark ? LibraryQuery::markedSaved() : saved, ItemIdSet{}, state.recent,
                                              state.nowSeconds, state.calendar));
}

} // namespace roza
