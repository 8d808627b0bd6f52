#pragma once

// The items a search shows, in its order: the places it found in the items of a search index,
// read through the index. Making one costs a list of numbers, not a shared pointer of each item,
// so a reading of a library of 1,000,000 items that shows 600,000 of them touches none of them; and
// the place of an id is found through the index's map of ids, not a map made for each reading.

#include "base/PlaceIterator.h"
#include "library/LibraryQuery.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza {

class ShownItems {
public:
    class const_iterator : public PlaceIterator<const_iterator, const ShownItems, const LibraryItem> {
    public:
        const_iterator() = default;

    private:
        friend class ShownItems;
        friend PlaceIterator;
        const_iterator(const ShownItems* shown, std::size_t at) : PlaceIterator(shown, at) {}
        static const LibraryItem& read(const ShownItems& shown, std::size_t at) { return shown[at]; }
    };
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = LibraryItem;

    ShownItems();
    // The index's items at the places, in that order.
    ShownItems(std::shared_ptr<const LibraryQuery> index, std::vector<std::uint32_t> places);
    ShownItems(std::shared_ptr<const LibraryQuery> index, std::shared_ptr<const std::vector<std::uint32_t>> places);
    // Every item of a list, in its order (through an index of its orders alone).
    static ShownItems all(ItemList items);

    std::size_t size() const { return places_->size(); }
    bool empty() const { return places_->empty(); }
    const LibraryItem& operator[](std::size_t at) const { return index_->items()[(*places_)[at]]; }
    const LibraryItem& at(std::size_t place) const {
        if (place >= size()) throw std::out_of_range("ShownItems::at");
        return (*this)[place];
    }
    const LibraryItem& front() const { return (*this)[0]; }
    const LibraryItem& back() const { return (*this)[size() - 1]; }
    ItemList::Node node(std::size_t at) const { return index_->items().node((*places_)[at]); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The place of the first shown item of the id, if one is shown.
    std::optional<std::size_t> placeOf(std::string_view id) const;
    bool shows(std::string_view id) const { return placeOf(id).has_value(); }
    // The place shown of the index's item at this place of the index's items, if it is shown.
    std::optional<std::size_t> placeOfIndex(std::size_t at) const;

    // What the list is read through: the index, and the index's place of each shown item.
    const std::shared_ptr<const LibraryQuery>& index() const { return index_; }
    const std::vector<std::uint32_t>& places() const { return *places_; }
    // Whether the two show the same places of their indices (the very same list of them, or an equal one).
    bool samePlaces(const ShownItems& other) const { return places_ == other.places_ || *places_ == *other.places_; }
    // The shown items as a list of their own (a shared pointer of each).
    ItemList toList() const;
    // Takes the earlier's place shown of each index place, made or to be made once for both, when
    // the two show the same places of indices of as many items (an edit's reading): it is the same.
    // From the thread that reads both.
    void sharePlacesWith(const ShownItems& earlier) const;

private:
    // With ids that repeat in the index, a map of the shown ids.
    struct Lookup {
        std::once_flag idsMade;
        std::unordered_map<std::string_view, std::size_t> byId;
        bool repeats = false;
    };
    // Each part made on first use: the place shown of each of the index's items plus one (made
    // already, off the main thread, for the index's plain search, or read through an earlier
    // search's for one worked out again after an edit), and the ids (which ask the index's map of
    // ids) only for a look-up by id.
    const Lookup& idLookup() const;

    std::shared_ptr<const LibraryQuery> index_;
    std::shared_ptr<const std::vector<std::uint32_t>> places_;
    std::shared_ptr<Lookup> lookup_;
    mutable std::shared_ptr<LibraryQuery::PlaceTable> placesLookup_;
};

} // namespace roza
