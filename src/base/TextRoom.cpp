#include "base/TextRoom.h"

#include "base/Allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace roza {

TextRoom::~TextRoom() {
    for (char* block = blocks_; block;) {
        Block head;
        std::memcpy(&head, block, sizeof head);
        ::operator delete(block);
        block = head.before;
    }
}

const char* TextRoom::placeWithNul(std::string_view text) {
    char* at = take(text.size() + 1);
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
    return at;
}

char* TextRoom::newBlock(std::size_t size) {
    char* block = static_cast<char*>(::operator new(size));
    const Block head{blocks_};
    std::memcpy(block, &head, sizeof head);
    blocks_ = block;
    held_ += size;
    return block;
}

char* TextRoom::takeElsewhere(std::size_t bytes) {
    // A text longer than this has a block of its own, and is left out of the rate the records' blocks
    // are sized by (an item's words read from a page of text among items of a title each).
    constexpr std::size_t kAlone = 2048;
    const std::size_t least = sizeof(Block) + bytes;
    if (bytes > kAlone) {
        const std::size_t size = Allocator::blockSizeFor(least);
        char* alone = newBlock(size);
        // What the allocator gave past the text is room for the records' next texts when it is more than
        // their block has left.
        if (size - least > size_ - used_) {
            block_ = alone;
            size_ = size - sizeof(Block);
            used_ = bytes;
        }
        return alone + sizeof(Block);
    }
    constexpr std::size_t kFirstMost = 1024, kFirstLeast = 128, kMost = std::size_t(256) << 10, kRoundedDownFrom = 4096;
    std::size_t size = 0;
    if (block_ == nullptr || recordsBegun_ == 0) {
        // The first block, for a few records.
        size = Allocator::blockSizeFor(least + std::clamp<std::size_t>(recordsMost_ * 48, kFirstLeast, kFirstMost));
    } else {
        // Every later one for what the records left need at the rate of those so far. A long one is cut to
        // the allocator's size below it and a short one rounded up to the size over it (its sizes lie
        // closer together there), so that what is left unused at the end is a few hundred bytes.
        const std::size_t left = recordsMost_ >= recordsBegun_ ? recordsMost_ - recordsBegun_ + 1 : 1;
        const std::size_t rate = std::min(kMost, placed_ * left / recordsBegun_);
        const std::size_t wanted = std::max(least, sizeof(Block) + rate);
        size = wanted > kRoundedDownFrom ? std::max(Allocator::wholeBlockAtMost(wanted), Allocator::blockSizeFor(least))
                                         : Allocator::blockSizeFor(wanted);
    }
    block_ = newBlock(size);
    size_ = size - sizeof(Block);
    used_ = bytes;
    placed_ += bytes;
    return block_ + sizeof(Block);
}

} // namespace roza
