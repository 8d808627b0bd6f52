#include "base/Lzfse.h"

#include "base/PagePrefault.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace roza::Lzfse {
namespace {

using Byte = unsigned char;

// The block marks, as the four bytes read little-endian.
constexpr std::uint32_t kEndMark = 0x24787662;    // "bvx$"
constexpr std::uint32_t kRawMark = 0x2d787662;    // "bvx-"
constexpr std::uint32_t kTablesMark = 0x31787662; // "bvx1"
constexpr std::uint32_t kPackedMark = 0x32787662; // "bvx2"
constexpr std::uint32_t kLzvnMark = 0x6e787662;   // "bvxn"

static_assert(std::endian::native == std::endian::little, "the stream's numbers are read as this machine holds them");

std::uint16_t read16(const Byte* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
std::uint32_t read32(const Byte* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
// The `count` bytes at `at` (at most 8) as a little-endian number.
std::uint64_t readLow(const Byte* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}
std::uint64_t read64(const Byte* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void append32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char(value >> (8 * i) & 0xff));
}

// --- LZFSE blocks: the tables and their entropy coding --------------------------------------------

constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
// A "bvx1" header: seven counts, the literal stream's start bits and four states, the match stream's
// start bits and three states, then the four frequency tables, as 16-bit numbers; padded to 4 bytes.
constexpr std::size_t kTablesHeaderSize = 772;
constexpr std::size_t kPackedHeaderFixed = 32; // a "bvx2" header before its packed frequencies
// The widest count a packed header can hold; a "bvx1" header is held to the same.
constexpr std::uint32_t kMostCount = (1u << 20) - 1;

constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::int32_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                        10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::int32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                        10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
// Distances: four symbols to each number of extra bits from 0 to 15, each group starting where the
// one before it ends.
constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
    std::array<std::uint8_t, kDSymbols> bits{};
    for (int i = 0; i < kDSymbols; ++i) bits[std::size_t(i)] = std::uint8_t(i / 4);
    return bits;
}();
constexpr std::array<std::int32_t, kDSymbols> kDBase = [] {
    std::array<std::int32_t, kDSymbols> base{};
    std::int32_t next = 0;
    for (int i = 0; i < kDSymbols; ++i) {
        base[std::size_t(i)] = next;
        next += std::int32_t(1) << kDExtraBits[std::size_t(i)];
    }
    return base;
}();

// A block's header in its written-out form, whichever form the stream used.
struct Header {
    std::uint32_t rawBytes = 0;
    std::uint32_t literals = 0;
    std::uint32_t matches = 0;
    std::uint32_t literalPayload = 0;
    std::uint32_t lmdPayload = 0;
    int literalBits = 0;
    int lmdBits = 0;
    std::array<std::uint16_t, 4> literalState{};
    std::uint16_t lState = 0, mState = 0, dState = 0;
    std::array<std::uint16_t, kLSymbols> lFreq{};
    std::array<std::uint16_t, kMSymbols> mFreq{};
    std::array<std::uint16_t, kDSymbols> dFreq{};
    std::array<std::uint16_t, kLiteralSymbols> literalFreq{};
};

Header readTablesHeader(const Byte* at) {
    Header header;
    header.rawBytes = read32(at + 4);
    header.literals = read32(at + 12);
    header.matches = read32(at + 16);
    header.literalPayload = read32(at + 20);
    header.lmdPayload = read32(at + 24);
    header.literalBits = std::int32_t(read32(at + 28));
    for (int i = 0; i < 4; ++i) header.literalState[std::size_t(i)] = read16(at + 32 + 2 * i);
    header.lmdBits = std::int32_t(read32(at + 40));
    header.lState = read16(at + 44);
    header.mState = read16(at + 46);
    header.dState = read16(at + 48);
    const Byte* freq = at + 50;
    for (auto& f : header.lFreq) f = read16(freq), freq += 2;
    for (auto& f : header.mFreq) f = read16(freq), freq += 2;
    for (auto& f : header.dFreq) f = read16(freq), freq += 2;
    for (auto& f : header.literalFreq) f = read16(freq), freq += 2;
    return header;
}

std::uint32_t field(std::uint64_t value, int offset, int width) {
    return std::uint32_t(value >> offset & ((std::uint64_t(1) << width) - 1));
}

// One frequency of a packed header from the low bits of `bits`: its value and how many bits it took.
// 0 to 7 take 2 to 5 bits, 8 to 23 take 8 bits and 24 to 1047 take 14.
std::pair<int, int> packedFrequency(std::uint32_t bits) {
    static constexpr std::array<std::int8_t, 32> lengths = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                            2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::array<std::int8_t, 32> values = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                                           0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    const std::uint32_t low = bits & 31;
    const int length = lengths[low];
    if (length == 8) return {8 + int(bits >> 4 & 0xf), 8};
    if (length == 14) return {24 + int(bits >> 4 & 0x3ff), 14};
    return {values[low], length};
}

// A "bvx2" header, `size` bytes in all: three packed words of counts and states, then the four
// frequency tables, each frequency in its variable-length code, low bits first. No tables at all
// reads as zeros. None when the codes do not end exactly at the header's end.
std::optional<Header> readPackedHeader(const Byte* at, std::size_t size) {
    Header header;
    const std::uint64_t v0 = read64(at + 8), v1 = read64(at + 16), v2 = read64(at + 24);
    header.rawBytes = read32(at + 4);
    header.literals = field(v0, 0, 20);
    header.literalPayload = field(v0, 20, 20);
    header.matches = field(v0, 40, 20);
    header.literalBits = int(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) header.literalState[std::size_t(i)] = std::uint16_t(field(v1, 10 * i, 10));
    header.lmdPayload = field(v1, 40, 20);
    header.lmdBits = int(field(v1, 60, 3)) - 7;
    header.lState = std::uint16_t(field(v2, 32, 10));
    header.mState = std::uint16_t(field(v2, 42, 10));
    header.dState = std::uint16_t(field(v2, 52, 10));

    const Byte* source = at + kPackedHeaderFixed;
    const Byte* end = at + size;
    if (source == end) return header;
    std::uint32_t accum = 0;
    int bits = 0;
    const auto readTable = [&](auto& table) {
        for (auto& frequency : table) {
            while (source < end && bits + 8 <= 32) accum |= std::uint32_t(*source++) << bits, bits += 8;
            const auto [value, length] = packedFrequency(accum);
            if (length > bits) return false;
            frequency = std::uint16_t(value);
            accum = length == 32 ? 0 : accum >> length;
            bits -= length;
        }
        return true;
    };
    if (!readTable(header.lFreq) || !readTable(header.mFreq) || !readTable(header.dFreq) ||
        !readTable(header.literalFreq))
        return std::nullopt;
    if (bits >= 8 || source != end) return std::nullopt;
    return header;
}

// The bits of an entropy-coded stream, read from its end towards its start. A stream's last top-ups
// read up to seven bytes before its first bits, which hold nothing of it: the encoders write no
// padding there, so those bytes are whatever lies before it in the input (the block's header, or the
// literals' payload before the matches'). `start` is where the input starts, the one bound they keep.
class BackwardBits {
public:
    // Starts at `end`: the 7 bytes before it when `startBits` is 0, else the 8 before it less
    // -`startBits` unused top bits (`startBits` from -7 to -1), which must be zeros.
    bool begin(const Byte* start, const Byte* end, int startBits) {
        start_ = start;
        at_ = end;
        const std::ptrdiff_t take = startBits ? 8 : 7;
        if (at_ - start_ < take) return false;
        at_ -= take;
        accum_ = readLow(at_, int(take));
        bits_ = int(take) * 8 + startBits;
        return bits_ >= 56 && bits_ < 64 && (accum_ >> bits_) == 0;
    }
    // Tops the accumulator up with whole bytes to at least 56 bits. The accumulator holds the low bits
    // of the eight bytes from where the reading stands, so a top-up reads those eight bytes again.
    bool refill() {
        const int bytes = (63 - bits_) >> 3;
        if (at_ - start_ < bytes) return false;
        at_ -= bytes;
        bits_ += 8 * bytes;
        accum_ = read64(at_) & (~std::uint64_t(0) >> (64 - bits_));
        return true;
    }
    // The next `count` bits (at most what a refill gives).
    std::uint64_t take(int count) {
        bits_ -= count;
        const std::uint64_t value = accum_ >> bits_;
        accum_ &= (std::uint64_t(1) << bits_) - 1;
        return value;
    }

private:
    const Byte* start_ = nullptr;
    const Byte* at_ = nullptr;
    std::uint64_t accum_ = 0;
    int bits_ = 0;
};

// Each state's entry: the symbol's states lie together in symbol order; a symbol of frequency f
// among N states reads k or k - 1 bits (k the shift that brings f to N or just over) to its next state.
struct LiteralEntry {
    std::int32_t delta = 0;
    std::uint8_t bits = 0;
    std::uint8_t symbol = 0;
};
struct ValueEntry {
    std::int32_t delta = 0;
    std::int32_t base = 0;
    std::uint8_t totalBits = 0; // the state's bits and the value's extra bits
    std::uint8_t valueBits = 0;
};

// Fills `table` (N entries) from the frequencies; false unless they add up to N exactly, the only
// tables an encoder makes and the only ones whose every state leads somewhere.
template <typename Entry, std::size_t Symbols, typename Fill>
bool buildTable(const std::array<std::uint16_t, Symbols>& freq, std::span<Entry> table, Fill fill) {
    const int states = int(table.size());
    std::fill(table.begin(), table.end(), Entry{});
    int used = 0;
    for (std::size_t symbol = 0; symbol < Symbols; ++symbol) {
        const int f = freq[symbol];
        if (f == 0) continue;
        if (f > states - used) return false;
        const int k = std::countl_zero(std::uint32_t(f)) - std::countl_zero(std::uint32_t(states));
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            Entry& entry = table[std::size_t(used + j)];
            if (j < j0)
                fill(entry, symbol, k, ((f + j) << k) - states);
            else
                fill(entry, symbol, k - 1, (j - j0) << (k - 1));
        }
        used += f;
    }
    return used == states;
}

