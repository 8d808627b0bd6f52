#include "base/CompactText.h"

#include "base/TextRoom.h"

#include <new>
#include <ostream>

namespace roza {

void CompactText::setFresh(std::string_view text) {
    const std::size_t size = text.size();
    if (size <= kInlineMost) {
        if (size > 0) std::memcpy(bytes_, text.data(), size);
        bytes_[size] = 0;
        tag_ = std::uint8_t(size);
        return;
    }
    char* at = static_cast<char*>(::operator new(size + 1));
    std::memcpy(at, text.data(), size);
    at[size] = 0;
    setFar(at, size, kFar);
}

void CompactText::release() noexcept {
    if (tag_ == kFar) ::operator delete(farData(), farSize() + 1);
    if (isFar()) tag_ = 0;
}

void CompactText::assign(std::string_view text) {
    // Made first and then moved in: the text given may be a part of this one's own.
    CompactText made(text);
    *this = std::move(made);
}

void CompactText::lendOrAssign(std::string_view text, TextRoom& room) {
    if (text.size() <= kInlineMost) return assign(text);
    // Placed first: the text given may be a part of this one's own.
    const char* at = room.placeWithNul(text);
    release();
    setFar(at, text.size(), kLent);
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

} // namespace roza
