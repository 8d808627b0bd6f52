#include "base/Digest.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// SHA-256 with the processor's own instructions (the SHA extensions), about eight times the speed
// of the portable code: a 20 MB capture is hashed in about 10 ms instead of 80. Processors without
// them take libsodium's code.
bool hasShaInstructions() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return ssse3 && sse41 && (b & bit_SHA);
    }();
    return has;
}

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Runs the compression over whole 64-byte blocks. The instructions keep the eight state words as
// two vectors, ABEF and CDGH; the schedule is made four words at a time from the four before.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(std::uint32_t state[8], const unsigned char* data,
                                                                std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i swapped = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
    __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B); // EFGH
    __m128i abef = _mm_alignr_epi8(swapped, cdgh, 8);
    cdgh = _mm_blend_epi16(cdgh, swapped, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
        // Unrolled whole, the four words stay in registers and the schedule runs beside the rounds.
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& next = words[group % 4];
            if (group < 4) {
                next = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                const __m128i& last = words[(group + 3) % 4];
                const __m128i& before = words[(group + 2) % 4];
                next = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(next, words[(group + 1) % 4]), _mm_alignr_epi8(last, before, 4)),
                    last);
            }
            __m128i message =
                _mm_add_epi32(next, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    swapped = _mm_shuffle_epi32(abef, 0x1B);                                                    // FEBA
    cdgh = _mm_shuffle_epi32(cdgh, 0xB1);                                                       // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(swapped, cdgh, 0xF0));  // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(cdgh, swapped, 8)); // HGFE
}

#endif

} // namespace

Sha256 sha256(std::string_view bytes) {
    Sha256Hasher hasher;
    hasher.add(bytes);
    return hasher.finish();
}

std::string sha256Hex(std::string_view bytes) { return hexLower(sha256(bytes)); }

namespace {

// The hasher's state where the processor has the SHA instructions: the eight words, the count of
// bytes added and the start of a block not yet whole.
struct ShaInstructionsState {
    std::uint32_t words[8];
    std::uint64_t added;
    unsigned char pending[64];
};

} // namespace

static_assert(sizeof(crypto_hash_sha256_state) <= 128);
static_assert(sizeof(ShaInstructionsState) <= 128);

Sha256Hasher::Sha256Hasher() {
#if defined(__x86_64__)
    if (hasShaInstructions()) {
        new (state_) ShaInstructionsState{
            {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}, 0, {}};
        return;
    }
#endif
    ensureSodium();
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256Hasher::add(std::string_view bytes) {
#if defined(__x86_64__)
    if (hasShaInstructions()) {
        auto* state = std::launder(reinterpret_cast<ShaInstructionsState*>(state_));
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t size = bytes.size();
        const std::size_t waiting = state->added % 64;
        state->added += size;
        if (waiting > 0) {
            const std::size_t taken = std::min(size, 64 - waiting);
            std::memcpy(state->pending + waiting, data, taken);
            data += taken;
            size -= taken;
            if (waiting + taken < 64) return;
            compressBlocks(state->words, state->pending, 1);
        }
        compressBlocks(state->words, data, size / 64);
        if (size % 64 > 0) std::memcpy(state->pending, data + size - size % 64, size % 64);
        return;
    }
#endif
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Sha256 Sha256Hasher::finish() {
    Sha256 out{};
#if defined(__x86_64__)
    if (hasShaInstructions()) {
        auto* state = std::launder(reinterpret_cast<ShaInstructionsState*>(state_));
        // The rest, the one bit after it and the length in bits, big-endian, in one or two blocks.
        unsigned char tail[128] = {};
        const std::size_t rest = state->added % 64;
        std::memcpy(tail, state->pending, rest);
        tail[rest] = 0x80;
        const std::size_t tailSize = rest < 56 ? 64 : 128;
        const std::uint64_t bits = state->added * 8;
        for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
        compressBlocks(state->words, tail, tailSize / 64);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state->words[i] >> (24 - 8 * j));
        return out;
    }
#endif
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out.data());
    return out;
}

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

bool isSha256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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

#if defined(__x86_64__)

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Thirty-two Base64 digits into 24 bytes; false, with nothing written, when one of them is no digit
// (the caller goes on one digit at a time from there). The low and the high half of each character
// pick two bit sets that share a bit exactly when it is no digit; the high half (and "/" of its
// own) picks what is added to turn the character into its value; the values are then packed.
__attribute__((target("avx2"))) bool decode32(const unsigned char* in, char* out) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i nibbleMask = _mm256_set1_epi8(0x2f);
    const __m256i lowBounds = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                               0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                               0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highBounds = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                                0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                            -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibbleMask);
    const __m256i low = _mm256_and_si256(text, nibbleMask);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowBounds, low), _mm256_shuffle_epi8(highBounds, high))) return false;
    const __m256i slash = _mm256_cmpeq_epi8(text, nibbleMask);
    const __m256i values = _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(slash, high)));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i ordered =
        _mm256_shuffle_epi8(groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                                     5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i packed = _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
    return true;
}

#endif

// Decoded by table rather than by libsodium's constant-time decoder, which is several times slower:
// what is decoded here is pictures and films, never a secret.
bool base64DecodeInto(std::string_view text, const char* skip, std::string& bytes) {
    if (const std::size_t most = text.size() / 4 * 3 + 3; bytes.size() < most) bytes.resize(most);
    char* out = bytes.data();
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    std::uint32_t bits = 0;
    int count = 0; // bits held in `bits`, fewer than 8 between digits
#if defined(__x86_64__)
    const bool wide = hasAvx2();
#endif
    while (at != end) {
#if defined(__x86_64__)
        // Thirty-two digits at a time while nothing is to be skipped, where the processor can.
        if (wide)
            while (count == 0 && end - at >= 32 && decode32(at, out)) {
                at += 32;
                out += 24;
            }
#endif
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
    if (count > 4 || (bits & ((1u << count) - 1)) != 0) return false;
    for (int padding = count / 2; padding > 0; ++at) {
        if (at == end) return false;
        if (*at == '=')
            --padding;
        else if (!skipped(skip, static_cast<char>(*at)))
            return false;
    }
    for (; at != end; ++at)
        if (!skipped(skip, static_cast<char>(*at))) return false;
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return true;
}

std::optional<std::string> base64Decode(std::string_view text, const char* skip) {
    std::string bytes;
    if (!base64DecodeInto(text, skip, bytes)) return std::nullopt;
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