bool buildLiteralTable(const Header& header, std::span<LiteralEntry, kLiteralStates> table) {
    return buildTable(header.literalFreq, std::span<LiteralEntry>(table),
                      [](LiteralEntry& e, std::size_t symbol, int k, int delta) {
                          e.symbol = std::uint8_t(symbol);
                          e.bits = std::uint8_t(k);
                          e.delta = delta;
                      });
}

template <std::size_t Symbols>
bool buildValueTable(const std::array<std::uint16_t, Symbols>& freq, const std::array<std::uint8_t, Symbols>& extraBits,
                     const std::array<std::int32_t, Symbols>& base, std::span<ValueEntry> table) {
    return buildTable(freq, table, [&](ValueEntry& e, std::size_t symbol, int k, int delta) {
        e.valueBits = extraBits[symbol];
        e.totalBits = std::uint8_t(k + e.valueBits);
        e.base = base[symbol];
        e.delta = delta;
    });
}

inline std::uint8_t decodeLiteral(std::uint32_t& state, const LiteralEntry* table, BackwardBits& in) {
    const LiteralEntry& entry = table[state];
    state = std::uint32_t(entry.delta + std::int32_t(in.take(entry.bits)));
    return entry.symbol;
}

inline std::int32_t decodeValue(std::uint32_t& state, const ValueEntry* table, BackwardBits& in) {
    const ValueEntry& entry = table[state];
    const auto bits = std::uint32_t(in.take(entry.totalBits));
    state = std::uint32_t(entry.delta + std::int32_t(bits >> entry.valueBits));
    return entry.base + std::int32_t(bits & ((1u << entry.valueBits) - 1));
}

// --- output ---------------------------------------------------------------------------------------

// How far past its end a copy may write, and past its source it may read: literals and matches are
// copied in whole steps of 8, 16 or 32 bytes, the last one running on past the copy's end (what follows
// writes over it). The output and the block's literals keep this much room past their ends.
constexpr std::size_t kOverrun = 32;

// Where the next bytes go: after everything decoded so far (which a match may reach back into), up
// to `end`, the buffer's end or the block's, whichever comes first. The decoding loops keep it by
// value, so that what they write through `at` is never taken to move it.
struct Window {
    Byte* begin = nullptr;
    Byte* at = nullptr;
    Byte* end = nullptr;

    std::size_t written() const { return std::size_t(at - begin); }
    std::size_t left() const { return std::size_t(end - at); }
};

// `count` bytes from `from` at `at`, reading and writing up to kOverrun bytes past them.
inline void copyLiterals(Byte* at, const Byte* from, std::size_t count) {
    if (count <= 16)
        std::memcpy(at, from, 16);
    else
        std::memcpy(at, from, count);
}

// Copies from `from` to `at` in whole steps of `Step` bytes until `stop` is reached or passed.
template <std::size_t Step> inline void copySteps(Byte* at, const Byte* from, const Byte* stop) {
    do {
        std::memcpy(at, from, Step);
        at += Step;
        from += Step;
    } while (at < stop);
}

// `length` bytes (at least one) from `distance` back (at least one) at `at`, writing up to kOverrun
// bytes past them. Each step is no longer than the distance, so it never reads what it writes.
inline void copyMatch(Byte* at, std::size_t distance, std::size_t length) {
    const Byte* from = at - distance;
    if (distance >= 32) {
        copySteps<32>(at, from, at + length);
    } else if (distance >= 16) {
        copySteps<16>(at, from, at + length);
    } else if (distance >= 8) {
        copySteps<8>(at, from, at + length);
    } else {
        // A shorter distance repeats its few bytes: once they are written out to a whole number of
        // repeats at least 8 long, the rest goes in 8-byte steps from that many back.
        const std::size_t step = distance * ((7 + distance) / distance);
        std::size_t i = 0;
        for (; i < step - distance && i < length; ++i) at[i] = from[i];
        for (; i < length; i += 8) std::memcpy(at + i, at + i - step, 8);
    }
}

