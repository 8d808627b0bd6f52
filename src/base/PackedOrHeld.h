#pragma once

// The storage of a value kept packed in a few bytes when it can be, or behind a pointer when it
// cannot: N bytes, then a state byte that is `kHeld` when the first bytes hold a pointer to a
// `Held`. Alignment 1, so a record can set such members side by side without padding. The packing
// itself, and what the other states mean (0 must be "empty"), are the owner's.

#include <cstdint>
#include <cstring>
#include <utility>

namespace roza {

template <std::size_t N, class Held> class PackedOrHeld {
    static_assert(N >= sizeof(Held*), "the bytes must hold a pointer");

public:
    PackedOrHeld() noexcept = default;
    PackedOrHeld(const PackedOrHeld& other) {
        if (other.isHeld())
            hold(Held(*other.held()));
        else
            takeBytes(other);
    }
    PackedOrHeld(PackedOrHeld&& other) noexcept {
        takeBytes(other);
        other.state_ = 0;
    }
    PackedOrHeld& operator=(const PackedOrHeld& other) {
        if (this != &other) *this = PackedOrHeld(other);
        return *this;
    }
    PackedOrHeld& operator=(PackedOrHeld&& other) noexcept {
        if (this == &other) return *this;
        release();
        takeBytes(other);
        other.state_ = 0;
        return *this;
    }
    ~PackedOrHeld() { release(); }

protected:
    static constexpr std::uint8_t kHeld = 0xff;

    bool isHeld() const noexcept { return state_ == kHeld; }
    void hold(Held value) {
        release();
        Held* kept = new Held(std::move(value));
        std::memcpy(bytes_, &kept, sizeof kept);
        state_ = kHeld;
    }
    Held* held() const noexcept {
        Held* kept = nullptr;
        std::memcpy(&kept, bytes_, sizeof kept);
        return kept;
    }
    // Back to state 0, the bytes left as they were.
    void release() noexcept {
        if (state_ == kHeld) delete held();
        state_ = 0;
    }

    std::uint8_t bytes_[N] = {};
    std::uint8_t state_ = 0;

private:
    void takeBytes(const PackedOrHeld& other) noexcept {
        std::memcpy(bytes_, other.bytes_, N);
        state_ = other.state_;
    }
};

} // namespace roza
