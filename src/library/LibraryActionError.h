#pragma once

// The error of every library action (opening, adding, moving, merging, restoring, the first library,
// the hand-over): it carries the text the user reads. The text "cancelled" marks a stop by the user
// and is never shown.

#include <exception>
#include <stdexcept>
#include <string>

namespace roza {

class LibraryActionError : public std::runtime_error {
public:
    explicit LibraryActionError(const std::string& message) : std::runtime_error(message) {}

    const char* message() const { return what(); }
    bool operator==(const LibraryActionError& other) const { return std::string(what()) == other.what(); }

    // The user's text for any error: a library action's or a library write's own text, else the
    // error's description.
    static std::string messageFor(const std::exception& error);
    static std::string messageFor(const std::exception_ptr& error);
};

} // namespace roza