// The stream's output, block by block. Its buffer is made once, to the size the blocks claim, where
// a stream of this size could plainly hold that; a stream that claims more (a run of zeros, or a
// damaged or crafted stream) gets that much to begin with and more only as it decodes, so that it
// costs what it decodes. The string's size runs a step ahead of the writing, each step zeroed (as a
// string's bytes are) just before the writing brings it into the cache anyway, and a large buffer's
// pages are faulted in on the pool as the writing goes, not one by one by the writing.
class Sink {
public:
    // Room for `first` bytes to begin with.
    explicit Sink(std::size_t first) {
        out_.reserve(first + kOverrun);
        out_.resize(std::min(first, kStep) + kOverrun);
        window_.begin = window_.at = window_.end = reinterpret_cast<Byte*>(out_.data());
        if (first >= kPrefaultFrom) {
            // In short slices, so that the first of them are ready before the writing reaches them.
            std::vector<PagePrefault::Range> slices;
            for (std::size_t at = kStep; at < first; at += kPrefaultSlice)
                slices.emplace_back(out_.data() + at, std::min(kPrefaultSlice, first - at));
            prefault_.emplace(slices);
        }
    }

    // The next block, of `rawBytes`.
    void startBlock(std::size_t rawBytes) {
        blockEnd_ = window_.written() + rawBytes;
        window_.end = window_.begin + std::min(counted(), blockEnd_);
    }
    bool blockDone() const { return window_.written() == blockEnd_; }
    std::string take() {
        prefault_.reset();
        out_.resize(window_.written());
        return std::move(out_);
    }

    Window window() const { return window_; }
    void keep(const Window& window) { window_ = window; }

    // `window` with room for `count` more bytes of the block, none when the block has not that many
    // left: the next step, or past the buffer, twice its size, never past the block's end.
    [[gnu::noinline]] std::optional<Window> grow(Window window, std::size_t count) {
        const std::size_t at = window.written();
        if (count > blockEnd_ - at) return std::nullopt;
        const std::size_t reserved = out_.capacity() - kOverrun;
        const std::size_t next = counted() < reserved ? std::min(reserved, counted() + kStep) : 2 * counted();
        const std::size_t size = std::max(at + count, std::min(blockEnd_, next));
        if (size > reserved) prefault_.reset(); // the buffer moves
        out_.resize(size + kOverrun);
        window.begin = reinterpret_cast<Byte*>(out_.data());
        window.at = window.begin + at;
        window.end = window.begin + std::min(counted(), blockEnd_);
        return window;
    }

private:
    static constexpr std::size_t kStep = std::size_t(256) << 10;
    static constexpr std::size_t kPrefaultFrom = std::size_t(4) << 20;
    static constexpr std::size_t kPrefaultSlice = std::size_t(512) << 10;

    std::size_t counted() const { return out_.size() - kOverrun; }

    std::string out_;
    Window window_;
    std::size_t blockEnd_ = 0;
    std::optional<PagePrefault> prefault_;
};

// Makes room in `window` for `count` more bytes of the block; false when the block has not that many.
inline bool room(Sink& sink, Window& window, std::size_t count) {
    if (count <= window.left()) return true;
    const auto grown = sink.grow(window, count);
    if (!grown) return false;
    window = *grown;
    return true;
}

// `count` bytes from `from`, where `readable` bytes may be read.
inline bool putLiterals(Sink& sink, Window& window, const Byte* from, std::size_t count, std::size_t readable) {
    if (!room(sink, window, count)) return false;
    if (count <= 16 && readable >= 16)
        copyLiterals(window.at, from, count);
    else
        std::memcpy(window.at, from, count);
    window.at += count;
    return true;
}

inline bool putMatch(Sink& sink, Window& window, std::size_t distance, std::size_t length) {
    if (length == 0) return true;
    if (distance == 0 || distance > window.written() || !room(sink, window, length)) return false;
    copyMatch(window.at, distance, length);
    window.at += length;
    return true;
}

// An uncompressed block's `count` bytes.
inline bool putRaw(Sink& sink, const Byte* from, std::size_t count) {
    Window window = sink.window();
    if (!putLiterals(sink, window, from, count, count)) return false;
    sink.keep(window);
    return true;
}

// A block's decoding tables and literals, kept from block to block. The literals keep kOverrun
// bytes of room past them.
struct LzfseTables {
    std::array<LiteralEntry, kLiteralStates> literal{};
    std::array<ValueEntry, kLStates> l{};
    std::array<ValueEntry, kMStates> m{};
    std::array<ValueEntry, kDStates> d{};
    std::vector<Byte> literals;
};

// `input` is where the stream starts, `payload` where the block's bit streams do.
bool decodeLzfseBlock(const Header& header, const Byte* input, const Byte* payload, Sink& sink, LzfseTables& tables,
                      Reading reading) {
    if (header.literals > kMostCount || header.matches > kMostCount) return false;
    if (header.literalBits < -7 || header.literalBits > 0 || header.lmdBits < -7 || header.lmdBits > 0) return false;
    for (const std::uint16_t state : header.literalState)
        if (state >= kLiteralStates) return false;
    if (header.lState >= kLStates || header.mState >= kMStates || header.dState >= kDStates) return false;

    const std::size_t literalCount = (std::size_t(header.literals) + 3) & ~std::size_t(3);
    if (tables.literals.size() < literalCount + kOverrun) tables.literals.resize(literalCount + kOverrun);
    Byte* const literals = tables.literals.data();
    if (literalCount > 0) {
        if (!buildLiteralTable(header, tables.literal)) return false;
        BackwardBits in;
        if (!in.begin(input, payload + header.literalPayload, header.literalBits)) return false;
        std::uint32_t s0 = header.literalState[0], s1 = header.literalState[1], s2 = header.literalState[2],
                      s3 = header.literalState[3];
        const LiteralEntry* const table = tables.literal.data();
        for (Byte* at = literals; at < literals + literalCount; at += 4) {
            if (!in.refill()) return false;
            at[0] = decodeLiteral(s0, table, in);
            at[1] = decodeLiteral(s1, table, in);
            at[2] = decodeLiteral(s2, table, in);
            at[3] = decodeLiteral(s3, table, in);
        }
    }

    if (header.matches == 0) return true;
    if (!buildValueTable(header.lFreq, kLExtraBits, kLBase, std::span<ValueEntry>(tables.l)) ||
        !buildValueTable(header.mFreq, kMExtraBits, kMBase, std::span<ValueEntry>(tables.m)) ||
        !buildValueTable(header.dFreq, kDExtraBits, kDBase, std::span<ValueEntry>(tables.d)))
        return false;
    BackwardBits in;
    const Byte* lmd = payload + header.literalPayload;
    if (!in.begin(input, lmd + header.lmdPayload, header.lmdBits)) return false;
    std::uint32_t lState = header.lState, mState = header.mState, dState = header.dState;
    const ValueEntry* const lTable = tables.l.data();
    const ValueEntry* const mTable = tables.m.data();
    const ValueEntry* const dTable = tables.d.data();
    const bool asReference = reading == Reading::asReference;
    const Byte* literal = literals;
    const Byte* const literalsEnd = literals + header.literals;
    Window window = sink.window();
    std::size_t distance = 0;
    for (std::uint32_t i = 0; i < header.matches; ++i) {
        if (!in.refill()) return false;
        const auto l = std::size_t(decodeValue(lState, lTable, in));
        const auto m = std::size_t(decodeValue(mState, mTable, in));
        if (const auto d = std::size_t(decodeValue(dState, dTable, in))) distance = d;
        if (l > std::size_t(literalsEnd - literal) || !room(sink, window, l + m)) return false;
        copyLiterals(window.at, literal, l);
        window.at += l;
        literal += l;
        // A distance of 0 wraps to past everything written. The reference decoder holds every
        // triple's distance to what is decoded, copying or not.
        const bool reaches = distance - 1 < window.written();
        if (m > 0) {
            if (!reaches) return false;
            copyMatch(window.at, distance, m);
            window.at += m;
        } else if (asReference && !reaches) {
            return false;
        }
    }
    sink.keep(window);
    return true;
}

