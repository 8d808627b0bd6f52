#include "base/CompactText.h"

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
    std::memcpy(bytes_, &at, sizeof at);
    std::memcpy(bytes_ + sizeof at, &size, sizeof size);
    tag_ = kFar;
}

void CompactText::release() noexcept {
    if (!isFar()) return;
    ::operator delete(farData(), farSize() + 1);
    tag_ = 0;
}

void CompactText::assign(std::string_view text) {
    // Made first and then moved in: the text given may be a part of this one's own.
    CompactText made(text);
    *this = std::move(made);
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

} // namespace roza
