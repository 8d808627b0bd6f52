#pragma once

// One value and the lock that guards it: every read or change of the value takes the lock, so a
// value shared by several threads is never seen half-changed.

#include <mutex>
#include <utility>

namespace roza {

template <class Value> class Box {
public:
    Box() = default;
    explicit Box(Value value) : stored_(std::move(value)) {}
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    Value get() const {
        std::lock_guard guard(lock_);
        return stored_;
    }
    void set(Value value) {
        std::lock_guard guard(lock_);
        stored_ = std::move(value);
    }
    // Calls `body` with the value under the lock; what it returns.
    template <class Body> auto with(Body&& body) {
        std::lock_guard guard(lock_);
        return std::forward<Body>(body)(stored_);
    }

private:
    mutable std::mutex lock_;
    Value stored_{};
};

} // namespace roza
