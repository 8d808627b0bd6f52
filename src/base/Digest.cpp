#include "base/Digest.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace roza {

namespace {

void ensureSodium() {
    static const bool ready = [] {
        if (sodium_init() < 0) {
            std::fputs("libsodium could not start\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

} // namespace

Sha256 sha256(std::string_view bytes) {
    ensureSodium();
    Sha256 out{};
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

std::string sha256Hex(std::string_view bytes) { return hexLower(sha256(bytes)); }

std::string hexLower(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return out;
}

std::string hexLower(std::string_view bytes) {
    return hexLower(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string base64Encode(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

namespace {

constexpr std::uint8_t kNotADigit = 0xFF;

// The value of each Base64 digit, kNotADigit for every other byte.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotADigit);
    constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(digits[i])] = i;
    return table;
}();

bool skipped(const char* skip, char c) { return skip && c != '\0' && std::strchr(skip, c); }

} // namespace

// Decoded by table rather than by libsodium's constant-time decoder, which is several times slower:
// what is decoded here is pictures and films, never a secret.
std::optional<std::string> base64Decode(std::string_view text, const char* skip) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    char* out = bytes.data();
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    std::uint32_t bits = 0;
    int count = 0; // bits held in `bits`, fewer than 8 between digits
    while (at != end) {
        // Four digits at a time while nothing is to be skipped.
        while (count == 0 && end - at >= 4) {
            const std::uint32_t a = kDigitValues[at[0]], b = kDigitValues[at[1]], c = kDigitValues[at[2]],
                                d = kDigitValues[at[3]];
            if ((a | b | c | d) & 0xC0) break; // one of them is no digit
            const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
            *out++ = static_cast<char>(group >> 16);
            *out++ = static_cast<char>(group >> 8);
            *out++ = static_cast<char>(group);
            at += 4;
        }
        if (at == end) break;
        const std::uint8_t value = kDigitValues[*at];
        if (value == kNotADigit) {
            if (!skipped(skip, static_cast<char>(*at))) break;
            ++at;
            continue;
        }
        bits = (bits << 6 | value) & 0xFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            *out++ = static_cast<char>(bits >> count);
        }
        ++at;
    }
    // What is left over must be two or four zero bits, followed by one or two "=".
    if (count > 4 || (bits & ((1u << count) - 1)) != 0) return std::nullopt;
    for (int padding = count / 2; padding > 0; ++at) {
        if (at == end) return std::nullopt;
        if (*at == '=')
            --padding;
        else if (!skipped(skip, static_cast<char>(*at)))
            return std::nullopt;
    }
    for (; at != end; ++at)
        if (!skipped(skip, static_cast<char>(*at))) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

void randomBytes(void* into, std::size_t count) {
    ensureSodium();
    randombytes_buf(into, count);
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    randomBytes(out.data(), count);
    return out;
}

std::uint64_t randomUInt64() {
    std::uint64_t value = 0;
    randomBytes(&value, sizeof value);
    return value;
}

std::uint32_t randomBelow(std::uint32_t upperBound) {
    ensureSodium();
    return randombytes_uniform(upperBound);
}

std::string uuidString() {
    std::uint8_t b[16];
    randomBytes(b, sizeof b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace roza
