#include "base/OptionalDigest.h"

#include "base/LowerHex.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roza {

namespace {

using LowerHex::kDigits;

#if defined(__SSE2__)
// Sixteen digits at `text` as eight bytes at `packed`; false when one is not a lowercase hex digit.
bool packSixteen(const char* text, std::uint8_t* packed) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Each byte less '0' (or 'a') is below 10 (or 6) for a digit (or letter): unsigned comparisons,
    // made as signed ones with the top bit turned.
    const __m128i turn = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i digits = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i letters = _mm_sub_epi8(bytes, _mm_set1_epi8('a'));
    const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(digits, turn), _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(letters, turn), _mm_set1_epi8(static_cast<char>(0x80 + 6)));
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;
    const __m128i values =
        _mm_or_si128(_mm_and_si128(isDigit, digits), _mm_and_si128(isLetter, _mm_add_epi8(letters, _mm_set1_epi8(10))));
    // Two digits to a 16-bit lane, the first in its low byte: the first becomes the high nibble.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(values, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(packed), _mm_packus_epi16(pairs, pairs));
    return true;
}
#endif

// The digits two a byte into `packed` (zeroed), or false when the text is not all lowercase hex.
// A digest's digits are read sixteen at a time where the processor can.
bool packDigits(std::string_view text, std::uint8_t* packed) noexcept {
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16)
        if (!packSixteen(text.data() + at, packed + at / 2)) return false;
#endif
    for (; at + 2 <= text.size(); at += 2) {
        const int high = LowerHex::value(text[at]), low = LowerHex::value(text[at + 1]);
        if ((high | low) < 0) return false;
        packed[at / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (at < text.size()) {
        const int high = LowerHex::value(text[at]);
        if (high < 0) return false;
        packed[at / 2] = static_cast<std::uint8_t>(high << 4);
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
    for (std::size_t k = 0; k < count / 2; ++k) LowerHex::writePair(bytes_[k], out + 2 * k);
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
