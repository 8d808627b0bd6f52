#pragma once

// Why a read for change or a save of a library was refused. Its text is the user's, shown unchanged.

#include <stdexcept>
#include <string>

namespace roza {

class LibraryWriteError : public std::runtime_error {
public:
    enum class Kind { openElsewhere, unreadable, moved, indexMissing, folderMissing, itemChanged };

    // The library is open in the other application, named `app`.
    static LibraryWriteError openElsewhere(const std::string& app);
    static LibraryWriteError unreadable();
    static LibraryWriteError moved();
    static LibraryWriteError indexMissing();
    static LibraryWriteError folderMissing();
    // The item, or the part of it a change was made for, is no longer what the user saw.
    static LibraryWriteError itemChanged();

    Kind kind() const { return kind_; }
    // The other application's name, for openElsewhere.
    const std::string& app() const { return app_; }

private:
    LibraryWriteError(Kind kind, const std::string& text, std::string app = {})
        : std::runtime_error(text), kind_(kind), app_(std::move(app)) {}
    Kind kind_;
    std::string app_;
};

} // namespace roza
