#include "library/LibraryWriteError.h"

namespace roza {

LibraryWriteError LibraryWriteError::openElsewhere(const std::string& app) {
    return {Kind::openElsewhere, "Quit " + app + " to change this library", app};
}

LibraryWriteError LibraryWriteError::unreadable() {
    return {Kind::unreadable, "Couldn't read this library, so nothing changed"};
}

LibraryWriteError LibraryWriteError::moved() {
    return {Kind::moved, "The library moved, so that change wasn't saved. Try again."};
}

LibraryWriteError LibraryWriteError::indexMissing() {
    return {Kind::indexMissing, "Couldn't find this library's list, so nothing changed"};
}

LibraryWriteError LibraryWriteError::folderMissing() {
    return {Kind::folderMissing, "Couldn't find this library's folder, so nothing changed"};
}

LibraryWriteError LibraryWriteError::itemChanged() {
    return {Kind::itemChanged, "That changed since it was shown, so nothing changed"};
}

} // namespace roza