// --- LZVN blocks ------------------------------------------------------------------------------------

// LZVN's operations, by their first byte:
//   LLMMMDDD DDDDDDDD            L literals, then M + 3 bytes from D back (D < 1536)
//   LLMMM110                     L literals, then M + 3 bytes from the last distance (L > 0)
//   LLMMM111 DDDDDDDD DDDDDDDD   L literals, then M + 3 bytes from D back (16-bit D)
//   101LLMMM DDDDDDMM DDDDDDDD   L literals, then MMMMM + 3 bytes from D back (14-bit D)
//   1110LLLL / 11100000 LLLLLLLL L (1 to 15) or L + 16 literals
//   1111MMMM / 11110000 MMMMMMMM M (1 to 15) or M + 16 bytes from the last distance
//   00000110 the end, 00001110 and 00010110 nothing; 0x1e-0x3e by eights, 0x70-0x7f and 0xd0-0xdf are
//   no operation at all. The literals follow the operation's bytes.
bool decodeLzvnBlock(const Byte* in, const Byte* end, Sink& sink) {
    Window window = sink.window();
    std::size_t distance = 0;
    while (in < end) {
        const unsigned op = *in;
        const auto left = std::size_t(end - in);
        std::size_t length = 1, literals = 0, match = 0;
        if (op == 0x06) {
            sink.keep(window);
            return true;
        }
        if (op == 0x0e || op == 0x16) {
            ++in;
            continue;
        }
        if (op >= 0xf0) {
            if (op == 0xf0) {
                if (left < 2) return false;
                match = std::size_t(in[1]) + 16, length = 2;
            } else {
                match = op & 0xf;
            }
        } else if (op >= 0xe0) {
            if (op == 0xe0) {
                if (left < 2) return false;
                literals = std::size_t(in[1]) + 16, length = 2;
            } else {
                literals = op & 0xf;
            }
        } else if ((op & 0xf0) == 0x70 || (op & 0xf0) == 0xd0) {
            return false;
        } else if ((op & 0xe0) == 0xa0) {
            if (left < 3) return false;
            literals = op >> 3 & 3;
            match = ((op & 7) << 2 | (in[1] & 3)) + 3;
            distance = std::size_t(in[2]) << 6 | in[1] >> 2;
            length = 3;
        } else {
            literals = op >> 6;
            match = (op >> 3 & 7) + 3;
            switch (op & 7) {
            case 6:
                if (op < 0x40) return false; // 0x1e to 0x3e
                break;
            case 7:
                if (left < 3) return false;
                distance = std::size_t(in[1]) | std::size_t(in[2]) << 8;
                length = 3;
                break;
            default:
                if (left < 2) return false;
                distance = std::size_t(op & 7) << 8 | in[1];
                length = 2;
            }
        }
        in += length;
        if (literals > std::size_t(end - in) || !putLiterals(sink, window, in, literals, std::size_t(end - in)))
            return false;
        in += literals;
        if (!putMatch(sink, window, distance, match)) return false;
    }
    return false; // no end operation
}

// --- the stream -------------------------------------------------------------------------------------

// The room a decoder makes before a stream's first byte: this much, or this many times the stream's
// size where that is more (a snapshot's JSON takes some 28 times its stream), never more than its
// blocks claim.
constexpr std::size_t kFirstRoom = std::size_t(64) << 10;
constexpr std::size_t kFirstRoomPerByte = 64;

struct Block {
    std::uint32_t mark = 0;
    std::size_t at = 0;       // where its mark starts
    std::size_t body = 0;     // where what follows its header starts
    std::size_t rawBytes = 0; // what it claims to decode to
    std::optional<Header> header;
};

// The stream's blocks up to its end mark, each one's sizes checked against the input left; none
// when a block is cut, unknown or the sum passes `limit`.
std::optional<std::vector<Block>> readBlocks(std::string_view stream, std::size_t limit, std::size_t& total) {
    const auto* bytes = reinterpret_cast<const Byte*>(stream.data());
    std::vector<Block> blocks;
    std::size_t at = 0;
    total = 0;
    while (true) {
        const std::size_t left = stream.size() - at;
        if (left < 4) return std::nullopt;
        Block block;
        block.mark = read32(bytes + at);
        block.at = at;
        std::uint64_t header = 0, payload = 0;
        switch (block.mark) {
        case kEndMark:
            if (left != 4) return std::nullopt;
            return blocks;
        case kRawMark:
            if (left < 8) return std::nullopt;
            header = 8;
            block.rawBytes = read32(bytes + at + 4);
            payload = block.rawBytes;
            break;
        case kLzvnMark:
            if (left < 12) return std::nullopt;
            header = 12;
            block.rawBytes = read32(bytes + at + 4);
            payload = read32(bytes + at + 8);
            break;
        case kTablesMark: {
            if (left < kTablesHeaderSize) return std::nullopt;
            header = kTablesHeaderSize;
            block.header = readTablesHeader(bytes + at);
            payload = std::uint64_t(block.header->literalPayload) + block.header->lmdPayload;
            if (read32(bytes + at + 8) != payload) return std::nullopt;
            break;
        }
        case kPackedMark: {
            if (left < kPackedHeaderFixed) return std::nullopt;
            header = field(read64(bytes + at + 24), 0, 32);
            if (header < kPackedHeaderFixed || header > left) return std::nullopt;
            block.header = readPackedHeader(bytes + at, std::size_t(header));
            if (!block.header) return std::nullopt;
            payload = std::uint64_t(block.header->literalPayload) + block.header->lmdPayload;
            break;
        }
        default:
            return std::nullopt;
        }
        if (block.header) block.rawBytes = block.header->rawBytes;
        if (header + payload > left) return std::nullopt;
        if (block.rawBytes > limit - total) return std::nullopt;
        total += block.rawBytes;
        block.body = at + std::size_t(header);
        at += std::size_t(header + payload);
        blocks.push_back(std::move(block));
    }
}

