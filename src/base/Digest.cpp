#include "base/Digest.h"

#include <sodium.h>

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

std::optional<std::string> base64Decode(std::string_view text, const char* skip) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), skip,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    for (const char* at = end; at != text.data() + text.size(); ++at)
        if (!skip || !std::strchr(skip, *at) || *at == '\0') return std::nullopt;
    bytes.resize(length);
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
