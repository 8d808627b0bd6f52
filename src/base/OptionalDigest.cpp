#include "base/OptionalDigest.h"

#include <cstring>

namespace roza {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int lowerHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool packable(std::string_view text) noexcept {
    if (text.size() > OptionalDigest::kPackedMost) return false;
    for (char c : text)
        if (lowerHexDigit(c) < 0) return false;
    return true;
}

} // namespace

void OptionalDigest::assign(std::string_view text) {
    if (!packable(text)) {
        hold(std::string(text));
        return;
    }
    release();
    std::memset(bytes_, 0, sizeof bytes_);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto digit = static_cast<std::uint8_t>(lowerHexDigit(text[k]));
        bytes_[k / 2] |= k % 2 ? digit : static_cast<std::uint8_t>(digit << 4);
    }
    state_ = static_cast<std::uint8_t>(text.size() + 1);
}

std::string OptionalDigest::text() const {
    if (isHeld()) return *held();
    std::string text(state_ - 1u, '0');
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint8_t byte = bytes_[k / 2];
        text[k] = kDigits[k % 2 ? byte & 15 : byte >> 4];
    }
    return text;
}

bool OptionalDigest::equals(std::string_view other) const {
    if (isHeld()) return *held() == other;
    if (other.size() + 1 != state_) return false;
    for (std::size_t k = 0; k < other.size(); ++k) {
        const std::uint8_t byte = bytes_[k / 2];
        if (other[k] != kDigits[k % 2 ? byte & 15 : byte >> 4]) return false;
    }
    return true;
}

bool operator==(const OptionalDigest& a, const OptionalDigest& b) {
    if (a.isHeld() || b.isHeld()) {
        if (a.state_ != b.state_) return false; // a held text is never one that packs
        return *a.held() == *b.held();
    }
    // Only the bytes the digits take: the rest may be left from an earlier value.
    return a.state_ == b.state_ &&
           (a.state_ == OptionalDigest::kAbsent || std::memcmp(a.bytes_, b.bytes_, a.state_ / 2u) == 0);
}

bool operator==(const OptionalDigest& a, const std::optional<std::string>& b) {
    if (!a.has_value() || !b) return !a.has_value() && !b;
    return a.equals(*b);
}

} // namespace roza
