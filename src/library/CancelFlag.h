#pragma once

// A flag that a long run polls to learn that it should stop; shared by reference between the one who
// stops and the run. Every read and write happens under the flag's own lock.

#include <mutex>

namespace roza {

class CancelFlag {
public:
    void set() {
        std::lock_guard guard(lock_);
        value_ = true;
    }
    void clear() {
        std::lock_guard guard(lock_);
        value_ = false;
    }
    bool isSet() const {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

} // namespace roza
