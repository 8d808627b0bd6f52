#pragma once

// How the main window looks at the library: the order, the grid's layout and columns, and the
// narrowing set by the filter panel, the colour strip, the chips and "More like this". Only the
// order, the layout and the columns outlive the process, saved under "native.view".

#include "base/JSONValue.h"
#include "library/LibraryFilter.h"

#include <optional>
#include <string>
#include <vector>

namespace roza {

class Prefs;

// The look-alikes "More like this" shows: the item itself first, then its look-alikes, nearest first.
struct LookAlike {
    std::string id;
    std::string title;
    std::vector<std::string> order;
    bool operator==(const LookAlike&) const = default;
};

struct LibraryViewState {
    enum class Fit { masonry, uniform };

    LibrarySort sort = LibrarySort::newest;
    Fit layout = Fit::masonry;
    int cols = 5;
    std::optional<std::string> color;    // a colour family word
    std::optional<std::string> colorHex; // the code picked on the colour strip; never narrows by itself
    std::string kind = "all";
    std::optional<std::string> date;
    bool untagged = false;
    std::optional<LookAlike> similar;

    static constexpr int kFewestColumns = 2;
    static constexpr int kMostColumns = 10;

    // The part of the view that decides which items are shown.
    struct Narrowing {
        std::optional<std::string> color;
        std::string kind;
        std::optional<std::string> date;
        bool untagged;
        std::optional<LookAlike> similar;
        bool operator==(const Narrowing&) const = default;
    };
    Narrowing narrowing() const { return {color, kind, date, untagged, similar}; }

    bool operator==(const LibraryViewState&) const = default;

    static std::string_view rawValue(Fit fit);
    static std::optional<Fit> fitFromRaw(std::string_view raw);

    // {"sort": …, "layout": …, "cols": …}.
    JSONValue savedForm() const;
    // The view a saved form gives; every unusable value falls back to its starting value and the
    // narrowing starts cleared.
    static LibraryViewState fromSaved(const JSONValue& saved);
    // Whether a saved form holds a "sort" text that names no order (an older value), so the view
    // read from it is written back at once.
    static bool needsRewrite(const JSONValue& saved);
    // Stores the saved form under "native.view"; nothing while ROZA_SNAPSHOT is set.
    static void save(Prefs& prefs, const LibraryViewState& view);
    // Saves the view when its saved form differs from the one before the change.
    static void saveIfChanged(Prefs& prefs, const LibraryViewState& before, const LibraryViewState& now);

    // The filter panel's "Clear all": colour, colour code, kind and date cleared.
    LibraryViewState withoutPanelNarrowing() const;
    // Whether "Clear all" has anything to clear: a colour, a kind other than "all", or a date.
    bool hasPanelNarrowing() const { return color.has_value() || kind != "all" || date.has_value(); }
    // The whole narrowing cleared; order, layout and columns kept.
    LibraryViewState withoutNarrowing() const;
};

} // namespace roza
