#include "library/LibraryActionError.h"

namespace roza {

// A LibraryWriteError's text is its user text too, so every error gives its own description.
std::string LibraryActionError::messageFor(const std::exception& error) { return error.what(); }

std::string LibraryActionError::messageFor(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return messageFor(thrown);
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace roza
