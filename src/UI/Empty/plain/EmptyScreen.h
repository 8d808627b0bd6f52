#pragma once

// What an empty place of the window looks like: the name of its illustration, a title, a line and
// at most one button; and the rule that picks the screen for where the window is and what narrows it.

#include "model/plain/LibraryViewState.h"
#include "model/plain/Route.h"

#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct EmptyScreen {
    std::string art;
    std::string title;
    std::string line;
    std::optional<std::string> button;

    bool operator==(const EmptyScreen&) const = default;

    static const EmptyScreen& home();
    static const EmptyScreen& noMatches();
    static const EmptyScreen& emptyBoard();
    static const EmptyScreen& recent();
    static const EmptyScreen& saved();
    static const EmptyScreen& trash();
    static const EmptyScreen& missingFile();
    // A library whose list could not be read and gave no item: not an empty library, and never
    // written over.
    static const EmptyScreen& unreadableList();

    // `narrowed`: anything narrows the place (its tag or board too); `viewNarrowed`: the typed words
    // or the view's own narrowing do.
    static const EmptyScreen& pick(const Route& route, bool narrowed, bool viewNarrowed);
    // The screen of a route, the typed words (as typed) and the view.
    static const EmptyScreen& forPlace(const Route& route, std::string_view query, const LibraryViewState& view);
};

} // namespace roza
