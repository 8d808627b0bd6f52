#pragma once

// Digests, random bytes and their lower-case hexadecimal text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::string_view bytes);
// The 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// A SHA-256 taken over bytes that come in pieces (a file read a piece at a time).
class Sha256Hasher {
public:
    Sha256Hasher();
    void add(std::string_view bytes);
    // The digest of everything added; the hasher is spent afterwards.
    Sha256 finish();

private:
    alignas(16) unsigned char state_[128];
};

// Lower-case hexadecimal text of bytes.
std::string hexLower(const std::uint8_t* bytes, std::size_t count);
std::string hexLower(std::string_view bytes);
template <std::size_t N> std::string hexLower(const std::array<std::uint8_t, N>& bytes) {
    return hexLower(bytes.data(), N);
}
// Whether a text is such a text of a SHA-256: 64 of "0"-"9" and "a"-"f".
bool isSha256Hex(std::string_view text);

// Standard Base64 with its "=" padding.
std::string base64Encode(std::string_view bytes);
// Standard Base64 (with its "=" padding, nothing else tolerated) decoded; the characters of `skip`
// are passed over wherever they stand. None when the text is not such Base64.
std::optional<std::string> base64Decode(std::string_view text, const char* skip = nullptr);
// The same into `out`, whose old bytes are overwritten: grown only when it is shorter than the
// bytes could be, then cut to them, so a buffer already in memory (the text's own request) is used
// again without a new one. `out` must not hold `text`. False, with `out` in no useful state, when
// the text is not such Base64.
bool base64DecodeInto(std::string_view text, const char* skip, std::string& out);

// Cryptographically strong random bytes.
void randomBytes(void* into, std::size_t count);
std::string randomBytes(std::size_t count);
std::uint64_t randomUInt64();
// A uniformly random whole number from 0 to `upperBound` - 1 (upperBound > 0).
std::uint32_t randomBelow(std::uint32_t upperBound);

// A random (version 4) UUID in the platform's text form: upper-case, with hyphens.
std::string uuidString();

} // namespace roza
