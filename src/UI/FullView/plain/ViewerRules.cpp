/*
 * Answers the viewer's questions from the values passed in, keeping no state. Stepping by id first
 * finds the item's place, then shares one search with stepping by place, for both list types. The
 * path functions work as a pair: pathWord names what is open and pathChangePlays compares two such
 * words. The snapshot functions read a switch's text, with snapshotZoomCount building on
 * snapshotIndex.
 */
#include "UI/FullView/plain/ViewerRules.h"

#include "UI/FullView/plain/ZoomMath.h"

#include <algorithm>
#include <charconv>

namespace roza::ViewerRules {

std::optional<std::string> neighbour(const std::string& id, const ItemList& results, bool forward) {
    for (std::size_t at = 0; at < results.size(); ++at)
        if (results[at].id == id) return neighbourAt(at, results, forward);
    return std::nullopt;
}

namespace {

template <class Results> std::optional<std::string> neighbourIn(std::size_t at, const Results& results, bool forward) {
    if (at >= results.size()) return std::nullopt;
    if (forward) {
        for (std::size_t next = at + 1; next < results.size(); ++next)
            if (results[next].kind != "font") return results[next].id;
    } else {
        // The place is tested before it is lowered, so the unsigned counter stops at 0 instead of
        // wrapping: from 2 it tries 1, then 0.
        for (std::size_t next = at; next-- > 0;)
            if (results[next].kind != "font") return results[next].id;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> neighbourAt(std::size_t at, const ItemList& results, bool forward) {
    return neighbourIn(at, results, forward);
}

std::optional<std::string> neighbourAt(std::size_t at, const ShownItems& results, bool forward) {
    return neighbourIn(at, results, forward);
}

std::string pathWord(const Route& route, const std::optional<std::string>& fullID) {
    if (fullID) return "/item/" + *fullID;
    switch (route.kind()) {
    case Route::Case::unsorted:
        return "/unsorted";
    case Route::Case::recent:
        return "/recent";
    case Route::Case::saved:
        return "/saved";
    case Route::Case::trash:
        return "/trash";
    case Route::Case::all:
    case Route::Case::board:
    case Route::Case::tag:
        break;
    }
    return "/";
}

bool pathChangePlays(std::string_view last, std::string_view next) {
    // Opening an item or stepping from one to another is silent, while closing one, from "/item/7"
    // to "/", plays.
    return last != next && !next.starts_with("/item/");
}

namespace {
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
} // namespace

bool searchCloses(std::string_view old, std::string_view next) { return !trimmed(next).empty() && next != old; }

bool snapshotMatches(const LibraryItem& item, std::string_view word) {
    const double w = item.width;
    const double h = item.height;
    // A 1000 × 1600 image is tall and no longer portrait, which needs a height above 1.3 and below
    // 1.6 times the width. An image of tall shape but at most 600 wide matches neither word.
    if (word == "tall") return item.kind == "image" && h >= ZoomMath::tallRatio * w && w > 600;
    if (word == "portrait") return item.kind == "image" && h > 1.3 * w && h < ZoomMath::tallRatio * w;
    if (word == "wide") return item.kind == "image" && 1.3 * h < w;
    if (word == "square") return item.kind == "image" && item.width == item.height && item.width != 0;
    // Decided before the plain kind test below, so a link without a preview picture does not
    // match.
    if (word == "link") return item.kind == "link" && item.rare().previewImage.has_value();
    return item.kind == word;
}

std::optional<long long> snapshotIndex(std::string_view value) {
    std::string_view digits = value;
    // std::from_chars takes a minus but no plus, so the plus is removed here; "+-5" is refused
    // because the rest would otherwise read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    long long index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

int snapshotZoomCount(std::string_view value) {
    const auto count = snapshotIndex(value);
    if (!count) return 0;
    // Clamped while still a long long, so a huge value becomes 11 rather than being changed by the
    // cast to int.
    return static_cast<int>(std::clamp<long long>(*count, 0, static_cast<long long>(ZoomMath::stops.size())));
}

} // namespace roza::ViewerRules
