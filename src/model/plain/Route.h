#pragma once

// Where the main window is: one of the five fixed places of the library, or one board or one tag by
// its name as the library spells it. A plain value; what it shows is worked out by the search.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class Route {
public:
    enum class Case { all, unsorted, recent, saved, trash, board, tag };

    Route() = default; // all
    static Route of(Case fixed);
    static Route board(std::string name);
    static Route tag(std::string name);

    Case kind() const { return case_; }
    // The board's or tag's name; empty for the fixed places.
    const std::string& name() const { return name_; }

    // Same case and, for boards and tags, canonically equivalent names.
    bool operator==(const Route& other) const;
    std::size_t hash() const;

    // What the toolbar calls the place: a board's name as stored, "#" and a tag's name, or "All",
    // "Unsorted", "Recent", "Saved", "Trash".
    std::string title() const;
    // "all", "unsorted", "recent", "saved", "trash", "board:<name>" or "tag:<name>".
    std::string text() const;
    // The route a text names, the name after its prefix taken whole; nothing for any other text.
    static std::optional<Route> fromText(std::string_view text);
    // The route the launch switch ROZA_ROUTE names: "recent", "saved", "trash", "board:<name>" or
    // "tag:<name>"; any other text ("all", "unsorted" and the empty text too) opens All.
    static Route fromLaunchText(std::string_view text);

private:
    Route(Case kind, std::string name) : case_(kind), name_(std::move(name)) {}
    Case case_ = Case::all;
    std::string name_;
};

struct RouteHash {
    std::size_t operator()(const Route& route) const { return route.hash(); }
};

} // namespace roza
