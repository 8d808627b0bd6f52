/*
 * Builds and frees the single block behind a text, either owned on the heap or placed in a room,
 * with the low bit of the word telling the two apart.
 */
#include "base/OptionalText.h"

#include "base/TextRoom.h"

#include <new>

namespace roza {

void OptionalText::writeHeader(char* at, std::size_t size) noexcept {
    if (size < kLongLength) {
        const std::uint32_t length = std::uint32_t(size);
        std::memcpy(at, &length, sizeof length);
        return;
    }
    const std::uint64_t longLength = size;
    std::memcpy(at, &kLongLength, sizeof kLongLength);
    std::memcpy(at + sizeof kLongLength, &longLength, sizeof longLength);
}

void OptionalText::setFresh(std::string_view text) {
    const std::size_t header = headerFor(text.size());
    // Five bytes of text take a block of 9, an empty text one of 4, whose address keeps it
    // distinct from absent.
    char* at = static_cast<char*>(::operator new(header + text.size()));
    writeHeader(at, text.size());
    if (!text.empty()) std::memcpy(at + header, text.data(), text.size());
    word_ = reinterpret_cast<std::uintptr_t>(at);
}

void OptionalText::release() noexcept {
    if (word_ != 0 && !isLent()) {
        // Sized delete must be given the size allocated, so it is worked out again from the header
        // first; a lent block is only forgotten.
        const std::size_t size = view().size();
        ::operator delete(const_cast<char*>(block()), headerFor(size) + size);
    }
    word_ = 0;
}

void OptionalText::lend(std::string_view text, TextRoom& room) {
    const std::size_t header = headerFor(text.size());
    // Placed first: the text given may be this one's own.
    char* at = room.take(header + text.size(), true);
    writeHeader(at, text.size());
    if (!text.empty()) std::memcpy(at + header, text.data(), text.size());
    release();
    word_ = reinterpret_cast<std::uintptr_t>(at) | kLentBit;
}

} // namespace roza
