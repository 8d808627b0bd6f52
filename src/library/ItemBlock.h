#pragma once

// Items read together, kept side by side in one allocation: a reading makes a block for each slice of the list
// it decodes, so that a library's items cost their own bytes and no allocation or count of holders each (a
// million items held one by one took 256 bytes each). Each item is handed out as a list's shared item that holds
// the whole block (the aliasing form of std::shared_ptr), so the block lives while any of its items is held; a
// list that changes one of them copies it out first, as it does any item another holder shares. The texts of its
// items that do not fit in them (most titles, the read words, the web addresses, the program's own ids) are kept
// in the block's room, one after another, rather than in a heap block each; an item copied or moved out of the
// block takes its texts with it, and one changed where it lies replaces them with its own.

#include "base/PagePrefault.h"
#include "base/TextRoom.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace roza {

class JSONTapeValue;

class ItemBlock {
public:
    // Room for at most `most` items: the block never grows past it, so an item taken stays where it is.
    // Its items' fresh pages come in one call into the kernel, rather than a fault each as the items reach them: a
    // launch at a million items faulted in some 250 MB of them so, and its reading took some 80 ms less processor
    // time of its 1,500-1,700 (its texts' room gained nothing measurable so).
    explicit ItemBlock(std::size_t most) : held_(std::make_shared<Held>(most)) {
        held_->items.reserve(most);
        populatePages(held_->items.data(), most * sizeof(LibraryItem));
    }

    // Reads the next item from `object` (as LibraryItem::decodeInto does), its texts in the block's room: true
    // when it is an item, which is then the last (keepLast); false, leaving nothing, when it is not.
    bool readNext(const JSONTapeValue& object) {
        held_->room.beginRecord();
        if (LibraryItem::decodeInto(object, held_->items.emplace_back(), &held_->room)) return true;
        held_->items.pop_back();
        return false;
    }
    // The same with `read(item, room)`, a reader of another form of the list, filling the fresh item with its texts
    // lent by the block's room.
    template <class Read> bool readNextWith(Read&& read) {
        held_->room.beginRecord();
        if (read(held_->items.emplace_back(), held_->room)) return true;
        held_->items.pop_back();
        return false;
    }
    // The last item, as a list holds it.
    ItemList::Kept keepLast() const { return ItemList::Kept(held_, &held_->items.back()); }

    // The bytes the room holds for the items' texts, for tests.
    std::size_t roomBytes() const { return held_->room.heldBytes(); }

private:
    struct Held {
        explicit Held(std::size_t most) : room(most) {}
        // Made first, so it goes after the items that point into it.
        TextRoom room;
        std::vector<LibraryItem> items;
    };
    std::shared_ptr<Held> held_;
};

} // namespace roza
