#pragma once

// Room for the texts of records read together (a slice of a library's items), kept one after another
// in a few blocks that live as long as the room: a text longer than a record keeps in itself then
// costs its bytes and no heap block of its own (a million items held 48 MB of titles and 32 MB of
// web addresses and read words, a block each, and each block cost the reading its allocation). The
// room is told how many records it serves, and sizes each block it takes from what the records so
// far needed, so that what is left unused at the end is a few per cent of the last block.
//
// A text placed here is lent to a record that lives beside the room and no longer than it (an item
// of an ItemBlock): a copy of the record, or a record moved out, owns its texts again (CompactText,
// OptionalText). Nothing placed is ever changed or given back before the room goes.

#include <cstddef>
#include <string_view>

namespace roza {

class TextRoom {
public:
    // Room for the texts of at most `records` records.
    explicit TextRoom(std::size_t records) noexcept : recordsMost_(records) {}
    // The same, its texts placed first in the `bytes` at `room`, which are not the room's own and must outlive
    // it; blocks of its own follow only when the texts outgrow them.
    TextRoom(std::size_t records, char* room, std::size_t bytes) noexcept : recordsMost_(records) {
        if (bytes <= sizeof(Block)) return;
        block_ = room;
        size_ = bytes - sizeof(Block);
        held_ = bytes;
    }
    ~TextRoom();
    TextRoom(const TextRoom&) = delete;
    TextRoom& operator=(const TextRoom&) = delete;

    // The next record begins: its texts are placed after this.
    void beginRecord() noexcept { ++recordsBegun_; }

    // `bytes` bytes of room that stay where they are for the room's life; at an even address when asked.
    char* take(std::size_t bytes, bool even = false) {
        const std::size_t at = used_ + (even ? (used_ & 1) : 0);
        if (at + bytes > size_) return takeElsewhere(bytes);
        used_ = at + bytes;
        placed_ += bytes;
        return block_ + sizeof(Block) + at;
    }
    // `text` and a NUL after it.
    const char* placeWithNul(std::string_view text);

    // The bytes of every block taken, for tests.
    std::size_t heldBytes() const noexcept { return held_; }

private:
    struct Block {
        char* before; // the block taken before this one
    };
    // Room in a new block: one of its own for a long text, else the next block the records use.
    char* takeElsewhere(std::size_t bytes);
    char* newBlock(std::size_t size);

    std::size_t recordsMost_, recordsBegun_ = 0;
    char* blocks_ = nullptr; // the block taken last: a Block, then its room
    char* block_ = nullptr;  // the block the records' texts are placed in
    std::size_t size_ = 0, used_ = 0;
    std::size_t placed_ = 0; // bytes placed in the records' blocks, for the next one's size
    std::size_t held_ = 0;
};

} // namespace roza
