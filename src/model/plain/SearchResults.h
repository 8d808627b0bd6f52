#pragma once

// What the window asks of the library search: the scope the route gives, the filter the route, the
// typed text and the view give, and the list of items to show. Plain functions of the model's state.

#include "base/Calendar.h"
#include "library/LibraryQuery.h"
#include "library/ShownItems.h"
#include "model/plain/LibraryViewState.h"
#include "model/plain/Route.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The part of the library a route searches.
LibraryScope scopeFor(const Route& route);
// The filter of a route, a typed text (unchanged) and a view.
LibraryFilter filterFor(const Route& route, std::string_view query, const LibraryViewState& view);
// Whether the view (or a tag route) narrows the results; typed text alone and a board route alone do not.
bool isNarrowed(const Route& route, const LibraryViewState& view);
// The recent ids of a "native.recent" value: the texts of a list, in order; nothing for another value.
std::vector<std::string> recentIdsIn(const JSONValue& value);

struct SearchState {
    const Route& route;
    std::string_view query;
    const LibraryViewState& view;
    const std::vector<std::string>& recent;
    double nowSeconds;
    const Calendar& calendar;
};

// The items to show, read through the reading's query index.
ShownItems searchResults(const std::shared_ptr<const LibraryQuery>& index, const SearchState& state);

} // namespace roza
