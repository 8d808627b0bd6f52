/*
 * Fills an id's bytes with its text or, past 23 bytes, with a heap block's pointer and size.
 */
#include "records/MacID.h"

#include <ostream>

namespace roza {

void MacID::assignFresh(std::string_view text) {
    if (text.size() <= inlineCapacity) {
        std::memcpy(bytes_, text.data(), text.size());
        setInline(text.size());
        return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    const std::size_t size = text.size();
    std::memcpy(bytes_, &data, sizeof data);
    std::memcpy(bytes_ + sizeof data, &size, sizeof size);
    bytes_[tagAt] = static_cast<char>(heapTag);
}

void MacID::assign(std::string_view text) {
    if (text.size() <= inlineCapacity && !onHeap()) {
        // The text may lie in bytes_ itself, and memcpy doesn't allow overlap.
        std::memmove(bytes_, text.data(), text.size());
        setInline(text.size());
        return;
    }
    // Copied before the move releases the old block, which the text may point into.
    MacID made(text);
    *this = std::move(made);
}

std::ostream& operator<<(std::ostream& out, const MacID& mac) { return out << mac.view(); }

} // namespace roza