// --- encoding ---------------------------------------------------------------------------------------

// What one LZVN block of the encoder holds at most. A match reaches back only inside its block.
constexpr std::size_t kEncodeBlock = std::size_t(1) << 20;
constexpr std::size_t kMaxDistance = 65535;
constexpr int kShortHashBits = 15;
constexpr int kLongHashBits = 16;
// How many places from where the last match ended the last distance is tried at.
constexpr std::size_t kRepeatLook = 4;

// Whether an operation of the form LLMMM··· with `literals` and `match` is one (its first byte would
// otherwise fall among another operation's or no operation's).
bool fitsShortForm(std::size_t literals, std::size_t match) {
    const std::size_t row = literals << 2 | (match - 3) >> 1;
    return row <= 6 || row == 8 || row == 9 || row == 12;
}

class LzvnWriter {
public:
    explicit LzvnWriter(std::string& out) : out_(out) {}

    void literals(const Byte* from, std::size_t count) {
        while (count > 0) {
            const std::size_t chunk = counted(0xe0, count);
            out_.append(reinterpret_cast<const char*>(from), chunk);
            from += chunk;
            count -= chunk;
        }
    }

    // `count` literals at `from`, then `match` (at least 3) bytes from `distance` back.
    void match(const Byte* from, std::size_t count, std::size_t distance, std::size_t match) {
        if (distance == last_) {
            literals(from, count);
            repeat(match);
            return;
        }
        // Up to three literals ride in the match's own operation.
        std::size_t carried = std::min<std::size_t>(count, 3);
        std::size_t first = 0;
        const bool small = distance < 1536 && match <= 10;
        if (small || distance >= 16384) {
            first = std::min<std::size_t>(match, 10);
            while (carried > 0 && !fitsShortForm(carried, first)) --carried;
        } else {
            first = std::min<std::size_t>(match, 34);
        }
        literals(from, count - carried);
        from += count - carried;
        if (small) {
            out_.push_back(char(carried << 6 | (first - 3) << 3 | distance >> 8));
            out_.push_back(char(distance & 0xff));
        } else if (distance >= 16384) {
            out_.push_back(char(carried << 6 | (first - 3) << 3 | 7));
            out_.push_back(char(distance & 0xff));
            out_.push_back(char(distance >> 8));
        } else {
            const std::size_t m = first - 3;
            out_.push_back(char(0xa0 | carried << 3 | m >> 2));
            out_.push_back(char((distance & 0x3f) << 2 | (m & 3)));
            out_.push_back(char(distance >> 6));
        }
        out_.append(reinterpret_cast<const char*>(from), carried);
        last_ = distance;
        repeat(match - first);
    }

    void end() {
        out_.push_back(char(0x06));
        out_.append(7, '\0');
    }

private:
    // One literal or repeat operation for as much of `count` as one holds (1 to 271): its form
    // with the count (up to 15), or its form then the count less 16. Answers how much it took.
    std::size_t counted(unsigned form, std::size_t count) {
        const std::size_t chunk = std::min<std::size_t>(count, 271);
        if (chunk >= 16) {
            out_.push_back(char(form));
            out_.push_back(char(chunk - 16));
        } else {
            out_.push_back(char(form | chunk));
        }
        return chunk;
    }

    void repeat(std::size_t count) {
        while (count > 0) count -= counted(0xf0, count);
    }

    std::string& out_;
    std::size_t last_ = 0;
};

// Where each hashed run of bytes was last seen: four bytes in the short table, eight in the long one.
struct MatchTables {
    std::vector<std::int32_t> shorter = std::vector<std::int32_t>(std::size_t(1) << kShortHashBits);
    std::vector<std::int32_t> longer = std::vector<std::int32_t>(std::size_t(1) << kLongHashBits);
};

std::uint32_t shortHash(const Byte* at) { return (read32(at) * 2654435761u) >> (32 - kShortHashBits); }
std::uint32_t longHash(const Byte* at) {
    return std::uint32_t((read64(at) * 0xcf1bbcdcb7a56463ull) >> (64 - kLongHashBits));
}

// Matches in [block, block + size), none further back than `maxDistance`: `onMatch(anchor, at,
// distance, length)` for each, the literals [anchor, at) before it. Answers where the literals after
// the last match start.
//
// The last distance comes first: a stream names it again for almost nothing, and records that differ
// in a few bytes each from the one before are matched best by a few literals and that distance again,
// over and over. So it is tried where the last match ended and a few bytes on, past the bytes that
// differ, and taken at once where it matches. Only then are the tables searched: the eight-byte one
// first, then the four-byte one, whose match gives way to an eight-byte one starting a byte later.
template <typename OnMatch>
std::size_t findMatches(const Byte* block, std::size_t size, MatchTables& tables, std::size_t maxDistance,
                        OnMatch onMatch) {
    std::fill(tables.shorter.begin(), tables.shorter.end(), -1);
    std::fill(tables.longer.begin(), tables.longer.end(), -1);
    const auto extend = [&](std::size_t from, std::size_t to) {
        std::size_t length = 0;
        while (to + length + 8 <= size) {
            const std::uint64_t differ = read64(block + from + length) ^ read64(block + to + length);
            if (differ) return length + std::size_t(std::countr_zero(differ) / 8);
            length += 8;
        }
        while (to + length < size && block[from + length] == block[to + length]) ++length;
        return length;
    };
    // The eight-byte match the long table holds for `at`, which then holds `at` instead.
    const auto longMatch = [&](std::size_t at, std::size_t& distance) -> std::size_t {
        const std::uint32_t hash = longHash(block + at);
        const std::int32_t candidate = tables.longer[hash];
        tables.longer[hash] = std::int32_t(at);
        if (candidate < 0 || std::size_t(candidate) >= at || at - std::size_t(candidate) > maxDistance ||
            read64(block + candidate) != read64(block + at))
            return 0;
        distance = at - std::size_t(candidate);
        return extend(std::size_t(candidate), at);
    };
    std::size_t at = 0, anchor = 0, last = 0;
    while (at + 8 <= size) {
        std::size_t start = at, found = 0, distance = 0;
        for (std::size_t k = 0; last && k < kRepeatLook && at + k + 4 <= size; ++k) {
            const std::size_t p = at + k;
            if (p >= last && read32(block + p - last) == read32(block + p)) {
                start = p;
                found = extend(p - last, p);
                distance = last;
                break;
            }
        }
        if (!found) found = longMatch(at, distance);
        if (!found) {
            const std::uint32_t hash = shortHash(block + at);
            const std::int32_t candidate = tables.shorter[hash];
            tables.shorter[hash] = std::int32_t(at);
            if (candidate >= 0 && at - std::size_t(candidate) <= maxDistance &&
                read32(block + candidate) == read32(block + at)) {
                found = extend(std::size_t(candidate), at);
                distance = at - std::size_t(candidate);
                std::size_t nextDistance = 0;
                if (at + 9 <= size)
                    if (const std::size_t next = longMatch(at + 1, nextDistance); next > found) {
                        start = at + 1;
                        found = next;
                        distance = nextDistance;
                    }
            }
        }
        if (!found) {
            at += 1 + ((at - anchor) >> 7);
            continue;
        }
        // Grow the match back over the literals before it.
        while (start > anchor && start > distance && block[start - 1] == block[start - 1 - distance]) --start, ++found;
        onMatch(anchor, start, distance, found);
        last = distance;
        const std::size_t next = start + found;
        // Remember a few places inside the match, so that what follows finds them.
        for (const std::size_t p : {start + 2, next - 2})
            if (p > start && p < next && p + 8 <= size) {
                tables.longer[longHash(block + p)] = std::int32_t(p);
                tables.shorter[shortHash(block + p)] = std::int32_t(p);
            }
        at = anchor = next;
    }
    return anchor;
}

