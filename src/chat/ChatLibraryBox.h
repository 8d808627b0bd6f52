#pragma once

// The window's library reading and shown board, as the Ask AI engine reads them from its ask's
// thread: the window writes them on the main thread, the engine copies them out, each under the
// box's lock, which is held only for the copy.

#include "library/LibraryReading.h"

#include <mutex>
#include <optional>
#include <string>

namespace roza {

class ChatLibraryBox {
public:
    void setReading(std::optional<LibraryReading> reading) {
        std::lock_guard guard(lock_);
        value_ = std::move(reading);
    }
    std::optional<LibraryReading> reading() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void setShownBoard(std::optional<std::string> board) {
        std::lock_guard guard(lock_);
        shown_ = std::move(board);
    }
    std::optional<std::string> shownBoard() const {
        std::lock_guard guard(lock_);
        return shown_;
    }

private:
    mutable std::mutex lock_;
    std::optional<LibraryReading> value_;
    std::optional<std::string> shown_;
};

} // namespace roza
