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

OptionalDigest::OptionalDigest(const OptionalDigest& other) {
    if (other.state_ == kHeld)
        assign(*other.held());
    else {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        state_ = other.state_;
    }
}

OptionalDigest::OptionalDigest(OptionalDigest&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    state_ = other.state_;
    other.state_ = kAbsent;
}

OptionalDigest& OptionalDigest::operator=(const OptionalDigest& other) {
    if (this != &other) *this = OptionalDigest(other);
    return *this;
}

OptionalDigest& OptionalDigest::operator=(OptionalDigest&& other) noexcept {
    if (this == &other) return *this;
    reset();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    state_ = other.state_;
    other.state_ = kAbsent;
    return *this;
}

void OptionalDigest::reset() noexcept {
    if (state_ == kHeld) delete held();
    state_ = kAbsent;
}

void OptionalDigest::assign(std::string_view text) {
    if (!packable(text)) {
        auto* kept = new std::string(text);
        std::memcpy(bytes_, &kept, sizeof kept);
        state_ = kHeld;
        return;
    }
    std::memset(bytes_, 0, sizeof bytes_);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto digit = static_cast<std::uint8_t>(lowerHexDigit(text[k]));
        bytes_[k / 2] |= k % 2 ? digit : static_cast<std::uint8_t>(digit << 4);
    }
    state_ = static_cast<std::uint8_t>(text.size() + 1);
}

const std::string* OptionalDigest::held() const noexcept {
    std::string* kept = nullptr;
    std::memcpy(&kept, bytes_, sizeof kept);
    return kept;
}

std::string OptionalDigest::text() const {
    if (state_ == kHeld) return *held();
    std::string text(state_ - 1u, '0');
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint8_t byte = bytes_[k / 2];
        text[k] = kDigits[k % 2 ? byte & 15 : byte >> 4];
    }
    return text;
}

bool OptionalDigest::equals(std::string_view other) const {
    if (state_ == kHeld) return *held() == other;
    if (other.size() + 1 != state_) return false;
    for (std::size_t k = 0; k < other.size(); ++k) {
        const std::uint8_t byte = bytes_[k / 2];
        if (other[k] != kDigits[k % 2 ? byte & 15 : byte >> 4]) return false;
    }
    return true;
}

bool operator==(const OptionalDigest& a, const OptionalDigest& b) {
    if (a.state_ == OptionalDigest::kHeld || b.state_ == OptionalDigest::kHeld) {
        if (a.state_ != b.state_) return false; // a held text is never one that packs
        return *a.held() == *b.held();
    }
    return a.state_ == b.state_ && std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
}

bool operator==(const OptionalDigest& a, const std::optional<std::string>& b) {
    if (!a.has_value() || !b) return !a.has_value() && !b;
    return a.equals(*b);
}

} // namespace roza