// One block of LZVN operations for [block, block + size).
void encodeLzvn(const Byte* block, std::size_t size, MatchTables& tables, std::string& out) {
    LzvnWriter writer(out);
    const std::size_t anchor =
        findMatches(block, size, tables, kMaxDistance,
                    [&](std::size_t from, std::size_t at, std::size_t distance, std::size_t length) {
                        writer.match(block + from, at - from, distance, length);
                    });
    writer.literals(block + anchor, size - anchor);
    writer.end();
}

// --- LZFSE blocks ----------------------------------------------------------------------------------

// The farthest a distance symbol reaches.
constexpr std::size_t kMostDistance = std::size_t(kDBase[kDSymbols - 1]) + (std::size_t(1) << 15) - 1;
constexpr std::uint32_t kMostL = std::uint32_t(kLBase[kLSymbols - 1]) + (1u << kLExtraBits[kLSymbols - 1]) - 1;
constexpr std::uint32_t kMostM = std::uint32_t(kMBase[kMSymbols - 1]) + (1u << kMExtraBits[kMSymbols - 1]) - 1;

// The symbol whose range holds `value`: the last one whose base is not above it.
template <std::size_t Symbols>
std::uint8_t symbolOf(const std::array<std::int32_t, Symbols>& base, std::uint32_t value) {
    return std::uint8_t(std::upper_bound(base.begin(), base.end(), std::int32_t(value)) - base.begin() - 1);
}

// The same for a distance, worked out: the symbols of n extra bits start at 4 (2^n - 1), four of them.
std::uint8_t distanceSymbol(std::uint32_t distance) {
    const int extra = std::bit_width((distance >> 2) + 1) - 1;
    return std::uint8_t(4 * extra + int((distance - 4 * ((1u << extra) - 1)) >> extra));
}

// The same for every L and M value, looked up.
template <std::size_t Symbols, std::size_t Values>
std::array<std::uint8_t, Values> symbolTable(const std::array<std::int32_t, Symbols>& base) {
    std::array<std::uint8_t, Values> table{};
    for (std::size_t v = 0; v < Values; ++v) table[v] = symbolOf(base, std::uint32_t(v));
    return table;
}

// Counts scaled to frequencies that add up to `states`, every counted symbol keeping at least one.
template <std::size_t Symbols>
std::array<std::uint16_t, Symbols> normalized(const std::array<std::uint32_t, Symbols>& counts, int states) {
    std::array<std::uint16_t, Symbols> freq{};
    std::uint64_t total = 0;
    for (const std::uint32_t c : counts) total += c;
    if (total == 0) return freq;
    int sum = 0;
    std::size_t largest = 0;
    for (std::size_t s = 0; s < Symbols; ++s) {
        if (counts[s] == 0) continue;
        const auto f =
            std::uint16_t(std::max<std::uint64_t>(1, (std::uint64_t(counts[s]) * states + total / 2) / total));
        freq[s] = f;
        sum += f;
        if (counts[s] > counts[largest]) largest = s;
    }
    // What rounding left over goes to, or comes from, the symbols that can best bear it.
    while (sum != states) {
        if (sum < states) {
            ++freq[largest];
            ++sum;
            continue;
        }
        std::size_t most = largest;
        for (std::size_t s = 0; s < Symbols; ++s)
            if (freq[s] > freq[most]) most = s;
        --freq[most];
        --sum;
    }
    return freq;
}

// How a symbol is written: the decoder's table reversed. The writer's state is the decoder's state
// after the symbol plus the table's size N; a symbol of frequency f whose states start at `first`
// and read k or k - 1 bits (k - 1 below f << k) takes it to the state before the symbol:
// (state >> bits) + first - f, its low `bits` bits written.
struct SymbolCoder {
    std::int32_t bitsDelta = 0; // (k << 16) - (f << k): the bit count is (state + this) >> 16
    std::int32_t firstLessFrequency = 0;
};

template <std::size_t Symbols>
std::array<SymbolCoder, Symbols> coders(const std::array<std::uint16_t, Symbols>& freq, int states) {
    std::array<SymbolCoder, Symbols> made{};
    int used = 0;
    for (std::size_t s = 0; s < Symbols; ++s) {
        const int f = freq[s];
        if (f == 0) continue;
        const int k = std::countl_zero(std::uint32_t(f)) - std::countl_zero(std::uint32_t(states));
        made[s] = {(k << 16) - (f << k), used - f};
        used += f;
    }
    return made;
}

// Writes a symbol taking the writer's state back over it: answers the bits' count, the bits in `bits`.
inline int encodeSymbol(const SymbolCoder& coder, int states, std::uint32_t& state, std::uint64_t& bits) {
    const int count = int((std::int32_t(state) + coder.bitsDelta) >> 16);
    bits = state & ((1u << count) - 1);
    state = std::uint32_t(std::int32_t(state >> count) + coder.firstLessFrequency + states);
    return count;
}

// Bits written forwards into room made ahead, each value above those before it: the decoder reads
// them from the end. Eight bytes are written at each flush, so the room ends eight bytes past the bits.
class ForwardBits {
public:
    explicit ForwardBits(Byte* at) : at_(at) {
        std::memset(at_, 0, 8); // what the decoder's last top-ups may read before the stream's first bits
        at_ += 8;
    }
    // At most 56 bits between two flushes.
    void put(std::uint64_t value, int count) {
        accum_ |= value << bits_;
        bits_ += count;
    }
    void flush() {
        std::memcpy(at_, &accum_, 8);
        const int bytes = bits_ >> 3;
        at_ += bytes;
        accum_ >>= 8 * bytes;
        bits_ &= 7;
    }
    // Writes what is left; answers the start bits the header records (0, or minus the unused top
    // bits of the last byte).
    int finish() {
        flush();
        if (bits_ == 0) return 0;
        ++at_;
        return bits_ - 8;
    }
    Byte* at() const { return at_; }

private:
    Byte* at_;
    std::uint64_t accum_ = 0;
    int bits_ = 0;
};

