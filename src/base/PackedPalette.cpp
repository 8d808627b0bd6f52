#include "base/PackedPalette.h"

#include "base/LowerHex.h"

#include <array>
#include <cstring>
#include <utility>

namespace roza {

namespace {

// The three bytes of "#rrggbb" in lower case, or false for any other text (`bytes` then left as
// they were). The six digits are read as one word, a byte a lane: each lane is checked to be a
// digit or a letter from a to f by adding to it what carries into its top bit at the ends of
// those ranges (no lane carries into the next: none has its top bit set), and turned into its
// value, the pairs then joined.
[[gnu::always_inline]] inline bool colourBytes(std::string_view colour, std::uint8_t* bytes) noexcept {
    if (colour.size() != 7 || colour[0] != '#') return false;
    std::uint32_t front, back;
    std::memcpy(&front, colour.data() + 1, 4);
    std::memcpy(&back, colour.data() + 3, 4);
    const std::uint64_t lanes = front | std::uint64_t(back) << 16; // the six digits, then two zero lanes
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x80 * kOnes, kSix = 0x0000808080808080u;
    if (lanes & kTops) return false;
    const auto atLeast = [&](std::uint64_t low) { return (lanes + (0x80 - low) * kOnes) & kTops; };
    const std::uint64_t digit = atLeast('0') & ~atLeast('9' + 1), letter = atLeast('a') & ~atLeast('f' + 1);
    if (((digit | letter) & kSix) != kSix) return false;
    const std::uint64_t values = (lanes & 0x0F * kOnes) + (letter >> 7) * 9;
    const std::uint64_t pairs = values << 4 | values >> 8; // each pair's byte in the lane of its first digit
    bytes[0] = static_cast<std::uint8_t>(pairs);
    bytes[1] = static_cast<std::uint8_t>(pairs >> 16);
    bytes[2] = static_cast<std::uint8_t>(pairs >> 32);
    return true;
}

} // namespace

PackedPalette::PackedPalette(std::vector<std::string>&& colours) {
    bool packs = colours.size() <= kPackedMost;
    for (std::size_t k = 0; packs && k < colours.size(); ++k) packs = packable(colours[k]);
    if (!packs) {
        hold(std::move(colours));
        return;
    }
    for (const std::string& colour : colours) pack(colour);
}

bool PackedPalette::packable(std::string_view colour) noexcept {
    std::uint8_t bytes[3];
    return colourBytes(colour, bytes);
}

void PackedPalette::pack(std::string_view colour) noexcept {
    colourBytes(colour, bytes_ + state_ * 3);
    ++state_;
}

std::vector<std::string> PackedPalette::texts() const {
    if (isHeld()) return *held();
    std::vector<std::string> colours;
    colours.reserve(state_);
    for (std::size_t k = 0; k < state_; ++k) colours.push_back((*this)[k]);
    return colours;
}

std::size_t PackedPalette::size() const noexcept { return isHeld() ? held()->size() : state_; }

std::string PackedPalette::operator[](std::size_t at) const {
    if (isHeld()) return (*held())[at];
    std::array<char, 7> colour;
    return std::string(colourIn(at, colour));
}

std::string_view PackedPalette::colourIn(std::size_t at, std::array<char, 7>& scratch) const {
    if (isHeld()) return (*held())[at];
    scratch[0] = '#';
    for (std::size_t k = 0; k < 3; ++k) LowerHex::writePair(bytes_[at * 3 + k], scratch.data() + 1 + 2 * k);
    return {scratch.data(), scratch.size()};
}

void PackedPalette::clear() noexcept { release(); }

void PackedPalette::assign(const std::string_view* colours, std::size_t count) {
    std::uint8_t packed[kPackedMost * 3];
    bool packs = count <= kPackedMost;
    for (std::size_t k = 0; packs && k < count; ++k) packs = colourBytes(colours[k], packed + 3 * k);
    if (!packs) return hold(std::vector<std::string>(colours, colours + count));
    release();
    std::memcpy(bytes_, packed, 3 * count);
    state_ = static_cast<std::uint8_t>(count);
}

void PackedPalette::push_back(std::string_view colour) {
    if (isHeld()) {
        held()->emplace_back(colour);
        return;
    }
    if (state_ < kPackedMost && colourBytes(colour, bytes_ + state_ * 3)) {
        ++state_;
        return;
    }
    std::vector<std::string> colours = texts();
    colours.emplace_back(colour);
    hold(std::move(colours));
}

bool operator==(const PackedPalette& a, const PackedPalette& b) {
    if (!a.isHeld() && !b.isHeld()) return a.state_ == b.state_ && std::memcmp(a.bytes_, b.bytes_, a.state_ * 3u) == 0;
    return a.texts() == b.texts();
}

bool operator==(const PackedPalette& a, const std::vector<std::string>& b) {
    if (a.isHeld()) return *a.held() == b;
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < b.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

} // namespace roza
