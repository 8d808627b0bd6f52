#pragma once

// The viewer's rules that need no window: stepping between shown items, the window's path words and
// when a change of path plays the navigation cue, when typing a search closes the full view, and how
// the snapshot switches choose an item.

#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "library/ShownItems.h"
#include "model/plain/Route.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::ViewerRules {

// The next (or previous) item after `id` in `results` that is not a font; none at either end (no
// wrap) and none when `id` is not among them.
std::optional<std::string> neighbour(const std::string& id, const ItemList& results, bool forward);
// The same from the item at place `at` of `results`.
std::optional<std::string> neighbourAt(std::size_t at, const ItemList& results, bool forward);
std::optional<std::string> neighbourAt(std::size_t at, const ShownItems& results, bool forward);

// "/item/<id>" while an item is open; else "/" for all, a board or a tag, "/unsorted", "/recent",
// "/saved" or "/trash".
std::string pathWord(const Route& route, const std::optional<std::string>& fullID);
// Whether moving from the last path to the new one plays the navigation cue.
bool pathChangePlays(std::string_view last, std::string_view next);

// Whether a change of the search text closes the full view: the new text, trimmed of spaces and
// tabs, is not empty and differs from the old one.
bool searchCloses(std::string_view old, std::string_view next);

// Whether an item answers a snapshot switch's word ("tall", "portrait", "wide", "square", or a kind).
bool snapshotMatches(const LibraryItem& item, std::string_view word);
// The switch's value as an index into the results, when it is a whole number.
std::optional<long long> snapshotIndex(std::string_view value);
// How many zoom-ins ROZA_FULLVIEW_ZOOM asks for: a whole number held to 0…11 (no stop lies beyond);
// anything else is 0.
int snapshotZoomCount(std::string_view value);

} // namespace roza::ViewerRules