// An L, M or D value: its symbol's state bits above its extra bits.
inline void putValue(ForwardBits& out, const SymbolCoder& coder, int extraBits, std::int32_t base, int states,
                     std::uint32_t& state, std::uint32_t value) {
    std::uint64_t bits = 0;
    const int count = encodeSymbol(coder, states, state, bits);
    out.put(bits << extraBits | (value - std::uint32_t(base)), count + extraBits);
}

struct Triple {
    std::uint32_t literals = 0, match = 0, distance = 0; // the match's own distance, 0 with no match
    std::uint8_t lSymbol = 0, mSymbol = 0;
    // As the block writes it: the distance, or 0 for the one before it again.
    std::uint32_t written = 0;
    std::uint8_t dSymbol = 0;
};

// What one LZFSE block holds at most, as every decoder reads them (some keep a block's literals in a
// buffer of this size).
constexpr std::size_t kBlockLiterals = 40000;
constexpr std::size_t kBlockMatches = 10000;
// The most bits one literal and one L, M and D value take: state bits and extra bits.
constexpr std::size_t kMostLiteralBits = 10, kMostTripleBits = 6 + 8 + 6 + 11 + 8 + 15;
// What a bit stream takes besides its bits: the eight zero bytes before them, a last byte part full,
// and the eight bytes its last flush writes.
constexpr std::size_t kBitStreamRoom = 8 + 1 + 8;

void appendPacked(std::string& out, std::uint64_t& accum, int& bits, int value) {
    // The inverse of packedFrequency: 0 to 7 in 2 to 5 bits, then 8 and 14 bits.
    static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> small = {
        {{0, 2}, {2, 2}, {1, 3}, {5, 3}, {3, 5}, {11, 5}, {19, 5}, {27, 5}}};
    std::uint32_t code = 0;
    int length = 0;
    if (value < 8)
        code = small[std::size_t(value)].first, length = small[std::size_t(value)].second;
    else if (value < 24)
        code = 7u | std::uint32_t(value - 8) << 4, length = 8;
    else
        code = 15u | std::uint32_t(value - 24) << 4, length = 14;
    accum |= std::uint64_t(code) << bits;
    bits += length;
    while (bits >= 8) {
        out.push_back(char(accum & 0xff));
        accum >>= 8;
        bits -= 8;
    }
}

// Appends one "bvx2" block of `triples` and their `literals`, decoding to `rawBytes`; false, and
// nothing appended, when its payloads would not fit the header's fields. Its first triple names its
// distance: a block starts with none.
bool appendLzfseBlock(std::string& out, std::span<Triple> triples, std::vector<Byte>& literals, std::size_t rawBytes) {
    literals.resize((literals.size() + 3) & ~std::size_t(3), literals.empty() ? Byte(0) : literals.back());
    std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
    for (const Byte b : literals) ++literalCounts[b];
    std::array<std::uint32_t, kLSymbols> lCounts{};
    std::array<std::uint32_t, kMSymbols> mCounts{};
    std::array<std::uint32_t, kDSymbols> dCounts{};
    std::uint32_t lastDistance = 0;
    for (Triple& t : triples) {
        // A triple of literals alone keeps the distance before it; at the block's start there is none,
        // which the reference decoder refuses, so such a triple names 1 there, as the reference
        // encoder writes it.
        const std::uint32_t distance = t.match ? t.distance : lastDistance ? lastDistance : 1;
        t.written = distance == lastDistance ? 0 : distance;
        lastDistance = distance;
        t.dSymbol = distanceSymbol(t.written);
        ++lCounts[t.lSymbol];
        ++mCounts[t.mSymbol];
        ++dCounts[t.dSymbol];
    }
    Header header;
    header.rawBytes = std::uint32_t(rawBytes);
    header.literals = std::uint32_t(literals.size());
    header.matches = std::uint32_t(triples.size());
    header.literalFreq = normalized(literalCounts, kLiteralStates);
    header.lFreq = normalized(lCounts, kLStates);
    header.mFreq = normalized(mCounts, kMStates);
    header.dFreq = normalized(dCounts, kDStates);

    std::string tables;
    std::uint64_t accum = 0;
    int bits = 0;
    for (const auto f : header.lFreq) appendPacked(tables, accum, bits, f);
    for (const auto f : header.mFreq) appendPacked(tables, accum, bits, f);
    for (const auto f : header.dFreq) appendPacked(tables, accum, bits, f);
    for (const auto f : header.literalFreq) appendPacked(tables, accum, bits, f);
    if (bits > 0) tables.push_back(char(accum & 0xff));

    // Room for the header, the tables and both payloads at their largest, written in place.
    const std::size_t blockAt = out.size();
    out.resize(blockAt + kPackedHeaderFixed + tables.size() + 2 * kBitStreamRoom +
               (literals.size() * kMostLiteralBits + 7) / 8 + (triples.size() * kMostTripleBits + 7) / 8);
    auto* const begin = reinterpret_cast<Byte*>(out.data()) + blockAt;
    std::memcpy(begin + kPackedHeaderFixed, tables.data(), tables.size());
    Byte* const payload = begin + kPackedHeaderFixed + tables.size();
    Byte* lmd = nullptr;
    {
        const auto literalCoders = coders(header.literalFreq, kLiteralStates);
        std::array<std::uint32_t, 4> states{kLiteralStates, kLiteralStates, kLiteralStates, kLiteralStates};
        ForwardBits bitsOut(payload);
        for (std::size_t i = literals.size(); i > 0; i -= 4) {
            for (int j = 3; j >= 0; --j) {
                std::uint64_t symbolBits = 0;
                const int count = encodeSymbol(literalCoders[literals[i - 4 + std::size_t(j)]], kLiteralStates,
                                               states[std::size_t(j)], symbolBits);
                bitsOut.put(symbolBits, count);
            }
            bitsOut.flush();
        }
        header.literalBits = bitsOut.finish();
        for (int j = 0; j < 4; ++j)
            header.literalState[std::size_t(j)] = std::uint16_t(states[std::size_t(j)] - kLiteralStates);
        lmd = bitsOut.at();
    }
    header.literalPayload = std::uint32_t(lmd - payload);
    {
        const auto lCoders = coders(header.lFreq, kLStates);
        const auto mCoders = coders(header.mFreq, kMStates);
        const auto dCoders = coders(header.dFreq, kDStates);
        std::uint32_t lState = kLStates, mState = kMStates, dState = kDStates;
        ForwardBits bitsOut(lmd);
        for (std::size_t i = triples.size(); i > 0; --i) {
            const Triple& t = triples[i - 1];
            putValue(bitsOut, dCoders[t.dSymbol], kDExtraBits[t.dSymbol], kDBase[t.dSymbol], kDStates, dState,
                     t.written);
            putValue(bitsOut, mCoders[t.mSymbol], kMExtraBits[t.mSymbol], kMBase[t.mSymbol], kMStates, mState, t.match);
            putValue(bitsOut, lCoders[t.lSymbol], kLExtraBits[t.lSymbol], kLBase[t.lSymbol], kLStates, lState,
                     t.literals);
            bitsOut.flush();
        }
        header.lmdBits = bitsOut.finish();
        header.lState = std::uint16_t(lState - kLStates);
        header.mState = std::uint16_t(mState - kMStates);
        header.dState = std::uint16_t(dState - kDStates);
        header.lmdPayload = std::uint32_t(bitsOut.at() - lmd);
        out.resize(std::size_t(bitsOut.at() - reinterpret_cast<Byte*>(out.data())));
    }
    if (header.literalPayload > kMostCount || header.lmdPayload > kMostCount) {
        out.resize(blockAt);
        return false;
    }

    const std::uint64_t v0 = std::uint64_t(header.literals) | std::uint64_t(header.literalPayload) << 20 |
                             std::uint64_t(header.matches) << 40 | std::uint64_t(header.literalBits + 7) << 60;
    std::uint64_t v1 = std::uint64_t(header.lmdPayload) << 40 | std::uint64_t(header.lmdBits + 7) << 60;
    for (int j = 0; j < 4; ++j) v1 |= std::uint64_t(header.literalState[std::size_t(j)]) << (10 * j);
    const std::uint64_t v2 = std::uint64_t(kPackedHeaderFixed + tables.size()) | std::uint64_t(header.lState) << 32 |
                             std::uint64_t(header.mState) << 42 | std::uint64_t(header.dState) << 52;
    std::string fixed;
    append32(fixed, kPackedMark);
    append32(fixed, header.rawBytes);
    for (const std::uint64_t v : {v0, v1, v2}) {
        append32(fixed, std::uint32_t(v));
        append32(fixed, std::uint32_t(v >> 32));
    }
    out.replace(blockAt, kPackedHeaderFixed, fixed);
    return true;
}

