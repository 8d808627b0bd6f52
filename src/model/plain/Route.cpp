/*
 * Turns a place in the library into text and back, and compares and hashes it. Fixed places go
 * through a table indexed by the case's number, boards and tags through a prefix before their
 * name. Equality and hash look at the name only for boards and tags, and must agree on which names
 * are the same for a route to work as a hash key.
 */
#include "model/plain/Route.h"

#include "base/Text.h"

#include <array>
#include <functional>

namespace roza {

namespace {

// Kept in the order of Route::Case: text() indexes it by case and fromText() casts an index back
// to a case.
constexpr std::array<std::string_view, 5> fixedNames = {"all", "unsorted", "recent", "saved", "trash"};

} // namespace

// A board or tag route made this way has the empty name.
Route Route::of(Case fixed) { return Route(fixed, {}); }

Route Route::board(std::string name) { return Route(Case::board, std::move(name)); }
Route Route::tag(std::string name) { return Route(Case::tag, std::move(name)); }

bool Route::operator==(const Route& other) const {
    if (case_ != other.case_) return false;
    return (case_ != Case::board && case_ != Case::tag) || canonicallyEqual(name_, other.name_);
}

std::size_t Route::hash() const {
    std::size_t seed = static_cast<std::size_t>(case_);
    // Hashed in NFC because operator== accepts canonically equivalent names, and equal routes must
    // hash alike.
    if (case_ == Case::board || case_ == Case::tag) seed = seed * 1000003u ^ std::hash<std::string>()(nfc(name_));
    return seed;
}

std::string Route::text() const {
    switch (case_) {
    case Case::board:
        return "board:" + name_;
    case Case::tag:
        return "tag:" + name_;
    default:
        return std::string(fixedNames[static_cast<std::size_t>(case_)]);
    }
}

std::string Route::title() const {
    switch (case_) {
    case Case::board:
        return name_;
    case Case::tag:
        return "#" + name_;
    case Case::all:
        return "All";
    case Case::unsorted:
        return "Unsorted";
    case Case::recent:
        return "Recent";
    case Case::saved:
        return "Saved";
    case Case::trash:
        return "Trash";
    }
    return {};
}

std::optional<Route> Route::fromText(std::string_view text) {
    for (std::size_t i = 0; i < fixedNames.size(); ++i)
        if (text == fixedNames[i]) return Route::of(static_cast<Case>(i));
    // Only the first prefix is cut, so "board:a:b" names the board "a:b" and "board:" a board with
    // the empty name.
    if (text.starts_with("board:")) return Route::board(std::string(text.substr(6)));
    if (text.starts_with("tag:")) return Route::tag(std::string(text.substr(4)));
    return std::nullopt;
}

Route Route::fromLaunchText(std::string_view text) {
    if (text == "recent") return Route::of(Case::recent);
    if (text == "saved") return Route::of(Case::saved);
    if (text == "trash") return Route::of(Case::trash);
    if (text.starts_with("board:")) return Route::board(std::string(text.substr(6)));
    if (text.starts_with("tag:")) return Route::tag(std::string(text.substr(4)));
    return Route();
}

} // namespace roza
