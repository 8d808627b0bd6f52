#pragma once

// Items read together, kept side by side in one allocation (or one piece of a mapping made for a whole reading,
// PieceMapping): a reading makes a block for each slice of the list it decodes, so that a library's items cost
// their own bytes and no allocation or count of holders each (a million items held one by one took 256 bytes
// each). Each item is handed out as a list's shared item that holds the whole block (the aliasing form of
// std::shared_ptr), so the block lives while any of its items is held; a list that changes one of them copies it
// out first, as it does any item another holder shares. The texts of its items that do not fit in them (most
// titles, the read words, the web addresses, the program's own ids) are kept in the block's room, one after
// another, rather than in a heap block each; an item copied or moved out of the block takes its texts with it,
// and one changed where it lies replaces them with its own.

#include "base/PagePrefault.h"
#include "base/PieceMapping.h"
#include "base/TextRoom.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>

namespace roza {

class JSONTapeValue;

class ItemBlock {
public:
    // Room for at most `most` items: the block never grows past it, so an item taken stays where it is.
    // Its items' fresh pages come in one call into the kernel, rather than a fault each as the items reach them: a
    // launch at a million items faulted in some 250 MB of them so, and its reading took some 80 ms less processor
    // time of its 1,500-1,700 (its texts' room gained nothing measurable so).
    explicit ItemBlock(std::size_t most) : held_(std::make_shared<Held>(most)) {
        populatePages(held_->items, most * sizeof(LibraryItem));
    }
    // Room for at most `most` items and their texts in the piece of `mapping` at [offset, offset + bytes), at least
    // pieceBytes(most, 0); the piece is given back when the block goes. Its pages fault in as the items are
    // written: asked for in one call, they would hold the process's address space while they are made.
    ItemBlock(std::size_t most, std::shared_ptr<PieceMapping> mapping, std::size_t offset, std::size_t bytes)
        : held_(std::make_shared<Held>(most, std::move(mapping), offset, bytes)) {}
    // The bytes of a piece for `most` items and texts of `textBytes` at most.
    static std::size_t pieceBytes(std::size_t most, std::size_t textBytes) { return itemsBytes(most) + textBytes; }

    // Reads the next item from `object` (as LibraryItem::decodeInto does), its texts in the block's room: true
    // when it is an item, which is then the last (keepLast); false, leaving nothing, when it is not.
    bool readNext(const JSONTapeValue& object) {
        held_->room.beginRecord();
        if (LibraryItem::decodeInto(object, held_->emplace(), &held_->room)) return true;
        held_->popLast();
        return false;
    }
    // The same with `read(item, room)`, a reader of another form of the list, filling the fresh item with its texts
    // lent by the block's room.
    template <class Read> bool readNextWith(Read&& read) {
        held_->room.beginRecord();
        if (read(held_->emplace(), held_->room)) return true;
        held_->popLast();
        return false;
    }
    // The last item, as a list holds it.
    ItemList::Kept keepLast() const { return ItemList::Kept(held_, &held_->items[held_->count - 1]); }

    // The bytes the room holds for the items' texts, for tests.
    std::size_t roomBytes() const { return held_->room.heldBytes(); }

private:
    // The items' bytes at the start of a piece, to a place each text may begin at.
    static std::size_t itemsBytes(std::size_t most) {
        constexpr std::size_t align = alignof(std::max_align_t);
        return (most * sizeof(LibraryItem) + align - 1) / align * align;
    }

    // The items, in a block of the allocator's or in a piece of a mapping, and their texts' room.
    struct Held {
        explicit Held(std::size_t most)
            : room(most), items(static_cast<LibraryItem*>(
                              ::operator new(most * sizeof(LibraryItem), std::align_val_t(alignof(LibraryItem))))),
              most(most) {}
        Held(std::size_t most, std::shared_ptr<PieceMapping> from, std::size_t offset, std::size_t bytes)
            : mapping(std::move(from)), pieceAt(offset), pieceSize(bytes),
              room(most, mapping->at(offset) + itemsBytes(most), bytes - itemsBytes(most)),
              items(reinterpret_cast<LibraryItem*>(mapping->at(offset))), most(most) {}
        ~Held() {
            for (std::size_t at = 0; at < count; ++at) items[at].~LibraryItem();
            if (mapping)
                mapping->giveBack(pieceAt, pieceSize);
            else
                ::operator delete(items, most * sizeof(LibraryItem), std::align_val_t(alignof(LibraryItem)));
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        LibraryItem& emplace() {
            if (count == most) throw std::length_error("an item block is full");
            LibraryItem* item = new (items + count) LibraryItem();
            ++count;
            return *item;
        }
        void popLast() { items[--count].~LibraryItem(); }

        // Made first, so that it goes after the room and the items that lie in it.
        std::shared_ptr<PieceMapping> mapping;
        std::size_t pieceAt = 0, pieceSize = 0;
        // Made before the items, so it goes after the items that point into it.
        TextRoom room;
        LibraryItem* items;
        std::size_t count = 0, most;
    };
    std::shared_ptr<Held> held_;
};

} // namespace roza
