/*
 * Turns a search index and a list of places in it into a readable list, and finds where an item
 * stands in that list. placeOf goes from an id to a place among the index's items, and
 * placeOfIndex goes from there to the place shown. Copies share the index, the places and the
 * look-ups through shared pointers, so what is worked out through one copy serves the others.
 */
#include "library/ShownItems.h"

namespace roza {

ShownItems::ShownItems()
    : index_(std::make_shared<const LibraryQuery>()), places_(std::make_shared<const std::vector<std::uint32_t>>()),
      lookup_(std::make_shared<Lookup>()), placesLookup_(std::make_shared<LibraryQuery::PlaceTable>()) {}

ShownItems::ShownItems(std::shared_ptr<const LibraryQuery> index, std::vector<std::uint32_t> places)
    : ShownItems(std::move(index), std::make_shared<const std::vector<std::uint32_t>>(std::move(places))) {}

// Members are set in the order they are declared, so index_ and places_ are already non-null when
// the table is asked for; the parameters may be moved from by then.
ShownItems::ShownItems(std::shared_ptr<const LibraryQuery> index,
                       std::shared_ptr<const std::vector<std::uint32_t>> places)
    : index_(index ? std::move(index) : std::make_shared<const LibraryQuery>()),
      places_(places ? std::move(places) : std::make_shared<const std::vector<std::uint32_t>>()),
      lookup_(std::make_shared<Lookup>()), placesLookup_(index_->placeTableOf(places_)) {
    if (!placesLookup_) placesLookup_ = std::make_shared<LibraryQuery::PlaceTable>();
}

ShownItems ShownItems::all(ItemList items) {
    std::vector<std::uint32_t> places(items.size());
    for (std::size_t at = 0; at < places.size(); ++at) places[at] = std::uint32_t(at);
    return ShownItems(std::make_shared<const LibraryQuery>(std::move(items), "en-US", ItemLabels(), nullptr,
                                                           LibraryQuery::Depth::orders),
                      std::move(places));
}

void ShownItems::sharePlacesWith(const ShownItems& earlier) const {
    if (placesLookup_ == earlier.placesLookup_ || index_->items().size() != earlier.index_->items().size() ||
        !samePlaces(earlier))
        return;
    placesLookup_ = earlier.placesLookup_;
}

const ShownItems::Lookup& ShownItems::idLookup() const {
    Lookup& lookup = *lookup_;
    // Copies share this Lookup, so the flag lets one thread fill it while others wait.
    std::call_once(lookup.idsMade, [&] {
        // With an id held twice, the first shown of it may be a later one than the index's first.
        lookup.repeats = index_->firstById().size() != index_->items().size();
        if (!lookup.repeats) return;
        const std::vector<std::uint32_t>& places = *places_;
        lookup.byId.reserve(places.size());
        // try_emplace leaves an id that is already there, so if places 5 and 2 are shown in that
        // order and hold one id, it maps to 0.
        for (std::size_t at = 0; at < places.size(); ++at) lookup.byId.try_emplace(index_->items()[places[at]].id, at);
    });
    return lookup;
}

std::optional<std::size_t> ShownItems::placeOf(std::string_view id) const {
    if (places_->empty()) return std::nullopt;
    const Lookup& found = idLookup();
    if (found.repeats) {
        auto at = found.byId.find(id);
        if (at == found.byId.end()) return std::nullopt;
        return at->second;
    }
    const auto& first = index_->firstById();
    auto at = first.find(id);
    if (at == first.end()) return std::nullopt;
    return placeOfIndex(at->second);
}

std::optional<std::size_t> ShownItems::placeOfIndex(std::size_t at) const {
    if (places_->empty()) return std::nullopt;
    // The table holds the place shown plus one, and 0 for an item not shown: with places {7, 3},
    // index place 3 reads 2 and comes back as 1.
    const std::uint32_t shown = placesLookup_->at(*places_, index_->items().size(), at);
    if (!shown) return std::nullopt;
    return shown - 1;
}

ItemList ShownItems::toList() const {
    ItemList out;
    out.reserve(size());
    for (std::uint32_t place : *places_) out.pushNode(index_->items().node(place));
    return out;
}

} // namespace roza
