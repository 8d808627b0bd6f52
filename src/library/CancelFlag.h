#pragma once

// The flag a long run polls to learn that it should stop: shared by reference between whoever asks
// for the stop and the run. Every read and write holds the flag's own lock.

#include <mutex>

namespace roza {

class CancelFlag {
public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    void set() {
        std::lock_guard<std::mutex> hold(lock_);
        value_ = true;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock_);
        value_ = false;
    }
    bool isSet() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

} // namespace roza
