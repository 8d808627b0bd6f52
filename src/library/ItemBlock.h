#pragma once

// Items read together, kept side by side in one allocation: a reading makes a block for each slice of the list
// it decodes, so that a library's items cost their own bytes and no allocation or count of holders each (a
// million items held one by one took 256 bytes each). Each item is handed out as a list's shared item that holds
// the whole block (the aliasing form of std::shared_ptr), so the block lives while any of its items is held; a
// list that changes one of them copies it out first, as it does any item another holder shares.

#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace roza {

class ItemBlock {
public:
    // Room for at most `most` items: the block never grows past it, so an item taken stays where it is.
    explicit ItemBlock(std::size_t most) : items_(std::make_shared<std::vector<LibraryItem>>()) {
        items_->reserve(most);
    }

    // A fresh item at the end, to read into; at most `most` of them.
    LibraryItem& next() { return items_->emplace_back(); }
    // Takes back the last item (one that could not be read), letting go of what it held.
    void dropLast() { items_->pop_back(); }
    // The last item, as a list holds it.
    ItemList::Kept keepLast() const { return ItemList::Kept(items_, &items_->back()); }

private:
    std::shared_ptr<std::vector<LibraryItem>> items_;
};

} // namespace roza
