#include "base/PackedPalette.h"

#include "base/LowerHex.h"

#include <array>
#include <cstring>
#include <utility>

namespace roza {

namespace {

// The three bytes of "#rrggbb" in lower case, or false for any other text.
bool colourBytes(std::string_view colour, std::uint8_t* bytes) noexcept {
    if (colour.size() != 7 || colour[0] != '#') return false;
    int any = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const int high = LowerHex::value(colour[1 + 2 * k]);
        const int low = LowerHex::value(colour[2 + 2 * k]);
        any |= high | low;
        bytes[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return any >= 0;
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