// Appends LZFSE blocks for [chunk, chunk + size), matches reaching back inside the chunk only, each
// block as full as a decoder takes; false, and nothing appended, when a block would not fit its
// header's fields.
bool appendLzfse(std::string& out, const Byte* chunk, std::size_t size, MatchTables& tables) {
    static const auto lSymbols = symbolTable<kLSymbols, kMostL + 1>(kLBase);
    static const auto mSymbols = symbolTable<kMSymbols, kMostM + 1>(kMBase);
    std::vector<Triple> triples;
    triples.reserve(size / 16);
    const auto triple = [&](std::size_t l, std::size_t m, std::size_t d) {
        triples.push_back({std::uint32_t(l), std::uint32_t(m), std::uint32_t(d), lSymbols[l], mSymbols[m]});
    };
    const auto run = [&](std::size_t count, std::size_t distance, std::size_t length) {
        for (; count > kMostL; count -= kMostL) triple(kMostL, 0, 0);
        const std::size_t first = std::min<std::size_t>(length, kMostM);
        triple(count, first, first ? distance : 0);
        for (length -= first; length > 0; length -= std::min<std::size_t>(length, kMostM))
            triple(0, std::min<std::size_t>(length, kMostM), distance);
    };
    const std::size_t anchor = findMatches(chunk, size, tables, kMostDistance,
                                           [&](std::size_t from, std::size_t at, std::size_t distance,
                                               std::size_t length) { run(at - from, distance, length); });
    if (anchor < size || triples.empty()) run(size - anchor, 0, 0);

    const std::size_t chunkAt = out.size();
    std::vector<Byte> literals;
    const Byte* at = chunk;
    for (std::size_t first = 0; first < triples.size();) {
        std::size_t last = first, literalCount = 0, rawBytes = 0;
        while (last < triples.size() && last - first < kBlockMatches &&
               literalCount + triples[last].literals <= kBlockLiterals - 3) {
            literalCount += triples[last].literals;
            rawBytes += triples[last].literals + triples[last].match;
            ++last;
        }
        literals.clear();
        for (std::size_t i = first; i < last; ++i) {
            literals.insert(literals.end(), at, at + triples[i].literals);
            at += triples[i].literals + triples[i].match;
        }
        if (!appendLzfseBlock(out, std::span<Triple>(triples).subspan(first, last - first), literals, rawBytes)) {
            out.resize(chunkAt);
            return false;
        }
        first = last;
    }
    return true;
}

} // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2 + 64);
    const auto* source = reinterpret_cast<const Byte*>(bytes.data());
    MatchTables tables;
    std::string payload;
    for (std::size_t at = 0; at < bytes.size(); at += kEncodeBlock) {
        const std::size_t size = std::min(kEncodeBlock, bytes.size() - at);
        const std::size_t chunkAt = out.size();
        if (appendLzfse(out, source + at, size, tables)) {
            if (out.size() - chunkAt < 8 + size) continue;
            out.resize(chunkAt);
        }
        payload.clear();
        encodeLzvn(source + at, size, tables, payload);
        if (12 + payload.size() < 8 + size) {
            append32(out, kLzvnMark);
            append32(out, std::uint32_t(size));
            append32(out, std::uint32_t(payload.size()));
            out += payload;
        } else {
            append32(out, kRawMark);
            append32(out, std::uint32_t(size));
            out.append(bytes.substr(at, size));
        }
    }
    append32(out, kEndMark);
    return out;
}

std::optional<std::string> decode(std::string_view stream, std::size_t limit, Reading reading) {
    std::size_t total = 0;
    const auto blocks = readBlocks(stream, limit, total);
    if (!blocks) return std::nullopt;
    // What the blocks claim is only a claim: room for as much of it as a stream of this size plainly holds.
    Sink sink(std::min(total, std::max(kFirstRoom, kFirstRoomPerByte * stream.size())));
    const auto* bytes = reinterpret_cast<const Byte*>(stream.data());
    LzfseTables tables;
    for (const Block& block : *blocks) {
        sink.startBlock(block.rawBytes);
        const Byte* body = bytes + block.body;
        bool good = false;
        switch (block.mark) {
        case kRawMark:
            good = putRaw(sink, body, block.rawBytes);
            break;
        case kLzvnMark:
            good = decodeLzvnBlock(body, body + read32(bytes + block.at + 8), sink);
            break;
        default:
            good = decodeLzfseBlock(*block.header, bytes, body, sink, tables, reading);
        }
        if (!good || !sink.blockDone()) return std::nullopt;
    }
    return sink.take();
}

} // namespace roza::Lzfse
