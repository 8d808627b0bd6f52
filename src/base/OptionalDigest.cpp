#include "base/OptionalDigest.h"

#include "base/LowerHex.h"

#include <array>
#include <cstring>

namespace roza {

namespace {

using LowerHex::kDigits;

// The digits two a byte into `packed` (zeroed), or false when the text is not all lowercase hex.
bool packDigits(std::string_view text, std::uint8_t* packed) noexcept {
    const std::size_t pairs = text.size() / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        const int high = LowerHex::value(text[2 * k]), low = LowerHex::value(text[2 * k + 1]);
        if ((high | low) < 0) return false;
        packed[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (text.size() % 2) {
        const int high = LowerHex::value(text.back());
        if (high < 0) return false;
        packed[pairs] = static_cast<std::uint8_t>(high << 4);
    }
    return true;
}

} // namespace

void OptionalDigest::assign(std::string_view text) {
    std::uint8_t packed[kPackedMost / 2] = {};
    if (text.size() > kPackedMost || !packDigits(text, packed)) {
        hold(std::string(text));
        return;
    }
    release();
    std::memcpy(bytes_, packed, sizeof packed);
    state_ = static_cast<std::uint8_t>(text.size() + 1);
}

std::string OptionalDigest::text() const {
    if (isHeld()) return *held();
    std::array<char, kPackedMost> digits;
    return std::string(textIn(digits));
}

std::string_view OptionalDigest::textIn(std::array<char, kPackedMost>& scratch) const {
    if (!has_value()) return {};
    if (isHeld()) return *held();
    const std::size_t count = state_ - 1u;
    char* out = scratch.data();
    for (std::size_t k = 0; k < count / 2; ++k) {
        out[2 * k] = kDigits[bytes_[k] >> 4];
        out[2 * k + 1] = kDigits[bytes_[k] & 15];
    }
    if (count % 2) out[count - 1] = kDigits[bytes_[count / 2] >> 4];
    return {out, count};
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
